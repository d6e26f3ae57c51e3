// Tank costs on the real game scene: a headless frame of a match with 20 tanks
// fighting on the last level (ten a side, the player's on autopilot), with the
// robots' steering ticks, sight rays and objective checks inside it; and, one
// by one, a robot's steering tick, its objective check, and the nearest-
// waypoint scan that stays off the per-frame path.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/big_match.h"
#include "engine/app.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "match/principal.h"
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

void BM_RobotObjectiveCheck(benchmark::State& state) {
  if (!g_running) {
    state.SkipWithError("the match did not start");
    return;
  }
  MoveTank* robot = first_robot();
  for (auto _ : state) robot->objective_check();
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
