// The renderer as the window backend sees it: the 3D world and the UI drawn
// into the window's framebuffer, or with multisampling (or a window without a
// depth buffer) into an off-screen frame that is then copied to the window. A
// screenshot draws the last frame again off screen and reads that.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gl/gl_api.h"
#include "gl/scene_renderer.h"
#include "gl/ui_renderer.h"

namespace tq::gl {

class Device {
 public:
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() = default;  // shutdown() while the context is current

  // With the context current. `es`: an OpenGL ES 3.0 context.
  bool init(ProcLoader loader, bool es, std::string& error);
  void shutdown();
  // Draws the frame of w×h pixels into the window's framebuffer.
  void render(int w, int h);
  // The last frame, rows from the top, RGBA8: drawn again off screen, as it was shown.
  bool read_frame(int& w, int& h, std::vector<uint8_t>& rgba, std::string& error);
  std::string description() const { return description_; }
  const SceneRenderer& scene() const { return scene_; }
  SceneRenderer& scene() { return scene_; }

 private:
  // The 3D view and the UI into `target` (0: the window's framebuffer).
  void draw_frame(GLuint target, int w, int h);
  void resize(int w, int h);
  // The 3D view's own frame when it is drawn at fewer pixels than the window.
  void resize_scene_frame(int w, int h);
  bool ready_ = false;
  SceneRenderer scene_;
  UiRenderer ui_;
  GLuint fbo_ = 0, color_ = 0, depth_ = 0;
  // Drawn with multisampling into these, then resolved into fbo_.
  GLuint msaa_fbo_ = 0, msaa_color_ = 0, msaa_depth_ = 0;
  int samples_ = 0;
  bool window_has_depth_ = false;  // frames go straight to the window
  GLuint scene_fbo_ = 0, scene_color_ = 0, scene_depth_ = 0;
  int scene_w_ = 0, scene_h_ = 0;
  double last_shown_ = -1.0;  // seconds on the steady clock
  int w_ = 0, h_ = 0;
  bool drawn_ = false;
  std::string description_;
};

// Writes RGBA8 rows (top first) as a PNG.
bool write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba,
               std::string& error);

}  // namespace tq::gl
