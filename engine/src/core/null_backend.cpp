// Headless: no window, no sound device. Sound time still advances (the audio
// model does that); nothing is drawn, so screenshots are refused.
#include "core/backend.h"

namespace tq {
namespace {

class NullBackend : public Backend {
 public:
  bool init(const EngineOptions& opt, std::string&) override {
    if (opt.headless_screen.x > 0.0f && opt.headless_screen.y > 0.0f) screen_ = opt.headless_screen;
    return true;
  }
  void poll_events() override {}
  void present() override {}
  void mix_audio() override {}
  bool screenshot(const std::string&, std::string& error) override {
    error = "headless run without a renderer";
    return false;
  }
  glm::vec2 screen_size() const override { return screen_; }
  bool is_headless() const override { return true; }
  void shutdown() override {}

 private:
  glm::vec2 screen_{1920.0f, 1080.0f};
};

}  // namespace

std::unique_ptr<Backend> make_null_backend() { return std::make_unique<NullBackend>(); }

}  // namespace tq
