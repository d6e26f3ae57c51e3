// Robot navigation: steering values, arrival, the nearest-waypoint scans with
// their whole-unit bounds, the start choice, the greedy walk, the objective
// check and the chain builder.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics.h"
#include "engine/time.h"
#include "tanks/adonde.h"
#include "tanks/bandera.h"
#include "tanks/level_constructor.h"
#include "tanks/move_tank.h"
#include "test_context.h"

namespace tq {
namespace {

// "w0", "w1", ... (built by append: GCC 12 warns falsely on "w" + std::to_string(i)).
template <typename I>
std::string wname(I i) {
  return std::string("w").append(std::to_string(i));
}

// Parenting comes first and the position is set afterwards as a world position, so a waypoint
// nested under a group far away still stands at the coordinates given here. The adonde component
// is what makes the object a node of the network; a child made without it ends a walk.
GameObject& waypoint(GameObject& container, const std::string& name, const glm::vec3& at) {
  GameObject& w = create_object(name, &container);
  w.transform().set_position(at);
  w.add_component<adonde>();
  return w;
}

void link(GameObject& from, std::initializer_list<GameObject*> to) {
  // Links run one way and are appended, so the argument order is the order in which the walk
  // compares the neighbours; a two-way road needs two calls. The source must already carry an
  // adonde, as its pointer is used unchecked.
  auto* a = from.get_component<adonde>();
  for (GameObject* t : to) a->target.emplace_back(t);
}

GameObject& flag(const std::string& name, const glm::vec3& at) {
  GameObject& f = create_object(name + "(Clone)");
  f.tag = name;
  f.transform().set_position(at);
  // The scale shows up in results: an offset of 2 units in the flag's frame comes out as 1.32 in
  // the world, and a flag sent home must still have 0.66.
  f.transform().set_local_scale(glm::vec3(0.66f));
  f.add_component<bandera>();
  return f;
}

// A blue robot at the origin facing +z, with both flags and an empty network.
struct RobotScene {
  Ref<MoveTank> tank;
  Ref<GameObject> waypoints, blue_flag, red_flag;

