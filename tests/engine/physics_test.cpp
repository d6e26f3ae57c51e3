// Rigid bodies, colliders, contacts and queries through the real frame loop.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/behaviour.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/physics_context.h"

namespace tq {
namespace {

// Records every contact call of its object, and the body's velocity as the
// step that made the call began.
class ContactLog : public Behaviour {
  TQ_COMPONENT(ContactLog)
 public:
  struct Entry {
    std::string kind;
    std::string other;         // the other collider's object
    std::string other_object;  // Collision::game_object
    bool other_has_body = false;
    glm::vec3 relative_velocity{0.0f};
    glm::vec3 own_velocity{0.0f};
    std::vector<ContactPoint> contacts;
    int64_t frame = 0;
  };
  std::vector<Entry> entries;
  glm::vec3 last_velocity{0.0f};
  // Runs after an entry was recorded (a test's reaction to a contact).
  std::function<void(ContactLog&, const Entry&)> react;

  void fixed_update() override {
    if (auto* rb = game_object().get_component<Rigidbody>()) last_velocity = rb->velocity();
  }
  void on_collision_enter(const Collision& c) override { add("collision_enter", c); }
  void on_collision_exit(const Collision& c) override { add("collision_exit", c); }
  void on_trigger_enter(Collider& c) override { add("trigger_enter", c); }
  void on_trigger_exit(Collider& c) override { add("trigger_exit", c); }

  int count(const std::string& kind) const {
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [&](const Entry& e) { return e.kind == kind; }));
  }
  const Entry* first(const std::string& kind) const {
    for (const Entry& e : entries)
      if (e.kind == kind) return &e;
    return nullptr;
  }

 private:
  void add(const std::string& kind, const Collision& c) {
    Entry e;
    e.kind = kind;
    e.other = c.collider ? c.collider->game_object().name : "?";
    e.other_object = c.game_object ? c.game_object->name : "?";
    e.other_has_body = c.rigidbody != nullptr;
    e.relative_velocity = c.relative_velocity;
    e.contacts = c.contacts;
    finish(std::move(e));
  }
  void add(const std::string& kind, Collider& other) {
    Entry e;
    e.kind = kind;
    e.other = other.game_object().name;
    e.other_has_body = other.attached_rigidbody() != nullptr;
    finish(std::move(e));
  }
  void finish(Entry e) {
    e.own_velocity = last_velocity;
    e.frame = Time::frame_count();
    entries.push_back(e);
    if (react) react(*this, entries.back());
  }
};

TQ_TYPE(ContactLog) {
  return TypeBuilder<ContactLog>("ContactLog");
}

using PhysicsTest = testing::PhysicsContext;

std::vector<std::string> names(const std::vector<Collider*>& cs) {
  std::vector<std::string> out;
  for (Collider* c : cs) out.push_back(c->game_object().name);
  return out;
}

// --- bodies and poses -------------------------------------------------------

TEST_F(PhysicsTest, FallingBoxLandsWithOneCollisionBeginAtItsImpactSpeed) {
  GameObject& g = ground();
  auto& ground_log = g.add_component<ContactLog>();
  GameObject& b = box(glm::vec3(0.0f, 5.0f, 0.0f));
  auto& box_log = b.add_component<ContactLog>();
  run_for(3.0f);

  ASSERT_EQ(box_log.count("collision_enter"), 1);
  EXPECT_EQ(box_log.count("collision_exit"), 0);
  EXPECT_EQ(ground_log.count("collision_enter"), 1);
  const auto& hit = *box_log.first("collision_enter");
  // Free fall over 4.5 units: about 9.4 units/s at impact.
  float impact = glm::length(hit.own_velocity);
  EXPECT_NEAR(impact, std::sqrt(2.0f * 9.81f * 4.5f), 0.3f);
  EXPECT_NEAR(glm::length(hit.relative_velocity), impact, 1e-3f);
  EXPECT_GT(hit.relative_velocity.y, 0.0f);  // the ground comes up at the box
  EXPECT_EQ(hit.other, "ground");
  EXPECT_EQ(hit.other_object, "ground");
  EXPECT_FALSE(hit.other_has_body);
  ASSERT_FALSE(hit.contacts.empty());
  for (const ContactPoint& cp : hit.contacts) {
    EXPECT_GT(cp.normal.y, 0.99f);
    EXPECT_NEAR(cp.point.y, 0.0f, 0.2f);
  }
  const auto& seen_by_ground = *ground_log.first("collision_enter");
  EXPECT_EQ(seen_by_ground.other, "box");
  EXPECT_TRUE(seen_by_ground.other_has_body);
  EXPECT_NEAR(seen_by_ground.relative_velocity.y, -hit.relative_velocity.y, 1e-5f);
  EXPECT_LT(seen_by_ground.contacts[0].normal.y, -0.99f);
  // The body's pose came back to the object: resting on the ground.
  EXPECT_NEAR(b.transform().position().y, 0.5f, 0.01f);
  EXPECT_NEAR(body(b).velocity().y, 0.0f, 0.05f);
}

TEST_F(PhysicsTest, ASpinningBoxLandsAtTheSpeedItTravelsNotAtItsCornersSpeed) {
  ground();
  GameObject& b = box(glm::vec3(0.0f, 3.0f, 0.0f), glm::vec3(2.0f, 0.5f, 0.5f));
  body(b).angular_drag = 0.0f;
  body(b).set_angular_velocity(glm::vec3(0.0f, 0.0f, 6.0f));  // its ends at 6 units/s
  auto& log = b.add_component<ContactLog>();
  run_for(1.5f);
  ASSERT_GE(log.count("collision_enter"), 1);
  const auto& hit = *log.first("collision_enter");
  EXPECT_NEAR(glm::length(hit.relative_velocity), glm::length(hit.own_velocity), 1e-3f);
  EXPECT_GT(hit.relative_velocity.y, 0.0f);
}

