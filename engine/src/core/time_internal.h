#pragma once

#include <cstdint>

namespace tq::time_internal {
// Start of a frame of `unscaled_dt` seconds: advances both clocks.
void begin_frame(double unscaled_dt);
void set_in_fixed_step(bool on);
// Whether a frame is being run (false between frames).
void set_in_frame(bool on);
bool in_frame();
void reset(float fixed_delta_time);
}  // namespace tq::time_internal
