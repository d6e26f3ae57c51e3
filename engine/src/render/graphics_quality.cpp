// The graphics level: the player's choice, and the automatic one, which watches
// the median time between shown frames over a window of frames and steps down
// one level at a time while they come too slowly. It never steps back up: a
// level that could not keep up once would be tried again and again. The first
// windows after a start or a step (shaders compiling, a scene loading) are not
// judged.
#include <algorithm>
#include <array>

#include "engine/render.h"
#include "render/graphics_internal.h"

namespace tq {
namespace {

constexpr int kWindowFrames = 60;
constexpr int kSettleWindows = 2;            // not judged after a start or a change
constexpr double kSlowFrame = 1.0 / 55.0;  // slower than this: a level down

constexpr graphics_internal::Quality kQualities[] = {
    {false, 1024, 0.5f, false},  // low
    {true, 1024, 0.75f, true},   // medium
    {true, 2048, 1.0f, true},    // high
};

struct State {
  int chosen = graphics::kAuto;
  int automatic = graphics::kHigh;
  std::array<double, kWindowFrames> times{};
  int count = 0;
  int settle = kSettleWindows;
} g;

}  // namespace

namespace graphics {

void set_level(int level) {
  if (level < kAuto || level > kHigh) level = kAuto;
  g.chosen = level;
}
int level() { return g.chosen; }
int effective_level() { return g.chosen == kAuto ? g.automatic : g.chosen; }

}  // namespace graphics

namespace graphics_internal {

Quality current() { return kQualities[graphics::effective_level() - graphics::kLow]; }

void frame_shown(double seconds) {
  g.times[static_cast<size_t>(g.count++)] = seconds;
  if (g.count < kWindowFrames) return;
  g.count = 0;
  if (g.settle > 0) {
    --g.settle;
    return;
  }
  if (g.chosen != graphics::kAuto) return;
  std::array<double, kWindowFrames> sorted = g.times;
  std::nth_element(sorted.begin(), sorted.begin() + kWindowFrames / 2, sorted.end());
  const double median = sorted[kWindowFrames / 2];
  if (median > kSlowFrame && g.automatic > graphics::kLow) {
    --g.automatic;
    g.settle = kSettleWindows;
  }
}

void reset_automatic() {
  g.automatic = graphics::kHigh;
  g.count = 0;
  g.settle = kSettleWindows;
}

}  // namespace graphics_internal
}  // namespace tq
