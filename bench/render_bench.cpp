// Frames a second in the window at 1280x720, vsync off: an empty frame (clear
// and present, nothing drawn) beside a frame of the match with the most tanks,
// the last level with ten a side fighting (the player's on autopilot), drawn
// with everything a player sees: shadows, sky, tanks, effects, the head-up
// display. Each frame is the whole frame loop, the game's own work included;
// the match is measured at each graphics level and at the automatic choice,
// and the idle home screen as it first comes up. Each also counts the heap
// allocations of a frame (`allocs`), counted at the C allocator, so those of
// the GL driver (Mesa's, on these machines) are in as well as the game's.
// Where no display is set, SDL's off-screen driver serves (Mesa's software
// rasteriser on a machine without a GPU); where no window opens at all, the
// program says so and measures nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "app/level_runner.h"
#include "bench/big_match.h"
#include "bench/heap_counter.h"
#include "content/content.h"
#include "engine/app.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/profile.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "match/principal.h"
#include "render/graphics_internal.h"
#include "tools/autopilot.h"

namespace tq {
namespace {

using bench::kDt;

constexpr int kWidth = 1280, kHeight = 720;

// Frames a second; in a build with TQ_PROFILE on, also the milliseconds a
// frame spends on the 3D view, the UI and the present (the renderer waits for
// the GPU at each boundary, so each part holds its own drawing), and on the
// game's update and physics.
// Processor time of the whole process, every thread's (llvmpipe rasterises on
// its own threads), in milliseconds.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Frames a second and the processor time a frame takes over all threads:
// on a shared machine the second is the steadier measure of the work.
void report_fps(benchmark::State& state, double cpu_start_ms, long long allocs_start) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(bench::heap_allocations() - allocs_start),
                         benchmark::Counter::kAvgIterations);
  if (state.iterations() > 0)
    state.counters["cpu_ms"] =
        (process_cpu_ms() - cpu_start_ms) / static_cast<double>(state.iterations());
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (!profile::kEnabled || state.iterations() == 0) return;
  const double frames = static_cast<double>(state.iterations());
  for (const auto& [counter, name] :
       {std::pair{"3d_ms", "render.3d"}, std::pair{"ui_ms", "render.ui"},
        std::pair{"present_ms", "render.present"}, std::pair{"shadows_ms", "render.shadows"},
        std::pair{"opaque_ms", "render.opaque"}, std::pair{"sky_ms", "render.sky"},
        std::pair{"see_through_ms", "render.see_through"}, std::pair{"update_ms", "frame.update"},
        std::pair{"physics_ms", "frame.physics_step"}})
    state.counters[counter] = profile::counter(name).seconds * 1000.0 / frames;
}

// The harness's frames, each the whole frame loop, and what report_fps makes of them.
void measure_frames(benchmark::State& state) {
  profile::reset();
  const double cpu = process_cpu_ms();
  const long long allocs = bench::heap_allocations();
  for (auto _ : state) Engine::frame(kDt);
  report_fps(state, cpu, allocs);
}

