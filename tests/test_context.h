// The headless test context: a fresh engine, a scene built from a few lines,
// frames stepped at a fixed rate, and a recorder of log lines.
#pragma once

#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/time.h"

namespace tq::testing {

// A gtest name made of `words`: run together and capitalised, letters and
// digits only ("on the ground by a waypoint" reads "OnTheGroundByAWaypoint"),
// so ctest shows what a parameterised case checks rather than its index.
// Numbers apart stay apart ("move 1e308 0 0" reads "Move1e308_0_0"). Words
// with no letter or digit at all give `if_empty`.
inline std::string gtest_name(std::string_view words, std::string_view if_empty = "None") {
  std::string out;
  bool up = true;
  for (const char c : words) {
    const unsigned char ch = static_cast<unsigned char>(c);
    if (!std::isalnum(ch)) {
      up = true;
      continue;
    }
    if (up && std::isdigit(ch) && !out.empty() &&
        std::isdigit(static_cast<unsigned char>(out.back())))
      out += '_';
    out += static_cast<char>(up ? std::toupper(ch) : ch);
    up = false;
  }
  return out.empty() ? std::string(if_empty) : out;
}

// A number as a part of a gtest name: -0.25 reads "Minus0p25", 1e-300 "1eMinus300".
inline std::string gtest_number(double value) {
  std::ostringstream text;
  text << value;
  std::string out;
  for (const char c : text.str()) {
    if (c == '-')
      out += "Minus";
    else if (c == '.')
      out += 'p';
    else if (std::isalnum(static_cast<unsigned char>(c)))
      out += c;
  }
  return out;
}

// Names a parameterised case by its `what` (see gtest_name).
struct NameFromWhat {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    return gtest_name(info.param.what, "Case" + std::to_string(info.index));
  }
};

class LogRecorder {
 public:
  LogRecorder() {
    id_ = add_log_sink([this](LogLevel level, std::string_view text) {
      lines.push_back((level == LogLevel::kError ? "[error] " : "[info] ") + std::string(text));
    });
  }
  ~LogRecorder() { remove_log_sink(id_); }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  bool contains(std::string_view needle) const {
    for (const auto& l : lines)
      if (l.find(needle) != std::string::npos) return true;
    return false;
  }
  int count(std::string_view needle) const {
    int n = 0;
    for (const auto& l : lines)
      if (l.find(needle) != std::string::npos) ++n;
    return n;
  }
  std::vector<std::string> lines;

 private:
  int id_ = 0;
};

class TestContext {
 public:
  static constexpr double kDt = 1.0 / 60.0;

  explicit TestContext(uint64_t seed = 1, glm::vec2 screen = {1920.0f, 1080.0f}) {
    EngineOptions opt;
    opt.headless = true;
    opt.seed = seed;
    opt.headless_screen = screen;
    std::string err;
    EXPECT_TRUE(Engine::init(opt, err)) << err;
    Scenes::clear_registry();
    if (!Prefs::is_open()) Prefs::open_in_memory();
  }
  ~TestContext() {
    Scenes::clear_registry();
    Engine::shutdown();
  }
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  // Registers `builder` as scene `number` and loads it now.
  void build(const std::function<void()>& builder, int number = 0) {
    Scenes::register_scene(number, "test" + std::to_string(number), builder);
    Scenes::load_now(number);
  }
  void step(int frames = 1, double dt = kDt) {
    for (int i = 0; i < frames; ++i) Engine::frame(dt);
  }
  // Frames of kDt until `seconds` of unscaled time have passed.
  void run_for(double seconds, double dt = kDt) {
    int frames = static_cast<int>(seconds / dt + 0.5);
    step(frames, dt);
  }
  LogRecorder log;
};

}  // namespace tq::testing
