// The match controller during a running match of the shipped level 1: its
// per-frame step, the head-up display refresh the tanks ask for after every
// hit and coin, and the route arrow over the shipped waypoint network. Each
// reports the heap allocations it made per call ("allocs"), which should be
// none in steady play.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "content/content.h"
#include "engine/ads_sdk.h"
#include "engine/app.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "match/principal.h"

namespace {

std::atomic<long long> g_allocs{0};

}  // namespace

// Counts every allocation of the program; the benchmarks read the difference.
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// GCC cannot see that the replaced operator new above allocates with malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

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

void BM_PrincipalFrameStep(benchmark::State& state) {
  principal* p = running_match();
  if (!p) return state.SkipWithError("the game scene did not start");
  p->update();
  const long long before = g_allocs.load();
  for (auto _ : state) p->update();
  finish(state, g_allocs.load() - before);
}
BENCHMARK(BM_PrincipalFrameStep)->Unit(benchmark::kNanosecond);

void BM_ActualizaUi(benchmark::State& state) {
  principal* p = running_match();
  if (!p) return state.SkipWithError("the game scene did not start");
  p->actualiza_ui();
  int i = 0;
  const long long before = g_allocs.load();
  for (auto _ : state) {
    // Health and coins change as a tank reports them.
    p->salud = 100 - (i % 100);
    p->coins = 50 * (i % 40);
    ++i;
    p->actualiza_ui();
  }
  finish(state, g_allocs.load() - before);
}
BENCHMARK(BM_ActualizaUi)->Unit(benchmark::kNanosecond);

void BM_LineRender(benchmark::State& state) {
  principal* p = running_match();
  if (!p) return state.SkipWithError("the game scene did not start");
  p->line_render();
  const long long before = g_allocs.load();
  for (auto _ : state) {
    p->direccion_flecha = -p->direccion_flecha;
    p->line_render();
  }
  state.counters["nodes"] = static_cast<double>(p->carrera.size());
  finish(state, g_allocs.load() - before);
}
BENCHMARK(BM_LineRender)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tq

BENCHMARK_MAIN();
