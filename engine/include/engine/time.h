// The game clock. time() is scaled game time in seconds; a time scale of 0
// freezes it, the physics steps and game-time waits, while frames still run.
// Inside fixed_update() delta_time() is the physics step length.
#pragma once

#include <cstdint>

namespace tq {

class Time {
 public:
  static double time();
  static float delta_time();
  static float fixed_delta_time();
  static void set_fixed_delta_time(float seconds);
  static float time_scale();
  static void set_time_scale(float scale);
  static double unscaled_time();
  static float unscaled_delta_time();
  static int64_t frame_count();
  static bool in_fixed_step();
};

// The engine's seeded uniform generator (xoshiro128**): the same seed gives the
// same sequence on every platform.
class Random {
 public:
  static void seed(uint64_t seed);
  static int range(int min, int max_exclusive);       // min when the range is empty
  static float range(float min, float max_inclusive);
  static float value();                               // 0..1
  static uint32_t next_u32();
};

}  // namespace tq