  // Meant to run inside ctx.build. The robot is blue, so the blue flag is its own and the red one
  // its target; a test that needs the target elsewhere passes the position. Both flags keep the
  // state they were created with, which the checks below read as being at home.
  void build(const glm::vec3& red_flag_at = glm::vec3(0.0f, 0.0f, 200.0f)) {
    GameObject& o = create_object("RobotTank");
    // The scene has no floor, so with gravity the robot would drop during the steps and leave the
    // origin, from which the distances in these tests are measured.
    o.add_component<Rigidbody>().set_use_gravity(false);
    MoveTank& t = o.add_component<MoveTank>();
    t.Es_Robot = true;
    t.Soy_azul = true;
    t.Es_captura = true;
    waypoints = &create_object("waypoints");
    t.waypointContainer = waypoints;
    blue_flag = &flag("bandera_azul", glm::vec3(0.0f, 0.0f, -200.0f));
    red_flag = &flag("bandera_roja", red_flag_at);
    t.bandera_azul = blue_flag;
    t.bandera_roja = red_flag;
    t.que_persigo = red_flag;
    tank = &t;
  }
  // Both pointers are used unchecked, which holds because flag() gives each flag its bandera.
  bandera& state(const Ref<GameObject>& f) { return *f->get_component<bandera>(); }
};

// --- steering -------------------------------------------------------------

TEST(RobotSteering, SteersByTheSideShareOfTheBearingAndHardLeftWhenBehind) {
  // Ahead or exactly abeam, the expected value is 3 times the sideways part of the flat unit
  // direction: for (10, 10) that is 30 / 14.14 = 2.12, and for (30, 0) the full 3. With z below
  // zero it is -2 whichever side the point lies on. At zero flat distance the direction is 0 / 0,
  // hence the NAN row.
  const struct {
    glm::vec3 aim;
    float steer;  // NAN: not a number
  } cases[] = {
      {{10.0f, 5.0f, 10.0f}, 3.0f * 10.0f / std::sqrt(200.0f)},  // its height does not count
      {{0.0f, 0.0f, 10.0f}, 0.0f},
      {{-10.0f, 0.0f, 10.0f}, -3.0f * 10.0f / std::sqrt(200.0f)},
      {{30.0f, 0.0f, 0.0f}, 3.0f},
      {{5.0f, 0.0f, -10.0f}, -2.0f},
      {{-5.0f, 0.0f, -0.5f}, -2.0f},
      {{0.0f, 7.0f, 0.0f}, NAN},  // the aim point at the tank
  };
  for (const auto& c : cases) {
    testing::TestContext ctx;
    RobotScene s;
    ctx.build([&] { s.build(); });
    ctx.step();
    s.tank->punto = c.aim;
    s.tank->NavigateTowardsWaypoint();
    // A NAN compares unequal to everything, itself included, so that row needs its own test;
    // EXPECT_NEAR would fail on it.
    if (std::isnan(c.steer))
      EXPECT_TRUE(std::isnan(s.tank->inputSteer));
    else
      EXPECT_NEAR(s.tank->inputSteer, c.steer, 1e-4f) << c.aim.x << "," << c.aim.z;
    // Drive value: blended towards 65 by frame time × 10.
    EXPECT_NEAR(s.tank->inputTorque, 65.0f * (10.0f / 60.0f), 1e-3f);
    EXPECT_EQ(s.tank->currentWaypoint, 0) << "no arrival";
  }
}

TEST(RobotSteering, AReflexKeepsItsOwnValues) {
  for (bool backing : {true, false}) {
    testing::TestContext ctx;
    RobotScene s;
    ctx.build([&] { s.build(); });
    ctx.step();
    // One flag is set per pass, so each reflex has to hold off the steering by itself.
    s.tank->retrocede = backing;
    s.tank->bol_girando = !backing;
    // Values that normal steering would visibly change: the aim straight ahead would give a steer
    // of 0, and the drive value would move from -30 a sixth of the way to 65, to about -14.2.
    s.tank->inputSteer = 0.5f;
    s.tank->inputTorque = -30.0f;
    s.tank->punto = glm::vec3(0.0f, 0.0f, 1.0f);  // would count as an arrival
    s.tank->NavigateTowardsWaypoint();
    EXPECT_FLOAT_EQ(s.tank->inputSteer, 0.5f);
    EXPECT_FLOAT_EQ(s.tank->inputTorque, -30.0f);
    EXPECT_EQ(s.tank->currentWaypoint, 0);
  }
}

// --- arrival ----------------------------------------------------------------

TEST(RobotArrival, CountsCloserThanTheSquareRootOfTen) {
  // The squared flat distance is what counts, against 10: 3.0 gives 9 and arrives, 3.2 gives 10.24
  // and does not, (2.9, 0) gives 8.41, and (3, 1.1) gives 10.21, just outside although neither
  // part alone would be. A point behind the tank counts like one ahead.
  const struct {
    glm::vec3 aim;
    bool arrives;
  } cases[] = {{{0.0f, 0.0f, 3.0f}, true},
               {{0.0f, 0.0f, 3.2f}, false},
               {{2.9f, 40.0f, 0.0f}, true},  // flat: the height does not count
               {{0.0f, 0.0f, -3.0f}, true},
               {{3.0f, 0.0f, 1.1f}, false}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    RobotScene s;
    Ref<GameObject> a, b;
    ctx.build([&] {
      s.build();
      a = &waypoint(*s.waypoints, "a", c.aim);
      b = &waypoint(*s.waypoints, "b", glm::vec3(0.0f, 0.0f, 40.0f));
    });
    ctx.step();
    s.tank->puntos = {a, b};
    s.tank->punto = c.aim;
    // Set to something other than zero so that the reset on arrival can be seen.
    s.tank->num_retro = 2;
    s.tank->NavigateTowardsWaypoint();
    EXPECT_EQ(s.tank->currentWaypoint, c.arrives ? 1 : 0) << c.aim.z;
    if (c.arrives) {
      EXPECT_EQ(s.tank->num_retro, 0);
      // An arrival moves three things together: the index, the aim point and inicio. A later
      // re-plan starts from inicio, so it has to follow the point the robot is now heading for.
      EXPECT_EQ(s.tank->punto, b->transform().position());
      EXPECT_EQ(s.tank->inicio, b);
    }
  }
}

TEST(RobotArrival, AtTheRouteEndDrivesStraightAtTheTargetOrStartsAgainInARace) {
  // With a route of one point, the first arrival is also its end. In a race the index wraps back
  // to 0 and the same point is aimed at again; otherwise the index stays at 1, one past the last
  // point, and veo_que_persigo turns on the straight drive at the target.
  for (bool race : {false, true}) {
    testing::TestContext ctx;
    RobotScene s;
    Ref<GameObject> a;
    ctx.build([&] {
      s.build();
      a = &waypoint(*s.waypoints, "a", glm::vec3(0.0f, 0.0f, 2.0f));
    });
    ctx.step();
    s.tank->Es_captura = false;  // keep the given route
    s.tank->Es_carrera = race;
    s.tank->nvueltas = race ? 1 : 0;
    s.tank->puntos = {a};
    s.tank->inicio = a;
    s.tank->punto = a->transform().position();
    s.tank->NavigateTowardsWaypoint();
    if (race) {
      EXPECT_EQ(s.tank->currentWaypoint, 0);
      EXPECT_FALSE(s.tank->veo_que_persigo);
      EXPECT_EQ(s.tank->punto, a->transform().position());
    } else {
      EXPECT_EQ(s.tank->currentWaypoint, 1);
      EXPECT_TRUE(s.tank->veo_que_persigo);
      EXPECT_EQ(s.tank->punto, s.red_flag->transform().position());
      // Going straight: no more arrivals are counted.
      s.tank->punto = glm::vec3(0.0f, 0.0f, 1.0f);
      s.tank->NavigateTowardsWaypoint();
      EXPECT_EQ(s.tank->currentWaypoint, 1);
    }
  }
}

// --- the nearest-waypoint scan ------------------------------------------------

struct ScanCase {
  std::vector<float> distances;  // in scan order, along +x from the tank
  int chosen;                    // -1: none
};

TEST(NearestWaypoint, KeepsOnlyTheWholeUnitPartOfTheBestDistance) {
  // The scan starts with a bound of 5000. A candidate wins when its distance is below the bound,
  // which then drops to the whole units of that distance: 7.9 sets it to 7, so 6.5 wins next,
  // while 3.9 sets it to 3, so 3.5 loses although it is nearer. The order of the objects therefore
  // matters within one unit.
  const ScanCase cases[] = {
      {{3.9f, 3.5f}, 0},           // the bound becomes 3; 3.5 is not below it
      {{7.9f, 6.5f}, 1},           //
      {{6.5f, 7.9f}, 0},           //
      {{10.2f, 10.9f, 9.99f}, 2},  // 9.99 is below the bound 10
      {{10.2f, 10.1f}, 0},         // a tie at the whole units: the earlier stays
      {{5000.5f}, -1},             // nothing nearer than 5000
      {{4999.5f}, 0},
  };
  for (const auto& c : cases) {
    testing::TestContext ctx;
    RobotScene s;
    std::vector<Ref<GameObject>> ws;
    ctx.build([&] {
      s.build();
      // The heights rise by 3 per waypoint to show that they are left out: in the row 7.9, 6.5 the
      // second would measure 7.16 with its height, not below the bound 7, and would lose.
      for (size_t i = 0; i < c.distances.size(); ++i)
        ws.emplace_back(&waypoint(*s.waypoints, wname(i),
                                  glm::vec3(c.distances[i], 3.0f * float(i), 0.0f)));
    });
    GameObject* got = MoveTank::nearest_waypoint(*s.waypoints, s.tank->transform(), 0.0f);
    GameObject* want = c.chosen < 0 ? nullptr : ws[c.chosen].get();
    EXPECT_EQ(got, want) << "first distance " << c.distances[0];
  }
}

TEST(NearestWaypoint, WalksActiveObjectsUnderTheContainerInHierarchyOrder) {
  testing::TestContext ctx;
  RobotScene s;
  Ref<GameObject> nested, later;
  ctx.build([&] {
    s.build();
    // The nearest object of all, but inactive, so the scan must pass over it.
    waypoint(*s.waypoints, "off", glm::vec3(1.0f, 0.0f, 0.0f)).set_active(false);
    GameObject& group = waypoint(*s.waypoints, "group", glm::vec3(50.0f, 0.0f, 0.0f));
    // The distances reveal the order. Depth first, the group sets the bound to 50, nested at 2.5
    // lowers it to 2, and later at 2.2 is not below that. Were later scanned before nested, it
    // would set the bound to 2 and win.
    nested = &waypoint(group, "nested", glm::vec3(2.5f, 0.0f, 0.0f));
    later = &waypoint(*s.waypoints, "later", glm::vec3(0.0f, 0.0f, 2.2f));
  });
  s.waypoints->transform().set_position(glm::vec3(0.0f));  // the container itself is no candidate
  EXPECT_EQ(MoveTank::nearest_waypoint(*s.waypoints, s.tank->transform(), 0.0f), nested.get());
}

TEST(NearestWaypoint, MeasuresInTheTanksOwnFrameScaleIncluded) {
  testing::TestContext ctx;
  RobotScene s;
  Ref<GameObject> a, b;
  ctx.build([&] {
    s.build();
    // In world units b is the nearer one, 6 against 9, so a scan that ignored the tank's scale
    // would pick it. In the tank's frame b's 6 becomes 6 / 0.25 = 24 and a stays at 9.
    a = &waypoint(*s.waypoints, "a", glm::vec3(9.0f, 0.0f, 0.0f));
    b = &waypoint(*s.waypoints, "b", glm::vec3(0.0f, 0.0f, 6.0f));
  });
  // Squashed along z by 4: b lies 24 away in the tank's frame.
  s.tank->transform().set_local_scale(glm::vec3(1.0f, 1.0f, 0.25f));
  EXPECT_EQ(MoveTank::nearest_waypoint(*s.waypoints, s.tank->transform(), 0.0f), a.get());
}

// --- planning -------------------------------------------------------------------

TEST(RoutePlanning, StartsFromTheNearestOrItsRunnerUpWhicheverIsNearerTheTarget) {
  // Waypoints 7.9 and then 6.5 from the tank: inicio is the second, inicio2
  // the first; the one nearer the target starts the route, the runner-up only
  // when no obstacle stands between the tank and it.
  const struct {
    glm::vec3 target;
    bool wall_before_first;
    const char* start;
  } cases[] = {{{-7.9f, 0.0f, 30.0f}, false, "first"},
               {{6.5f, 0.0f, 30.0f}, false, "second"},
               {{-7.9f, 0.0f, 30.0f}, true, "second"}};
  // The first waypoint scanned takes the lead at 7.9 and is pushed down to runner-up when 6.5
  // beats the bound 7. Towards the target at x = -7.9 it is 30 away and the second about 33.3, so
  // it starts the route; the target at x = 6.5 mirrors this.
  for (const auto& c : cases) {
    testing::TestContext ctx;
    RobotScene s;
    Ref<GameObject> first, second;
    ctx.build([&] {
      s.build(c.target);
      first = &waypoint(*s.waypoints, "first", glm::vec3(-7.9f, 0.0f, 0.0f));
      second = &waypoint(*s.waypoints, "second", glm::vec3(6.5f, 0.0f, 0.0f));
      link(*first, {second.get()});
      link(*second, {first.get()});
      s.tank->myLayerMask = {kDefaultRaycastLayers};
      // The box spans x from -4.5 to -3.5 and z from -10 to 10, right across the line from the
      // tank to the first waypoint, and leaves the way to the second one open.
      if (c.wall_before_first) {
        GameObject& wall = create_object("wall");
        wall.transform().set_position(glm::vec3(-4.0f, 1.0f, 0.0f));
        Collider::add_box(wall, glm::vec3(1.0f, 4.0f, 20.0f));
      }
    });
    ctx.step();
    s.tank->pos_hor = 2;
    // Switched on beforehand so that the test sees planning switch it off.
    s.tank->veo_que_persigo = true;
    // start_routine runs the routine up to its first wait at once, so the choice of the start can
    // be checked before the next step, while carrera and puntos fill only in that step.
    s.tank->start_routine(s.tank->busca_camino());
    EXPECT_FALSE(s.tank->veo_que_persigo);
    EXPECT_EQ(s.tank->inicio->name, c.start);
    EXPECT_EQ(s.tank->inicio2, first);
    EXPECT_TRUE(s.tank->carrera.empty()) << "the walk runs a frame later";
    ctx.step();
    ASSERT_FALSE(s.tank->puntos.empty());
    EXPECT_EQ(s.tank->puntos[0]->name, c.start);
    EXPECT_EQ(s.tank->puntos.size(), s.tank->carrera.size());
    // The first aim point: puntos 0 shifted along its right by pos_hor.
    EXPECT_EQ(s.tank->punto, s.tank->puntos[0]->transform().position() + glm::vec3(2.0f, 0, 0));
  }
}

TEST(RoutePlanning, WithoutAWaypointInReachNothingIsPlanned) {
  testing::TestContext ctx;
  RobotScene s;
  ctx.build([&] {
    s.build();
    // Beyond the scan's starting bound of 5000, so the search for a start comes back empty.
    waypoint(*s.waypoints, "far", glm::vec3(6000.0f, 0.0f, 0.0f));
  });
  ctx.step();
  // A recognisable aim point: if planning touched it without having a route, the last check would
  // fail. The two steps below give the delayed walk its chance to run.
  s.tank->punto = glm::vec3(1.0f, 2.0f, 3.0f);
  s.tank->start_routine(s.tank->busca_camino());
  ctx.step(2);
  EXPECT_FALSE(s.tank->inicio);
  EXPECT_TRUE(s.tank->puntos.empty());
  EXPECT_EQ(s.tank->punto, glm::vec3(1.0f, 2.0f, 3.0f));
}

TEST(RoutePlanning, ReplanningStartsFromTheCurrentRoutePoint) {
  testing::TestContext ctx;
  RobotScene s;
  Ref<GameObject> a, b, g;
  ctx.build([&] {
    s.build(glm::vec3(0.0f, 0.0f, 60.0f));
    a = &waypoint(*s.waypoints, "a", glm::vec3(0.0f, 0.0f, 1.0f));
    b = &waypoint(*s.waypoints, "b", glm::vec3(0.0f, 0.0f, 30.0f));
    g = &waypoint(*s.waypoints, "g", glm::vec3(0.0f, 0.0f, 58.0f));
    link(*a, {b.get()});
    link(*b, {g.get()});
  });
  ctx.step();
  s.tank->inicio = b;  // heading for b; a is the nearest to the tank
  // Unlike busca_camino, this plans within the call, so the results are checked without a step.
  // From the flag at 60, b is 30 away and a 59, so b keeps the start even though a is right beside
  // the tank.
  s.tank->busca_camino2();
  std::vector<Ref<GameObject>> want = {b, g};
  // The runner-up against b is a; b is nearer the flag, so b stays.
  EXPECT_EQ(s.tank->inicio2, a);
  EXPECT_EQ(s.tank->carrera, want);
  EXPECT_EQ(s.tank->puntos, want);
  // The walk's goal is the waypoint nearest the target: g, 2 units from the flag.
  EXPECT_EQ(s.tank->objetivo, g);
}

// --- the greedy walk --------------------------------------------------------------

struct WalkScene {
  RobotScene robot;
  std::vector<Ref<GameObject>> nodes;
  // The tests pick nodes by the order of these calls, so adding one earlier shifts the indices
  // they use. Objects made directly with create_object are not in the list.
  GameObject& add(const std::string& name, const glm::vec3& at) {
    GameObject& w = waypoint(*robot.waypoints, name, at);
    nodes.emplace_back(&w);
    return w;
  }
  // Gives the walk as names, so a failed comparison prints readably; an empty entry becomes "none"
  // instead of being dereferenced.
  std::vector<std::string> route() const {
    std::vector<std::string> out;
    for (const auto& r : robot.tank->carrera) out.push_back(r ? r->name : "none");
    return out;
  }
};

TEST(GreedyWalk, TakesTheFirstNeighbourWhoseWholeUnitsAreNotBeaten) {
  testing::TestContext ctx;
  WalkScene w;
  ctx.build([&] {
    w.robot.build();
    GameObject& goal = w.add("goal", glm::vec3(100.0f, 0.0f, 100.0f));
    GameObject& a = w.add("a", glm::vec3(100.0f, 0.0f, 130.0f));
    GameObject& b = w.add("b", glm::vec3(100.0f, 0.0f, 110.4f));  // 10.4 from the goal
    GameObject& c = w.add("c", glm::vec3(110.2f, 0.0f, 100.0f));  // 10.2
    // Seen from the goal, b at 10.4 sets the bound to 10, and c at 10.2 is not below it, so b is
    // kept although c is nearer. With the two swapped here, c would be taken.
    link(a, {&b, &c});
    link(b, {&goal});
    link(c, {&goal});
    // busca_opt walks towards objetivo and is called directly here, without the planning that
    // would choose it, so the test has to set it first.
    w.robot.tank->objetivo = &goal;
  });
  w.robot.tank->busca_opt(*w.nodes[1]);
  EXPECT_EQ(w.route(), (std::vector<std::string>{"a", "b", "goal"}));
}

TEST(GreedyWalk, StepsBackWhenEveryNeighbourIsOnTheRoute) {
  testing::TestContext ctx;
  WalkScene w;
  ctx.build([&] {
    w.robot.build();
    GameObject& goal = w.add("goal", glm::vec3(0.0f));
    GameObject& a = w.add("a", glm::vec3(0.0f, 0.0f, 30.0f));
    GameObject& b = w.add("b", glm::vec3(0.0f, 0.0f, 20.0f));
    GameObject& c = w.add("c", glm::vec3(5.0f, 0.0f, 25.0f));
    GameObject& d = w.add("d", glm::vec3(0.0f, 0.0f, -40.0f));
    link(a, {&b, &d});  // b is nearer the goal
    link(b, {&a, &c});  // a is on the route: c (index 1)
    link(c, {&b, &a});  // both on the route: index 1 again, back to a
    link(d, {&goal});
    w.robot.tank->objetivo = &goal;
  });
  // On the second visit to a, b is already on the route, so d is taken although it lies 40 from
  // the goal and b 20. The step back is what gets the walk out of the pocket formed by b and c; a
  // node may thus appear in the route twice.
  w.robot.tank->busca_opt(*w.nodes[1]);
  EXPECT_EQ(w.route(), (std::vector<std::string>{"a", "b", "c", "a", "d", "goal"}));
}

TEST(GreedyWalk, EndsEarlyAtADeadEndOrANodeOutsideTheNetwork) {
  testing::TestContext ctx;
  WalkScene w;
  ctx.build([&] {
    w.robot.build();
    GameObject& goal = w.add("goal", glm::vec3(0.0f));
    GameObject& a = w.add("a", glm::vec3(0.0f, 0.0f, 30.0f));
    GameObject& dead = w.add("dead", glm::vec3(0.0f, 0.0f, 20.0f));
    GameObject& b = w.add("b", glm::vec3(0.0f, 0.0f, 50.0f));
    GameObject& plain = create_object("plain", w.robot.waypoints.get());  // no adonde
    plain.transform().set_position(glm::vec3(0.0f, 0.0f, 45.0f));
    // The two ways to run out of neighbours: dead has an adonde with no targets, plain has no
    // adonde at all. In both cases the last node reached still belongs to the route.
    link(a, {&dead});
    link(b, {&plain});
    w.robot.tank->objetivo = &goal;
  });
  w.robot.tank->busca_opt(*w.nodes[1]);
  EXPECT_EQ(w.route(), (std::vector<std::string>{"a", "dead"}));
  // The second walk needs an empty route, or the nodes of the first would still be in the result.
  // Index 3 below is b, since plain was not made through add().
  w.robot.tank->carrera.clear();
  w.robot.tank->busca_opt(*w.nodes[3]);
  EXPECT_EQ(w.route(), (std::vector<std::string>{"b", "plain"}));
}

TEST(GreedyWalk, GivesUpAfterAHundredPassesAndTheRobotThenHeadsForTheTarget) {
  testing::TestContext ctx;
  WalkScene w;
  ctx.build([&] {
    w.robot.build(glm::vec3(0.0f, 0.0f, 300.0f));
    GameObject& a = w.add("a", glm::vec3(0.0f, 0.0f, 1.0f));
    GameObject& b = w.add("b", glm::vec3(0.0f, 0.0f, 10.0f));
    w.add("goal", glm::vec3(0.0f, 0.0f, 299.0f));  // not reachable from a or b
    link(a, {&b});
    link(b, {&a});
  });
  ctx.step();
  w.robot.tank->start_routine(w.robot.tank->busca_camino());
  ctx.step();
  // The start plus one node for each of the 100 passes. The walk swings between a and b, so even
  // indices are a, and so is the last one, index 100.
  ASSERT_EQ(w.robot.tank->carrera.size(), 101u);
  EXPECT_EQ(w.robot.tank->puntos.size(), 101u);
  EXPECT_EQ(w.robot.tank->carrera[100]->name, "a");
  // The first arrival sets the straight drive but keeps aiming at the next
  // route point.
  w.robot.tank->NavigateTowardsWaypoint();
  EXPECT_TRUE(w.robot.tank->veo_que_persigo);
  EXPECT_EQ(w.robot.tank->currentWaypoint, 1);
  // Index 1 is b in this scene, as the goal was added last. The robot stands 1 unit from a, within
  // arrival range, so a single call is enough to move on.
  EXPECT_EQ(w.robot.tank->punto, w.nodes[1]->transform().position());
}

// --- the objective check -----------------------------------------------------------

struct ObjectiveScene : RobotScene {
  Ref<GameObject> a, b;
  // The tank at the origin is 2 units from a, which makes a the nearest waypoint and already
  // within arrival range; b is 1 unit from the red flag and so the goal of a plan towards it. A
  // fresh plan from a therefore gives the route a, b.
  void build_with_route() {
    build(glm::vec3(0.0f, 0.0f, 50.0f));
    a = &waypoint(*waypoints, "a", glm::vec3(0.0f, 0.0f, 2.0f));
    b = &waypoint(*waypoints, "b", glm::vec3(0.0f, 0.0f, 49.0f));
    link(*a, {b.get()});
    link(*b, {a.get()});
  }
};

TEST(ObjectiveCheck, BothFlagsAtHomeWhileGoingStraightReplansFromTheRoutePoint) {
  testing::TestContext ctx;
  ObjectiveScene s;
  ctx.build([&] { s.build_with_route(); });
  ctx.step();
  s.tank->inicio = s.a;
  s.tank->veo_que_persigo = true;
  // An index outside the new route of two points, so a value left over cannot be mistaken for a
  // reset one.
  s.tank->currentWaypoint = 3;
  s.tank->objective_check();
  EXPECT_FALSE(s.tank->veo_que_persigo);
  EXPECT_EQ(s.tank->currentWaypoint, 0);
  EXPECT_EQ(s.tank->puntos, (std::vector<Ref<GameObject>>{s.a, s.b}));
}

// The re-plans of the check start the new route at its first point: the index of the
// point the robot was approaching on its old route means nothing on the new one, and kept,
// it would make the robot skip on to some later point, straight across whatever lies
// between.
TEST(ObjectiveCheck, ReplansFollowTheNewRouteFromItsFirstPoint) {
  const struct {
    const char* replan;
    bool recovering;  // else: the carried enemy flag went home
  } cases[] = {{"recovering the own flag", true}, {"the carried flag back at its base", false}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    ObjectiveScene s;
    ctx.build([&] { s.build_with_route(); });
    ctx.step();
    s.tank->inicio = s.a;
    s.tank->currentWaypoint = 3;  // from a longer route planned before
    if (c.recovering) {
      // Placed right at b, so that a plan towards the own flag ends at the same waypoint as one
      // towards the red flag at 50, and both cases can expect the route a, b.
      s.blue_flag->transform().set_position(glm::vec3(0.0f, 0.0f, 49.0f));
      s.state(s.blue_flag).en_base = false;  // dropped
      s.tank->recupera = true;
    } else {
      s.tank->tengo_bandera = true;  // the red flag says it is at home
    }
    s.tank->objective_check();
    EXPECT_EQ(s.tank->currentWaypoint, 0) << c.replan;
    ASSERT_EQ(s.tank->puntos, (std::vector<Ref<GameObject>>{s.a, s.b})) << c.replan;
    // At the first point (2 units ahead) the robot heads for the next one.
    s.tank->NavigateTowardsWaypoint();
    EXPECT_EQ(s.tank->currentWaypoint, 1) << c.replan;
    EXPECT_FALSE(s.tank->veo_que_persigo) << c.replan;
    EXPECT_EQ(s.tank->punto, s.b->transform().position()) << c.replan;
  }
}

TEST(ObjectiveCheck, HuntsTheCarrierOfItsOwnFlagOnlyWhenItIsNoFartherThanTheTarget) {
  const struct {
    // The target stands 50 from the tank: a carrier at 80 is left alone, one at 30 is hunted, and
    // the tie at 50 still counts as a hunt.
    float carrier_z;
    bool hunts;
  } cases[] = {{80.0f, false}, {30.0f, true}, {50.0f, true}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    ObjectiveScene s;
    ctx.build([&] {
      s.build_with_route();
      GameObject& carrier = create_object("RedTank");
      carrier.transform().set_position(glm::vec3(0.0f, 0.0f, c.carrier_z));
      s.blue_flag->transform().set_parent(&carrier, false);
      // Zeroing the local position puts the flag exactly on its carrier, so the distance to the
      // flag and to the tank carrying it are the same.
      s.blue_flag->transform().set_local_position(glm::vec3(0.0f));
    });
    ctx.step();
    // Away from home and held is the carried state; a dropped flag has en_base off without cogida
    // being set.
    s.state(s.blue_flag).en_base = false;
    s.state(s.blue_flag).cogida = true;
    s.tank->objective_check();
    EXPECT_EQ(s.tank->recupera, c.hunts) << c.carrier_z;
    EXPECT_EQ(s.tank->que_persigo, c.hunts ? s.blue_flag : s.red_flag);
    if (c.hunts) {
      // The next check plans towards the own flag.
      s.tank->objective_check();
      // The first check only changes the target; the route follows at the second. With the flag at
      // 30, b is 19 away and a 28, and with it at 50, b is 1 away, so b is the goal in both
      // hunting cases.
      EXPECT_EQ(s.tank->objetivo, s.b);
    }
  }
}

TEST(ObjectiveCheck, RecoveringWhileGoingStraightAimsBesideTheOwnFlag) {
  testing::TestContext ctx;
  ObjectiveScene s;
  ctx.build([&] { s.build_with_route(); });
  ctx.step();
  s.blue_flag->transform().set_position(glm::vec3(10.0f, 0.0f, 10.0f));
  s.state(s.blue_flag).en_base = false;  // dropped
  s.tank->recupera = true;
  s.tank->veo_que_persigo = true;
  s.tank->objective_check();
  // The scene starts with the red flag as the target, so the change is the work of this check.
  EXPECT_EQ(s.tank->que_persigo, s.blue_flag);
  // 2 units to its left, times its scale 0.66.
  EXPECT_NEAR(s.tank->punto.x, 10.0f - 1.32f, 1e-4f);
  // The flag is not turned, so its left is the world's -x and z stays as it was.
  EXPECT_NEAR(s.tank->punto.z, 10.0f, 1e-4f);
}

TEST(ObjectiveCheck, OwnFlagBackHomeEndsTheRecoveryAndPlansFromTheNearestWaypoint) {
  for (bool carrying : {false, true}) {
    testing::TestContext ctx;
    ObjectiveScene s;
    ctx.build([&] { s.build_with_route(); });
    ctx.step();
    s.tank->recupera = true;
    s.tank->tengo_bandera = carrying;
    // While carrying, the red flag must say it is away from home; otherwise the check would take
    // the robot's claim to be outdated and clear tengo_bandera, as the next test shows.
    s.state(s.red_flag).en_base = !carrying;  // carried by this robot, or at home
    if (carrying) s.state(s.red_flag).cogida = true;
    s.tank->objective_check();
    EXPECT_FALSE(s.tank->recupera);
    // With the red flag in hand the robot heads for its own flag, which stands at home; with empty
    // hands it goes back to chasing the red one.
    EXPECT_EQ(s.tank->que_persigo, carrying ? s.blue_flag : s.red_flag);
    ctx.step();  // busca_camino walks a frame later
    ASSERT_FALSE(s.tank->puntos.empty());
    // Only the first point is compared, because the two passes plan towards different flags and
    // the rest of the route may differ.
    EXPECT_EQ(s.tank->puntos[0], s.a);
  }
}

TEST(ObjectiveCheck, ForgetsACarriedFlagThatIsBackAtItsBase) {
  testing::TestContext ctx;
  ObjectiveScene s;
  ctx.build([&] { s.build_with_route(); });
  ctx.step();
  s.tank->tengo_bandera = true;  // the red flag says it is at home
  s.tank->objective_check();
  // The flag's own state outweighs what the robot believes about carrying it.
  EXPECT_FALSE(s.tank->tengo_bandera);
}

TEST(ObjectiveCheck, SendsHomeAFlagMarkedAtBaseThatHangsOnSomeObject) {
  testing::TestContext ctx;
  ObjectiveScene s;
  Ref<GameObject> base;
  ctx.build([&] {
    s.build_with_route();
    base = &create_object("base_roja(Clone)");
    base->transform().set_position(glm::vec3(5.0f, 0.0f, 60.0f));
    GameObject& taker = create_object("BlueTank");
    // The flag now hangs on another object while its state still says it is at home. The check
    // settles this contradiction in favour of the state: it unhooks the flag and puts it on the
    // base.
    s.red_flag->transform().set_parent(&taker, false);
  });
  // build() sets no bases, so the place the flag is sent back to has to be supplied here.
  s.tank->base_roja = base;
  ctx.step();
  s.tank->objective_check();
  EXPECT_EQ(s.red_flag->transform().parent(), nullptr);
  EXPECT_EQ(s.red_flag->transform().position(), glm::vec3(5.0f, 0.0f, 60.0f));
  EXPECT_NEAR(s.red_flag->transform().local_scale().x, 0.66f, 1e-6f);
}

// --- the chain builder --------------------------------------------------------------

TEST(LevelConstructor, WalksRandomNeighboursOnlyOnZniveles) {
  for (const char* name : {"zniveles", "otro"}) {
    testing::TestContext ctx(7);
    Ref<Level_constructor> lc;
    std::vector<Ref<GameObject>> ws;
    ctx.build([&] {
      GameObject& net = create_object("net");
      for (int i = 0; i < 4; ++i)
        ws.emplace_back(&waypoint(net, wname(i), glm::vec3(float(i), 0, 0)));
      // Linking all nodes to one another but not to themselves leaves no dead end, so the chain
      // reaches its full length. Five points from four nodes also mean that at least one node
      // comes up twice, which the builder allows.
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          if (i != j) ws[i]->get_component<adonde>()->target.push_back(ws[j]);
      GameObject& z = create_object(name);
      Level_constructor& l = z.add_component<Level_constructor>();
      // The start and the length are set before the first step, since that is when the component
      // builds its chain.
      l.proximo = ws[0]->get_component<adonde>();
      l.cuantos = 5;
      lc = &l;
    });
    ctx.step();
    if (std::string(name) != "zniveles") {
      EXPECT_TRUE(lc->puntos.empty());
      continue;
    }
    ASSERT_EQ(lc->puntos.size(), 5u);
    EXPECT_EQ(lc->puntos[0], ws[0]);
    // The neighbours are drawn at random, so the test does not fix the nodes; it checks that each
    // point is a target of the one before it.
    for (size_t i = 1; i < 5; ++i) {
      const auto& prev = lc->puntos[i - 1]->get_component<adonde>()->target;
      EXPECT_NE(std::find(prev.begin(), prev.end(), lc->puntos[i]), prev.end()) << i;
    }
  }
}

TEST(LevelConstructor, FindsTheWaypointBelowATargetAndStopsAtADeadEnd) {
  testing::TestContext ctx;
  Ref<Level_constructor> lc;
  Ref<GameObject> inner;
  ctx.build([&] {
    GameObject& net = create_object("net");
    GameObject& start = waypoint(net, "start", glm::vec3(0.0f));
    // A plain holder without an adonde of its own: start links to it, and the builder has to look
    // below it to find inner.
    GameObject& holder = create_object("holder", &net);
    inner = &waypoint(holder, "inner", glm::vec3(1.0f, 0.0f, 0.0f));
    link(start, {&holder});
    GameObject& z = create_object("zniveles");
    Level_constructor& l = z.add_component<Level_constructor>();
    l.proximo = start.get_component<adonde>();
    l.cuantos = 4;
    lc = &l;
  });
  ctx.step();
  // The list keeps the length asked for even when the chain ends early: inner has no targets, so
  // the last two of the four entries stay empty, and whoever walks the list must check for that.
  ASSERT_EQ(lc->puntos.size(), 4u);
  EXPECT_EQ(lc->puntos[1], inner);
  EXPECT_FALSE(lc->puntos[2]);
  EXPECT_FALSE(lc->puntos[3]);
}

}  // namespace
}  // namespace tq
