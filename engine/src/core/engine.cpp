// The frame loop: the order every behaviour relies on.
#include "engine/app.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>
#include <thread>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "audio/audio_internal.h"
#include "core/backend.h"
#include "core/object_store.h"
#include "core/routine_internal.h"
#include "core/scenes_internal.h"
#include "core/time_internal.h"
#include "engine/ads_sdk.h"
#include "engine/log.h"
#include "engine/profile.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "input/input_internal.h"
#include "physics/physics_internal.h"

namespace tq {
namespace {

struct EngineState {
  bool initialized = false;
  bool quit = false;
  EngineOptions options;
  std::unique_ptr<Backend> backend;
  double accumulator = 0;
  int next_hook = 1;
  // Shared so that a frame can take a snapshot of the hooks without copying
  // them: a hook may add or remove hooks while the snapshot runs.
  std::map<int, std::shared_ptr<std::function<void()>>> frame_hooks;
  std::vector<std::shared_ptr<std::function<void()>>> frame_hooks_running;
  std::map<int, std::function<void()>> focus_hooks;
};
EngineState g;

}  // namespace

namespace scenes_internal {
void on_scene_cleared() { UiSystem::reset(); }
}  // namespace scenes_internal

// Used by the SDL backend.
void engine_notify_focus_lost() {
  auto hooks = g.focus_hooks;
  for (auto& [id, h] : hooks) h();
}

bool Engine::init(const EngineOptions& opt, std::string& error) {
  if (g.initialized) shutdown();
  g.options = opt;
  g.quit = false;
  g.accumulator = 0;
  time_internal::reset(opt.fixed_delta_time);
  Random::seed(opt.seed);
  input_internal::reset();
  routine_internal::reset();
  ObjectStore::get().reset_all();
  scenes_internal::reset();
  audio_internal::reset();
  physics_internal::reset_world();
  if (opt.headless) {
    g.backend = make_null_backend();
  } else {
    g.backend = make_sdl_backend();
    if (!g.backend) {
      error = "this build has no window backend";
      return false;
    }
  }
  if (!g.backend->init(opt, error)) {
    g.backend.reset();
    return false;
  }
  UiSystem::set_screen_size(g.backend->screen_size());
  g.initialized = true;
  return true;
}

void Engine::shutdown() {
  if (!g.initialized) return;
  routine_internal::reset();
  ObjectStore::get().reset_all();
  physics_internal::shutdown();
  audio_internal::reset();
  if (g.backend) g.backend->shutdown();
  g.backend.reset();
  g.frame_hooks.clear();
  g.focus_hooks.clear();
  // The advertising SDK's queue and ads on screen belong to the run that pumped them;
  // the next engine starts with a fresh SDK, as a new process would.
  ads::reset_for_tests();
  g.initialized = false;
}

bool Engine::is_initialized() { return g.initialized; }
bool Engine::headless() { return !g.backend || g.backend->is_headless(); }

void Engine::frame(double unscaled_dt) {
  TQ_PROFILE_SCOPE("frame");
  ObjectStore& store = ObjectStore::get();
  if (g.backend) g.backend->poll_events();
  if (g.backend) UiSystem::set_screen_size(g.backend->screen_size());
  time_internal::begin_frame(unscaled_dt);
  time_internal::set_in_frame(true);

  // 2. start() for behaviours created since the last frame.
  store.run_pending_starts();

  // 3. Physics steps covered by the scaled time.
  const float step = Time::fixed_delta_time();
  g.accumulator += unscaled_dt * Time::time_scale();
  int steps = 0;
  while (g.accumulator + 1e-9 >= step && steps < g.options.max_physics_steps_per_frame) {
    time_internal::set_in_fixed_step(true);
    {
      TQ_PROFILE_SCOPE("frame.fixed_update");
      store.for_each_behaviour(kFixedUpdatePass, [](Behaviour& b) { b.fixed_update(); });
    }
    {
      TQ_PROFILE_SCOPE("frame.physics_step");
      physics_internal::step(step);
    }
    time_internal::set_in_fixed_step(false);
    routine_internal::resume_physics_waiters();
    g.accumulator -= step;
    ++steps;
    store.run_pending_starts();
  }
  if (steps == g.options.max_physics_steps_per_frame) g.accumulator = std::min<double>(g.accumulator, step);

  // 4. Input, frame hooks, update().
  input_internal::sample(static_cast<float>(unscaled_dt));
  // The advertising SDK delivers its callbacks here, on the main thread.
  ads::pump(Time::unscaled_time());
  if (!g.frame_hooks.empty()) {
    // The hooks as they were when the pass began, each run even if an earlier
    // one removes it; the list keeps its capacity from frame to frame.
    std::vector<std::shared_ptr<std::function<void()>>> running;
    running.swap(g.frame_hooks_running);
    running.clear();
    for (const auto& [id, h] : g.frame_hooks) running.push_back(h);
    for (const auto& h : running) (*h)();
    running.clear();
    if (g.frame_hooks_running.capacity() < running.capacity()) running.swap(g.frame_hooks_running);
  }
  store.run_pending_starts();
  {
    TQ_PROFILE_SCOPE("frame.update");
    store.for_each_behaviour(kUpdatePass, [](Behaviour& b) { b.update(); });
  }

  // 5. Routines.
  routine_internal::resume_frame_waiters();

  // 6. late_update, sound time, drawing, removals, scene loads.
  store.for_each_behaviour(kLateUpdatePass, [](Behaviour& b) { b.late_update(); });
  audio_internal::advance_all(Time::delta_time());
  if (g.backend) {
    TQ_PROFILE_SCOPE("frame.present");
    g.backend->present();
    g.backend->mix_audio();
  }
  store.process_removals(Time::time());
  time_internal::set_in_frame(false);
  scenes_internal::end_of_frame();
}

#ifdef __EMSCRIPTEN__
// A browser owns the loop: it calls one frame for each of its animation frames from now
// on, and this returns at once (the caller keeps the engine up after it).
void Engine::run_window_loop() {
  using clock = std::chrono::steady_clock;
  static clock::time_point last = clock::now();
  emscripten_set_main_loop(
      [] {
        const auto now = clock::now();
        const double dt = std::clamp(std::chrono::duration<double>(now - last).count(), 0.0, 0.1);
        last = now;
        frame(dt);
        if (g.quit) emscripten_cancel_main_loop();
      },
      0, false);
}
#else
void Engine::run_window_loop() {
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  while (!g.quit) {
    auto now = clock::now();
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    dt = std::clamp(dt, 0.0, 0.1);
    frame(dt);
  }
}
#endif

void Engine::quit() { g.quit = true; }
bool Engine::quit_requested() { return g.quit; }

bool Engine::screenshot(const std::string& path) {
  std::string err;
  if (!g.backend || !g.backend->screenshot(path, err)) {
    log_error("screenshot " + path + " failed: " + (err.empty() ? "no backend" : err));
    return false;
  }
  return true;
}

glm::vec2 Engine::screen_size() {
  return g.backend ? g.backend->screen_size() : glm::vec2(1920.0f, 1080.0f);
}

int Engine::add_frame_hook(std::function<void()> hook) {
  int id = g.next_hook++;
  g.frame_hooks[id] = std::make_shared<std::function<void()>>(std::move(hook));
  return id;
}
void Engine::remove_frame_hook(int id) { g.frame_hooks.erase(id); }
int Engine::add_focus_lost_hook(std::function<void()> hook) {
  int id = g.next_hook++;
  g.focus_hooks[id] = std::move(hook);
  return id;
}

}  // namespace tq
