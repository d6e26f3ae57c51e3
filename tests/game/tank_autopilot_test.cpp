// The autopilot on a small field: a wall across the middle with a way round
// it along the waypoints. It drives the player's tank through the keyboard
// axes only, takes the red flag behind the wall, brings it home, and fires at
// an enemy straight ahead through the fire button.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/time.h"
#include "tank_fixture.h"
#include "tanks/adonde.h"
#include "tanks/bandera.h"
#include "test_context.h"
#include "tools/autopilot.h"
#include "tools/autopilot_parts.h"

namespace tq {
namespace {

using namespace tank_test;

GameObject& waypoint(GameObject& container, const std::string& name, const glm::vec3& at) {
  GameObject& w = create_object(name, &container);
  w.transform().set_position(at);
  w.add_component<adonde>();
  return w;
}

void both_ways(GameObject& a, GameObject& b) {
  a.get_component<adonde>()->target.emplace_back(&b);
  b.get_component<adonde>()->target.emplace_back(&a);
}

// The keyboard axes held as the autopilot holds them (both at 0 would leave the
// tank its last values: a hair of steering makes the 0 throttle count), and let go.
void hold(const tools::pilot::Command& c) {
  InputFeed::hold_axis("Horizontal", c.steer == 0.0f && c.throttle == 0.0f ? 1e-4f : c.steer);
  InputFeed::hold_axis("Vertical", c.throttle);
}
void let_go() {
  InputFeed::hold_axis("Horizontal", NAN);
  InputFeed::hold_axis("Vertical", NAN);
}

struct Course {
  Templates tpl;
  Field field;
  Ref<principal> p;
  Ref<MoveTank> player;

