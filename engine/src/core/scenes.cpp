// The build list of scenes and scene loading.
#include "engine/scene.h"

#include <map>

#include "core/object_store.h"
#include "core/scenes_internal.h"
#include "core/time_internal.h"
#include "engine/log.h"
#include "engine/time.h"
#include "physics/physics_internal.h"

namespace tq {
namespace {

// Maps scene numbers to builders and swaps the running scene. load and load_async merely note a
// number and a frame; end_of_frame performs the load once that frame is reached, so objects are
// not cleared in the middle of a frame. load_now does the swap at once. A negative g_pending means
// no load is waiting, and a later request replaces an earlier one.
struct Entry {
  std::string name;
  SceneBuilder builder;
};
std::map<int, Entry>& build_list() {
  static std::map<int, Entry> m;
  return m;
}
int g_active = -1;
int g_pending = -1;
int64_t g_pending_frame = 0;  // the load happens at the end of this frame

}  // namespace

void Scenes::register_scene(int number, std::string name, SceneBuilder builder) {
  build_list()[number] = Entry{std::move(name), std::move(builder)};
}
void Scenes::clear_registry() {
  build_list().clear();
  g_active = -1;
  g_pending = -1;
}
// Between frames "this frame" is the next one to run.
static int64_t current_frame() { return Time::frame_count() + (time_internal::in_frame() ? 0 : 1); }
void Scenes::load(int number) {
  g_pending = number;
  // During frame 5 this gives 5; between frames 5 and 6 it gives 6. load_async adds one more
  // frame.
  g_pending_frame = current_frame();
}
void Scenes::load_async(int number) {
  g_pending = number;
  g_pending_frame = current_frame() + 1;
}
void Scenes::load_now(int number) {
  auto it = build_list().find(number);
  // Looked up before anything is cleared, so an unknown number leaves the current scene as it was.
  if (it == build_list().end()) {
    log_error("no scene number " + std::to_string(number) + " in the build list");
    return;
  }
  ObjectStore& store = ObjectStore::get();
  store.clear_scene();
  physics_internal::reset_world();
  scenes_internal::on_scene_cleared();
  // Set before the builder runs, so active() already names the new scene there.
  g_active = number;
  store.begin_build();
  try {
    it->second.builder();
  } catch (const std::exception& e) {
    // The error stops here so that end_build still closes the build; objects made before the
    // failure are not removed here.
    log_error("building scene " + it->second.name + " failed: " + e.what());
  }
  store.end_build();
}
int Scenes::active() { return g_active; }
std::string Scenes::active_name() {
  auto it = build_list().find(g_active);
  return it == build_list().end() ? std::string() : it->second.name;
}
bool Scenes::is_loading() { return g_pending >= 0; }
int Scenes::count() { return static_cast<int>(build_list().size()); }

namespace scenes_internal {
void end_of_frame() {
  if (g_pending < 0 || Time::frame_count() < g_pending_frame) return;
  int n = g_pending;
  // Cleared before loading, so a load requested by the builder itself stays pending.
  g_pending = -1;
  Scenes::load_now(n);
}
void reset() {
  g_pending = -1;
  g_active = -1;
}
}  // namespace scenes_internal

}  // namespace tq
