// The game clock and the seeded generator.
#include "engine/time.h"

#include <algorithm>
#include <cmath>

#include "core/time_internal.h"

namespace tq {
namespace {

// Holds the game clock and the random generator, both as global state. begin_frame advances the
// scaled and the unscaled time together, and the Time getters read the result. Random::seed fills
// the generator's four words, and the range and value functions draw from next_u32, so equal seeds
// and equal call orders give equal numbers.
struct Clock {
  double time = 0;
  double unscaled_time = 0;
  float delta = 0;
  float unscaled_delta = 0;
  float fixed_delta = 0.02f;
  float scale = 1;
  int64_t frames = 0;
  bool in_fixed = false;
  bool in_frame = false;
};
Clock g_clock;

// xoshiro128**
struct Rng {
  uint32_t s[4] = {0x9e3779b9u, 0x243f6a88u, 0xb7e15162u, 0x12345678u};
};
Rng g_rng;

uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

double Time::time() { return g_clock.time; }
// Inside a fixed step this is the step length, so the same movement code works in both kinds of
// update.
float Time::delta_time() { return g_clock.in_fixed ? g_clock.fixed_delta : g_clock.delta; }
float Time::fixed_delta_time() { return g_clock.fixed_delta; }
void Time::set_fixed_delta_time(float s) {
  // Zero, negative and NaN steps are ignored and the old one stays.
  if (s > 0) g_clock.fixed_delta = s;
}
float Time::time_scale() { return g_clock.scale; }
// Negative and NaN scales become 0, which halts game time while unscaled time goes on.
void Time::set_time_scale(float s) { g_clock.scale = std::max(0.0f, s); }
double Time::unscaled_time() { return g_clock.unscaled_time; }
float Time::unscaled_delta_time() { return g_clock.unscaled_delta; }
int64_t Time::frame_count() { return g_clock.frames; }
bool Time::in_fixed_step() { return g_clock.in_fixed; }

namespace time_internal {
// With dt 0.02 and a scale of 0.5, time grows by 0.01 and unscaled_time by 0.02. The count goes up
// first, so the first frame after a reset is number 1.
void begin_frame(double dt) {
  g_clock.frames += 1;
  g_clock.unscaled_delta = static_cast<float>(dt);
  g_clock.unscaled_time += dt;
  g_clock.delta = static_cast<float>(dt * g_clock.scale);
  g_clock.time += dt * g_clock.scale;
}
void set_in_fixed_step(bool on) { g_clock.in_fixed = on; }
void set_in_frame(bool on) { g_clock.in_frame = on; }
bool in_frame() { return g_clock.in_frame; }
void reset(float fixed_delta_time) {
  g_clock = Clock{};
  g_clock.fixed_delta = fixed_delta_time;
}
}  // namespace time_internal

void Random::seed(uint64_t seed) {
  uint64_t x = seed;
  for (auto& w : g_rng.s) w = static_cast<uint32_t>(splitmix(x));
  // From an all-zero state the generator would return 0 forever.
  if (!(g_rng.s[0] | g_rng.s[1] | g_rng.s[2] | g_rng.s[3])) g_rng.s[0] = 1;
}

uint32_t Random::next_u32() {
  uint32_t* s = g_rng.s;
  // Taken from the state before it is stepped; the xors below build on each other, so their order
  // matters.
  const uint32_t result = rotl(s[1] * 5, 7) * 9;
  const uint32_t t = s[1] << 9;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl(s[3], 11);
  return result;
}

// An empty range gives min without drawing. With min 3, max 7 and a draw of 2^31, the span is 4, r
// is 2 and the result 5.
int Random::range(int min, int max_exclusive) {
  if (max_exclusive <= min) return min;
  // Widened first, since the span from the lowest to the highest int overflows an int.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max_exclusive) - min);
  // Lemire's multiply-shift; the slight bias of a 32-bit draw is irrelevant here.
  uint64_t r = (static_cast<uint64_t>(next_u32()) * span) >> 32;
  return static_cast<int>(min + static_cast<int64_t>(r));
}

// Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and stays below
// 1.
float Random::value() { return static_cast<float>(next_u32() >> 8) / static_cast<float>(1 << 24); }

float Random::range(float min, float max_inclusive) {
  return min + (max_inclusive - min) * value();
}

}  // namespace tq