// Nothing in the scene: the frame loop, a clear and a present.
void BM_EmptyFrame(benchmark::State& state) {
  // The harness calls this more than once; the scene is made the first time.
  static bool loaded = false;
  if (!loaded) {
    Scenes::clear_registry();
    Scenes::register_scene(0, "empty", [] {});
    Scenes::load_now(0);
    for (int i = 0; i < 30; ++i) Engine::frame(kDt);
    loaded = true;
  }
  measure_frames(state);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Boots the game and plays into the level's match; false if it never starts.
bool start_match(int& tanks) {
  // Two seconds in, the teams are still round their bases: most of the player's
  // team in view, and frames go on from there as the fight begins.
  if (!bench::enter_big_match("tq_render_bench", 60 * 2)) return false;
  tanks = static_cast<int>(bench::controller()->ftank.size());
  // With TQ_RENDER_SHOTS=DIR, the same still moment of the match at each level
  // lands in DIR as match_graphics_N.png, to see what each level looks like.
  if (const char* dir = std::getenv("TQ_RENDER_SHOTS")) {
    const float scale = Time::time_scale();
    Time::set_time_scale(0.0f);
    for (int level : {graphics::kHigh, graphics::kMedium, graphics::kLow}) {
      graphics::set_level(level);
      for (int i = 0; i < 5; ++i) Engine::frame(kDt);
      const std::string path =
          std::string(dir) + "/match_graphics_" + std::to_string(level) + ".png";
      if (!Engine::screenshot(path))
        std::printf("render_bench: no screenshot at %s\n", path.c_str());
    }
    Time::set_time_scale(scale);
  }
  return true;
}

// The match both benchmarks draw, entered once: the harness calls them more
// than once, and getting into the match takes a while.
bool match_ready(int& tanks) {
  static int count = 0;
  static const bool started = start_match(count);
  tanks = count;
  return started;
}

void BM_MatchFrame20Tanks(benchmark::State& state) {
  int tanks = 0;
  if (!match_ready(tanks)) {
    state.SkipWithError("the match did not start");
    return;
  }
  // The graphics level under test (3 high, 2 medium, 1 low; 0 the automatic choice,
  // started afresh from high), and where it stood at the end.
  graphics::set_level(static_cast<int>(state.range(0)));
  graphics_internal::reset_automatic();
  measure_frames(state);
  state.counters["tanks"] = tanks;
  state.counters["level"] = graphics::effective_level();
}
BENCHMARK(BM_MatchFrame20Tanks)
    ->ArgName("graphics")
    ->Arg(graphics::kHigh)
    ->Arg(graphics::kMedium)
    ->Arg(graphics::kLow)
    ->Arg(graphics::kAuto)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

// The same still moment of the match drawn again and again (the game's clock
// stopped): every level and every build draws the very same picture, so their
// figures compare where the moving match's vary with the fight. The stopped
// tanks join the merged level geometry after a second, so this draws fewer
// objects than the moving match; the pixels are the same.
void BM_MatchStill(benchmark::State& state) {
  int tanks = 0;
  if (!match_ready(tanks)) {
    state.SkipWithError("the match did not start");
    return;
  }
  const float scale = Time::time_scale();
  Time::set_time_scale(0.0f);
  graphics::set_level(static_cast<int>(state.range(0)));
  for (int i = 0; i < 90; ++i) Engine::frame(kDt);
  measure_frames(state);
  Time::set_time_scale(scale);
}
BENCHMARK(BM_MatchStill)
    ->ArgName("graphics")
    ->Arg(graphics::kHigh)
    ->Arg(graphics::kMedium)
    ->Arg(graphics::kLow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// The home screen after the boot and loading scenes, with nothing pressed
// (measured last: the match's runner and autopilot go first).
void BM_HomeScreenFrame(benchmark::State& state) {
  static bool loaded = false;
  if (!loaded) {
    tools::disable_autopilot();
    app::remove_level_runner();
    if (Prefs::is_open()) Prefs::close();
    Prefs::open_in_memory();
    std::string err;
    if (!content::load(content::default_data_dir(), err))
      return state.SkipWithError(("the game's data did not load: " + err).c_str());
    Scenes::clear_registry();
    content::register_scenes();
    Scenes::load_now(content::first_scene());
    for (int i = 0; i < 60 * 10; ++i) Engine::frame(kDt);
    if (Scenes::active() != 1) return state.SkipWithError("the home screen did not come up");
    loaded = true;
  }
  measure_frames(state);
}
BENCHMARK(BM_HomeScreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
}  // namespace tq

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // No display: SDL's off-screen driver (EGL); no sound card: the dummy driver.
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  tq::set_log_to_stdout(false);
  tq::EngineOptions opt;
  opt.headless = false;
  opt.width = tq::kWidth;
  opt.height = tq::kHeight;
  opt.vsync = false;
  opt.seed = 1;
  std::string error;
  if (!tq::Engine::init(opt, error)) {
    std::printf("render_bench: skipped, no window on this machine: %s\n", error.c_str());
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tq::tools::disable_autopilot();
  tq::app::remove_level_runner();
  tq::Engine::shutdown();
  if (tq::Prefs::is_open()) tq::Prefs::close();
  return 0;
}
