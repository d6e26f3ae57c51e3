// Input as the game reads it: keys and gamepad buttons that went down this
// frame, the smoothed axes "Horizontal" and "Vertical", the button "Jump",
// touches (the mouse counts as one), sampled once per frame before update().
#pragma once

#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace tq {

enum class Key {
  kUnknown = 0,
  kEscape, kReturn, kSpace, kBackspace, kTab,
  kLeft, kRight, kUp, kDown,
  kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM,
  kN, kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, kY, kZ,
  k0, k1, k2, k3, k4, k5, k6, k7, k8, k9,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kLeftShift, kRightShift, kLeftCtrl, kRightCtrl,
  kCount
};
// "Escape", "X", "Space", "Left", "A", "7", "F11"... (case-insensitive).
Key key_from_name(std::string_view name);
const char* key_name(Key k);

enum class TouchPhase { kBegan, kMoved, kStationary, kEnded, kCanceled };

struct Touch {
  int finger_id = 0;
  TouchPhase phase = TouchPhase::kBegan;
  glm::vec2 position{0.0f};        // screen pixels, origin bottom-left, y up
  glm::vec2 delta_position{0.0f};  // since the last frame
};

// Gamepad buttons as the game numbers them (1-based pads): 0 A/cross (back),
// 1 B, 2 X, 3 Y, 4 left shoulder, 5 right shoulder, 6 back/select, 7 start,
// 8 left stick, 9 right stick, 10 guide, 11-14 d-pad up/down/left/right,
// 15 the pause button (start on most pads also reports 15).
constexpr int kGamepadButtonCount = 20;
constexpr int kMaxGamepads = 4;

class Input {
 public:
  static bool get_key_down(Key k);
  static bool get_key(Key k);
  static bool get_key_up(Key k);
  static float get_axis(std::string_view name);      // -1..1
  static float get_axis_raw(std::string_view name);  // -1, 0 or 1
  static bool get_button_down(std::string_view name);
  static bool get_button(std::string_view name);
  // pad is 1-based; pad 0 means any pad.
  static bool get_gamepad_button_down(int pad, int button);
  static int touch_count();
  static Touch get_touch(int index);
  static glm::vec2 mouse_position();  // pixels, bottom-left origin
  static bool mouse_button(int b);
  static bool any_key_down();
};

// Fed by a backend (SDL events) or the scenario script, between frames.
class InputFeed {
 public:
  static void key(Key k, bool down);
  static void key_tap(Key k);  // down for one frame
  static void gamepad_button(int pad, int button, bool down);
  static void gamepad_tap(int pad, int button);
  static void set_gamepad_axis(int pad, int axis, float value);  // 0 left x, 1 left y (up +)
  static void button_tap(std::string_view name);
  // Holds a named axis at a value until released with hold_axis(name, NAN).
  static void hold_axis(std::string_view name, float value);
  static void touch(int finger_id, TouchPhase phase, const glm::vec2& position_pixels_top_left);
  static void mouse_move(const glm::vec2& pixel_top_left);
  static void mouse_button(int b, bool down);
  static void release_all();
};


}  // namespace tq