  void make() {
    p = &make_controller();
    p->capturas = 1;
    ground();
    tpl.make();
    field.make();
    // The wall from x -40 to 30 across z = 0: the way round is on the east.
    GameObject& wall = create_object("wall");
    wall.transform().set_position(glm::vec3(-5.0f, 2.0f, 0.0f));
    Collider::add_box(wall, glm::vec3(70.0f, 4.0f, 2.0f));
    GameObject& net = create_object("waypoints");
    GameObject& w0 = waypoint(net, "w0", glm::vec3(0.0f, 0.0f, -30.0f));
    GameObject& w1 = waypoint(net, "w1", glm::vec3(42.0f, 0.0f, -12.0f));
    GameObject& w2 = waypoint(net, "w2", glm::vec3(42.0f, 0.0f, 12.0f));
    GameObject& w3 = waypoint(net, "w3", glm::vec3(0.0f, 0.0f, 30.0f));
    both_ways(w0, w1);
    both_ways(w1, w2);
    both_ways(w2, w3);
    player = &make_tank(tpl, {.name = "PlayerTank", .at = {0.0f, 0.6f, -34.0f}}, field.refs());
    player->waypointContainer = &net;
    player->rotationSpeed = 75.0f;
    player->maxSpeed = 20.0f;
    player->acceleration = 6.0f;
    p->ftank = {player};
    p->num_enemigos = 1;
  }
  // The match as the briefing's start button leaves it.
  void start(testing::TestContext& ctx) {
    ctx.step();
    p->juego_iniciado = true;
    p->estoy_menu = 3;
    start_tank(*player);
  }
};

class Autopilot : public ::testing::Test {
 protected:
  void TearDown() override { tools::disable_autopilot(); }
};

TEST_F(Autopilot, GoesRoundTheWallForTheRedFlagAndScoresAtHome) {
  testing::TestContext ctx;
  Course c;
  ctx.build([&] { c.make(); });
  c.start(ctx);
  tools::enable_autopilot();
  bool held = false, through_the_wall = false, took = false;
  for (int i = 0; i < 90 * 60 && c.p->bazules == 0; ++i) {
    const glm::vec3 before = c.player->transform().position();
    ctx.step();
    const glm::vec3 after = c.player->transform().position();
    if ((before.z < 0.0f) != (after.z < 0.0f) && after.x < 31.0f) through_the_wall = true;
    if (Input::get_axis("Vertical") != 0.0f) held = true;
    if (c.player->tengo_bandera) took = true;
  }
  EXPECT_TRUE(took);
  EXPECT_EQ(c.p->bazules, 1) << "home with the red flag";
  EXPECT_TRUE(c.p->resultado) << "the capture won the match";
  EXPECT_FALSE(through_the_wall) << "it went round by the east";
  EXPECT_TRUE(held) << "it drives through the keyboard axes";
  EXPECT_EQ(tools::autopilot_stats().result, 1);
  EXPECT_GT(tools::autopilot_stats().seconds, 5.0);
  EXPECT_LT(tools::autopilot_stats().seconds, 60.0);
  // Once the match has its result, the axes are let go.
  ctx.step(2);
  EXPECT_EQ(Input::get_axis("Vertical"), 0.0f);
}

TEST_F(Autopilot, FiresAtAnEnemyStraightAheadButNotAtATeamMate) {
  for (bool enemy : {true, false}) {
    testing::TestContext ctx;
    Course c;
    Ref<MoveTank> other;
    ctx.build([&] {
      c.make();
      c.tpl.misil->get_component<MissileFlight>()->speed = 0.0f;  // shots stay at the muzzle
      c.player->transform().set_position(glm::vec3(0.0f, 0.6f, 10.0f));
      other = &make_tank(
          c.tpl, {.name = "OtherTank", .azul = !enemy, .robot = true, .at = {0.0f, 0.6f, 25.0f}},
          c.field.refs());
    });
    c.start(ctx);
    start_tank(*other);
    ctx.step(2);
    other->fin = true;  // it stands still
    tools::enable_autopilot();
    int shots = 0;
    for (int i = 0; i < 20; ++i) {
      ctx.step();
      for (GameObject* m : find_all("misil(Clone)")) {
        ++shots;
        destroy(*m);
      }
    }
    EXPECT_EQ(shots > 0, enemy) << "enemy " << enemy;
    tools::disable_autopilot();
  }
}

// What the autopilot sees of the course, with the player's tank rolling north
// at `speed`.
tools::pilot::World seen(Course& c, float speed) {
  c.player->currentVelocity = speed;
  tools::pilot::World w;
  tools::pilot::look(*c.p, *c.player, w);
  return w;
}

TEST_F(Autopilot, LeadsATargetByTheMissilesFlightTime) {
  testing::TestContext ctx;
  Course c;
  ctx.build([&] { c.make(); });
  c.start(ctx);
  const tools::pilot::World w = seen(c, 0.0f);
  // 60 units ahead of the muzzle: a missile takes a second to get there.
  struct Case {
    float sideways, along;  // the target's speed, units per second
    float aim_x, aim_dz;    // where to aim, off the target
  } cases[] = {
      {0.0f, 0.0f, 0.0f, 0.0f},      // standing: at it
      {10.0f, 0.0f, 10.0f, 0.0f},    // crossing to the east: 10 ahead of it
      {-10.0f, 0.0f, -10.0f, 0.0f},  // to the west
      {0.0f, -12.0f, 0.0f, -10.0f},  // coming at us: it meets the missile sooner
  };
  for (const Case& k : cases) {
    tools::pilot::TankView t;
    t.pos = w.muzzle + glm::vec3(0.0f, 0.0f, 60.0f);
    t.vel = glm::vec3(k.sideways, 0.0f, k.along);
    const glm::vec3 aim = tools::pilot::lead(w, t);
    EXPECT_NEAR(aim.x - t.pos.x, k.aim_x, 0.6f) << k.sideways << " " << k.along;
    EXPECT_NEAR(aim.z - t.pos.z, k.aim_dz, 0.6f) << k.sideways << " " << k.along;
  }
}

TEST_F(Autopilot, StepsAsideFromAMissileComingStraightAtIt) {
  testing::TestContext ctx;
  Course c;
  ctx.build([&] { c.make(); });
  // East of the wall's end, with open ground ahead for more than the horizon.
  c.player->transform().set_position(glm::vec3(45.0f, 0.6f, -34.0f));
  c.start(ctx);
  tools::pilot::World w = seen(c, 20.0f);
  w.ground_speed = w.speed;  // under way, not pressed against something
  const tools::pilot::Command ahead{0.0f, 1.0f};
  const glm::vec3 aim = w.pos + glm::vec3(0.0f, 0.0f, 40.0f);
  // Nothing in the air: the wanted command stands.
  tools::pilot::Command got = tools::pilot::keep_safe(w, ahead, aim, false);
  EXPECT_EQ(got.steer, ahead.steer);
  EXPECT_EQ(got.throttle, ahead.throttle);
  // A missile 40 units ahead flying down the tank's line: it turns off it.
  w.shots.push_back({w.pos + glm::vec3(0.0f, 0.5f, 40.0f), glm::vec3(0.0f, 0.0f, -60.0f)});
  got = tools::pilot::keep_safe(w, ahead, aim, false);
  EXPECT_GE(std::fabs(got.steer), 0.5f) << "throttle " << got.throttle;
  // The same missile flying across the tank's line far ahead of it is no threat.
  w.shots.back() = {w.pos + glm::vec3(-30.0f, 0.5f, 80.0f), glm::vec3(60.0f, 0.0f, 0.0f)};
  got = tools::pilot::keep_safe(w, ahead, aim, false);
  EXPECT_EQ(got.steer, ahead.steer);
}

TEST_F(Autopilot, BacksOutAtOnceFromAWallItIsPushingAgainst) {
  testing::TestContext ctx;
  Course c;
  ctx.build([&] { c.make(); });
  // Nose against the wall, still pushing: its throttle speed is up, its ground
  // speed nothing. A tank that sits there is the robots' easiest target.
  c.player->transform().set_position(glm::vec3(-20.0f, 0.6f, -2.6f));
  c.start(ctx);
  tools::enable_autopilot();
  ctx.step();
  c.player->currentVelocity = 8.0f;
  // Braking its way round takes the game's own time; waiting for the progress
  // check (1.5 s without a unit's progress) first left it there past 2.5 s.
  double off_at = -1.0;
  for (int i = 0; i < 4 * 60 && off_at < 0.0; ++i) {
    ctx.step();
    if (c.player->transform().position().z < -3.2f) off_at = i / 60.0;
  }
  EXPECT_GE(off_at, 0.0) << "still at the wall after 4 s";
  EXPECT_LT(off_at, 1.7) << "it waited for its progress check";
  EXPECT_GE(tools::autopilot_stats().back_ups, 1);
}

TEST_F(Autopilot, LeavesACoinItCannotReachForAnother) {
  testing::TestContext ctx;
  Course c;
  GameObject* high = nullptr;
  GameObject* low = nullptr;
  ctx.build([&] {
    c.make();
    c.p->maxcoins = 200;
    // One coin on top of a block the tank cannot climb, right beside it; one
    // on the ground further off.
    GameObject& block = create_object("block");
    block.transform().set_position(glm::vec3(4.0f, 2.0f, -34.0f));
    Collider::add_box(block, glm::vec3(3.0f, 4.0f, 3.0f));
    for (auto [coin, at] : {std::pair{&high, glm::vec3(4.0f, 4.6f, -34.0f)},
                            std::pair{&low, glm::vec3(-25.0f, 0.6f, -34.0f)}}) {
      GameObject& o = create_object("moneda");
      o.tag = "coin";
      o.transform().set_position(at);
      *coin = &o;
    }
  });
  c.start(ctx);
  c.p->bazules = 1;  // the captures are done: coins are what the level still asks for
  tools::pilot::World w;
  auto goal_now = [&] {
    tools::pilot::look(*c.p, *c.player, w);
    return tools::pilot::choose_goal(w).object.get();
  };
  EXPECT_EQ(goal_now(), high) << "the nearer coin first";
  // The tank stays beside it, the coin out of reach on the block.
  for (int i = 0; i < 4 * 60; ++i) {
    c.player->transform().set_position(glm::vec3(0.0f, 0.6f, -34.0f));
    ctx.step();
    goal_now();
  }
  EXPECT_EQ(goal_now(), low) << "still going for the coin on the block";
}

TEST_F(Autopilot, KeepsToTheWayItTookWhileTheOtherIsHardlyShorter) {
  testing::TestContext ctx;
  Course c;
  Ref<GameObject> net;
  ctx.build([&] {
    c.make();
    // A block across the middle of an open field, a way round each side: the
    // west one a couple of units longer. The field reaches past the far point.
    ground(0.0f, 120.0f);
    GameObject& block = create_object("block");
    block.transform().set_position(glm::vec3(0.0f, 2.0f, 60.0f));
    Collider::add_box(block, glm::vec3(40.0f, 4.0f, 2.0f));
    net = &create_object("two ways");
    GameObject& east = waypoint(*net, "east", glm::vec3(25.0f, 0.0f, 60.0f));
    GameObject& west = waypoint(*net, "west", glm::vec3(-26.0f, 0.0f, 60.0f));
    GameObject& far = waypoint(*net, "far", glm::vec3(0.0f, 0.0f, 85.0f));
    both_ways(east, far);
    both_ways(west, far);
  });
  c.start(ctx);
  c.player->transform().set_position(glm::vec3(0.0f, 0.6f, 35.0f));
  c.player->waypointContainer = net;
  ctx.step();
  const glm::vec3 target(0.0f, 0.0f, 90.0f);
  const glm::vec3 east(25.0f, 0.0f, 60.0f), west(-26.0f, 0.0f, 60.0f);
  const std::vector<glm::vec3> no_enemies;
  auto planned = [&](const glm::vec3& kept) {
    return tools::pilot::plan(*c.player, target, no_enemies, kept);
  };
  EXPECT_NEAR(planned(glm::vec3(500.0f)).x, east.x, 0.5f) << "a fresh plan takes the shorter way";
  EXPECT_NEAR(planned(west).x, west.x, 0.5f) << "the way taken stays";
  // A way much longer is given up: the west point moved far out.
  GameObject* w = find("west");
  ASSERT_NE(w, nullptr);
  w->transform().set_position(glm::vec3(-70.0f, 0.0f, 60.0f));
  EXPECT_NEAR(planned(glm::vec3(-70.0f, 0.0f, 60.0f)).x, east.x, 0.5f);
}

TEST_F(Autopilot, HuntsARobotFromBehind) {
  testing::TestContext ctx;
  Course c;
  ctx.build([&] { c.make(); });
  c.start(ctx);
  const tools::pilot::World w = seen(c, 0.0f);
  MoveTank& robot = *c.player;  // any tank serves as the prey's object
  struct Case {
    glm::vec3 fwd;      // where the robot 40 units north of the tank points
    bool goes_round;    // the hunt goes to a point behind it first
  } cases[] = {
      {{0.0f, 0.0f, -1.0f}, true},   // nose at the tank
      {{0.7071f, 0.0f, -0.7071f}, true},  // half turned to it
      {{1.0f, 0.0f, 0.0f}, true},    // crossing: a small turn puts its nose on it
      {{0.0f, 0.0f, 1.0f}, false},   // tail to it: straight at it
      {{0.7071f, 0.0f, 0.7071f}, false},  // tail half to it
  };
  for (const Case& k : cases) {
    tools::pilot::TankView prey;
    prey.tank = &robot;
    prey.pos = w.pos + glm::vec3(0.0f, 0.0f, 40.0f);
    prey.fwd = k.fwd;
    const tools::pilot::Goal g = tools::pilot::hunt(w, prey, false, "hunting");
    EXPECT_EQ(g.use_spot, k.goes_round) << k.fwd.x << " " << k.fwd.z;
    if (!g.use_spot) continue;
    // Behind the robot and off its line of fire.
    const glm::vec3 off = g.spot - prey.pos;
    EXPECT_LT(glm::dot(off, k.fwd), -5.0f);
    const float side = std::fabs(off.x * k.fwd.z - off.z * k.fwd.x);
    EXPECT_GT(side, 5.0f);
  }
}

// A robot carries our flag home, far off and with an escort: left to the team
// mates while the other team is two captures from winning, chased once this
// capture would win it the match.
TEST_F(Autopilot, ChasesOurFlagsCarrierFarOffOnlyWhenItsCaptureWouldWin) {
  testing::TestContext ctx;
  Course c;
  ctx.build([&] { c.make(); });
  c.start(ctx);
  c.p->capturas = 3;
  c.field.bandera_azul->get_component<bandera>()->cogida = true;
  c.field.bandera_azul->get_component<bandera>()->en_base = false;
  tools::pilot::World w = seen(c, 0.0f);
  auto robot = [&](const glm::vec3& at, bool carries) {
    tools::pilot::TankView v;
    v.tank = c.player.get();  // any tank serves as the robot's object
    v.pos = at;
    v.fwd = glm::vec3(0.0f, 0.0f, 1.0f);  // going home, tail to the tank
    v.carries_flag = carries;
    return v;
  };
  struct Case {
    const char* what;
    int theirs;         // the red team's captures so far
    float away;         // how far north of the tank the carrier is
    bool escorted;      // a second robot drives beside it
    bool chased;
  } cases[] = {
      {"near and alone", 0, 40.0f, false, true},
      {"near, escorted", 0, 40.0f, true, false},
      {"far off and alone", 1, 80.0f, false, false},
      {"near, escorted, its capture would win", 2, 40.0f, true, true},
      {"far off and escorted, its capture would win", 2, 80.0f, true, true},
  };
  for (const Case& k : cases) {
    c.p->brojas = k.theirs;
    const glm::vec3 at = w.pos + glm::vec3(0.0f, 0.0f, k.away);
    w.enemies = {robot(at, true)};
    if (k.escorted) w.enemies.push_back(robot(at + glm::vec3(8.0f, 0.0f, 0.0f), false));
    const tools::pilot::Goal g = tools::pilot::choose_goal(w);
    EXPECT_EQ(std::string_view(g.why) == "hunting our flag's carrier", k.chased)
        << k.what << ": " << g.why;
  }
}

// The tank backs off into cover when one more hit would destroy it and a robot
// near by sees it; with a hit to spare it goes on, however many see it. Once
// backing off it keeps at it while a robot still sees it.
TEST_F(Autopilot, BacksOffIntoCoverOnlyOneHitFromDestruction) {
  testing::TestContext ctx;
  Course c;
  ctx.build([&] { c.make(); });
  c.start(ctx);
  auto robot = [&](const tools::pilot::World& w, float dx, float dz, bool sees) {
    tools::pilot::TankView v;
    v.tank = c.player.get();  // any tank serves as the robot's object
    v.pos = w.pos + glm::vec3(dx, 0.0f, dz);
    v.fwd = glm::vec3(1.0f, 0.0f, 0.0f);
    v.sees_me = sees;
    return v;
  };
  const std::string_view cover = "backing off into cover";
  struct Case {
    const char* what;
    int hits_left;
    std::vector<glm::vec3> robots;  // x, z off the tank; y 1 when it sees the tank
    bool backs_off;
    int lives = 3;  // the level's lives, 0 for none counted
  } cases[] = {
      {"two see it, two hits to spare", 2, {{-10, 1, 25}, {10, 1, 25}}, false},
      {"three see it, three hits to spare", 3, {{-10, 1, 25}, {10, 1, 25}, {0, 1, 30}}, false},
      {"one sees it, one hit left", 1, {{0, 1, 25}}, true},
      {"two see it, one hit left", 1, {{-10, 1, 25}, {10, 1, 25}}, true},
      {"one hit left, the robot near but looking away", 1, {{0, 0, 25}}, false},
      {"one hit left, the robot that sees it far off", 1, {{0, 1, 60}}, false},
      {"one hit left, no robot", 1, {}, false},
      {"one hit left, two see it, on a level without a lives limit", 1, {{-10, 1, 25}, {10, 1, 25}}, false, 0},
      {"one hit left, one sees it, on the last of two lives", 1, {{0, 1, 25}}, true, 2},
  };
  double now = 10.0;
  for (const Case& k : cases) {
    c.p->maxvidas = c.p->vidas = k.lives;
    tools::pilot::World w = seen(c, 0.0f);
    now += 10.0;  // long past any backing off before
    w.now = now;
    w.hits_left = k.hits_left;
    for (const glm::vec3& r : k.robots) w.enemies.push_back(robot(w, r.x, r.z, r.y > 0.0f));
    EXPECT_EQ(tools::pilot::choose_goal(w).why == cover, k.backs_off) << k.what;
  }
  // Backing off, one hit left: a robot that stays in sight keeps it at it.
  c.p->maxvidas = c.p->vidas = 3;
  tools::pilot::World w = seen(c, 0.0f);
  w.now = now + 10.0;
  w.hits_left = 1;
  w.enemies = {robot(w, 0.0f, 25.0f, true)};
  EXPECT_EQ(tools::pilot::choose_goal(w).why, cover);
  w.now += 0.5;
  EXPECT_EQ(tools::pilot::choose_goal(w).why, cover) << "still seen, half a second on";
  w.enemies.clear();
  w.now += 0.5;
  EXPECT_NE(tools::pilot::choose_goal(w).why, cover) << "none sees it";
}

// Caught in the open south of the wall by two robots, one hit from destruction: the spot it backs off to
// is one neither robot sees, on open ground, not where the tank stands.
TEST_F(Autopilot, BacksOffToASpotTheRobotsDoNotSee) {
  testing::TestContext ctx;
  Course c;
  ctx.build([&] { c.make(); });
  c.player->transform().set_position(glm::vec3(0.0f, 0.6f, -8.0f));
  c.start(ctx);
  tools::pilot::World w = seen(c, 0.0f);
  auto robot = [&](float x) {
    tools::pilot::TankView v;
    v.tank = c.player.get();  // any tank serves as the robot's object
    v.pos = glm::vec3(x, 0.6f, -30.0f);
    v.fwd = glm::vec3(0.0f, 0.0f, 1.0f);
    v.sees_me = true;
    return v;
  };
  w.enemies = {robot(-8.0f), robot(8.0f)};
  w.hits_left = 1;
  c.p->maxvidas = c.p->vidas = 3;
  const tools::pilot::Goal g = tools::pilot::choose_goal(w);
  ASSERT_EQ(std::string_view(g.why), "backing off into cover");
  ASSERT_TRUE(g.use_spot);
  EXPECT_GT(tools::pilot::flat_distance(g.spot, w.pos), 5.0f) << "it stays where it is";
  EXPECT_TRUE(tools::pilot::floor_at(g.spot));
  for (const tools::pilot::TankView& e : w.enemies)
    EXPECT_FALSE(tools::pilot::clear_line(e.pos, g.spot + glm::vec3(0.0f, 0.6f, 0.0f)))
        << "seen from " << e.pos.x << ": spot " << g.spot.x << ", " << g.spot.z;
}

// A point close beside the tank, driven at as the autopilot steers: the tank
// reaches it, from a run-up or from rest, instead of going round and round
// it at the speed it keeps in a turn.
TEST_F(Autopilot, ReachesAPointCloseBesideItInsteadOfCirclingIt) {
  struct Case {
    const char* what;
    float run_up;  // seconds of full throttle straight on first
    float side;    // how far to the right of the tank the point is, then
  } cases[] = {
      {"from a run-up, 6 units aside", 1.5f, 6.0f},
      {"from a run-up, 10 units aside", 1.5f, 10.0f},
      {"from rest, 5 units aside", 0.0f, 5.0f},
  };
  for (const Case& k : cases) {
    testing::TestContext ctx;
    Course c;
    ctx.build([&] { c.make(); });
    c.player->transform().set_position(glm::vec3(45.0f, 0.6f, -50.0f));  // open ground to the north
    c.start(ctx);
    tools::pilot::World w;
    int i = 0;
    for (; i < k.run_up * 60.0f; ++i) {
      hold({0.0f, 1.0f});
      ctx.step();
    }
    tools::pilot::look(*c.p, *c.player, w);
    const glm::vec3 right(w.fwd.z, 0.0f, -w.fwd.x);
    const glm::vec3 point = w.pos + right * k.side + w.fwd * 1.0f;
    float nearest = 1e9f;
    for (int j = 0; j < 15 * 60 && nearest > 1.5f; ++j) {
      tools::pilot::look(*c.p, *c.player, w);
      const tools::pilot::Command got = tools::pilot::drive_at(w, point, c.player->maxSpeed);
      hold(got);
      ctx.step();
      nearest = std::min(nearest, tools::pilot::flat_distance(c.player->transform().position(), point));
    }
    let_go();
    EXPECT_LE(nearest, 1.5f) << k.what;
  }
}

// Driving straight on at full throttle where that goes wrong: into a dead end,
// into a hole, into a team mate standing in the way, into a gap a little
// narrower than the tank (its nose would pass, its flanks do not). The tank runs up to speed
// and, 20 units short of the danger, the wanted command (still full ahead)
// goes through keep_safe every frame, as in the autopilot's own frame. It
// must come out of it whole: no knock over 12 units a second (3 health each),
// no fall.
TEST_F(Autopilot, DoesNotDriveFullTiltIntoAWallAHoleOrATeamMate) {
  enum class Ahead { kDeadEnd, kHole, kTeamMate, kNarrowGap };
  struct Case {
    Ahead ahead;
    float start_z, danger_z;  // the run-up starts here (x = -20, heading north)
  } cases[] = {
      {Ahead::kDeadEnd, -57.0f, -1.0f},  // the wall across the middle, in a corridor
      {Ahead::kHole, 4.0f, 60.0f},       // the far edge of the field
      {Ahead::kTeamMate, -57.0f, -12.0f},
      {Ahead::kNarrowGap, -57.0f, -13.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.ahead));
    testing::TestContext ctx;
    Course c;
    Ref<MoveTank> mate;
    ctx.build([&] {
      c.make();
      if (k.ahead == Ahead::kDeadEnd) {
        // A corridor 8 wide, 20 long, up to the wall.
        for (float x : {-25.0f, -15.0f}) {
          GameObject& side = create_object("corridor");
          side.transform().set_position(glm::vec3(x, 2.0f, -11.0f));
          Collider::add_box(side, glm::vec3(2.0f, 4.0f, 20.0f));
        }
      }
      if (k.ahead == Ahead::kNarrowGap) {
        // Two posts across the way, 0.2 short of the tank's width apart.
        const float half_gap = c.player->game_object().get_component<Collider>()->size.x / 2.0f - 0.1f;
        for (float side : {-1.0f, 1.0f}) {
          GameObject& post = create_object("post");
          post.transform().set_position(glm::vec3(-20.0f + side * (half_gap + 1.0f), 2.0f, -12.0f));
          Collider::add_box(post, glm::vec3(2.0f, 4.0f, 2.0f));
        }
      }
      if (k.ahead == Ahead::kTeamMate)
        mate = &make_tank(c.tpl, {.name = "MateTank", .robot = true, .at = {-20.0f, 0.6f, -10.0f}},
                          c.field.refs());
    });
    c.player->transform().set_position(glm::vec3(-20.0f, 0.6f, k.start_z));
    c.start(ctx);
    if (mate) {
      start_tank(*mate);
      ctx.step(2);
      mate->fin = true;  // it stands still
    }
    const int health = c.player->salud;
    tools::pilot::World w;
    bool handed_over = false;
    float speed_then = 0.0f;
    for (int i = 0; i < 8 * 60; ++i) {
      tools::pilot::look(*c.p, *c.player, w);
      tools::pilot::Command got{0.0f, 1.0f};
      if (!handed_over && w.pos.z >= k.danger_z - 20.0f) {
        handed_over = true;
        speed_then = w.speed;
      }
      if (handed_over) got = tools::pilot::keep_safe(w, {0.0f, 1.0f}, w.pos + 40.0f * w.fwd, false);
      hold(got);
      ctx.step();
      if (handed_over && i % 60 == 0 && c.player->salud < health) break;
    }
    let_go();
    ASSERT_TRUE(handed_over);
    EXPECT_GT(speed_then, 15.0f) << "the run-up";
    EXPECT_GT(c.player->transform().position().y, 0.0f) << "it fell";
    EXPECT_FALSE(c.player->muerto);
    EXPECT_EQ(c.player->salud, health) << "a hard knock";
  }
}

// A block that comes and goes in a match (a wreck stands 5 s): the ground grid
// takes it in and lets it go again by its own cells, and ends up the very grid
// a fresh build from the same colliders gives.
TEST_F(Autopilot, TheGroundTakesInABlockThatComesAndGoesByItsOwnCells) {
  testing::TestContext ctx;
  Course c;
  ctx.build([&] { c.make(); });
  c.start(ctx);
  tools::pilot::see_ground();
  const glm::vec3 at(-20.0f, 0.0f, -20.0f);
  ASSERT_NEAR(tools::pilot::top_at(at), 0.0f, 1e-3f);
  const int builds = tools::pilot::ground_builds();
  GameObject& block = create_object("block");
  block.transform().set_position(glm::vec3(-20.0f, 1.0f, -20.0f));
  Collider::add_box(block, glm::vec3(3.0f, 2.0f, 3.0f));
  ctx.step(70);  // over a second: the next look sees it
  tools::pilot::see_ground();
  EXPECT_NEAR(tools::pilot::top_at(at), 2.0f, 1e-3f) << "the block";
  EXPECT_FALSE(tools::pilot::in_hole(at, 1.0f));
  EXPECT_TRUE(tools::pilot::ground_as_built_afresh());
  destroy(block);
  ctx.step(70);
  tools::pilot::see_ground();
  EXPECT_NEAR(tools::pilot::top_at(at), 0.0f, 1e-3f) << "gone again";
  EXPECT_TRUE(tools::pilot::ground_as_built_afresh());
  EXPECT_EQ(tools::pilot::ground_builds(), builds) << "no whole grid made for it";
}

// The cells the grid holds near a hole are, all of them, those within reach of
// a cell without floor: round the edge of the ground, round holes cut in it
// (one in the middle, one at a corner, a narrow slot) and nowhere else.
TEST_F(Autopilot, TheGroundsCellsNearAHoleAreThoseWithinReachOfOne) {
  testing::TestContext ctx;
  Course c;
  ctx.build([&] {
    c.make();
    // Floor islands beyond the ground's edge, with gaps between them.
    const glm::vec3 islands[][2] = {{{0.0f, 0.0f, 80.0f}, {10.0f, 0.2f, 10.0f}},
                                    {{13.0f, 0.0f, 80.0f}, {10.0f, 0.2f, 10.0f}},
                                    {{6.5f, 0.0f, 90.6f}, {23.0f, 0.2f, 10.0f}},
                                    {{90.0f, 0.0f, 90.0f}, {4.0f, 0.2f, 4.0f}}};
    for (const auto& island : islands) {
      GameObject& floor = create_object("island");
      floor.transform().set_position(island[0]);
      Collider::add_box(floor, island[1]);
    }
  });
  c.start(ctx);
  tools::pilot::see_ground();
  EXPECT_TRUE(tools::pilot::ground_edges_as_marked_one_by_one());
  EXPECT_TRUE(tools::pilot::in_hole(glm::vec3(6.5f, 0.0f, 80.0f), 0.5f)) << "the slot";
  EXPECT_TRUE(tools::pilot::in_hole(glm::vec3(6.5f, 0.0f, 77.0f), 1.0f)) << "beside the slot";
  EXPECT_FALSE(tools::pilot::in_hole(glm::vec3(-20.0f, 0.0f, -20.0f), 1.0f)) << "open ground";
}

// The lines the autopilot asks about pass over whole blocks of the ground
// grid at a time where the blocks settle them: each answer is the one a
// reading of every sample gives (the same samples, each by top_at), over a
// wall, a tilted ramp, a raised block and a hole in the floor.
TEST_F(Autopilot, TheGroundsLinesAnswerAsTheirSamplesOneByOne) {
  testing::TestContext ctx;
  Course c;
  ctx.build([&] {
    c.make();
    GameObject& ramp = create_object("ramp");
    ramp.transform().set_position(glm::vec3(20.0f, 0.5f, -20.0f));
    ramp.transform().set_rotation(glm::quat(glm::vec3(0.0f, 0.4f, 0.15f)));
    Collider::add_box(ramp, glm::vec3(12.0f, 1.0f, 6.0f));
    GameObject& block = create_object("block");
    block.transform().set_position(glm::vec3(-25.0f, 0.4f, 20.0f));
    Collider::add_box(block, glm::vec3(5.0f, 0.8f, 3.0f));
    GameObject& cover = create_object("cover");  // a hole in the floor, over the ground's edge
    cover.transform().set_position(glm::vec3(0.0f, 0.0f, 70.0f));
    Collider::add_box(cover, glm::vec3(8.0f, 0.2f, 8.0f));
  });
  c.start(ctx);
  tools::pilot::see_ground();
  // The samples as the grid's lines take them: a sight line every half unit
  // without the ends, a drive every quarter.
  auto sight_by_samples = [](const glm::vec3& a, const glm::vec3& b) {
    const float len = tools::pilot::flat_distance(a, b);
    if (len < 2.0f) return true;
    const int n = static_cast<int>(len / 0.5f);
    const int end = static_cast<int>(std::ceil(1.0f / (len / static_cast<float>(n))));
    for (int s = end; s <= n - end; ++s) {
      const glm::vec3 p = a + (b - a) * (static_cast<float>(s) / static_cast<float>(n));
      if (tools::pilot::top_at(p) > p.y) return false;
    }
    return true;
  };
  auto drive_by_samples = [](const glm::vec3& a, const glm::vec3& b) {
    const int n = std::max(1, static_cast<int>(tools::pilot::flat_distance(a, b) / 0.25f));
    float was = tools::pilot::top_at(a);
    bool inside = was > a.y + 0.3f;
    if (inside) was = a.y;
    for (int s = 1; s <= n; ++s) {
      const float u = static_cast<float>(s) / static_cast<float>(n);
      const float h = tools::pilot::top_at(glm::vec3(a.x + (b.x - a.x) * u, 0.0f, a.z + (b.z - a.z) * u));
      if (inside && h > a.y + 0.3f) continue;
      if (inside) {
        inside = false;
        was = std::min(was, h);
      }
      if (h > was + tools::pilot::kStepUp || h < was - tools::pilot::kStepDown) return false;
      was = h;
    }
    return true;
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> across(-75.0f, 75.0f), height(-0.5f, 5.0f);
  int blocked = 0, stopped = 0;
  for (int i = 0; i < 4000; ++i) {
    const glm::vec3 a(across(rng), height(rng), across(rng));
    glm::vec3 b(across(rng), height(rng), across(rng));
    if (i % 4 == 0) b = a + 0.2f * (b - a);  // short lines too
    const bool sight = tools::pilot::sight_clear(a, b);
    ASSERT_EQ(sight, sight_by_samples(a, b)) << "sight " << i;
    ASSERT_EQ(tools::pilot::drivable(a, b), drive_by_samples(a, b)) << "drive " << i;
    blocked += !sight;
    stopped += !tools::pilot::drivable(a, b);
  }
  // Both answers come out both ways, often.
  EXPECT_GT(blocked, 400);
  EXPECT_LT(blocked, 3600);
  EXPECT_GT(stopped, 400);
  EXPECT_LT(stopped, 3600);
}

TEST_F(Autopilot, LeavesATankAloneOutsideARunningMatch) {
  testing::TestContext ctx;
  Course c;
  ctx.build([&] { c.make(); });
  c.start(ctx);
  c.p->juego_iniciado = false;  // the briefing is still up
  tools::enable_autopilot();
  ctx.run_for(1.0);
  EXPECT_EQ(Input::get_axis("Vertical"), 0.0f);
  EXPECT_NEAR(c.player->transform().position().z, -34.0f, 0.05f);
  EXPECT_EQ(tools::autopilot_stats().matches, 0);
}

}  // namespace
}  // namespace tq
