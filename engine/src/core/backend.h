// The device side of the engine: one interface, two implementations. The null
// backend serves headless runs and tests; the SDL/OpenGL backend opens the
// window, draws, mixes sound and turns device events into input.
#pragma once

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/app.h"

namespace tq {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool init(const EngineOptions& opt, std::string& error) = 0;
  // Before input is sampled: turn device events into InputFeed / UiSystem
  // calls; may call Engine::quit().
  virtual void poll_events() = 0;
  // After late_update: draw the scene, the UI and the overlays.
  virtual void present() = 0;
  // After the frame's game work: hand the playing sources to the mixer.
  virtual void mix_audio() = 0;
  virtual bool screenshot(const std::string& path, std::string& error) = 0;
  virtual glm::vec2 screen_size() const = 0;
  virtual bool is_headless() const = 0;
  virtual void shutdown() = 0;
};

std::unique_ptr<Backend> make_null_backend();
// Null when SDL/OpenGL is not built in; init() reports why a window failed.
std::unique_ptr<Backend> make_sdl_backend();

}  // namespace tq
