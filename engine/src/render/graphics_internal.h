// The window backend's side of the graphics level: what each level draws, and
// the frame times the automatic choice is made from.
#pragma once

namespace tq::graphics_internal {

struct Quality {
  bool shadows;
  int shadow_map_size;     // texels a side
  float resolution_scale;  // of the 3D view, against the window's pixels
  bool effects;            // particles
};

// The settings of the level frames are drawn at now.
Quality current();
// A frame was shown `seconds` after the one before it.
void frame_shown(double seconds);
// Back to the start of the automatic choice (a new window, tests).
void reset_automatic();

}  // namespace tq::graphics_internal
