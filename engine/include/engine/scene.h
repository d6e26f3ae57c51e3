// Scenes by number, each made by a builder function. Loading a scene removes
// every object not kept alive, makes a fresh physics world, runs the builder
// and then awake() on what it built; start() follows before the first frame.
#pragma once

#include <functional>
#include <string>

namespace tq {

using SceneBuilder = std::function<void()>;

class Scenes {
 public:
  static void register_scene(int number, std::string name, SceneBuilder builder);
  static void clear_registry();
  // At the end of the current frame.
  static void load(int number);
  // At the end of the next frame.
  static void load_async(int number);
  // Immediately, between frames (start-up, tests). Not from inside a frame.
  static void load_now(int number);
  static int active() ;  // -1 before the first load
  static std::string active_name();
  static bool is_loading();  // a load is pending
  static int count();
};

}  // namespace tq
