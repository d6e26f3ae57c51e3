// The follow camera: its two interpolations, following behind and above the
// tank, the shorter arc across the 0/360 seam, pulling in before a wall on an
// obstacle layer, keeping the tank in sight from far behind, drifting while
// the body is hidden, and a paused frame.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "camera_input/cam_smooth_follow.h"
#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/time.h"
#include "test_context.h"

namespace tq {
namespace {

using testing::TestContext;

constexpr int kObstacleLayer = 8;

struct LerpCase {
  float a, b, t, expected;
};

std::string lerp_name(const ::testing::TestParamInfo<LerpCase>& info) {
  return "From" + testing::gtest_number(info.param.a) + "To" + testing::gtest_number(info.param.b) +
         "At" + testing::gtest_number(info.param.t);
}

class Interpolate : public ::testing::TestWithParam<LerpCase> {};

TEST_P(Interpolate, ClampsItsFactor) {
  const LerpCase& c = GetParam();
  EXPECT_FLOAT_EQ(CamSmoothFollow::interpolate(c.a, c.b, c.t), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Interpolate,
                         ::testing::Values(LerpCase{0, 10, 0.25f, 2.5f}, LerpCase{0, 10, 0, 0},
                                           LerpCase{0, 10, 1, 10}, LerpCase{0, 10, 3, 10},
                                           LerpCase{4, -6, -2, 4}, LerpCase{4, -6, 0.5f, -1}),
                         lerp_name);

class AngleInterpolate : public ::testing::TestWithParam<LerpCase> {};

TEST_P(AngleInterpolate, TakesTheShorterArc) {
  const LerpCase& c = GetParam();
  EXPECT_NEAR(CamSmoothFollow::angle_interpolate(c.a, c.b, c.t), c.expected, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, AngleInterpolate,
                         ::testing::Values(LerpCase{350, 10, 0.5f, 360},  // up across the seam
                                           LerpCase{10, 350, 0.5f, 0},    // down across the seam
                                           LerpCase{0, 270, 1, -90},      // 270 is 90 the other way
                                           LerpCase{90, 100, 0.5f, 95},   // no seam
                                           LerpCase{720, 10, 1, 730},  // whole turns do not count
                                           LerpCase{-30, 330, 0.5f, -30},  // the same heading
                                           LerpCase{350, 10, 4, 370},      // clamped to 1
                                           LerpCase{350, 10, -1, 350}),    // clamped to 0
                         lerp_name);

// A tank with its body child, the camera with the follow component on.
class Follow : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.build([this] {
      GameObject& c = create_object("Camera");
      c.transform().set_position(glm::vec3(5.0f, 8.0f, -12.0f));
      follow = &c.add_component<CamSmoothFollow>();
      follow->myLayerMask = {1u << kObstacleLayer};
      cam = &c;
      GameObject& t = create_object("Tank");
      body = &create_object("cuerpo", &t);
      tank = &t;
    });
    follow->target = tank;
    follow->target_pos = body;
    follow->comienza = true;
  }

  float yaw() const { return cam->transform().euler_angles().y; }
  float pitch() const { return cam->transform().euler_angles().x; }
  void turn_tank(float y) { tank->transform().set_euler_angles(glm::vec3(0.0f, y, 0.0f)); }
  GameObject& wall(float behind, int layer) {
    GameObject& w = create_object("wall");
    w.layer = layer;
    w.transform().set_position(glm::vec3(0.0f, 0.0f, -behind - 0.1f));
    Collider::add_box(w, glm::vec3(20.0f, 20.0f, 0.2f));
    return w;
  }

  TestContext ctx;
  CamSmoothFollow* follow = nullptr;
  GameObject* cam = nullptr;
  GameObject* tank = nullptr;
  GameObject* body = nullptr;
};

TEST_F(Follow, StartTurnsTheSoundUp) {
  Audio::set_master_volume(0.0f);
  ctx.step();
  EXPECT_EQ(Audio::master_volume(), 1.0f);
}

TEST_F(Follow, SettlesBehindAndAboveLookingAtThePointAboveTheTank) {
  ctx.run_for(3.0);
  const glm::vec3 p = cam->transform().position();
  EXPECT_NEAR(p.x, 0.0f, 1e-3f);
  EXPECT_NEAR(p.y, 1.85f, 1e-3f);
  EXPECT_NEAR(p.z, -1.6f, 1e-3f);
  const glm::vec3 aim = glm::normalize(glm::vec3(0.0f, 1.85f * 0.58f, 0.0f) - p);
  EXPECT_NEAR(glm::dot(cam->transform().forward(), aim), 1.0f, 1e-5f);
  EXPECT_FALSE(follow->muerto);
  EXPECT_EQ(follow->separa, 0.0f);
}

TEST_F(Follow, TheFirstMatchRisesToTheTanksHeightWithinAFewFrames) {
  tank->transform().set_position(glm::vec3(0.0f, 3.0f, 0.0f));
  ASSERT_EQ(follow->currentHeight, 0.0f);
  ctx.step(12);
  EXPECT_NEAR(follow->currentHeight, 4.85f, 0.1f);
}

struct SeamCase {
  float from, to;
};

class FollowSeam : public Follow, public ::testing::WithParamInterface<SeamCase> {};

TEST_P(FollowSeam, SwingsBehindAlongTheShorterArc) {
  turn_tank(GetParam().from);
  ctx.run_for(3.0);
  ASSERT_NEAR(std::remainder(yaw() - GetParam().from, 360.0f), 0.0f, 0.01f);
  turn_tank(GetParam().to);
  // Each frame the yaw stays on the 20 degree arc between the two headings.
  for (int i = 0; i < 120; ++i) {
    ctx.step();
    const float off_from = std::fabs(std::remainder(yaw() - GetParam().from, 360.0f));
    const float off_to = std::fabs(std::remainder(yaw() - GetParam().to, 360.0f));
    ASSERT_LE(off_from + off_to, 20.0f + 0.01f) << "frame " << i << " yaw " << yaw();
  }
  EXPECT_NEAR(std::remainder(yaw() - GetParam().to, 360.0f), 0.0f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Headings, FollowSeam,
                         ::testing::Values(SeamCase{10, 350}, SeamCase{350, 10}, SeamCase{170, 190},
                                           SeamCase{-5, 15}),
                         [](const auto& info) {
                           return "From" + testing::gtest_number(info.param.from) + "To" +
                                  testing::gtest_number(info.param.to);
                         });

struct WallCase {
  const char* what;
  float behind;
  int layer;
  float separa;
};

class FollowWall : public Follow, public ::testing::WithParamInterface<WallCase> {};

TEST_P(FollowWall, PullsInOnlyBeforeANearObstacle) {
  const WallCase& c = GetParam();
  ctx.run_for(3.0);
  const glm::vec3 free = cam->transform().position();
  wall(c.behind, c.layer);
  ctx.step();
  EXPECT_EQ(follow->separa, c.separa);
  // Over about a second the camera slides forward along its view and down.
  ctx.run_for(0.5);
  EXPECT_NEAR(follow->distanceOffset, c.separa * (1.0f - std::exp(-2.5f)), 0.02f);
  ctx.run_for(1.0);
  EXPECT_NEAR(follow->distanceOffset, c.separa, 0.01f);
  const glm::vec3 p = cam->transform().position();
  if (c.separa > 0.0f) {
    // Half a unit forward along its view, a quarter down along its own up.
    const glm::vec3 f = cam->transform().forward(), u = cam->transform().up();
    EXPECT_NEAR(glm::length(p - (free + f * 0.5f - u * 0.25f)), 0.0f, 0.01f);
    EXPECT_GT(p.z, free.z);
    EXPECT_LT(p.y, free.y);
  } else {
    EXPECT_NEAR(glm::length(p - free), 0.0f, 1e-4f);
  }
}

INSTANTIATE_TEST_SUITE_P(Walls, FollowWall,
                         ::testing::Values(WallCase{"two_units_behind", 2.0f, kObstacleLayer, 0.5f},
                                           WallCase{"too_far", 3.5f, kObstacleLayer, 0.0f},
                                           WallCase{"not_an_obstacle", 2.0f, 0, 0.0f}),
                         [](const auto& i) { return std::string(i.param.what); });

TEST_F(Follow, SlidesBackOutWhenTheWallGoes) {
  ctx.run_for(3.0);
  const glm::vec3 free = cam->transform().position();
  GameObject& w = wall(2.0f, kObstacleLayer);
  ctx.run_for(2.0);
  ASSERT_NEAR(follow->distanceOffset, 0.5f, 0.01f);
  destroy(w);
  ctx.run_for(2.0);
  EXPECT_EQ(follow->separa, 0.0f);
  EXPECT_NEAR(follow->distanceOffset, 0.0f, 0.01f);
  EXPECT_NEAR(glm::length(cam->transform().position() - free), 0.0f, 0.02f);
}

// The match's tuning: far behind and high, where the half-unit pull-in alone
// leaves the camera past a wall or inside a ledge the tank has backed against.
class FollowFar : public Follow {
 protected:
  void SetUp() override {
    Follow::SetUp();
    follow->distance = 5.2f;
    follow->height = 3.0f;
    follow->sightMask = kSight;
  }
  static constexpr uint32_t kSight = (1u << kObstacleLayer) | 1u;
  glm::vec3 turret() const { return tank->transform().position() + glm::vec3(0.0f, 0.5f, 0.0f); }
  // Degrees between the camera's view and its line to the turret.
  float turret_off_view() const {
    const glm::vec3 to = glm::normalize(turret() - cam->transform().position());
    return glm::degrees(std::acos(std::clamp(glm::dot(cam->transform().forward(), to), -1.0f, 1.0f)));
  }
  // Nothing still between the camera and the turret, and the camera not
  // inside an obstacle.
  ::testing::AssertionResult tank_in_sight() const {
    const glm::vec3 p = cam->transform().position();
    const glm::vec3 to_cam = p - turret();
    RaycastHit hit;
    if (raycast(turret(), to_cam, glm::length(to_cam), kSight, hit, false) && !hit.rigidbody.get())
      return ::testing::AssertionFailure() << "an obstacle " << hit.distance << " from the turret, "
                                           << glm::length(to_cam) << " from the camera";
    if (!overlap_sphere(p, 0.05f, kSight).empty())
      return ::testing::AssertionFailure() << "the camera is inside an obstacle";
    return ::testing::AssertionSuccess();
  }
  GameObject& block(const glm::vec3& centre, const glm::vec3& size, int layer = kObstacleLayer,
                    bool moves = false) {
    GameObject& b = create_object("block");
    b.layer = layer;
    b.transform().set_position(centre);
    Collider::add_box(b, size);
    if (moves) b.add_component<Rigidbody>().set_use_gravity(false);
    return b;
  }
};

struct SightCase {
  const char* what;
  glm::vec3 centre, size;
  int layer;
  bool moves;
  bool pulls_in;
};

class FollowFarSight : public FollowFar, public ::testing::WithParamInterface<SightCase> {};

TEST_P(FollowFarSight, NoObstacleHidesTheTank) {
  const SightCase& c = GetParam();
  ctx.run_for(3.0);
  const glm::vec3 free = cam->transform().position();
  const float free_off_view = turret_off_view();
  ASSERT_NEAR(free.z, -5.2f, 1e-3f);
  block(c.centre, c.size, c.layer, c.moves);
  // From the first frame on, and while the tank stays.
  ctx.step();
  EXPECT_TRUE(tank_in_sight()) << "in the first frame";
  for (int i = 0; i < 120; ++i) {
    ctx.step();
    ASSERT_TRUE(tank_in_sight()) << "frame " << i;
  }
  // Nearer or not, the tank keeps its place in the view (the half-unit
  // pull-in before a near wall tilts it by a degree or so).
  EXPECT_NEAR(turret_off_view(), free_off_view, 2.0f);
  const glm::vec3 p = cam->transform().position();
  if (c.pulls_in) {
    EXPECT_GT(p.z, free.z + 0.5f);
  } else {
    EXPECT_NEAR(glm::length(p - free), 0.0f, 1e-4f);
    EXPECT_EQ(follow->sightOffset, 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, FollowFarSight,
    ::testing::Values(
        // Backed against a ledge whose top is a little above the camera's height.
        SightCase{"backed_against_a_ledge", {0.0f, 1.6f, -6.0f}, {20.0f, 3.2f, 10.0f},
                  kObstacleLayer, false, true},
        // A tall wall 4 behind: past the reach of the pull-in's ray.
        SightCase{"a_wall_four_behind", {0.0f, 5.0f, -4.1f}, {20.0f, 10.0f, 0.2f},
                  kObstacleLayer, false, true},
        // Under the raised end of a ramp, which is on the default layer.
        SightCase{"under_a_ramp", {0.0f, 2.7f, -4.0f}, {8.0f, 1.0f, 10.0f}, 0, false, true},
        // Sandbags the view passes over.
        SightCase{"low_sandbags", {0.0f, 0.75f, -3.6f}, {10.0f, 1.5f, 0.2f}, kObstacleLayer,
                  false, false},
        // Another tank crossing behind: looked through, the camera stays out.
        SightCase{"a_tank_behind", {0.0f, 3.0f, -4.0f}, {2.0f, 6.0f, 0.4f}, 0, true, false}),
    [](const auto& i) { return std::string(i.param.what); });

TEST_F(FollowFar, EasesBackOutOnceTheWayIsClear) {
  ctx.run_for(3.0);
  const glm::vec3 free = cam->transform().position();
  GameObject& ledge = block({0.0f, 1.6f, -6.0f}, {20.0f, 3.2f, 10.0f});
  ctx.run_for(1.0);
  ASSERT_GT(follow->sightOffset, 1.0f);
  destroy(ledge);
  glm::vec3 last = cam->transform().position();
  for (int i = 0; i < 180; ++i) {
    ctx.step();
    const glm::vec3 p = cam->transform().position();
    ASSERT_LT(glm::length(p - last), 0.3f) << "no jump, frame " << i;
    last = p;
  }
  EXPECT_NEAR(glm::length(cam->transform().position() - free), 0.0f, 0.02f);
  EXPECT_NEAR(follow->sightOffset, 0.0f, 0.01f);
}

TEST_F(Follow, AHiddenBodyStopsTheFollowAndTheCameraRisesAndTilts) {
  ctx.run_for(3.0);
  const glm::vec3 before = cam->transform().position();
  const float pitch_before = pitch();
  body->set_active(false);
  tank->transform().set_position(glm::vec3(10.0f, 0.0f, 10.0f));
  ctx.step();
  EXPECT_TRUE(follow->muerto) << "in the same frame";
  ctx.run_for(1.0 - TestContext::kDt);
  const glm::vec3 after = cam->transform().position();
  EXPECT_NEAR(after.y - before.y, 0.5f, 0.01f);
  EXPECT_NEAR(after.x, before.x, 1e-4f);
  EXPECT_NEAR(after.z, before.z, 1e-4f);
  EXPECT_NEAR(pitch() - pitch_before, 5.0f, 0.05f);
  EXPECT_NEAR(yaw(), 0.0f, 1e-3f);

  body->set_active(true);
  ctx.step();
  EXPECT_FALSE(follow->muerto);
  ctx.run_for(3.0);
  EXPECT_NEAR(cam->transform().position().x, 10.0f, 1e-2f);
}

TEST_F(Follow, APausedFrameMovesNothing) {
  // Mid-turn and pulled in, so every smoothed value is between two states.
  ctx.run_for(3.0);
  wall(2.0f, kObstacleLayer);
  turn_tank(60.0f);
  tank->transform().set_position(glm::vec3(0.0f, 2.0f, 0.0f));
  ctx.step(5);
  const glm::vec3 pos = cam->transform().position();
  const glm::quat rot = cam->transform().rotation();
  const float height = follow->currentHeight, offset = follow->distanceOffset;
  ASSERT_GT(offset, 0.0f);

  Time::set_time_scale(0.0f);
  ctx.run_for(1.0);
  EXPECT_EQ(cam->transform().position(), pos);
  EXPECT_EQ(cam->transform().rotation(), rot);
  EXPECT_EQ(follow->currentHeight, height);
  EXPECT_EQ(follow->distanceOffset, offset);

  body->set_active(false);  // nor does the drift
  ctx.run_for(0.5);
  EXPECT_EQ(cam->transform().position(), pos);
  EXPECT_EQ(cam->transform().rotation(), rot);
}

TEST_F(Follow, OffLeavesTheCameraWhereTheMenusPutIt) {
  follow->comienza = false;
  cam->transform().set_euler_angles(glm::vec3(12.0f, 200.0f, 0.0f));
  const glm::vec3 pos = cam->transform().position();
  const glm::quat rot = cam->transform().rotation();
  ctx.run_for(1.0);
  EXPECT_EQ(cam->transform().position(), pos);
  EXPECT_EQ(cam->transform().rotation(), rot);
}

TEST_F(Follow, WithoutATargetNothingMovesButTheDriftCheckRuns) {
  follow->target = nullptr;
  const glm::vec3 pos = cam->transform().position();
  ctx.run_for(0.5);
  EXPECT_EQ(cam->transform().position(), pos);
  body->set_active(false);
  ctx.step();
  EXPECT_TRUE(follow->muerto);
}

TEST_F(Follow, ResetPlayerAsksTheTanksSideAndSomethingMustAnswer) {
  follow->resetea_player();
  EXPECT_TRUE(ctx.log.contains("resetea_player"));
  EXPECT_TRUE(ctx.log.contains("[error]"));
}

}  // namespace
}  // namespace tq
