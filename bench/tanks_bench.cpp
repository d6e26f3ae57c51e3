// Tank costs on the real game scene: a headless frame of a match with 20 tanks
// fighting on the last level (ten a side, the player's on autopilot), with the
// robots' steering ticks, sight rays and objective checks inside it; one by
// one, a robot's steering tick, an objective check that plans a route, and the
// nearest-waypoint scan that stays off the per-frame path; how the route search
// and the scan grow with the waypoint network (50, 200, 800 nodes), and how a
// frame grows with the tanks in play (2, 6, 12, 20).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/bare_mirror.h"
#include "bench/big_match.h"
#include "bench/side_by_side.h"
#include "engine/app.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "match/principal.h"
#include "tanks/adonde.h"
#include "tanks/bandera.h"
#include "tanks/move_tank.h"

namespace tq {
namespace {

using bench::controller;
using bench::kDt;

// One match serves every benchmark: getting into it takes a while.
bool g_running = false;

// Boots the game and plays into the level's match; false if it never starts.
bool start_match() {
  EngineOptions opt;
  opt.headless = true;
  opt.seed = 1;
  std::string err;
  if (!Engine::init(opt, err)) return false;
  // Let the fight begin: the tanks leave their bases and meet.
  return bench::enter_big_match("tq_tanks_bench", 60 * 20);
}

void stop_match() {
  tools::disable_autopilot();
  app::remove_level_runner();
  Engine::shutdown();
  if (Prefs::is_open()) Prefs::close();
}

MoveTank* first_robot() {
  principal* p = controller();
  if (!p) return nullptr;
  for (const Ref<MoveTank>& t : p->ftank)
    if (MoveTank* m = t.get(); m && m->Es_Robot && !m->muerto) return m;
  return nullptr;
}

void BM_MatchFrame20Tanks(benchmark::State& state) {
  if (!g_running) {
    state.SkipWithError("the match did not start");
    return;
  }
  int tanks = 0;
  if (principal* p = controller()) tanks = static_cast<int>(p->ftank.size());
  for (auto _ : state) Engine::frame(kDt);
  state.counters["tanks"] = tanks;
}
BENCHMARK(BM_MatchFrame20Tanks)->Unit(benchmark::kMicrosecond);

// The same frames, each beside its physics in bare Bullet: a mirror of the
// engine's Bullet world (the same objects, poses and velocities, brought up to
// date between the two, untimed) takes the frame's steps and answers its rays
// and sphere overlaps (bench/bare_mirror.h). `frame_us` is the whole frame
// (game, robots, autopilot, physics layer), `bare_us` the bare Bullet work,
// `ratio` the first over the second, `bare_step_us` and `bare_query_us` the
// bare work's two parts; `rays` and `steps` are a frame's.
void BM_MatchFrame20TanksOverBare(benchmark::State& state) {
  if (!g_running) {
    state.SkipWithError("the match did not start");
    return;
  }
  physics_detail::QueryLog log;
  bench::BareMirror bare;
  bare.sync();
  physics_detail::sys().log = &log;
  long long rays = 0, steps = 0;
  bench::SideBySide timer;
  timer.run(
      state, [&] { Engine::frame(kDt); }, [&] { bare.sync(); },
      [&] {
        bare.replay(log);
        rays += static_cast<long long>(log.rays.size());
        steps += static_cast<long long>(log.steps.size());
        log.clear();
      });
  physics_detail::sys().log = nullptr;
  timer.report(state, "frame", "bare");
  const double n = static_cast<double>(state.iterations());
  state.counters["rays"] = static_cast<double>(rays) / n;
  state.counters["steps"] = static_cast<double>(steps) / n;
  state.counters["objects"] = bare.objects();
  state.counters["bare_step_us"] = bare.step_time().count() * 1e6 / n;
  state.counters["bare_query_us"] = bare.query_time().count() * 1e6 / n;
  benchmark::DoNotOptimize(bare.hits());
}
BENCHMARK(BM_MatchFrame20TanksOverBare)->Unit(benchmark::kMicrosecond);

void BM_RobotSteeringTick(benchmark::State& state) {
  if (!g_running) {
    state.SkipWithError("the match did not start");
    return;
  }
  MoveTank* robot = first_robot();
  // The sight ray is cast every tick; with no enemy tag to match it never
  // fires, so the tick is measured, not the missiles.
  const std::string enemigo = robot->enemigo;
  robot->enemigo = "nadie";
  robot->pausa_fuego = false;
  for (auto _ : state) {
    robot->NavigateTowardsWaypoint();
    robot->sight_check();
  }
  robot->enemigo = enemigo;
}
BENCHMARK(BM_RobotSteeringTick)->Unit(benchmark::kNanosecond);

// The robot's fields a route search rewrites, put back after a benchmark.
struct RouteState {
  explicit RouteState(MoveTank& t)
      : tank(t), recupera(t.recupera), veo(t.veo_que_persigo), que_persigo(t.que_persigo),
        punto(t.punto), inicio(t.inicio), inicio2(t.inicio2), objetivo(t.objetivo),
        carrera(t.carrera), puntos(t.puntos), current(t.currentWaypoint),
        container(t.waypointContainer) {}
  ~RouteState() {
    tank.recupera = recupera;
    tank.veo_que_persigo = veo;
    tank.que_persigo = que_persigo;
    tank.punto = punto;
    tank.inicio = inicio;
    tank.inicio2 = inicio2;
    tank.objetivo = objetivo;
    tank.carrera = carrera;
    tank.puntos = puntos;
    tank.currentWaypoint = current;
    tank.waypointContainer = container;
  }
  MoveTank& tank;
  bool recupera, veo;
  Ref<GameObject> que_persigo;
  glm::vec3 punto;
  Ref<GameObject> inicio, inicio2, objetivo;
  std::vector<Ref<GameObject>> carrera, puntos;
  int current;
  Ref<GameObject> container;
};

// The objective check of a robot that must plan: its own flag is away from its
// base and it has set out to bring it back, so every check runs the route
// search (the scan for the runner-up waypoint, the nearest waypoint to the
// flag, the walk over the network). "route_nodes" is the length of the route
// each check planned.
void BM_RobotObjectiveCheck(benchmark::State& state) {
  if (!g_running) {
    state.SkipWithError("the match did not start");
    return;
  }
  MoveTank* robot = first_robot();
  GameObject* own_flag = (robot->Soy_azul ? robot->bandera_azul : robot->bandera_roja).get();
  bandera* own = own_flag ? own_flag->get_component<bandera>() : nullptr;
  if (!own) return state.SkipWithError("the robot has no flag");
  RouteState keep(*robot);
  const bool was_home = own->en_base;
  own->en_base = false;
  long long nodes = 0;
  for (auto _ : state) {
    robot->recupera = true;
    robot->veo_que_persigo = false;
    robot->objective_check();
    nodes += static_cast<long long>(robot->carrera.size());
  }
  own->en_base = was_home;
  state.counters["route_nodes"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
  if (nodes < 2 * static_cast<long long>(state.iterations()))
    state.SkipWithError("no route was planned");
}
BENCHMARK(BM_RobotObjectiveCheck)->Unit(benchmark::kMicrosecond);

// What a re-plan or a reposition pays, and why it runs only on events.
void BM_NearestWaypointScan(benchmark::State& state) {
  if (!g_running) {
    state.SkipWithError("the match did not start");
    return;
  }
  MoveTank* robot = first_robot();
  GameObject* container = robot->waypointContainer.get();
  for (auto _ : state)
    benchmark::DoNotOptimize(MoveTank::nearest_waypoint(*container, robot->transform(),
                                                        robot->transform().position().y));
}
BENCHMARK(BM_NearestWaypointScan)->Unit(benchmark::kMicrosecond);

// A square grid of `nodes` waypoints 8 units apart around `centre`, each joined
// to its four neighbours; the corner farthest from the first node is returned.
GameObject& grid_network(int nodes, const glm::vec3& centre, GameObject*& far_corner) {
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(nodes))));
  GameObject& root = create_object("bench_network");
  std::vector<GameObject*> w;
  for (int i = 0; i < nodes; ++i) {
    GameObject& o = create_object("w" + std::to_string(i), &root);
    o.transform().set_position(centre + glm::vec3(8.0f * static_cast<float>(i % side), 0.0f,
                                                  8.0f * static_cast<float>(i / side)));
    o.add_component<adonde>();
    w.push_back(&o);
  }
  for (int i = 0; i < nodes; ++i) {
    auto& edges = w[static_cast<size_t>(i)]->get_component<adonde>()->target;
    const int x = i % side;
    for (int j : {i - 1, i + 1, i - side, i + side}) {
      if (j < 0 || j >= nodes) continue;
      if ((j == i - 1 && x == 0) || (j == i + 1 && x == side - 1)) continue;
      edges.emplace_back(w[static_cast<size_t>(j)]);
    }
  }
  far_corner = w.back();
  return root;
}

