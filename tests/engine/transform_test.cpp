// Axes, Euler convention and the local/world conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/object.h"
#include "engine/transform.h"
#include "test_context.h"

namespace tq {
namespace {

void expect_vec(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(TransformTest, YawPointsForwardAtSinCos) {
  for (float yaw : {0.0f, 30.0f, 90.0f, 200.0f, 359.0f}) {
    glm::quat q = quat_from_euler({0, yaw, 0});
    float r = glm::radians(yaw);
    expect_vec(q * glm::vec3(0, 0, 1), {std::sin(r), 0, std::cos(r)});
  }
  // Positive pitch tilts forward downwards.
  glm::vec3 f = quat_from_euler({10, 0, 0}) * glm::vec3(0, 0, 1);
  EXPECT_LT(f.y, 0.0f);
}

TEST(TransformTest, EulerAnglesRoundTripIn0To360) {
  struct Case {
    glm::vec3 e;
  } cases[] = {{{10, 20, 30}}, {{350, 270, 5}}, {{0, 181, 0}}, {{45, 0, 300}}, {{80, 100, 10}}};
  for (auto& c : cases) {
    glm::vec3 back = euler_from_quat(quat_from_euler(c.e));
    glm::quat a = quat_from_euler(c.e), b = quat_from_euler(back);
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
  }
  glm::vec3 e = euler_from_quat(quat_from_euler({0, -90, 0}));
  EXPECT_NEAR(e.y, 270.0f, 1e-3f);
}

// The rotation of given angles is the same to the bit whatever was asked
// before it: angles that differ in one part only, repeats, signed zeros and
// angles that are not numbers, asked in one order and then in the other.
TEST(TransformTest, EulerToRotationDependsOnlyOnTheAnglesAsked) {
  const glm::vec3 angles[] = {{10, 5, 0},   {20, 5, 0},    {20, 5, 0},  {20, 6, 0},
                              {20, 6, 1},   {0, 0, 0},     {-0.0f, 0, 0}, {0, -0.0f, 0},
                              {0, 0, -0.0f}, {NAN, 0, 0},  {0, 0.3f, 0}, {0, 0.3f, 0},
                              {90, 0, 0},   {0, 90, 0},    {0, 0, 90},  {10, 5, 0}};
  constexpr size_t n = sizeof angles / sizeof angles[0];
  glm::quat forward[n], backward[n];
  for (size_t i = 0; i < n; ++i) forward[i] = quat_from_euler(angles[i]);
  for (size_t i = n; i-- > 0;) backward[i] = quat_from_euler(angles[i]);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(std::memcmp(&forward[i], &backward[i], sizeof(glm::quat)), 0)
        << "angles " << angles[i].x << " " << angles[i].y << " " << angles[i].z;
  }
  // Angles that differ give rotations that differ.
  EXPECT_NE(std::memcmp(&forward[0], &forward[1], sizeof(glm::quat)), 0);
  EXPECT_NE(std::memcmp(&forward[3], &forward[4], sizeof(glm::quat)), 0);
  EXPECT_TRUE(std::isnan(forward[9].w) || std::isnan(forward[9].x));
  expect_vec(forward[13] * glm::vec3(0, 0, 1), {1, 0, 0});
}

TEST(TransformTest, InverseTransformPointIncludesScale) {
  testing::TestContext ctx;
  ctx.build([] {});
  GameObject& o = create_object("target");
  o.transform().set_position({10, 0, 0});
  o.transform().set_local_scale({2, 2, 2});
  expect_vec(o.transform().inverse_transform_point({14, 0, 0}), {2, 0, 0});
  o.transform().set_local_scale({1, 1, 1});
  o.transform().set_rotation(quat_from_euler({0, 90, 0}));
  // The target's forward is world +x: a point 3 ahead is at local z 3.
  expect_vec(o.transform().inverse_transform_point({13, 0, 0}), {0, 0, 3});
  EXPECT_NEAR(glm::length(o.transform().inverse_transform_point({13, 0, 4})), 5.0f, 1e-4f);
}

TEST(TransformTest, ChildrenFollowTheirParentAndSetParentKeepsTheWorldPose) {
  testing::TestContext ctx;
  ctx.build([] {});
  GameObject& p = create_object("p");
  GameObject& c = create_object("c", &p);
  c.transform().set_local_position({0, 0, 2});
  p.transform().set_position({5, 0, 0});
  p.transform().set_rotation(quat_from_euler({0, 90, 0}));
  expect_vec(c.transform().position(), {7, 0, 0});
  c.transform().set_parent(nullptr, true);
  expect_vec(c.transform().position(), {7, 0, 0});
  EXPECT_EQ(p.transform().child_count(), 0);
  c.transform().set_parent(&p, false);
  expect_vec(c.transform().local_position(), {7, 0, 0});
  EXPECT_EQ(&c.transform().root(), &p);
}

// The world pose worked out from the local poses alone, walking up the parents.
glm::mat4 world_from_locals(const Transform& t) {
  glm::mat4 local = glm::translate(glm::mat4(1.0f), t.local_position()) *
                    glm::mat4_cast(t.local_rotation()) * glm::scale(glm::mat4(1.0f), t.local_scale());
  return t.parent() ? world_from_locals(t.parent()->transform()) * local : local;
}

// World poses are kept between reads; every change above an object must reach it.
TEST(TransformTest, WorldPoseFollowsEveryChangeAboveIt) {
  testing::TestContext ctx;
  ctx.build([] {});
  GameObject& a = create_object("a");
  GameObject& b = create_object("b", &a);
  GameObject& c = create_object("c", &b);
  GameObject& other = create_object("other");
  b.transform().set_local_position({0, 1, 2});
  c.transform().set_local_position({3, 0, 0});
  other.transform().set_position({-4, 0, 9});
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"the root moves", [&] { a.transform().set_position({5, 0, 0}); }},
      {"the root turns", [&] { a.transform().set_rotation(quat_from_euler({0, 90, 0})); }},
      {"the middle scales", [&] { b.transform().set_local_scale({2, 1, 3}); }},
      {"the middle turns in world space", [&] { b.transform().rotate({0, 0, 30}, true); }},
      {"the leaf moves in world space", [&] { c.transform().set_position({1, 1, 1}); }},
      {"the middle changes parent, keeping its pose", [&] { b.transform().set_parent(&other, true); }},
      {"the new parent moves", [&] { other.transform().translate({0, 2, 0}); }},
      {"the middle changes parent, keeping its local pose", [&] { b.transform().set_parent(&a, false); }},
      {"the middle leaves its parent", [&] { b.transform().set_parent(nullptr, true); }},
  };
  const glm::vec3 probe(0.5f, -2.0f, 7.0f);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Read every pose first, so that what is cached is stale if nothing updates it.
    for (GameObject* o : {&a, &b, &c, &other}) (void)o->transform().inverse_transform_point(probe);
    k.change();
    for (GameObject* o : {&a, &b, &c, &other}) {
      const Transform& t = o->transform();
      const glm::mat4 m = world_from_locals(t);
      expect_vec(t.position(), glm::vec3(m[3]));
      expect_vec(t.transform_point(probe), glm::vec3(m * glm::vec4(probe, 1.0f)));
      expect_vec(t.inverse_transform_point(probe), glm::vec3(glm::inverse(m) * glm::vec4(probe, 1.0f)));
      expect_vec(t.forward(), glm::normalize(glm::vec3(m[2])));
      expect_vec(t.lossy_scale(), {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])),
                                   glm::length(glm::vec3(m[2]))});
    }
  }
}

