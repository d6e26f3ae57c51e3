// A robot plans its routes in the match without taking heap memory: its route
// lists have room for the longest walk from the moment it starts, whichever
// route comes first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#define TQ_HEAP_COUNTER_COUNT_ONLY
#include "bench/heap_counter.h"
#include "engine/physics.h"
#include "engine/object.h"
#include "tanks/adonde.h"
#include "tanks/bandera.h"
#include "tanks/move_tank.h"
#include "test_context.h"

namespace tq {
namespace {

GameObject& waypoint(GameObject& container, const std::string& name, const glm::vec3& at) {
  GameObject& w = create_object(name, &container);
  w.transform().set_position(at);
  w.add_component<adonde>();
  return w;
}

// A blue robot beside two linked waypoints, a third one nothing leads to (a
// walk towards it gives up at its longest), and the red flag to chase.
struct RouteScene {
  Ref<MoveTank> tank;
  Ref<GameObject> a, b, flag;

  void build() {
    GameObject& o = create_object("RobotTank");
    o.add_component<Rigidbody>().set_use_gravity(false);
    MoveTank& t = o.add_component<MoveTank>();
    t.Es_Robot = true;
    t.Soy_azul = true;
    t.Es_captura = true;
    GameObject& net = create_object("waypoints");
    t.waypointContainer = &net;
    a = &waypoint(net, "a", glm::vec3(0.0f, 0.0f, 1.0f));
    b = &waypoint(net, "b", glm::vec3(0.0f, 0.0f, 10.0f));
    waypoint(net, "unreachable", glm::vec3(0.0f, 0.0f, 300.0f));
    a->get_component<adonde>()->target.emplace_back(b.get());
    b->get_component<adonde>()->target.emplace_back(a.get());
    GameObject& f = create_object("bandera_roja(Clone)");
    f.tag = "bandera_roja";
    f.add_component<bandera>();
    flag = &f;
    t.bandera_roja = flag;
    t.que_persigo = flag;
    tank = &t;
  }
};

TEST(RobotRoutes, PlanningTakesNoHeapMemoryOnceTheRobotHasStarted) {
  testing::TestContext ctx;
  RouteScene s;
  ctx.build([&] { s.build(); });
  ctx.step();  // the robot starts
  MoveTank& t = *s.tank;
  // Each re-plan starts from a, towards the waypoint nearest the flag.
  const struct {
    const char* flag_near;
    glm::vec3 flag_at;
    size_t route_nodes;
  } cases[] = {
      {"b", glm::vec3(0.0f, 0.0f, 11.0f), 2},
      {"the unreachable one", glm::vec3(0.0f, 0.0f, 299.0f), MoveTank::kWalkPasses + 1},
      {"b again", glm::vec3(0.0f, 0.0f, 11.0f), 2},
      {"the unreachable one again", glm::vec3(0.0f, 0.0f, 299.0f), MoveTank::kWalkPasses + 1},
  };
  for (const auto& c : cases) {
    s.flag->transform().set_position(c.flag_at);
    t.inicio = s.a;
    const long long before = bench::heap_allocations();
    t.busca_camino2();
    const long long made = bench::heap_allocations() - before;
    EXPECT_EQ(t.carrera.size(), c.route_nodes) << "the flag near " << c.flag_near;
    EXPECT_EQ(t.puntos.size(), c.route_nodes) << "the flag near " << c.flag_near;
    EXPECT_EQ(made, 0) << "heap allocations planning towards the flag near " << c.flag_near;
  }
}

}  // namespace
}  // namespace tq