// How the route search and the nearest-waypoint scan grow with the network:
// the scans visit every waypoint (linear); the walk takes up to a hundred steps,
// each looking at a waypoint's edges and the route so far.
void BM_RouteSearchOnNetwork(benchmark::State& state) {
  if (!g_running) {
    state.SkipWithError("the match did not start");
    return;
  }
  MoveTank* robot = first_robot();
  RouteState keep(*robot);
  GameObject* corner = nullptr;
  GameObject& net =
      grid_network(static_cast<int>(state.range(0)), robot->transform().position(), corner);
  GameObject* start = net.transform().child(0);
  robot->waypointContainer = net;
  robot->que_persigo = corner;
  long long nodes = 0;
  for (auto _ : state) {
    robot->inicio = start;
    robot->busca_camino2();
    nodes += static_cast<long long>(robot->carrera.size());
  }
  state.counters["route_nodes"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
  state.SetComplexityN(state.range(0));
  destroy(net);
  Engine::frame(kDt);
}
BENCHMARK(BM_RouteSearchOnNetwork)
    ->Arg(50)
    ->Arg(200)
    ->Arg(800)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

void BM_NearestWaypointOnNetwork(benchmark::State& state) {
  if (!g_running) {
    state.SkipWithError("the match did not start");
    return;
  }
  MoveTank* robot = first_robot();
  GameObject* corner = nullptr;
  GameObject& net =
      grid_network(static_cast<int>(state.range(0)), robot->transform().position(), corner);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        MoveTank::nearest_waypoint(net, corner->transform(), corner->transform().position().y));
  state.SetComplexityN(state.range(0));
  destroy(net);
  Engine::frame(kDt);
}
BENCHMARK(BM_NearestWaypointOnNetwork)
    ->Arg(50)
    ->Arg(200)
    ->Arg(800)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// A headless frame of the big match with 1, 3, 6 and 10 tanks a side, each in a
// match of its own, twenty seconds in. Last: it replaces the shared match.
void BM_MatchFrameByTanks(benchmark::State& state) {
  const int tanks = static_cast<int>(state.range(0));
  stop_match();
  EngineOptions opt;
  opt.headless = true;
  opt.seed = 1;
  std::string err;
  g_running = false;
  if (!Engine::init(opt, err) || !bench::enter_big_match("tq_tanks_bench", 60 * 20, tanks / 2))
    return state.SkipWithError("the match did not start");
  int in_play = 0;
  if (principal* p = controller()) in_play = static_cast<int>(p->ftank.size());
  for (auto _ : state) Engine::frame(kDt);
  state.counters["tanks"] = in_play;
  state.SetComplexityN(tanks);
}
BENCHMARK(BM_MatchFrameByTanks)
    ->Arg(2)
    ->Arg(6)
    ->Arg(12)
    ->Arg(20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

}  // namespace
}  // namespace tq

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tq::g_running = tq::start_match();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tq::stop_match();
  return 0;
}