// Tilt drag slows the spin about horizontal axes and leaves the turn about world up alone.
TEST_F(PhysicsTest, TiltDragSettlesARockingBodyWithoutSlowingItsTurn) {
  const struct {
    float tilt_drag;
    float roll_left;  // share of the roll spin left after one second
  } cases[] = {{0.0f, 1.0f}, {8.0f, std::exp(-8.0f)}};
  for (const auto& c : cases) {
    // A cube: free of the wobble a long box's spin would have.
    GameObject& b = box(glm::vec3(0.0f, 10.0f, 0.0f), glm::vec3(2.0f));
    body(b).set_use_gravity(false);
    body(b).angular_drag = 0.0f;
    body(b).tilt_drag = c.tilt_drag;
    body(b).set_angular_velocity(glm::vec3(0.0f, 2.0f, 0.0f));
    run_for(1.0f);
    EXPECT_NEAR(body(b).angular_velocity().y, 2.0f, 1e-3f) << "turning, tilt drag " << c.tilt_drag;
    body(b).set_angular_velocity(glm::vec3(0.0f, 0.0f, 3.0f));
    run_for(1.0f);
    EXPECT_NEAR(glm::length(body(b).angular_velocity()), 3.0f * c.roll_left, 0.01f)
        << "rolling, tilt drag " << c.tilt_drag;
    destroy(b);
    step(1);
  }
}

TEST_F(PhysicsTest, MovingTheObjectByCodeTeleportsItsBodyAndKeepsItsVelocity) {
  GameObject& b = box(glm::vec3(0.0f, 10.0f, 0.0f));
  body(b).set_use_gravity(false);
  body(b).set_velocity(glm::vec3(1.0f, 0.0f, 0.0f));
  step(5);
  EXPECT_NEAR(b.transform().position().x, 0.1f, 1e-4f);
  b.transform().set_position(glm::vec3(20.0f, 3.0f, -4.0f));
  RaycastHit hit;
  ASSERT_TRUE(raycast(glm::vec3(20.0f, 10.0f, -4.0f), glm::vec3(0, -1, 0), hit));
  EXPECT_EQ(hit.collider->game_object().name, "box");
  EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
  step(1);
  EXPECT_NEAR(b.transform().position().x, 20.02f, 1e-4f);
  EXPECT_NEAR(b.transform().position().y, 3.0f, 1e-5f);
  EXPECT_NEAR(body(b).velocity().x, 1.0f, 1e-5f);
}

TEST_F(PhysicsTest, CentreOfMassMovesWithoutMovingTheObject) {
  GameObject& b = box(glm::vec3(2.0f, 10.0f, 0.0f), glm::vec3(2.0f, 1.0f, 3.0f));
  Rigidbody& rb = body(b);
  rb.set_use_gravity(false);
  rb.set_center_of_mass(glm::vec3(0.0f, -0.5f, 0.0f));
  rb.set_angular_velocity(glm::vec3(0.0f, 0.0f, 2.0f));
  step(1);
  glm::vec3 origin_after_one = b.transform().position();
  step(20);
  // It spins about the lowered centre: that point stays put, the origin circles it.
  glm::vec3 centre = b.transform().transform_point(glm::vec3(0.0f, -0.5f, 0.0f));
  EXPECT_NEAR(glm::length(centre - glm::vec3(2.0f, 9.5f, 0.0f)), 0.0f, 1e-3f);
  EXPECT_NEAR(glm::length(b.transform().position() - centre), 0.5f, 1e-3f);
  EXPECT_GT(glm::length(b.transform().position() - origin_after_one), 0.1f);
}

TEST_F(PhysicsTest, ChildCollidersMakeOneCompoundBodyAndTellBothObjects) {
  ground();
  GameObject& tank = create_object("tank");
  tank.transform().set_position(glm::vec3(0.0f, 3.0f, 0.0f));
  Collider::add_box(tank, glm::vec3(2.0f, 0.5f, 2.0f));
  tank.add_component<Rigidbody>().set_mass(10.0f);
  GameObject& skirt = create_object("skirt", &tank);
  skirt.transform().set_local_position(glm::vec3(0.0f, -0.5f, 0.0f));
  Collider& skirt_collider = Collider::add_box(skirt, glm::vec3(2.0f, 0.5f, 2.0f));
  auto& tank_log = tank.add_component<ContactLog>();
  auto& skirt_log = skirt.add_component<ContactLog>();
  EXPECT_EQ(skirt_collider.attached_rigidbody(), &body(tank));
  run_for(2.0f);

  // The skirt hit the ground: its own object and the body's object hear of it.
  ASSERT_EQ(skirt_log.count("collision_enter"), 1);
  ASSERT_EQ(tank_log.count("collision_enter"), 1);
  EXPECT_EQ(skirt_log.first("collision_enter")->other, "ground");
  EXPECT_EQ(tank_log.first("collision_enter")->other, "ground");
  // Skirt bottom (0.25 below its centre, itself 0.5 below the tank) on the ground.
  EXPECT_NEAR(tank.transform().position().y, 0.75f, 0.02f);
  EXPECT_NEAR(skirt.transform().position().y, 0.25f, 0.02f);
  Bounds sb = skirt_collider.bounds();
  EXPECT_NEAR(sb.min().y, 0.0f, 0.02f);
}

struct ForceCase {
  const char* name;
  ForceMode mode;
  float linear;   // velocity change from a push of 1 on a body of mass 2
  float angular;  // angular velocity change from a twist of 1 (inertia 1/3)
};

