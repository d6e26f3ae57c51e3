// The engine as the application drives it: start-up with a window or
// headless, the frame loop, quitting and screenshots.
#pragma once

#include <functional>
#include <string>

#include <glm/glm.hpp>

namespace tq {

struct EngineOptions {
  bool headless = true;
  int width = 1280;
  int height = 720;
  // The screen a headless run lays its canvas out for (a window has its own).
  glm::vec2 headless_screen{1920.0f, 1080.0f};
  bool fullscreen = false;
  bool vsync = true;
  uint64_t seed = 1;
  float fixed_delta_time = 0.02f;
  int max_physics_steps_per_frame = 5;
  std::string title = "Tanqueta";
};

class Engine {
 public:
  // Plugs the null backends (headless) or opens the window. Returns false with
  // a message if the window could not be made.
  static bool init(const EngineOptions& opt, std::string& error);
  static void shutdown();
  static bool is_initialized();
  static bool headless();

  // One frame of `unscaled_dt` seconds (see behaviour.h for the order).
  static void frame(double unscaled_dt);
  // Windowed: runs frames at the display's pace until quit. In a browser it starts the
  // page's loop and returns at once; the engine stays up for the frames to come.
  static void run_window_loop();

  static void quit();  // ends the run after this frame
  static bool quit_requested();

  // A PNG of the current frame at the screen's size. The null backend answers
  // with an error line and false.
  static bool screenshot(const std::string& path);
  static glm::vec2 screen_size();

  // Called once per frame after input is sampled, before update() (the ads
  // SDK delivers its callbacks here).
  static int add_frame_hook(std::function<void()> hook);
  static void remove_frame_hook(int id);
  // Called on every window focus loss (the game pauses a running match).
  static int add_focus_lost_hook(std::function<void()> hook);
};

}  // namespace tq
