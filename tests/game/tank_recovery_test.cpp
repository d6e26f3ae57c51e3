// Stuck recovery: the player's overturned-tank check, a robot's turn away from
// an obstacle, its back-up out of a blockage and the reposition after repeated
// blockage, the righting torque, the nearest-waypoint choice of reposiciona.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/time.h"
#include "tank_fixture.h"
#include "tanks/adonde.h"
#include "test_context.h"

namespace tq {
namespace {

using namespace tank_test;

// Makes a child of container, turned by yaw degrees about y, and returns a reference to it so the
// caller can link or move it. The adonde added here is what link() later looks up on both kinds of
// Yard waypoint.
GameObject& waypoint(GameObject& container, const std::string& name, const glm::vec3& at,
                     float yaw = 0.0f) {
  GameObject& w = create_object(name, &container);
  w.transform().set_position(at);
  w.transform().set_euler_angles(glm::vec3(0.0f, yaw, 0.0f));
  w.add_component<adonde>();
  return w;
}

// The refs stay empty until make() has run, so every test calls it inside ctx.build before it
// reads tank, near_a or near_b.
struct Yard {
  Templates tpl;
  Ref<MoveTank> tank;
  Ref<GameObject> waypoints, near_a, near_b;

  // A tank hanging in the air (no gravity, no ground): it cannot move by
  // itself, so every stuck check finds it where it was.
  void make(bool robot, float tilt_degrees = 0.0f) {
    make_controller();
    tpl.make();
    tank = &make_tank(tpl, {.name = robot ? "RedTank" : "BlueTank",
                            .azul = !robot,
                            .robot = robot,
                            .at = {0.0f, 10.0f, 0.0f},
                            .gravity = false});
    tank->transform().set_euler_angles(glm::vec3(0.0f, 0.0f, tilt_degrees));
    tank->myLayerMask = {0u};  // no obstacles: no turning away
    waypoints = &create_object("waypoints");
    tank->waypointContainer = waypoints;
    // 3.9 and then 3.5 away: the first wins (the bound becomes 3).
    near_a = &waypoint(*waypoints, "a", glm::vec3(3.9f, 0.0f, 0.0f), 90.0f);
    // b is 0.4 units closer on the ground plane, yet the tests expect a. Creating b before a, or
    // changing either distance, can change which one reposiciona picks.
    near_b = &waypoint(*waypoints, "b", glm::vec3(0.0f, 0.0f, 3.5f));
    link(*near_a, *near_b);
    link(*near_b, *near_a);
  }
  // Adds one direction only, so make() calls it twice to let a lead to b and b back to a.
  static void link(GameObject& from, GameObject& to) {
    from.get_component<adonde>()->target.emplace_back(&to);
  }
  // Where a reposition onto a puts the tank: one unit above the waypoint, here (3.9, 1, 0).
  glm::vec3 on_a() const { return near_a->transform().position() + glm::vec3(0, 1, 0); }
  // The tank starts at (0, 10, 0) and hangs without gravity, so this stays false until something
  // places it there, and stays true afterwards unless it is moved again.
  bool put_on_a() const { return glm::distance(tank->transform().position(), on_a()) < 1e-3f; }
};

// --- the player's tank -------------------------------------------------------

TEST(PlayerStuck, AnOverturnedMotionlessTankGoesBackOnTheNetworkAfterTwoChecks) {
  // 40 and 50 degrees bracket the tilt at which a tank counts as overturned; 180 is fully upside
  // down.
  const struct {
    float tilt;
    bool put_back;
  } cases[] = {{0.0f, false}, {40.0f, false}, {50.0f, true}, {180.0f, true}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    Yard y;
    ctx.build([&] { y.make(false, c.tilt); });
    ctx.step();
    start_tank(*y.tank);
    // The checks come about 2 s apart. The three waits end at 2.1, 3.9 and 4.3 s: after the first
    // check, just before the second, and after it.
    ctx.run_for(2.1);  // the first check arms
    // Even the upright tank is armed, because the first check asks only whether it moved; the tilt
    // decides at the second.
    EXPECT_TRUE(y.tank->bol_reset) << c.tilt;
    EXPECT_FALSE(y.put_on_a());
    ctx.run_for(1.8);
    EXPECT_FALSE(y.put_on_a()) << "not before the next check";
    ctx.run_for(0.4);
    EXPECT_EQ(y.put_on_a(), c.put_back) << c.tilt;
    if (c.put_back) {
      EXPECT_EQ(y.tank->inicio, y.near_a);
      // A quaternion and its negative are the same rotation, so the absolute dot product is
      // compared with 1, not the components.
      EXPECT_NEAR(
          std::fabs(glm::dot(y.tank->transform().rotation(), y.near_a->transform().rotation())),
          1.0f, 1e-5f)
          << "the waypoint's rotation";
      EXPECT_FALSE(y.tank->bol_reset);
    } else {
      EXPECT_TRUE(y.tank->bol_reset) << "armed, asking again at every check";
    }
  }
}

TEST(PlayerStuck, AMovingTankIsLeftAlone) {
  testing::TestContext ctx;
  Yard y;
  ctx.build([&] { y.make(false, 180.0f); });
  ctx.step();
  start_tank(*y.tank);
  // Six seconds at 60 steps a second, enough for about three checks. One check spans 120 steps,
  // and 120 * 0.0005 gives 0.06 units.
  for (int i = 0; i < 6 * 60; ++i) {
    // Pushed along 0.06 units a check (0.045 is the least that counts).
    y.tank->transform().set_position(y.tank->transform().position() + glm::vec3(0.0005f, 0, 0));
    ctx.step();
  }
  // Height tells whether it was put back: it hangs at 10, and a reposition would leave it near 1.
  // put_on_a() would not do, since the pushing would carry the tank off the spot within a few
  // steps.
  EXPECT_GT(y.tank->transform().position().y, 5.0f);
  EXPECT_FALSE(y.tank->bol_reset);
}

// --- a robot ------------------------------------------------------------------

TEST(RobotStuck, BacksUpThenIsRepositionedWhenTheBackUpDidNotMoveIt) {
  testing::TestContext ctx;
  Yard y;
  ctx.build([&] { y.make(true); });
  ctx.step();
  start_tank(*y.tank);
  ctx.run_for(0.6);  // the first check, 0.5 s after the start
  EXPECT_TRUE(y.tank->retrocede);
  EXPECT_TRUE(y.tank->bol_reset);
  EXPECT_EQ(y.tank->num_retro, 1);
  EXPECT_FLOAT_EQ(y.tank->inputSteer, 0.5f);
  // Negative torque drives backwards, with the wheels turned by the steer above.
  EXPECT_FLOAT_EQ(y.tank->inputTorque, -30.0f);
  EXPECT_FALSE(y.put_on_a());
  // 1.1 s after the start, so past the second check at 1.0 s. The back-up is still running then,
  // as it lasts from 0.5 to 1.3 s.
  ctx.run_for(0.5);  // the next check: still not moved
  EXPECT_TRUE(y.put_on_a());
  EXPECT_EQ(y.tank->num_retro, 0);
  EXPECT_FALSE(y.tank->bol_reset);
  // 1.4 s in all, just past the end of the back-up at 1.3 s. The reposition in between does not
  // start another one.
  ctx.run_for(0.3);
  EXPECT_FALSE(y.tank->retrocede) << "the back-up ends after 0.8 s";
}

TEST(RobotStuck, TheFourthBlockageBeforeARoutePointRepositionsAtOnce) {
  // The limit is 3: with 0 or 2 behind it the robot backs up once more, with 3 or more it is
  // repositioned without trying.
  const struct {
    int num_retro;
    bool backs_up;
  } cases[] = {{0, true}, {2, true}, {3, false}, {7, false}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    Yard y;
    ctx.build([&] { y.make(true); });
    ctx.step();
    start_tank(*y.tank);
    ctx.step(2);
    y.tank->num_retro = c.num_retro;
    // With the two steps before it this makes about 0.58 s, so exactly one check runs, at 0.5 s,
    // on the count set above.
    ctx.run_for(0.55);
    EXPECT_EQ(y.tank->retrocede, c.backs_up) << c.num_retro;
    EXPECT_EQ(y.put_on_a(), !c.backs_up) << c.num_retro;
    // A back-up adds one (0 gives 1, 2 gives 3); a reposition clears the count, so 3 and 7 both
    // end at 0.
    EXPECT_EQ(y.tank->num_retro, c.backs_up ? c.num_retro + 1 : 0);
  }
}

// With the wall among the robot's obstacles, the obstacle ray turns it away at every
// step it hits: the stuck checks must still run between two turns.
TEST(RobotStuck, ARobotDrivingIntoAWallBacksOutAndEndsUpOnTheNearestWaypoint) {
  const struct {
    const char* name;
    uint32_t obstacles;
    int back_ups;  // before the reposition
  } cases[] = {{"wall not an obstacle", 0u, 3}, {"wall an obstacle", kDefaultRaycastLayers, 3}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    Templates tpl;
    Ref<MoveTank> robot;
    Ref<GameObject> w;
    ctx.build([&] {
      make_controller();
      ground();
      tpl.make();
      GameObject& wall = create_object("wall");
      wall.transform().set_position(glm::vec3(0.0f, 2.0f, 3.0f));
      // 20 units wide and standing on the ground from y 0 to 4, its near face at z 2.5, so the
      // robot meets it head-on.
      Collider::add_box(wall, glm::vec3(20.0f, 4.0f, 1.0f));
      robot = &make_tank(tpl, {.name = "RedTank", .azul = false, .robot = true});
      robot->myLayerMask = {c.obstacles};
      GameObject& net = create_object("waypoints");
      robot->waypointContainer = &net;
      w = &waypoint(net, "w", glm::vec3(-6.0f, 0.0f, -12.0f), 180.0f);
    });
    ctx.step();
    robot->punto = glm::vec3(0.0f, 0.0f, 50.0f);  // beyond the wall
    start_tank(*robot);
    int most_back_ups = 0;
    bool backed = false, repositioned = false;
    float lowest_z = 0.0f;
    for (int i = 0; i < 20 * 60 && !repositioned; ++i) {
      ctx.step();
      // The peak has to be kept while the match runs, because the reposition sets num_retro back
      // to 0 before the loop ends.
      most_back_ups = std::max(most_back_ups, robot->num_retro);
      if (robot->retrocede) backed = true;
      lowest_z = std::min(lowest_z, robot->transform().position().z);
      const glm::vec3 at = robot->transform().position();
      // Measured on the ground plane only: the robot is set down one unit above the waypoint and
      // then falls, so its height is no use here.
      repositioned = std::hypot(at.x + 6.0f, at.z + 12.0f) < 0.5f;
    }
    EXPECT_TRUE(backed) << c.name;
    EXPECT_LT(lowest_z, -0.5f) << c.name << ": the back-up drove it away from the wall";
    EXPECT_EQ(most_back_ups, c.back_ups) << c.name << ": back-ups, then the reposition";
    EXPECT_TRUE(repositioned) << c.name;
  }
}

// A robot on its side cannot drive; its own righting torque rocks it about every
// half second, and that must not count as moving, or it would lie there for ever.
TEST(RobotStuck, ARobotOnItsSideGoesBackOnTheNetworkThoughItsRightingTorqueRocksIt) {
  testing::TestContext ctx;
  Templates tpl;
  Ref<MoveTank> robot;
  ctx.build([&] {
    make_controller();
    ground();
    tpl.make();
    robot = &make_tank(tpl, {.name = "RedTank", .azul = false, .robot = true, .at = {0, 1.1f, 0}});
    robot->transform().set_euler_angles(glm::vec3(0.0f, 0.0f, 90.0f));
    robot->myLayerMask = {0u};
    GameObject& net = create_object("waypoints");
    // The single waypoint is far from the robot, so rocking or sliding on the spot cannot be taken
    // for a reposition.
    robot->waypointContainer = &net;
    waypoint(net, "w", glm::vec3(-6.0f, 0.0f, -12.0f), 180.0f);
  });
  ctx.step();
  start_tank(*robot);
  bool repositioned = false;
  // Three seconds leave room for several checks, one each half second; the loop stops at the first
  // sight of the robot by the waypoint.
  for (int i = 0; i < 3 * 60 && !repositioned; ++i) {
    ctx.step();
    const glm::vec3 at = robot->transform().position();
    repositioned = std::hypot(at.x + 6.0f, at.z + 12.0f) < 0.5f;
  }
  EXPECT_TRUE(repositioned) << "still at " << ::testing::PrintToString(robot->transform().position().x)
                            << " tilted " << robot->transform().euler_angles().z;
}

TEST(RobotStuck, ATiltedRobotGetsARightingTorqueAbove50Degrees) {
  const struct {
    float tilt;
    bool torque;
  } cases[] = {{45.0f, false}, {60.0f, true}, {170.0f, true}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    Yard y;
    ctx.build([&] { y.make(true, c.tilt); });
    ctx.step();
    start_tank(*y.tank);
    // Just before the first check at 0.5 s: no tilt has set the tank spinning yet. Without gravity
    // or ground, a later spin can come only from the torque.
    ctx.run_for(0.45);
    EXPECT_LT(glm::length(y.tank->game_object().get_component<Rigidbody>()->angular_velocity()),
              1e-4f);
    // 0.6 s in all, after the first check but before the second at 1.0 s, where a reposition would
    // clear the spin.
    ctx.run_for(0.15);
    const glm::vec3 w = y.tank->game_object().get_component<Rigidbody>()->angular_velocity();
    EXPECT_EQ(glm::length(w) > 0.1f, c.torque) << c.tilt << " spins at " << glm::length(w);
  }
}

TEST(RobotObstacle, TurnsAwayFor09SecondsKeepingTheSideOfItsTurn) {
  // The turn steers by 0.5 to the side already held: 2.1 becomes 0.5 and -1.7 becomes -0.5, while
  // 0 counts as positive. In the last row nextActionTime is exactly 1, which is not above it, so
  // the steer stays at 2.1.
  const struct {
    float steer_before, steer_during;
    float next_tick;  // nextActionTime: the turn waits until it is above 1
    bool turns;
  } cases[] = {{2.1f, 0.5f, 5.0f, true},
               {-1.7f, -0.5f, 5.0f, true},
               {0.0f, 0.5f, 5.0f, true},
               {2.1f, 2.1f, 1.0f, false}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    Yard y;
    ctx.build([&] {
      y.make(true);
      GameObject& wall = create_object("wall");
      wall.transform().set_position(glm::vec3(0.0f, 10.0f, 4.0f));
      Collider::add_box(wall, glm::vec3(6.0f, 6.0f, 1.0f));
    });
    // make() has emptied the mask, so the wall would go unseen by the obstacle ray without this.
    y.tank->myLayerMask = {kDefaultRaycastLayers};
    ctx.step();
    start_tank(*y.tank);
    ctx.step();
    // The clock is far below either tick time: no steering tick changes the values.
    y.tank->inputSteer = c.steer_before;
    y.tank->nextActionTime = c.next_tick;
    // Called directly, with no step after it, so the values read next are those the check itself
    // left.
    y.tank->robot_obstacle_check();
    EXPECT_EQ(y.tank->bol_girando, c.turns);
    EXPECT_FLOAT_EQ(y.tank->inputSteer, c.steer_during);
    if (!c.turns) continue;
    // Started again while turning: nothing changes.
    y.tank->inputSteer = 3.0f;
    y.tank->robot_obstacle_check();
    EXPECT_FLOAT_EQ(y.tank->inputSteer, 3.0f);
  }
  // The turn's length.
  testing::TestContext ctx;
  Yard y;
  ctx.build([&] { y.make(true); });
  ctx.step();
  // Started by hand, with no obstacles in the mask, so no ray can begin another turn and stretch
  // this one. The waits end at 0.85 and 0.95 s, on either side of 0.9.
  y.tank->start_routine(y.tank->gira2());
  ctx.run_for(0.85);
  EXPECT_TRUE(y.tank->bol_girando);
  ctx.run_for(0.1);
  EXPECT_FALSE(y.tank->bol_girando);
}

TEST(RobotObstacle, TheBackUpEndsAfterItsWaitAndTheRobotFollowsItsRouteAgain) {
  testing::TestContext ctx;
  Yard y;
  ctx.build([&] { y.make(true); });
  ctx.step();
  // blocked() is started by hand here, so the flags it must clear are set first; otherwise the
  // checks after the wait would prove nothing.
  y.tank->retrocede = true;
  y.tank->veo_que_persigo = true;
  y.tank->start_routine(y.tank->blocked(0.8f));
  ctx.run_for(0.75);
  EXPECT_TRUE(y.tank->retrocede);
  ctx.run_for(0.1);
  EXPECT_FALSE(y.tank->retrocede);
  EXPECT_FALSE(y.tank->veo_que_persigo);
}

// --- reposiciona ---------------------------------------------------------------

TEST(Reposition, NearestWaypointRaisedBy1WithItsRotationAndARobotReplans) {
  for (bool robot : {false, true}) {
    testing::TestContext ctx;
    Yard y;
    ctx.build([&] { y.make(robot); });
    ctx.step();
    y.tank->Es_captura = true;
    y.tank->que_persigo = y.near_b;
    Rigidbody* rb = y.tank->game_object().get_component<Rigidbody>();
    // Every value reposiciona should clear is first made non-zero or true, down to
    // currentWaypoint, so a reset that was left out would show.
    rb->set_velocity(glm::vec3(4.0f, 1.0f, 2.0f));
    rb->set_angular_velocity(glm::vec3(0.0f, 2.0f, 1.0f));
    y.tank->pausa_trigger = true;
    y.tank->num_retro = 2;
    y.tank->currentWaypoint = 4;
    y.tank->reposiciona();
    EXPECT_TRUE(y.put_on_a());
    // Exact equality holds because no step runs between the call and the checks, so physics has
    // not touched the body again.
    EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));
    EXPECT_EQ(rb->angular_velocity(), glm::vec3(0.0f));
    EXPECT_FALSE(y.tank->pausa_trigger);
    EXPECT_EQ(y.tank->num_retro, 0);
    EXPECT_EQ(y.tank->currentWaypoint, 0);
    if (robot) {
      // Must be an ASSERT: the next line reads puntos[0], which is undefined on an empty list.
      ASSERT_FALSE(y.tank->puntos.empty()) << "a robot plans again from inicio";
      EXPECT_EQ(y.tank->puntos[0], y.near_a);
    } else {
      EXPECT_TRUE(y.tank->puntos.empty());
    }
  }
}