class ForceModes : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModes, ChangeVelocityAsTheModeSays) {
  const ForceCase& c = GetParam();
  GameObject& b = box(glm::vec3(0.0f), glm::vec3(1.0f), 2.0f);
  body(b).set_use_gravity(false);
  body(b).angular_drag = 0.0f;
  step(1);
  body(b).add_force(glm::vec3(1.0f, 0.0f, 0.0f), c.mode);
  body(b).add_torque(glm::vec3(0.0f, 1.0f, 0.0f), c.mode);
  step(1);
  EXPECT_NEAR(body(b).velocity().x, c.linear, 1e-4f);
  EXPECT_NEAR(body(b).angular_velocity().y, c.angular, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, ForceModes,
    ::testing::Values(ForceCase{"Force", ForceMode::kForce, 0.02f / 2.0f, 0.02f * 3.0f},
                      ForceCase{"Impulse", ForceMode::kImpulse, 0.5f, 3.0f},
                      ForceCase{"VelocityChange", ForceMode::kVelocityChange, 1.0f, 1.0f},
                      ForceCase{"Acceleration", ForceMode::kAcceleration, 0.02f, 0.02f}),
    [](const auto& info) { return std::string(info.param.name); });

// --- triggers -------------------------------------------------------------------

struct PassCase {
  const char* name;
  bool kinematic;  // moved by code instead of by its velocity
};

class TriggerPass : public PhysicsTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(TriggerPass, ReportsOneBeginAndOneEndAsABodyPassesThrough) {
  GameObject& t = trigger(glm::vec3(0.0f), glm::vec3(2.0f));
  auto& trigger_log = t.add_component<ContactLog>();
  // A static collider inside the trigger: static against static is never reported.
  static_box(glm::vec3(0.0f, 0.0f, 0.8f), glm::vec3(0.3f), "post");
  GameObject& b = ball(glm::vec3(-4.0f, 0.0f, 0.0f), 0.5f);
  auto& ball_log = b.add_component<ContactLog>();
  Rigidbody& rb = body(b);
  rb.set_use_gravity(false);
  if (GetParam().kinematic) {
    rb.set_kinematic(true);
    for (int i = 1; i <= 100; ++i) {
      b.transform().set_position(glm::vec3(-4.0f + 0.1f * i, 0.0f, 0.0f));
      step(1);
    }
  } else {
    rb.set_velocity(glm::vec3(5.0f, 0.0f, 0.0f));
    run_for(2.0f);
  }
  EXPECT_GT(b.transform().position().x, 5.0f);
  for (ContactLog* log : {&trigger_log, &ball_log}) {
    ASSERT_EQ(log->entries.size(), 2u);
    EXPECT_EQ(log->entries[0].kind, "trigger_enter");
    EXPECT_EQ(log->entries[1].kind, "trigger_exit");
    EXPECT_LT(log->entries[0].frame, log->entries[1].frame);
  }
  EXPECT_EQ(trigger_log.entries[0].other, "ball");
  EXPECT_EQ(ball_log.entries[0].other, "trigger");
  // The solid ball is not stopped or pushed by the trigger.
  if (!GetParam().kinematic) {
    EXPECT_NEAR(rb.velocity().x, 5.0f, 1e-4f);
  }
}

INSTANTIATE_TEST_SUITE_P(Physics, TriggerPass,
                         ::testing::Values(PassCase{"Dynamic", false}, PassCase{"Kinematic", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- queries ----------------------------------------------------------------------

struct RayCase {
  const char* name;
  uint32_t mask;
  bool triggers;
  float max_distance;
  const char* expect;  // null: no hit
  float distance;
};

class RayMasks : public PhysicsTest, public ::testing::WithParamInterface<RayCase> {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    // Along +z from the origin, nearest first; front faces at 1.5, 3.5, 5.5, 7.5.
    static_box(glm::vec3(0.0f, 0.0f, 2.0f), glm::vec3(1.0f), "ignored").layer = kIgnoreRaycastLayer;
    trigger(glm::vec3(0.0f, 0.0f, 4.0f), glm::vec3(1.0f), "trigger");
    static_box(glm::vec3(0.0f, 0.0f, 6.0f), glm::vec3(1.0f), "wall8").layer = 8;
    static_box(glm::vec3(0.0f, 0.0f, 8.0f), glm::vec3(1.0f), "far");
  }
};

TEST_P(RayMasks, HitTheNearestColliderTheMaskLetsThrough) {
  const RayCase& c = GetParam();
  RaycastHit hit;
  bool got = raycast(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 2.0f), c.max_distance, c.mask, hit,
                     c.triggers);
  if (!c.expect) {
    EXPECT_FALSE(got) << hit.collider->game_object().name;
    return;
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(hit.collider->game_object().name, c.expect);
  EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
  EXPECT_NEAR(hit.point.z, c.distance, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
  EXPECT_EQ(hit.transform_object()->name, c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, RayMasks,
    ::testing::Values(
        RayCase{"DefaultHitsTriggers", kDefaultRaycastLayers, true, INFINITY, "trigger", 3.5f},
        RayCase{"DefaultWithoutTriggers", kDefaultRaycastLayers, false, INFINITY, "wall8", 5.5f},
        RayCase{"AllLayersIncludeIgnoreRaycast", kAllLayers, true, INFINITY, "ignored", 1.5f},
        RayCase{"OneLayerOnly", 1u << 0, false, INFINITY, "far", 7.5f},
        RayCase{"LayerExcluded", kDefaultRaycastLayers & ~(1u << 8), false, INFINITY, "far", 7.5f},
        RayCase{"OnlyLayerEight", 1u << 8, true, INFINITY, "wall8", 5.5f},
        RayCase{"EmptyLayer", 1u << 5, true, INFINITY, nullptr, 0.0f},
        RayCase{"TooShort", kDefaultRaycastLayers, true, 3.4f, nullptr, 0.0f},
        RayCase{"JustLongEnough", kDefaultRaycastLayers, true, 3.6f, "trigger", 3.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, UnlimitedRayReachesFarAndIgnoresTheColliderItStartsIn) {
  ground();
  static_box(glm::vec3(0.0f, 5.0f, 3000.0f), glm::vec3(4.0f), "distant");
  GameObject& b = box(glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(1.0f, 2.0f, 1.0f));
  body(b).set_use_gravity(false);
  RaycastHit hit;
  ASSERT_TRUE(raycast(glm::vec3(0.0f, 5.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f), hit));
  EXPECT_EQ(hit.collider->game_object().name, "distant");
  EXPECT_NEAR(hit.distance, 2998.0f, 1e-2f);
  // From inside the box straight down: the ground, 2 below, not the box itself.
  ASSERT_TRUE(raycast(glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f), hit, 3.0f));
  EXPECT_EQ(hit.collider->game_object().name, "ground");
  EXPECT_NEAR(hit.distance, 2.0f, 1e-3f);
  EXPECT_FALSE(hit.rigidbody);
  // From above, the body is hit and reported with its rigid body.
  ASSERT_TRUE(raycast(glm::vec3(0.0f, 8.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f), hit));
  EXPECT_EQ(hit.rigidbody.get(), &body(b));
  EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
}

// Between two steps a query sees every pose code changed since the last query,
// however it was changed: the object itself, something above it, a body, many
// objects at once (more than the log of moved transforms holds), and with a
// moved object removed before the query.
TEST_F(PhysicsTest, QueriesBetweenStepsSeeWhatCodeMovedSinceTheLastOne) {
  struct Case {
    const char* name;
    bool move_the_grandparent;
    bool a_body;
    int others_moved;  // other objects moved before the query
    bool remove_a_moved_one;
  };
  const Case cases[] = {
      {"the wall itself", false, false, 0, false},
      {"the wall's grandparent", true, false, 0, false},
      {"a body", false, true, 0, false},
      {"after a moved object is removed", false, false, 3, true},
      {"past the log's length", true, false, static_cast<int>(Transform::kMovedLogCap) + 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(1);
    ground();
    GameObject& top = create_object("top");
    GameObject& mid = create_object("mid", &top);
    GameObject& wall =
        c.a_body ? box(glm::vec3(0.0f, 2.0f, 10.0f), glm::vec3(4.0f)) : create_object("wall", &mid);
    if (c.a_body) {
      body(wall).set_use_gravity(false);
    } else {
      wall.transform().set_position(glm::vec3(0.0f, 2.0f, 10.0f));
      Collider::add_box(wall, glm::vec3(4.0f));
    }
    std::vector<GameObject*> others;
    for (int i = 0; i < c.others_moved; ++i)
      others.push_back(&create_object("other", nullptr));
    step();
    const glm::vec3 from(0.0f, 2.0f, 0.0f), ahead(0.0f, 0.0f, 1.0f);
    RaycastHit hit;
    ASSERT_TRUE(raycast(from, ahead, hit, 100.0f));
    EXPECT_NEAR(hit.distance, 8.0f, 1e-2f);
    // Moved between two queries of one frame, without a step.
    for (size_t i = 0; i < others.size(); ++i)
      others[i]->transform().set_position(glm::vec3(100.0f + static_cast<float>(i), 0.0f, 0.0f));
    if (c.move_the_grandparent)
      top.transform().set_position(glm::vec3(0.0f, 0.0f, 20.0f));
    else
      wall.transform().set_position(glm::vec3(0.0f, 2.0f, 30.0f));
    if (c.remove_a_moved_one) {
      others.back()->transform().set_position(glm::vec3(0.0f, 50.0f, 0.0f));
      destroy(*others.back());
      Engine::frame(0.0);  // removes it at the frame's end, with no physics step
      ASSERT_EQ(find("other"), others.front());
    }
    ASSERT_TRUE(raycast(from, ahead, hit, 100.0f));
    EXPECT_NEAR(hit.distance, 28.0f, 1e-2f);
    Engine::shutdown();
  }
}

TEST_F(PhysicsTest, RaysTestEachPartOfACompoundBodyByItsOwnLayer) {
  GameObject& tank = box(glm::vec3(0.0f, 0.0f, 0.0f), glm::vec3(1.0f));
  body(tank).set_use_gravity(false);
  GameObject& shield = create_object("shield", &tank);
  shield.layer = kIgnoreRaycastLayer;
  shield.transform().set_local_position(glm::vec3(0.0f, 0.0f, -2.0f));
  Collider::add_box(shield, glm::vec3(1.0f));
  RaycastHit hit;
  ASSERT_TRUE(raycast(glm::vec3(0.0f, 0.0f, -10.0f), glm::vec3(0.0f, 0.0f, 1.0f), hit));
  EXPECT_EQ(hit.collider->game_object().name, "box");
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
  EXPECT_EQ(hit.transform_object(), &tank);
  ASSERT_TRUE(raycast(glm::vec3(0.0f, 0.0f, -10.0f), glm::vec3(0.0f, 0.0f, 1.0f), INFINITY,
                      kAllLayers, hit));
  EXPECT_EQ(hit.collider->game_object().name, "shield");
  EXPECT_EQ(hit.transform_object(), &tank);
}

struct OverlapCase {
  const char* name;
  uint32_t mask;
  bool triggers;
  std::vector<std::string> expect;  // in creation order
};

class OverlapSphere : public PhysicsTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(OverlapSphere, FindsEveryColliderInsideItsRadiusOnce) {
  const OverlapCase& c = GetParam();
  // A sphere of radius 2 at the origin; near faces at 1.99 and 2.01.
  static_box(glm::vec3(2.49f, 0.0f, 0.0f), glm::vec3(1.0f), "inside_edge");
  static_box(glm::vec3(0.0f, 0.0f, 2.51f), glm::vec3(1.0f), "outside_edge");
  trigger(glm::vec3(-2.0f, 0.0f, 0.0f), glm::vec3(1.0f), "trigger");
  static_box(glm::vec3(0.0f, 0.0f, -2.0f), glm::vec3(1.0f), "layer8").layer = 8;
  // A body of two parts, both inside: each part once.
  GameObject& b = box(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.5f), 1.0f, "body");
  body(b).set_use_gravity(false);
  GameObject& part = create_object("part", &b);
  part.transform().set_local_position(glm::vec3(0.0f, -1.0f, 0.0f));
  Collider::add_sphere(part, 0.2f);
  EXPECT_EQ(names(overlap_sphere(glm::vec3(0.0f), 2.0f, c.mask, c.triggers)), c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, OverlapSphere,
    ::testing::Values(
        OverlapCase{
            "Everything", kAllLayers, true, {"inside_edge", "trigger", "layer8", "body", "part"}},
        OverlapCase{"NoTriggers", kAllLayers, false, {"inside_edge", "layer8", "body", "part"}},
        OverlapCase{"WithoutLayer8", ~(1u << 8), true, {"inside_edge", "trigger", "body", "part"}},
        OverlapCase{"OnlyLayer8", 1u << 8, true, {"layer8"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- explosions -------------------------------------------------------------------

struct ExplosionCase {
  const char* name;
  ForceMode mode;
  float per_unit;  // velocity change per unit of push strength (mass 2, one step)
};

class Explosion : public PhysicsTest, public ::testing::WithParamInterface<ExplosionCase> {};

TEST_P(Explosion, PushesNearBodiesHarderThanFarOnesAndNoneBeyondTheRadius) {
  const ExplosionCase& c = GetParam();
  // Near faces at 1.5, 3.5 and 6.5 from the blast at the origin (radius 6).
  std::vector<GameObject*> boxes = {&box(glm::vec3(2.0f, 0, 0), glm::vec3(1.0f), 2.0f, "near"),
                                    &box(glm::vec3(4.0f, 0, 0), glm::vec3(1.0f), 2.0f, "mid"),
                                    &box(glm::vec3(7.0f, 0, 0), glm::vec3(1.0f), 2.0f, "far")};
  for (GameObject* o : boxes) body(*o).set_use_gravity(false);
  step(1);
  for (GameObject* o : boxes)
    body(*o).add_explosion_force(10.0f, glm::vec3(0.0f), 6.0f, 0.0f, c.mode);
  step(1);
  float expect[] = {10.0f * (1.0f - 1.5f / 6.0f), 10.0f * (1.0f - 3.5f / 6.0f), 0.0f};
  for (int i = 0; i < 3; ++i) {
    glm::vec3 v = body(*boxes[i]).velocity();
    EXPECT_NEAR(v.x, expect[i] * c.per_unit, 1e-4f) << boxes[i]->name;
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(body(*boxes[i]).angular_velocity()), 0.0f, 1e-4f);
  }
}

INSTANTIATE_TEST_SUITE_P(Physics, Explosion,
                         ::testing::Values(ExplosionCase{"Force", ForceMode::kForce, 0.02f / 2.0f},
                                           ExplosionCase{"Impulse", ForceMode::kImpulse, 0.5f},
                                           ExplosionCase{"VelocityChange",
                                                         ForceMode::kVelocityChange, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ExplosionUpwardsModifierLiftsThePushAndOffCentreHitsSpin) {
  GameObject& b = box(glm::vec3(3.0f, 0.0f, 0.0f), glm::vec3(1.0f), 1.0f);
  body(b).set_use_gravity(false);
  step(1);
  // Blast at the height of the box's lower edge, centred 1 below that.
  body(b).add_explosion_force(10.0f, glm::vec3(0.0f, -0.5f, 0.0f), 6.0f, 1.0f, ForceMode::kImpulse);
  glm::vec3 v = body(b).velocity();
  // From (0, -1.5, 0) towards the nearest point (2.5, -0.5, 0).
  glm::vec3 dir = glm::normalize(glm::vec3(2.5f, 1.0f, 0.0f));
  float strength = 10.0f * (1.0f - 2.5f / 6.0f);
  EXPECT_NEAR(v.x, dir.x * strength, 1e-3f);
  EXPECT_NEAR(v.y, dir.y * strength, 1e-3f);
  EXPECT_GT(glm::length(body(b).angular_velocity()), 0.1f);  // pushed at its lower edge
}

// --- removal, activation, layers ------------------------------------------------------

TEST_F(PhysicsTest, ObjectRemovedMidContactGetsNoFurtherCall) {
  GameObject& left = static_box(glm::vec3(-1.0f, -0.5f, 0.0f), glm::vec3(1.8f, 1.0f, 4.0f), "left");
  GameObject& right =
      static_box(glm::vec3(1.0f, -0.5f, 0.0f), glm::vec3(1.8f, 1.0f, 4.0f), "right");
  auto& left_log = left.add_component<ContactLog>();
  auto& right_log = right.add_component<ContactLog>();
  // A plank that lands on both at once, and goes at its first contact.
  GameObject& plank = box(glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(3.0f, 0.5f, 1.0f), 1.0f, "plank");
  auto& plank_log = plank.add_component<ContactLog>();
  int calls = 0;
  plank_log.react = [&calls](ContactLog& self, const ContactLog::Entry&) {
    ++calls;
    destroy(self.game_object());
  };
  run_for(2.0f);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(find("plank"), nullptr);
  // Both supports saw it arrive; nothing tells them it left (as the common
  // engines do for a removed object).
  EXPECT_EQ(left_log.count("collision_enter"), 1);
  EXPECT_EQ(right_log.count("collision_enter"), 1);
  EXPECT_EQ(left_log.count("collision_exit") + right_log.count("collision_exit"), 0);
  RaycastHit hit;
  ASSERT_TRUE(raycast(glm::vec3(-1.0f, 5.0f, 0.0f), glm::vec3(0, -1, 0), hit));
  EXPECT_EQ(hit.collider->game_object().name, "left");
}

TEST_F(PhysicsTest, RemovingTheBodyAtOnceLeavesItsColliderStatic) {
  ground();
  GameObject& shot = ball(glm::vec3(0.0f, 3.0f, 0.0f), 0.25f, 1.0f, "shot");
  auto& log = shot.add_component<ContactLog>();
  log.react = [](ContactLog& self, const ContactLog::Entry& e) {
    if (e.kind == "collision_enter") destroy(*self.game_object().get_component<Rigidbody>());
  };
  run_for(1.5f);
  Collider& c = collider(shot);
  EXPECT_EQ(c.attached_rigidbody(), nullptr);
  EXPECT_EQ(log.count("collision_enter"), 1);
  float y = shot.transform().position().y;
  run_for(0.5f);
  EXPECT_EQ(shot.transform().position().y, y);  // no body: nothing moves it
  std::vector<Collider*> found = overlap_sphere(shot.transform().position(), 0.1f);
  EXPECT_NE(std::find(found.begin(), found.end(), &c), found.end());
}

TEST_F(PhysicsTest, InactiveObjectsLeaveTheWorldAndComeBack) {
  GameObject& wall = static_box(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(2.0f), "wall");
  RaycastHit hit;
  ASSERT_TRUE(raycast(glm::vec3(0.0f), glm::vec3(0, 0, 1), hit));
  wall.set_active(false);
  EXPECT_FALSE(raycast(glm::vec3(0.0f), glm::vec3(0, 0, 1), hit));
  EXPECT_TRUE(overlap_sphere(glm::vec3(0.0f, 0.0f, 5.0f), 1.0f).empty());
  wall.set_active(true);
  EXPECT_TRUE(raycast(glm::vec3(0.0f), glm::vec3(0, 0, 1), hit));
  collider(wall).set_enabled(false);
  EXPECT_FALSE(raycast(glm::vec3(0.0f), glm::vec3(0, 0, 1), hit));
}

TEST_F(PhysicsTest, LayerMatrixDecidesWhetherBodiesMeet) {
  for (bool collide : {true, false}) {
    start(1);
    Physics::set_layer_collision(8, 9, collide);
    GameObject& floor =
        static_box(glm::vec3(0.0f, -0.5f, 0.0f), glm::vec3(10.0f, 1.0f, 10.0f), "floor");
    floor.layer = 9;
    GameObject& b = box(glm::vec3(0.0f, 2.0f, 0.0f));
    b.layer = 8;
    run_for(1.5f);
    if (collide) {
      EXPECT_NEAR(b.transform().position().y, 0.5f, 0.02f);
    } else {
      EXPECT_LT(b.transform().position().y, -3.0f);
    }
    EXPECT_EQ(Physics::layers_collide(9, 8), collide);
  }
}

TEST_F(PhysicsTest, TemplatesAndTheirCopies) {
  GameObject& tmpl = create_template("crate");
  Collider::add_box(tmpl, glm::vec3(1.0f));
  tmpl.add_component<Rigidbody>().set_mass(3.0f);
  RaycastHit hit;
  EXPECT_FALSE(raycast(glm::vec3(0.0f, 5.0f, 0.0f), glm::vec3(0, -1, 0), hit));
  GameObject& copy = instantiate(tmpl, glm::vec3(0.0f, 1.0f, 0.0f), glm::quat(1, 0, 0, 0));
  ASSERT_TRUE(raycast(glm::vec3(0.0f, 5.0f, 0.0f), glm::vec3(0, -1, 0), hit));
  EXPECT_EQ(hit.transform_object(), &copy);
  EXPECT_EQ(body(copy).mass(), 3.0f);
}

// --- bounds -------------------------------------------------------------------------

TEST_F(PhysicsTest, BoundsFollowShapeScaleAndTurn) {
  GameObject& o = create_object("o");
  o.transform().set_position(glm::vec3(1.0f, 2.0f, 3.0f));
  o.transform().set_local_scale(glm::vec3(2.0f));
  o.transform().set_euler_angles(glm::vec3(0.0f, 90.0f, 0.0f));
  Collider& b = Collider::add_box(o, glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(0.0f, 0.5f, 0.0f));
  Bounds bb = b.bounds();
  EXPECT_NEAR(bb.center.y, 3.0f, 1e-5f);
  EXPECT_NEAR(bb.size().x, 6.0f, 1e-4f);  // the 3 along z turned onto x, doubled
  EXPECT_NEAR(bb.size().y, 4.0f, 1e-4f);
  EXPECT_NEAR(bb.size().z, 2.0f, 1e-4f);
  Collider& s = Collider::add_sphere(o, 0.5f);
  EXPECT_NEAR(s.bounds().extents.x, 1.0f, 1e-5f);
  Collider& cap = Collider::add_capsule(o, 0.5f, 3.0f);
  EXPECT_NEAR(cap.bounds().size().y, 6.0f, 1e-4f);
  EXPECT_NEAR(cap.bounds().size().x, 2.0f, 1e-4f);
}

TEST_F(PhysicsTest, StaticMeshIsSolidAndABrokenOneIsRefused) {
  GameObject& floor = create_object("mesh_floor");
  Collider::add_mesh(floor, {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}},
                     {0, 2, 1, 0, 3, 2});
  GameObject& broken = create_object("broken");
  broken.transform().set_position(glm::vec3(0.0f, 5.0f, 0.0f));
  Collider::add_mesh(broken, {{-1, 0, -1}, {1, 0, -1}}, {0, 1, 7});
  GameObject& b = box(glm::vec3(0.0f, 8.0f, 0.0f));
  run_for(2.5f);
  EXPECT_NEAR(b.transform().position().y, 0.5f, 0.02f);
  EXPECT_NEAR(collider(floor).bounds().size().x, 20.0f, 1e-4f);
}

// A floor of three slabs (a 4-unit gap between the second and the third),
// top face at y = 0, as one box set.
GameObject& slab_floor() {
  GameObject& floor = create_object("floor");
  floor.transform().set_position(glm::vec3(0.0f, -0.5f, 0.0f));
  Collider::add_boxes(floor, {{{-10.0f, 0.0f, 0.0f}, {10.0f, 1.0f, 10.0f}},
                              {{0.0f, 0.0f, 0.0f}, {10.0f, 1.0f, 10.0f}},
                              {{13.0f, 0.0f, 0.0f}, {8.0f, 1.0f, 10.0f}}});
  return floor;
}

TEST_F(PhysicsTest, BoxSetIsOneContactAcrossItsSeamsAndLetsBodiesFallThroughItsGaps) {
  GameObject& floor = slab_floor();
  auto& floor_log = floor.add_component<ContactLog>();
  GameObject& b = box(glm::vec3(-12.0f, 0.6f, 0.0f));
  body(b).set_velocity(glm::vec3(8.0f, 0.0f, 0.0f));
  auto& log = b.add_component<ContactLog>();
  for (int i = 0; i < 80; ++i) {  // sliding over the seam at x = -5
    body(b).set_velocity(glm::vec3(8.0f, body(b).velocity().y, 0.0f));
    step(1);
  }
  EXPECT_GT(b.transform().position().x, -5.0f + 3.0f);
  EXPECT_EQ(log.count("collision_enter"), 1);
  EXPECT_EQ(log.count("collision_exit"), 0);
  EXPECT_EQ(floor_log.count("collision_enter"), 1);
  // Over the gap it falls, and the floor hears it leave.
  b.transform().set_position(glm::vec3(7.0f, 0.6f, 0.0f));
  body(b).set_velocity(glm::vec3(0.0f));
  run_for(1.0f);
  EXPECT_LT(b.transform().position().y, -2.0f);
  EXPECT_EQ(log.count("collision_exit"), 1);

  Bounds bounds = collider(floor).bounds();
  EXPECT_NEAR(bounds.min().x, -15.0f, 1e-4f);
  EXPECT_NEAR(bounds.max().x, 17.0f, 1e-4f);
  EXPECT_NEAR(bounds.max().y, 0.0f, 1e-4f);
  RaycastHit hit;
  ASSERT_TRUE(raycast(glm::vec3(14.0f, 5.0f, 0.0f), glm::vec3(0, -1, 0), hit));
  EXPECT_EQ(hit.collider.get(), &collider(floor));
  EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
  EXPECT_FALSE(raycast(glm::vec3(7.0f, 5.0f, 0.0f), glm::vec3(0, -1, 0), hit, 5.4f));
  EXPECT_EQ(names(overlap_sphere(glm::vec3(-5.0f, 0.0f, 0.0f), 1.0f)),
            std::vector<std::string>{"floor"});
}

TEST_F(PhysicsTest, BoxSetUnderARigidBodyIsRefused) {
  GameObject& b = box(glm::vec3(0.0f, 5.0f, 0.0f));
  GameObject& part = create_object("part", &b);
  Collider::add_boxes(part, {{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}});
  std::vector<std::string> errors;
  int sink = add_log_sink([&](LogLevel, std::string_view text) { errors.emplace_back(text); });
  step(1);
  remove_log_sink(sink);
  EXPECT_NE(std::find(errors.begin(), errors.end(),
                      "physics: the box set on part cannot be part of a rigid body; it is left out"),
            errors.end());
  EXPECT_NEAR(b.transform().position().y, 5.0f, 0.1f);
}

// --- continuous collision -----------------------------------------------------------

struct ShotCase {
  const char* name;
  bool target_is_body;
  bool continuous;
  bool stops;
};

class FastShot : public PhysicsTest, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(FastShot, ContinuousCollisionStopsItAtTheTarget) {
  const ShotCase& c = GetParam();
  GameObject* target;
  if (c.target_is_body) {
    target = &box(glm::vec3(10.0f, 0.0f, 0.0f), glm::vec3(0.5f, 1.0f, 3.0f), 50.0f, "tank");
    body(*target).set_use_gravity(false);
  } else {
    target = &static_box(glm::vec3(10.0f, 0.0f, 0.0f), glm::vec3(0.5f, 3.0f, 3.0f), "wall");
  }
  auto& target_log = target->add_component<ContactLog>();
  // 1.2 units a step: from here its discrete positions straddle the target.
  GameObject& shot = ball(glm::vec3(-0.3f, 0.0f, 0.0f), 0.15f, 0.1f, "missile");
  Rigidbody& rb = body(shot);
  rb.set_use_gravity(false);
  rb.set_continuous(c.continuous);
  rb.set_velocity(glm::vec3(60.0f, 0.0f, 0.0f));
  auto& shot_log = shot.add_component<ContactLog>();
  run_for(0.4f);
  if (!c.stops) {
    EXPECT_GT(shot.transform().position().x, 11.0f);
    return;
  }
  EXPECT_LT(shot.transform().position().x, 10.0f);
  ASSERT_GE(shot_log.count("collision_enter"), 1);
  ASSERT_GE(target_log.count("collision_enter"), 1);
  const auto& hit = *shot_log.first("collision_enter");
  EXPECT_EQ(hit.other, target->name);
  EXPECT_NEAR(glm::length(hit.relative_velocity), 60.0f, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Physics, FastShot,
                         ::testing::Values(ShotCase{"IntoAWall", false, true, true},
                                           ShotCase{"IntoATank", true, true, true},
                                           // Without it the same shot passes the wall.
                                           ShotCase{"WallWithoutContinuous", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- limits on spin and on push-apart ---------------------------------------------

struct SpinCase {
  const char* name;
  float limit;  // below 0: the default
  float expected;
};

class SpinLimit : public PhysicsTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(SpinLimit, HugeTorqueLeavesTheBodyAtItsLimit) {
  const SpinCase& c = GetParam();
  GameObject& b = box(glm::vec3(0.0f, 10.0f, 0.0f));
  Rigidbody& rb = body(b);
  rb.set_use_gravity(false);
  rb.angular_drag = 0.0f;
  if (c.limit >= 0.0f) rb.max_angular_velocity = c.limit;
  step(1);
  // About 6000 rad/s on a unit cube without a limit.
  rb.add_torque(glm::vec3(0.0f, 1000.0f, 0.0f), ForceMode::kImpulse);
  step(1);
  EXPECT_NEAR(glm::length(rb.angular_velocity()), c.expected, 1e-3f);
  // The step that took the torque turned it no faster either.
  float turned = glm::angle(b.transform().rotation());
  EXPECT_NEAR(turned, c.expected * 0.02f, 1e-3f);
  step(10);
  EXPECT_NEAR(glm::length(rb.angular_velocity()), c.expected, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Physics, SpinLimit,
                         ::testing::Values(SpinCase{"Default", -1.0f, 7.0f},
                                           SpinCase{"Raised", 30.0f, 30.0f},
                                           SpinCase{"Lowered", 2.0f, 2.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PushApartCase {
  const char* name;
  bool into_static;  // the second box is a wall, not a body
  float limit_a;     // below 0: the default
  float limit_b;
  float fastest_at_most;  // units per second, apart
  float fastest_at_least;
};

class PushApart : public PhysicsTest, public ::testing::WithParamInterface<PushApartCase> {};

// Two 2-unit boxes created 1.8 units deep in each other along x; without a
// limit the solver parts them at ten times the depth a second (18 units/s).
TEST_P(PushApart, OverlappingBoxesPartNoFasterThanTheirLimit) {
  const PushApartCase& c = GetParam();
  Physics::set_gravity(glm::vec3(0.0f));
  GameObject& a = box(glm::vec3(0.0f, 10.0f, 0.0f), glm::vec3(2.0f), 1.0f, "a");
  GameObject& b = c.into_static ? static_box(glm::vec3(0.2f, 10.0f, 0.0f), glm::vec3(2.0f), "b")
                                : box(glm::vec3(0.2f, 10.0f, 0.0f), glm::vec3(2.0f), 1.0f, "b");
  if (c.limit_a >= 0.0f) body(a).max_depenetration_velocity = c.limit_a;
  if (c.limit_b >= 0.0f && !c.into_static) body(b).max_depenetration_velocity = c.limit_b;
  float gap = b.transform().position().x - a.transform().position().x;
  float fastest = 0.0f;
  for (int i = 0; i < 100; ++i) {
    step(1);
    float now = b.transform().position().x - a.transform().position().x;
    fastest = std::max(fastest, (now - gap) / 0.02f);
    gap = now;
  }
  EXPECT_LE(fastest, c.fastest_at_most);
  EXPECT_GE(fastest, c.fastest_at_least);
  EXPECT_GT(gap, 1.95f);  // apart in the end
  // The push is spent on the poses: nothing keeps flying away.
  EXPECT_LT(glm::length(body(a).velocity()), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, PushApart,
    ::testing::Values(PushApartCase{"Default", false, -1.0f, -1.0f, 10.05f, 9.0f},
                      PushApartCase{"OutOfAWall", true, -1.0f, -1.0f, 10.05f, 9.0f},
                      PushApartCase{"RaisedOnBoth", false, 100.0f, 100.0f, 100.0f, 15.0f},
                      // A pair parts at the lower of its two limits.
                      PushApartCase{"OneLowered", false, 3.0f, 100.0f, 3.05f, 2.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// --- determinism ----------------------------------------------------------------------

class Determinism : public PhysicsTest {
 protected:
  uint64_t run(uint64_t seed) {
    start(seed);
    ground();
    for (int i = 0; i < 30; ++i) {
      glm::vec3 at(Random::range(-4.0f, 4.0f), Random::range(1.0f, 12.0f),
                   Random::range(-4.0f, 4.0f));
      GameObject& b = i % 3 == 0 ? ball(at, Random::range(0.3f, 0.8f))
                                 : box(at, glm::vec3(Random::range(0.5f, 1.5f)));
      b.transform().set_euler_angles(glm::vec3(Random::range(0.0f, 90.0f), 0.0f, 0.0f));
      body(b).set_velocity(glm::vec3(Random::range(-3.0f, 3.0f), 0.0f, Random::range(-3.0f, 3.0f)));
    }
    run_for(4.0f);
    return physics_state_hash();
  }
};

TEST_F(Determinism, SeededRunRepeatedGivesTheSameHash) {
  uint64_t first = run(7);
  uint64_t again = run(7);
  uint64_t other = run(8);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
}

}  // namespace
}  // namespace tq
