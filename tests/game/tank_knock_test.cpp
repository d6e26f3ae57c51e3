// Knocks: a tank that drives into a wall is heard once, when it strikes, and
// not again for every hop of a centimetre or two while it stays pressed
// against the wall or grinds along it; once it has backed away, a new blow is
// heard again.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/content_internal.h"
#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "match/principal.h"
#include "tanks/move_tank.h"
#include "tank_fixture.h"
#include "test_context.h"

namespace tq {
namespace {

// The impact sounds playing (slots 0 to 2). The controller's clips last a
// minute, so each knock's sound stays for the whole test and can be counted.
constexpr float kLongClips = 60.0f;

int knocks() {
  int n = 0;
  for (const tank_test::PointSound& s : tank_test::point_sounds()) n += s.slot <= 2;
  return n;
}

// --- in a real drive ----------------------------------------------------------------

struct DriveCase {
  const char* name;
  float yaw;      // the tank's heading; 0 drives straight at the wall, along +z
  float press_s;  // seconds at full throttle
  float back_s;   // then seconds in reverse (0: none)
  float again_s;  // then seconds at full throttle again
  float along;    // at least so far along the wall by the end
  int knocks;
};

class WallDrive : public ::testing::TestWithParam<DriveCase> {};

// The game's first tank, 20 units short of a wall 4 high across its way,
// drives flat out: it strikes at about 14 units/s.
TEST_P(WallDrive, KnocksOncePerBlow) {
  const DriveCase& c = GetParam();
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  ctx.build([&] {
    tank_test::make_controller(kLongClips);
    tank_test::ground(0.0f, 150.0f);
    GameObject& wall = create_object("wall");
    wall.transform().set_position({0.0f, 2.0f, 22.0f});
    Collider::add_box(wall, {80.0f, 4.0f, 2.0f});
    GameObject& o = instantiate(*content::templates().tanks[0].get(), {0.0f, 0.7f, 0.0f},
                                quat_from_euler({0.0f, c.yaw, 0.0f}));
    tank = o.get_component<MoveTank>();
    tank->Es_Robot = false;
  });
  ctx.step();
  tank->start_routine(tank->empieza());
  ctx.run_for(0.5);
  ASSERT_EQ(knocks(), 0) << "settling on the ground is no knock";
  const int health = tank->salud;

  tank->joyy(1.0f);
  ctx.run_for(c.press_s);
  EXPECT_GT(tank->transform().position().z, 17.0f) << "reached the wall";
  if (c.back_s > 0.0f) {
    tank->joyy(-1.0f);
    ctx.run_for(c.back_s);
    EXPECT_LT(tank->transform().position().z, 15.0f) << "backed away";
    tank->joyy(1.0f);
    ctx.run_for(c.again_s);
  }
  EXPECT_GE(std::fabs(tank->transform().position().x), c.along) << "slid along the wall";
  EXPECT_EQ(knocks(), c.knocks);
  // Each blow struck at over 12 units/s costs its 3 and no more.
  EXPECT_GE(tank->salud, health - 3 * c.knocks);
}

INSTANTIATE_TEST_SUITE_P(
    Wall, WallDrive,
    ::testing::Values(DriveCase{"PressedAgainstItForFiveSeconds", 0.0f, 7.0f, 0.0f, 0.0f, 0.0f, 1},
                      DriveCase{"GrindingAlongIt", 30.0f, 7.0f, 0.0f, 0.0f, 8.0f, 1},
                      DriveCase{"BackedAwayAndRammedAgain", 0.0f, 4.0f, 4.0f, 5.0f, 0.0f, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the rule, contact by contact -------------------------------------------------

struct ContactStep {
  enum Kind { kBegin, kEnd, kWait } kind;
  int other;      // 0 or 1: one of two walls (begin and end)
  float seconds;  // wait
};

struct RuleCase {
  const char* name;
  std::vector<ContactStep> steps;
  int knocks;
};

class KnockRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(KnockRule, CountsOnlyContactsThatBeginAfresh) {
  const RuleCase& c = GetParam();
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  Ref<Collider> walls[2];
  ctx.build([&] {
    tank_test::make_controller(kLongClips);
    GameObject& o = instantiate(*content::templates().tanks[0].get(), {0.0f, 50.0f, 0.0f},
                                glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    tank = o.get_component<MoveTank>();
    tank->Es_Robot = true;
    for (int i = 0; i < 2; ++i) {
      GameObject& w = create_object("wall" + std::to_string(i));
      w.transform().set_position({100.0f * static_cast<float>(i + 1), 0.0f, 0.0f});
      walls[i] = &Collider::add_box(w, glm::vec3(1.0f));
    }
  });
  ctx.step();
  for (const ContactStep& s : c.steps) {
    if (s.kind == ContactStep::kWait) {
      ctx.run_for(s.seconds);
      continue;
    }
    Collision col;
    col.collider = walls[s.other].get();
    col.game_object = &col.collider->game_object();
    col.relative_velocity = glm::vec3(0.0f, 0.0f, -10.0f);
    if (s.kind == ContactStep::kBegin)
      tank->on_collision_enter(col);
    else
      tank->on_collision_exit(col);
  }
  EXPECT_EQ(knocks(), c.knocks);
}

using S = ContactStep;
INSTANTIATE_TEST_SUITE_P(
    Contacts, KnockRule,
    ::testing::Values(
        RuleCase{"OneBlow", {{S::kBegin, 0, 0}}, 1},
        RuleCase{"AHopOfAFewStepsGoesOn",
                 {{S::kBegin, 0, 0},
                  {S::kEnd, 0, 0},
                  {S::kWait, 0, 0.05f},
                  {S::kBegin, 0, 0},
                  {S::kEnd, 0, 0},
                  {S::kWait, 0, 0.1f},
                  {S::kBegin, 0, 0}},
                 1},
        RuleCase{"BackAfterAQuarterSecondApartIsANewBlow",
                 {{S::kBegin, 0, 0}, {S::kEnd, 0, 0}, {S::kWait, 0, 0.3f}, {S::kBegin, 0, 0}},
                 2},
        RuleCase{"ASecondPartTouchingTheSameWall",
                 {{S::kBegin, 0, 0},
                  {S::kBegin, 0, 0},
                  {S::kEnd, 0, 0},
                  {S::kWait, 0, 1.0f},
                  {S::kBegin, 0, 0}},
                 1},
        RuleCase{"AnotherWallIsAnotherBlow",
                 {{S::kBegin, 0, 0}, {S::kWait, 0, 0.05f}, {S::kBegin, 1, 0}},
                 2},
        // Leaning on the wall for a while does not make it apart.
        RuleCase{"PressedForLongThenAHop",
                 {{S::kBegin, 0, 0},
                  {S::kWait, 0, 2.0f},
                  {S::kEnd, 0, 0},
                  {S::kWait, 0, 0.05f},
                  {S::kBegin, 0, 0}},
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tq
