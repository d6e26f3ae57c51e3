// Headless: no window, no sound device. Sound time still advances (the audio
// model does that); nothing is drawn, so screenshots are refused.
#include "core/backend.h"

namespace tq {
namespace {

class NullBackend : public Backend {
 public:
  bool init(const EngineOptions&, std::string&) override { return true; }
  void poll_events() override {}
  void present() override {}
  void mix_audio() override {}
  bool screenshot(const std::string&, std::string& error) override {
    error = "headless run without a renderer";
    return false;
  }
  glm::vec2 screen_size() const override { return {1920.0f, 1080.0f}; }
  bool is_headless() const override { return true; }
  void shutdown() override {}
};

}  // namespace

std::unique_ptr<Backend> make_null_backend() { return std::make_unique<NullBackend>(); }

}  // namespace tq