// An object's origin (what a collider at its centre asks every frame) comes
// out to the bit as through its world matrix, whatever the pose: ordinary ones,
// a zero of either sign in the position, no scale, a mirror, huge and tiny
// parts, infinities and NaN, each asked with signed zeros; on a root object
// and on a child, under parents moved, turned, scaled, far off and at zero.
TEST(TransformTest, AnObjectsOriginIsItsWorldMatrixsToTheBit) {
  testing::TestContext ctx;
  ctx.build([] {});
  struct Pose {
    glm::vec3 at, euler, scale;
  };
  std::vector<Pose> poses = {
      {{1, 2, 3}, {0, 0, 0}, {1, 1, 1}},          {{-4, 0.5f, 9}, {0, 90, 0}, {1, 1, 1}},
      {{0, 2, 3}, {10, 20, 30}, {1, 1, 1}},       {{-0.0f, 2, 3}, {10, 20, 30}, {1, 1, 1}},
      {{1, 0, 3}, {0, 45, 0}, {2, 2, 2}},         {{1, 2, -0.0f}, {0, 45, 0}, {2, 2, 2}},
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},          {{5, 6, 7}, {0, 30, 0}, {0, 0, 0}},
      {{5, 6, 7}, {0, 30, 0}, {-1, 1, -2}},       {{1e-40f, 1, 1}, {0, 30, 0}, {1, 1, 1}},
      {{1e15f, -1e15f, 2}, {0, 30, 0}, {1, 1, 1}}, {{1e30f, 1, 1}, {0, 30, 0}, {1, 1, 1}},
      {{3e38f, 1, 1}, {0, 30, 0}, {1, 1, 1}},     {{1, 2, 3}, {0, 30, 0}, {1e15f, 1, 1}},
      {{1, 2, 3}, {0, 30, 0}, {3e38f, 3e38f, 1}}, {{INFINITY, 2, 3}, {0, 30, 0}, {1, 1, 1}},
      {{1, NAN, 3}, {0, 30, 0}, {1, 1, 1}},       {{1, 2, 3}, {NAN, 30, 0}, {1, 1, 1}},
      {{1, 2, 3}, {0, 30, 0}, {INFINITY, 1, 1}},  {{1, 2, 3}, {0, 30, 0}, {1, NAN, 1}},
  };
  const size_t edge_cases = poses.size();
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;  // [0, 1)
  };
  for (int i = 0; i < 3000; ++i)
    poses.push_back({{1000 * next() - 500, 40 * next() - 20, 1000 * next() - 500},
                     {360 * next(), 360 * next(), 360 * next()},
                     {4 * next() - 2, 4 * next() - 2, 4 * next() - 2}});
  const Pose parents[] = {{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},     {{10, -3, 250}, {0, 70, 0}, {1, 1, 1}},
                          {{-7, 2, 5}, {15, 200, 40}, {2, 0.5f, 3}}, {{-7, 2, 5}, {0, 0, 0}, {-1, 1, 1}},
                          {{4e15f, 1, 1}, {0, 10, 0}, {1, 1, 1}},  {{1, 1, 1}, {0, 10, 0}, {0, 0, 0}},
                          {{1, 1, 1}, {0, 10, 0}, {2e15f, 1, 1}},  {{NAN, 1, 1}, {0, 10, 0}, {1, 1, 1}}};
  const glm::vec3 origins[] = {{0, 0, 0}, {-0.0f, 0, 0}, {0, -0.0f, -0.0f}, {-0.0f, -0.0f, -0.0f}};
  GameObject& root = create_object("root");
  GameObject& up = create_object("up");
  GameObject& child = create_object("child", &up);
  auto place = [](Transform& t, const Pose& pose) {
    t.set_local_position(pose.at);
    t.set_local_rotation(quat_from_euler(pose.euler));
    t.set_local_scale(pose.scale);
  };
  auto check = [&](const Transform& t, const char* what) {
    const glm::mat4 m = world_from_locals(t);
    int exact = 0;
    for (const glm::vec3& origin : origins) {
      glm::vec3 want(m * glm::vec4(origin, 1.0f));
      glm::vec3 got = t.transform_point(origin);
      // A NaN's sign is no result: the compiler may swap a product's operands.
      for (int k = 0; k < 3; ++k)
        if (std::isnan(want[k]) && std::isnan(got[k])) want[k] = got[k] = NAN;
      EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0)
          << what << " at " << t.local_position().x << " " << t.local_position().y << " "
          << t.local_position().z << ": " << want.x << " " << want.y << " " << want.z
          << " against " << got.x << " " << got.y << " " << got.z;
      exact += std::memcmp(&want, &got, sizeof want) == 0;
    }
    return exact;
  };
  for (const Pose& pose : poses) {
    place(root.transform(), pose);
    check(root.transform(), "root");
  }
  for (const Pose& parent : parents) {
    place(up.transform(), parent);
    // Ask of the parent's matrix first, so that the child's answer also meets
    // a parent kept from an earlier read.
    (void)up.transform().local_to_world();
    for (size_t i = 0; i < edge_cases + 200; ++i) {
      place(child.transform(), poses[i]);
      check(child.transform(), "child");
    }
  }
  // The answer follows the pose through every change, the parent's included.
  place(up.transform(), parents[1]);
  place(child.transform(), poses[0]);
  const glm::vec3 before = child.transform().transform_point(glm::vec3(0.0f));
  up.transform().set_position({-30, 4, 8});
  const glm::vec3 after = child.transform().transform_point(glm::vec3(0.0f));
  EXPECT_NE(before, after);
  check(child.transform(), "child of a moved parent");
}

TEST(TransformTest, LookRotationFacesTheTarget) {
  glm::quat q = look_rotation({1, 0, 1});
  expect_vec(q * glm::vec3(0, 0, 1), glm::normalize(glm::vec3(1, 0, 1)));
  EXPECT_NEAR(euler_from_quat(q).y, 45.0f, 1e-3f);
  expect_vec(q * glm::vec3(0, 1, 0), {0, 1, 0});
}

}  // namespace
}  // namespace tq
