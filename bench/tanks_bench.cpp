// Tank costs on the real game scene: a headless frame of a match with 20 tanks
// fighting on the last level (ten a side, the player's on autopilot), with the
// robots' steering ticks, sight rays and objective checks inside it; and, one
// by one, a robot's steering tick, its objective check, and the nearest-
// waypoint scan that stays off the per-frame path.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "app/level_runner.h"
#include "content/content.h"
#include "engine/app.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "match/principal.h"
#include "tanks/move_tank.h"
#include "tools/autopilot.h"

namespace tq {
namespace {

constexpr double kDt = 1.0 / 60.0;
constexpr int kLevel = 30;

// The shipped data with the last level made a long 10-a-side fight: no result
// comes to stop the tanks while the benchmark runs.
std::string bench_data_dir() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tq_tanks_bench_data";
  std::filesystem::remove_all(dir);
  std::filesystem::copy(content::default_data_dir(), dir, std::filesystem::copy_options::recursive);
  std::ifstream in(dir / "levels.toml");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  const auto last = text.rfind("[[level]]");
  std::string tail = text.substr(last);
  tail = std::regex_replace(tail, std::regex("num_enemigos = \\d+"), "num_enemigos = 10");
  tail = std::regex_replace(tail, std::regex("capturas = \\d+"), "capturas = 99");
  tail = std::regex_replace(tail, std::regex("vidas = \\d+"), "vidas = 0");
  tail = std::regex_replace(tail, std::regex("tiempo = -?\\d+"), "tiempo = 20");
  std::ofstream(dir / "levels.toml") << text.substr(0, last) << tail;
  return dir.string();
}

// One match serves every benchmark: getting into it takes a while.
bool g_running = false;

principal* controller() {
  GameObject* cam = find("Camera");
  return cam ? cam->get_component<principal>() : nullptr;
}

// Boots the game and plays into the level's match; false if it never starts.
bool start_match() {
  EngineOptions opt;
  opt.headless = true;
  opt.seed = 1;
  std::string err;
  if (!Engine::init(opt, err)) return false;
  const std::filesystem::path prefs = std::filesystem::temp_directory_path() / "tq_tanks_bench";
  std::filesystem::remove_all(prefs);
  std::filesystem::create_directories(prefs);
  if (Prefs::is_open()) Prefs::close();
  Prefs::open(prefs.string());
  if (!content::load(bench_data_dir(), err)) return false;
  Scenes::clear_registry();
  content::register_scenes();
  app::LevelRunnerOptions lr;
  lr.level = kLevel;
  lr.report = false;
  lr.quit_after_result = false;
  app::install_level_runner(lr);
  tools::enable_autopilot();
  Scenes::load_now(content::first_scene());
  for (int i = 0; i < 60 * 60; ++i) {
    Engine::frame(kDt);
    if (principal* p = controller(); p && p->juego_iniciado) {
      // Let the fight begin: the tanks leave their bases and meet.
      for (int k = 0; k < 60 * 20; ++k) Engine::frame(kDt);
      return true;
    }
  }
  return false;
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