TEST(Reposition, WithNoWaypointInReachTheTankStaysOrGoesToItsLastOne) {
  for (bool had_one : {false, true}) {
    testing::TestContext ctx;
    Yard y;
    Ref<GameObject> old;
    ctx.build([&] {
      y.make(true);
      // Both are moved after make(), which places them close by. 6000 and 7000 units are beyond
      // the reach of the search.
      y.near_a->transform().set_position(glm::vec3(6000.0f, 0.0f, 0.0f));
      y.near_b->transform().set_position(glm::vec3(0.0f, 0.0f, 7000.0f));
      // Not a child of the waypoints container and without an adonde, so it can be reached only
      // through inicio.
      old = &create_object("old");
      old->transform().set_position(glm::vec3(1.0f, 2.0f, 3.0f));
    });
    ctx.step();
    if (had_one) y.tank->inicio = old;
    const glm::vec3 before = y.tank->transform().position();
    y.tank->reposiciona();
    // A failed search leaves inicio as it was: still old, or still an empty ref.
    EXPECT_EQ(y.tank->inicio, had_one ? old : Ref<GameObject>());
    // The last waypoint gets the same lift of 1 as a found one: (1, 2, 3) gives (1, 3, 3). With no
    // inicio the position must not change at all.
    EXPECT_EQ(y.tank->transform().position(), had_one ? glm::vec3(1.0f, 3.0f, 3.0f) : before);
  }
}

}  // namespace
}  // namespace tq
