// The settings store's writes as the game's frame pays them, beside bare
// SQLite doing the same writes to a file of the same shape, with the same
// pragmas (WAL, synchronous=NORMAL), in the same directory of the same disk
// and in the same run. A third variant syncs every commit to the disk, as the
// store did when each write waited for it. Each reports its slowest write and
// its 99th percentile, and how many writes took over 0.2 ms: a frame must
// never wait on the disk, not only on average. Last, a drag of a slider in a
// real (off-screen) window, a fast mouse's reports taking the window's way to
// the slider and its write, timed a frame at a time.
#include <SDL.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/app.h"
#include "engine/behaviour.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Enough writes for stable figures; a fixed count keeps every variant's
// write-ahead log the same size.
constexpr int kWrites = 4000;

fs::path fresh_dir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("tanqueta_bench_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The store's file, table and statement in plain SQLite, nothing of the game.
class BareStore {
 public:
  BareStore(const fs::path& dir, bool sync_each_commit) {
    sqlite3_open((dir / "prefs.sqlite").c_str(), &db_);
    exec("PRAGMA journal_mode=WAL");
    exec(sync_each_commit ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value ANY NOT NULL) STRICT");
    sqlite3_prepare_v2(db_,
                       "INSERT INTO prefs(key, value) VALUES (?1, ?2) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                       -1, &upsert_, nullptr);
  }
  ~BareStore() {
    sqlite3_finalize(upsert_);
    sqlite3_close(db_);
  }
  void set_int(const char* key, int value) {
    sqlite3_bind_text(upsert_, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_int(upsert_, 2, value);
    sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
  }
  void set_float(const char* key, float value) {
    sqlite3_bind_text(upsert_, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_double(upsert_, 2, static_cast<double>(value));
    sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
  }
  void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
};

// The size of the settings file's write-ahead log in KiB, 0 when there is none.
double wal_kib(const fs::path& dir) {
  std::error_code ec;
  const auto size = fs::file_size(dir / "prefs.sqlite-wal", ec);
  return ec ? 0.0 : static_cast<double>(size) / 1024.0;
}

// Times each call of `write` on its own and reports the tail beside the mean,
// and the largest the write-ahead log in `dir` grew to (looked at between
// writes, off the clock). `frame` paces the writes as a drag's frames would;
// zero writes them back to back.
template <typename Write>
void timed_writes(benchmark::State& state, const fs::path& dir, Write&& write,
                  std::chrono::microseconds frame = {}) {
  std::vector<double> us;
  us.reserve(kWrites);
  double wal_max = 0.0;
  int i = 0;
  auto next_frame = Clock::now();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    write(++i);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    state.PauseTiming();
    wal_max = std::max(wal_max, wal_kib(dir));
    if (frame.count() > 0) {
      next_frame += frame;
      std::this_thread::sleep_until(next_frame);
    }
    state.ResumeTiming();
  }
  std::sort(us.begin(), us.end());
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["max_us"] = us.back();
  state.counters["over_200us"] = static_cast<double>(
      us.end() - std::upper_bound(us.begin(), us.end(), 200.0));
  state.counters["wal_max_kib"] = wal_max;
}

// The log once the writes have stopped and everything is on the disk.
void wal_after(benchmark::State& state, const fs::path& dir) {
  state.counters["wal_after_kib"] = wal_kib(dir);
}

// One Prefs::set_int: the volume slider's write, on every change of a drag.
void BM_DurableStoreWrite(benchmark::State& state) {
  const fs::path dir = fresh_dir("store");
  tq::Prefs::open(dir.string());
  timed_writes(state, dir, [](int i) { tq::Prefs::set_int("mycoins", i); });
  tq::Prefs::flush();
  wal_after(state, dir);
  tq::Prefs::close();
  fs::remove_all(dir);
}
BENCHMARK(BM_DurableStoreWrite)->Unit(benchmark::kMicrosecond)->Iterations(kWrites);

void BM_DurableStoreWrite_BareSqlite(benchmark::State& state) {
  const fs::path dir = fresh_dir("bare");
  {
    BareStore bare(dir, false);
    timed_writes(state, dir, [&](int i) { bare.set_int("mycoins", i); });
    wal_after(state, dir);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_DurableStoreWrite_BareSqlite)->Unit(benchmark::kMicrosecond)->Iterations(kWrites);

void BM_DurableStoreWrite_BareSqliteSyncEachCommit(benchmark::State& state) {
  const fs::path dir = fresh_dir("bare_full");
  {
    BareStore bare(dir, true);
    timed_writes(state, dir, [&](int i) { bare.set_int("mycoins", i); });
    wal_after(state, dir);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_DurableStoreWrite_BareSqliteSyncEachCommit)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kWrites / 4);

// A long drag of the music slider: a write on every frame at 60 frames a
// second for 20 s, as the game makes it (the window merges a frame's mouse
// reports into one move, so a drag changes the slider at most once a frame),
// the volume written as the real it is. The log must stay small while it
// lasts, not only once it ends.
constexpr auto kDragFrame = std::chrono::microseconds(16667);
constexpr int kDragFrames = 1200;

void BM_VolumeDrag(benchmark::State& state) {
  const fs::path dir = fresh_dir("drag");
  tq::Prefs::open(dir.string());
  timed_writes(
      state, dir, [](int i) { tq::Prefs::set_float("musica", static_cast<float>(i % 100) / 100); },
      kDragFrame);
  tq::Prefs::flush();
  wal_after(state, dir);
  tq::Prefs::close();
  fs::remove_all(dir);
}
BENCHMARK(BM_VolumeDrag)->Unit(benchmark::kMicrosecond)->Iterations(kDragFrames);

void BM_VolumeDrag_BareSqlite(benchmark::State& state) {
  const fs::path dir = fresh_dir("bare_drag");
  {
    BareStore bare(dir, false);
    timed_writes(
        state, dir, [&](int i) { bare.set_float("musica", static_cast<float>(i % 100) / 100); },
        kDragFrame);
    wal_after(state, dir);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_VolumeDrag_BareSqlite)->Unit(benchmark::kMicrosecond)->Iterations(kDragFrames);

// The drag as the window makes it: a mouse that reports 500 times a second
// (8 reports a frame at 60 frames a second) drags a slider whose handler
// writes the volume, as the settings screen's does; the reports go into SDL's
// own queue and take the window's event pump to the slider. Each frame's
// store time is the sum of its writes: `writes_per_frame`, `write_us_per_frame`
// (mean), `frame_write_p99_us` and `frames_over_200us` (of the frames).
constexpr int kReportsPerFrame = 8;

class VolumeWriter : public tq::Behaviour {
  TQ_COMPONENT(VolumeWriter)
 public:
  VolumeWriter() = default;
  VolumeWriter(const VolumeWriter&) = default;
  tq::Ref<tq::Slider> slider;
  int writes = 0;
  double write_us = 0.0;
  void changed() {
    const auto t0 = Clock::now();
    tq::Prefs::set_float("musica", slider->value());
    write_us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    ++writes;
  }
};
TQ_TYPE(VolumeWriter) {
  return tq::TypeBuilder<VolumeWriter>("VolumeWriter").message("changed", &VolumeWriter::changed);
}

void push_mouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
  }
  SDL_PushEvent(&e);
}

void BM_VolumeDragInTheWindow(benchmark::State& state) {
  constexpr int kW = 320, kH = 180;
  // No display: SDL's off-screen driver (EGL); no sound card: the dummy driver.
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  tq::set_log_to_stdout(false);
  const fs::path dir = fresh_dir("window_drag");
  tq::Prefs::open(dir.string());
  tq::EngineOptions opt;
  opt.headless = false;
  opt.width = kW;
  opt.height = kH;
  opt.vsync = false;
  std::string error;
  if (!tq::Engine::init(opt, error)) {
    tq::Prefs::close();
    return state.SkipWithError(("no window on this machine: " + error).c_str());
  }
  VolumeWriter* writer = nullptr;
  tq::Scenes::clear_registry();
  tq::Scenes::register_scene(0, "drag", [&] {
    tq::GameObject& canvas = tq::create_object("Canvas");
    canvas.add_component<tq::Canvas>();
    canvas.add_component<tq::RectTransform>();
    tq::GameObject& s = tq::create_object("UI_music", &canvas);
    s.add_component<tq::RectTransform>().size = {1600, 200};
    tq::Slider& slider = s.add_component<tq::Slider>();
    tq::GameObject& w = tq::create_object("Camera");
    writer = &w.add_component<VolumeWriter>();
    writer->slider = tq::Ref<tq::Slider>(&slider);
    slider.bind(w, "changed");
  });
  tq::Scenes::load_now(0);
  tq::Engine::frame(1.0 / 60);
  push_mouse(SDL_MOUSEBUTTONDOWN, kW / 4, kH / 2);
  tq::Engine::frame(1.0 / 60);
  const int writes_before = writer->writes;
  const double write_us_before = writer->write_us;
  std::vector<double> frame_us;
  frame_us.reserve(kDragFrames);
  int report = 0;
  auto next_frame = Clock::now();
  for (auto _ : state) {
    // Back and forth over the middle half of the slider, a pixel a report.
    for (int k = 0; k < kReportsPerFrame; ++k, ++report) {
      const int step = report % (kW / 2);
      const int x = kW / 4 + ((report / (kW / 2)) % 2 == 0 ? step : kW / 2 - step);
      push_mouse(SDL_MOUSEMOTION, x, kH / 2);
    }
    const double before = writer->write_us;
    tq::Engine::frame(1.0 / 60);
    frame_us.push_back(writer->write_us - before);
    state.PauseTiming();
    next_frame += kDragFrame;
    std::this_thread::sleep_until(next_frame);
    state.ResumeTiming();
  }
  const int writes = writer->writes - writes_before;
  const double total = writer->write_us - write_us_before;
  push_mouse(SDL_MOUSEBUTTONUP, kW / 4, kH / 2);
  tq::Engine::frame(1.0 / 60);
  tq::Scenes::clear_registry();
  tq::Engine::shutdown();
  tq::Prefs::flush();
  tq::Prefs::close();
  fs::remove_all(dir);
  std::sort(frame_us.begin(), frame_us.end());
  const double frames = static_cast<double>(frame_us.size());
  state.counters["writes_per_frame"] = static_cast<double>(writes) / frames;
  state.counters["write_us_per_frame"] = total / frames;
  state.counters["frame_write_p99_us"] = frame_us[frame_us.size() * 99 / 100];
  state.counters["frames_over_200us"] = static_cast<double>(
      frame_us.end() - std::upper_bound(frame_us.begin(), frame_us.end(), 200.0));
}
BENCHMARK(BM_VolumeDragInTheWindow)->Unit(benchmark::kMicrosecond)->Iterations(kDragFrames);

// A level start: the selection and the level, one transaction.
void BM_LevelStartCommit(benchmark::State& state) {
  const fs::path dir = fresh_dir("store_tx");
  tq::Prefs::open(dir.string());
  timed_writes(state, dir, [](int i) {
    tq::Prefs::transaction([i] {
      tq::Prefs::set_int("current_selt", i % 10);
      tq::Prefs::set_int("nivel", i % 30);
    });
  });
  tq::Prefs::close();
  fs::remove_all(dir);
}
BENCHMARK(BM_LevelStartCommit)->Unit(benchmark::kMicrosecond)->Iterations(kWrites);

void BM_LevelStartCommit_BareSqlite(benchmark::State& state) {
  const fs::path dir = fresh_dir("bare_tx");
  {
    BareStore bare(dir, false);
    timed_writes(state, dir, [&](int i) {
      bare.exec("BEGIN IMMEDIATE");
      bare.set_int("current_selt", i % 10);
      bare.set_int("nivel", i % 30);
      bare.exec("COMMIT");
    });
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_LevelStartCommit_BareSqlite)->Unit(benchmark::kMicrosecond)->Iterations(kWrites);

}  // namespace

BENCHMARK_MAIN();
