// Whole frames of the idle home screen and of the big match in steady play,
// then the match controller during a running match of the shipped level 1: its
// per-frame step, the head-up display refresh the tanks ask for after every
// hit and coin, and the route arrow over the shipped waypoint network. Each
// reports the heap allocations it made per iteration ("allocs"), counted at
// the C allocator, so Bullet's, SQLite's and the C++ library's are in too.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/big_match.h"
#include "bench/heap_counter.h"
#include "content/content.h"
#include "engine/ads_sdk.h"
#include "engine/app.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "match/principal.h"

namespace tq {
namespace {

constexpr double kDt = 1.0 / 60.0;

void frames(int n) {
  for (int i = 0; i < n; ++i) Engine::frame(kDt);
}

// The game scene in the briefing of level 1, then started. Null when the game
// could not start.
principal* running_match() {
  set_log_to_stdout(false);
  set_language_override("en");
  Prefs::open_in_memory();
  EngineOptions opt;
  opt.headless = true;
  opt.seed = 1;
  std::string err;
  if (!Engine::init(opt, err)) return nullptr;
  if (!content::load(content::default_data_dir(), err)) return nullptr;
  ads::configure(ads::Config{});
  content::register_scenes();
  Scenes::load_now(1);
  frames(120);
  GameObject* cam = find("Camera");
  principal* p = cam ? cam->get_component<principal>() : nullptr;
  if (!p) return nullptr;
  p->jugar(0);
  frames(120);
  p = find("Camera")->get_component<principal>();
  p->empieza();
  frames(30);
  return p;
}

void finish(benchmark::State& state, long long allocs) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
  Engine::shutdown();
  Prefs::close();
}

// The home screen after the boot and loading scenes, with nothing pressed.
void BM_HomeScreenFrame(benchmark::State& state) {
  set_log_to_stdout(false);
  set_language_override("en");
  Prefs::open_in_memory();
  EngineOptions opt;
  opt.headless = true;
  opt.seed = 1;
  std::string err;
  if (!Engine::init(opt, err) || !content::load(content::default_data_dir(), err))
    return state.SkipWithError("the game did not start");
  ads::configure(ads::Config{});
  Scenes::clear_registry();
  content::register_scenes();
  Scenes::load_now(content::first_scene());
  frames(60 * 10);
  if (Scenes::active() != 1) return state.SkipWithError("the home screen did not come up");
  const long long before = bench::heap_allocations();
  for (auto _ : state) Engine::frame(kDt);
  finish(state, bench::heap_allocations() - before);
}
BENCHMARK(BM_HomeScreenFrame)->Unit(benchmark::kMicrosecond);

// The big match (ten a side on the last level) in its steady fight: tanks
// driving, steering, firing, missiles and explosions coming and going, from
// 20 s into the match (`settle_seconds`, the argument of the second run: two
// minutes, by when the pools of objects and effects have grown to what the
// fight keeps alive at once).
void BM_MatchFrame20Tanks(benchmark::State& state) {
  set_log_to_stdout(false);
  set_language_override("en");
  EngineOptions opt;
  opt.headless = true;
  opt.seed = 1;
  std::string err;
  const int settle_seconds = state.range(0);
  if (!Engine::init(opt, err) || !bench::enter_big_match("tq_match_bench", 60 * settle_seconds))
    return state.SkipWithError("the match did not start");
  const long long before = bench::heap_allocations();
  for (auto _ : state) Engine::frame(kDt);
  const long long allocs = bench::heap_allocations() - before;
  tools::disable_autopilot();
  app::remove_level_runner();
  finish(state, allocs);
}
BENCHMARK(BM_MatchFrame20Tanks)
    ->ArgName("settle_seconds")
    ->Arg(20)
    ->Arg(120)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3000);

void BM_PrincipalFrameStep(benchmark::State& state) {
  principal* p = running_match();
  if (!p) return state.SkipWithError("the game scene did not start");
  p->update();
  const long long before = bench::heap_allocations();
  for (auto _ : state) p->update();
  finish(state, bench::heap_allocations() - before);
}
BENCHMARK(BM_PrincipalFrameStep)->Unit(benchmark::kNanosecond);

void BM_ActualizaUi(benchmark::State& state) {
  principal* p = running_match();
  if (!p) return state.SkipWithError("the game scene did not start");
  p->actualiza_ui();
  int i = 0;
  const long long before = bench::heap_allocations();
  for (auto _ : state) {
    // Health and coins change as a tank reports them.
    p->salud = 100 - (i % 100);
    p->coins = 50 * (i % 40);
    ++i;
    p->actualiza_ui();
  }
  finish(state, bench::heap_allocations() - before);
}
BENCHMARK(BM_ActualizaUi)->Unit(benchmark::kNanosecond);

void BM_LineRender(benchmark::State& state) {
  principal* p = running_match();
  if (!p) return state.SkipWithError("the game scene did not start");
  p->line_render();
  const long long before = bench::heap_allocations();
  for (auto _ : state) {
    p->direccion_flecha = -p->direccion_flecha;
    p->line_render();
  }
  state.counters["nodes"] = static_cast<double>(p->carrera.size());
  finish(state, bench::heap_allocations() - before);
}
BENCHMARK(BM_LineRender)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tq

BENCHMARK_MAIN();
