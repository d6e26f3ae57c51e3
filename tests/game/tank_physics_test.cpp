// The game's tanks under the physics layer's limits: the robots' righting
// torque rolls an overturned tank over on the spot instead of throwing it,
// driving flat out over the seams of the floor costs no health, a tank at rest
// on the floor knows it is on the ground at every step, and a tank thrown up
// against the outer wall stays on the map.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/content.h"
#include "content/content_internal.h"
#include "engine/behaviour.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "tanks/move_tank.h"
#include "test_context.h"

namespace tq {
namespace {

// Runs the robots' stuck check on its tank at every physics step, as a
// robot's own step does: while the tank lies tilted over 50 degrees, every
// half second gives it the righting torque.
class StuckCheckEveryStep : public Behaviour {
  TQ_COMPONENT(StuckCheckEveryStep)
 public:
  void fixed_update() override {
    if (auto* t = game_object().get_component<MoveTank>()) t->robot_stuck_check();
  }
};

TQ_TYPE(StuckCheckEveryStep) {
  return TypeBuilder<StuckCheckEveryStep>("StuckCheckEveryStep");
}

struct OverturnedCase {
  const char* name;
  int tank_type;
  float roll;  // degrees about its length: 90 on its side, 180 on its roof
};

class OverturnedTank : public ::testing::TestWithParam<OverturnedCase> {
 protected:
  testing::TestContext ctx;
};

TEST_P(OverturnedTank, TheRightingTorqueLeavesItOnTheGround) {
  const OverturnedCase& c = GetParam();
  Ref<GameObject> tank;
  ctx.build([&] {
    GameObject& g = create_object("ground");
    g.transform().set_position({0.0f, -1.0f, 0.0f});
    Collider::add_box(g, {200.0f, 2.0f, 200.0f});
    const Ref<GameObject>& tpl = content::templates().tanks[c.tank_type];
    tank = &instantiate(*tpl.get(), {0.0f, 2.0f, 0.0f},
                        glm::quat(glm::radians(glm::vec3(0.0f, 0.0f, c.roll))));
  });
  ctx.run_for(2.0);  // settled
  MoveTank& t = *tank->get_component<MoveTank>();
  Rigidbody& rb = *tank->get_component<Rigidbody>();
  ASSERT_LT(tank->transform().up().y, std::cos(glm::radians(50.0f))) << "overturned";
  const float rest_height = tank->transform().position().y;
  const int health = t.salud;
  const Bounds size = tank->get_component<Collider>()->bounds();
  const float tank_size = 2.0f * std::max({size.extents.x, size.extents.y, size.extents.z});

  tank->add_component<StuckCheckEveryStep>();
  float highest = rest_height;
  float fastest_spin = 0.0f;
  double spinning = 0.0, longest_spin = 0.0;  // seconds turning faster than 2 rad/s
  for (int frame = 0; frame < 8 * 60; ++frame) {
    ctx.step();
    highest = std::max(highest, tank->transform().position().y);
    const float spin = glm::length(rb.angular_velocity());
    fastest_spin = std::max(fastest_spin, spin);
    spinning = spin > 2.0f ? spinning + testing::TestContext::kDt : 0.0;
    longest_spin = std::max(longest_spin, spinning);
  }
  // Without the spin limit the first torque spins it up to about 25 rad/s on
  // the ground, and the ground throws it several tank lengths high.
  EXPECT_LE(fastest_spin, 7.01f);
  EXPECT_LT(highest - rest_height, tank_size);
  EXPECT_LT(longest_spin, 1.0) << "tumbling for seconds";
  EXPECT_EQ(t.salud, health) << "hurt by its own landings";
  EXPECT_LT(tank->transform().position().y, rest_height + tank_size * 0.5f) << "on the ground";
}

// The light tank rights itself from its side before the check could act.
INSTANTIATE_TEST_SUITE_P(
    EveryType, OverturnedTank,
    ::testing::Values(OverturnedCase{"FirstOnItsSide", 0, 90.0f},
                      OverturnedCase{"FirstOnItsRoof", 0, 180.0f},
                      OverturnedCase{"LightOnItsRoof", 1, 180.0f},
                      OverturnedCase{"TwinGunsOnItsSide", 2, 90.0f},
                      OverturnedCase{"HeavyOnItsSide", 3, 90.0f},
                      OverturnedCase{"BiggestOnItsSide", 4, 90.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the floor's seams ------------------------------------------------------------

struct LaneCase {
  const char* name;
  float x;          // the lane runs north-south along this x
  float from_z;     // where the tank starts, facing along the lane
  float to_z;       // past the last seam
  int tank_type;
};

// The game scene's map, loaded and settled, for a table of cases.
template <class Case>
class OnTheMap : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    content::register_scenes();
    Scenes::load_now(content::kGameScene);
    ctx.run_for(0.5);
  }
  testing::TestContext ctx;
};

class FlatLane : public OnTheMap<LaneCase> {};

// The map's floor is in pieces around its two holes, with seams across the
// side lanes at z = -6, 6, 34 and 46. A hard collision (a contact beginning
// above 12 units/s) costs 3 health, and every piece used to be a contact of
// its own that began at the tank's full speed.
TEST_P(FlatLane, FullSpeedOverEverySeamCostsNoHealth) {
  const LaneCase& c = GetParam();
  const bool north = c.to_z > c.from_z;
  const Ref<GameObject>& tpl = content::templates().tanks[c.tank_type];
  Ref<GameObject> tank = &instantiate(*tpl.get(), {c.x, 1.0f, c.from_z},
                                      glm::quat(glm::radians(glm::vec3(0, north ? 0 : 180, 0))));
  MoveTank& t = *tank->get_component<MoveTank>();
  t.Es_Robot = false;
  ctx.step();
  t.start_routine(t.empieza());
  t.joyy(1.0f);  // full throttle, straight on
  const int health = t.salud;

  float slowest_at_a_seam = INFINITY;
  float last_z = tank->transform().position().z;
  for (int frame = 0; frame < 20 * 60; ++frame) {
    ctx.step();
    const float z = tank->transform().position().z;
    for (float seam : {-6.0f, 6.0f, 34.0f, 46.0f})
      if ((last_z - seam) * (z - seam) <= 0.0f && last_z != z)
        slowest_at_a_seam =
            std::min(slowest_at_a_seam, glm::length(tank->get_component<Rigidbody>()->velocity()));
    last_z = z;
    if (north ? z > c.to_z : z < c.to_z) break;
  }
  ASSERT_TRUE(north ? last_z > c.to_z : last_z < c.to_z) << "did not get past the seams";
  EXPECT_NEAR(tank->transform().position().x, c.x, 1.0f) << "left its lane";
  EXPECT_GT(slowest_at_a_seam, 0.9f * t.maxSpeed) << "crossed the seams at full speed";
  EXPECT_GT(slowest_at_a_seam, 12.0f);
  EXPECT_EQ(t.salud, health);
}

INSTANTIATE_TEST_SUITE_P(
    Map, FlatLane,
    ::testing::Values(LaneCase{"EastNorthwardFirstTank", 84.0f, -60.0f, 60.0f, 0},
                      LaneCase{"WestSouthwardFirstTank", -84.0f, 94.0f, -20.0f, 0},
                      LaneCase{"EastSouthwardFastestTank", 84.0f, 94.0f, -20.0f, 1},
                      LaneCase{"WestNorthwardFastestTank", -84.0f, -60.0f, 60.0f, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the ground check -----------------------------------------------------------------

// Counts the physics steps at which its tank's ground check said "in the air".
class GroundWatch : public Behaviour {
  TQ_COMPONENT(GroundWatch)
 public:
  int steps = 0;
  int in_the_air = 0;
  void fixed_update() override {
    if (const auto* t = game_object().get_component<MoveTank>()) {
      ++steps;
      if (!t->enelpiso) ++in_the_air;
    }
  }
};

TQ_TYPE(GroundWatch) { return TypeBuilder<GroundWatch>("GroundWatch"); }

// A tank at rest on a long, narrow floor slab (a causeway, a ledge, the top of
// a wall) is on the ground at every physics step: with the ground check saying
// "in the air" the tank does not drive or turn in that step. Tanks of every
// type, one every few metres along slabs 200 long, each slab a collider of its
// own as the map's boxes are; those that did not come to rest upright are left
// out.
TEST(OnALongSlab, ATankAtRestIsOnTheGroundAtEveryStep) {
  testing::TestContext ctx;
  struct Slab {
    float z;
    glm::vec3 size;
  };
  const Slab slabs[] = {{0.0f, {200.0f, 2.0f, 4.0f}},
                        {20.0f, {200.0f, 4.0f, 4.5f}},
                        {40.0f, {200.0f, 1.0f, 3.5f}}};
  struct Placed {
    Ref<GameObject> tank;
    glm::vec3 at;
  };
  std::vector<Placed> placed;
  ctx.build([&] {
    int n = 0;
    for (const Slab& slab : slabs) {
      GameObject& g = create_object("slab");
      g.transform().set_position({0.0f, -slab.size.y * 0.5f, slab.z});
      Collider::add_box(g, slab.size);
      for (float x = -95.0f; x <= 95.0f; x += 3.1f, ++n) {
        const glm::vec3 at(x, 0.8f, slab.z + 0.1f * (n % 5 - 2));
        const Ref<GameObject>& tpl = content::templates().tanks[n % 5];
        GameObject& tank = instantiate(*tpl.get(), at, glm::quat(glm::vec3(0.0f)));
        tank.add_component<GroundWatch>();
        tank.get_component<MoveTank>()->Es_Robot = false;
        placed.push_back({&tank, at});
      }
    }
  });
  ctx.step();
  for (Placed& p : placed) {
    MoveTank& t = *p.tank->get_component<MoveTank>();
    t.start_routine(t.empieza());
  }
  ctx.run_for(2.0);  // set down and settled
  std::vector<Placed> resting;
  for (Placed& p : placed) {
    GameObject& tank = *p.tank.get();
    const Rigidbody& rb = *tank.get_component<Rigidbody>();
    if (tank.transform().up().y > 0.999f && glm::length(rb.velocity()) < 0.05f &&
        tank.transform().position().y > 0.0f) {
      GroundWatch& w = *tank.get_component<GroundWatch>();
      w.steps = w.in_the_air = 0;
      resting.push_back(p);
    }
  }
  ASSERT_GT(resting.size(), placed.size() * 3 / 4) << "the tanks came to rest on the slabs";
  ctx.run_for(3.0);
  int said_in_the_air = 0;
  for (const Placed& p : resting) {
    const GroundWatch& w = *p.tank->get_component<GroundWatch>();
    EXPECT_GE(w.steps, 150);
    if (w.in_the_air == 0) continue;
    ++said_in_the_air;
    const glm::vec3 now = p.tank->transform().position();
    ADD_FAILURE() << p.tank->name << " set down at " << p.at.x << ", " << p.at.z
                  << " and resting at " << now.x << ", " << now.y << ", " << now.z
                  << ": in the air " << w.in_the_air << " of " << w.steps << " steps";
  }
  EXPECT_EQ(said_in_the_air, 0) << "of " << resting.size() << " tanks at rest";
}

// --- the outer wall -------------------------------------------------------------------

struct ThrowCase {
  const char* name;
  glm::vec3 from;      // where the tank is in the air
  glm::vec3 velocity;  // and how it flies
  bool into_the_hole;  // over one of the wall's gaps: it drops into the hole there
};

// Two robots that meet head-on at full speed can launch one of them: each is
// driven by setting its velocity, so one rides up the other, and it leaves at
// about 10 units/s upwards (seen in a robot-only match on level 10, which
// threw a tank from (-73, -84) over the west wall). The wall is 4 high.
class OuterWall : public OnTheMap<ThrowCase> {};

TEST_P(OuterWall, KeepsAThrownTankOnTheMap) {
  const ThrowCase& c = GetParam();
  // Facing the way it flies, and driving on wherever it lands, as the robot did.
  const float yaw = glm::degrees(std::atan2(c.velocity.x, c.velocity.z));
  Ref<GameObject> tank = &instantiate(*content::templates().tanks[1].get(), c.from,
                                      glm::quat(glm::radians(glm::vec3(0.0f, yaw, 0.0f))));
  MoveTank& t = *tank->get_component<MoveTank>();
  t.Es_Robot = false;
  ctx.step();
  t.start_routine(t.empieza());
  t.joyy(1.0f);
  ctx.step(2);  // it knows it is off the ground: its drive lets it fly
  tank->get_component<Rigidbody>()->set_velocity(c.velocity);
  // Where it first dropped below the fall height (the match destroys it there).
  bool fell = false;
  glm::vec3 fell_at(0.0f);
  for (int frame = 0; frame < 5 * 60 && !fell; ++frame) {
    ctx.step();
    const glm::vec3 p = tank->transform().position();
    if (p.y < -1.0f) fell = true, fell_at = p;
  }
  EXPECT_EQ(fell, c.into_the_hole);
  if (fell) {
    EXPECT_TRUE(std::fabs(fell_at.x) < 100.0f && std::fabs(fell_at.z) < 100.0f)
        << "fell off the map at " << fell_at.x << ", " << fell_at.z;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Map, OuterWall,
    ::testing::Values(ThrowCase{"OverTheWestWall", {-76.7f, 2.4f, -83.8f}, {-10.3f, 12.0f, 0.7f}, false},
                      ThrowCase{"HighOverTheNorthWall", {30.0f, 6.0f, 90.0f}, {0.0f, 9.0f, 12.0f}, false},
                      ThrowCase{"OverTheEastGapsHole", {88.0f, 3.0f, 0.0f}, {14.0f, 4.0f, 0.0f}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tq
