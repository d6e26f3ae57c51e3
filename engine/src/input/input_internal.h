#pragma once

namespace tq::input_internal {
// Called by the frame loop once per frame before update(): applies the events
// fed since the last sample and smooths the axes over dt seconds.
void sample(float unscaled_dt);
void reset();
}  // namespace tq::input_internal
