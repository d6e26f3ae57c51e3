// The input model: events fed between frames are applied once per frame by
// sample(), so every behaviour of a frame sees the same keys, axes and touches.
#include "engine/input.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <string>

#include "engine/ui.h"
#include "input/input_internal.h"

namespace tq {
namespace {

// Key values index the per-key arrays and the name table directly; 0 is the unknown key, so usable
// indices run from 1 to kKeyCount - 1.
constexpr int kKeyCount = static_cast<int>(Key::kCount);
// Axis smoothing in units per second: how fast a held key pushes the axis
// towards +-1 and how fast a released one falls back; a reversal snaps to 0.
constexpr float kAxisSensitivity = 3.0f;
constexpr float kAxisGravity = 3.0f;
// Compared with the strongest pad's value in pad_axis: 0.18 reads as 0, while 0.19 and above pass
// through without rescaling.
constexpr float kGamepadDeadZone = 0.19f;
// The mouse, pressed, is one more finger.
constexpr int kMouseFingerId = 1000;

// The order must follow the Key enum, because key_name indexes this table by the enum's value and
// key_from_name casts the index back to a Key. An entry out of place would shift the names after
// it.
const char* const kKeyNames[kKeyCount] = {
    "Unknown", "Escape", "Return", "Space", "Backspace", "Tab", "Left", "Right", "Up", "Down",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "LeftShift", "RightShift", "LeftCtrl", "RightCtrl"};

// A tap has no matching kUp event: sample() presses the key and sets tap_release, and the next
// sample() lets it go, so the key is held for one frame.
struct KeyEvent {
  enum Kind { kDown, kUp, kTap } kind;
};

// held lasts from press to release, while down is true only for the frame of the press. Unlike
// keys, pads keep no record of releases.
struct PadState {
  std::array<bool, kGamepadButtonCount> held{};
  std::array<bool, kGamepadButtonCount> down{};
  std::array<bool, kGamepadButtonCount> tap_release{};
  std::array<float, 2> axis{};
};

struct State {
  // Frame view.
  std::array<bool, kKeyCount> held{};
  std::array<bool, kKeyCount> down{};
  std::array<bool, kKeyCount> up{};
  std::array<bool, kKeyCount> tap_release{};  // taps come up at the next sample
  std::array<PadState, kMaxGamepads> pads{};
  // std::less<> lets find() take a string_view without building a std::string for each lookup.
  std::map<std::string, float, std::less<>> axes;  // smoothed
  std::map<std::string, float, std::less<>> held_axes;  // not a number: released
  std::map<std::string, bool, std::less<>> buttons_down;
  std::vector<Touch> touches;
  glm::vec2 mouse{0.0f};
  std::array<bool, 3> mouse_held{};
  // Set by new key presses, new pad presses and button taps; mouse buttons and touches do not set
  // it.
  bool any_down = false;

  // Fed since the last sample.
  std::vector<std::pair<Key, KeyEvent::Kind>> key_events;
  std::vector<std::tuple<int, int, KeyEvent::Kind>> pad_events;
  std::vector<std::string> button_taps;
  struct TouchEvent {
    int id;
    TouchPhase phase;
    glm::vec2 position;  // bottom-left origin
  };
  std::vector<TouchEvent> touch_events;
  std::vector<std::pair<int, bool>> mouse_events;
  glm::vec2 pending_mouse{0.0f};
};

// The one instance behind the Input queries, the InputFeed calls and sample(), made on first use.
// Nothing here takes a lock, so feeding, sampling and reading must not overlap between threads.
State& state() {
  static State s;
  return s;
}

// Rejects the unknown key as well as values past the table, so the result can index the key
// arrays.
bool valid(Key k) {
  const int i = static_cast<int>(k);
  return i > 0 && i < kKeyCount;
}

// Flips y with the screen height at the time of the call: on a screen 1080 pixels high, a y of 100
// from the top becomes 980 from the bottom.
glm::vec2 to_bottom_left(const glm::vec2& top_left) {
  return {top_left.x, UiSystem::screen_size().y - top_left.y};
}

bool any_held(std::initializer_list<Key> keys) {
  for (Key k : keys)
    if (state().held[static_cast<size_t>(k)]) return true;
  return false;
}

// The raw target of a key-driven axis: -1, 0 or 1.
float key_axis(std::string_view name) {
  if (name == "Horizontal")
    return (any_held({Key::kRight, Key::kD}) ? 1.0f : 0.0f) -
           (any_held({Key::kLeft, Key::kA}) ? 1.0f : 0.0f);
  if (name == "Vertical")
    return (any_held({Key::kUp, Key::kW}) ? 1.0f : 0.0f) -
           (any_held({Key::kDown, Key::kS}) ? 1.0f : 0.0f);
  return 0.0f;
}

// Takes the value furthest from zero over the pads, sign kept: -0.6 on one pad beats 0.4 on
// another. The dead zone is applied to that winner, and names other than the two axes give 0.
float pad_axis(std::string_view name) {
  const int axis = name == "Horizontal" ? 0 : name == "Vertical" ? 1 : -1;
  if (axis < 0) return 0.0f;
  float best = 0.0f;
  for (const PadState& p : state().pads) {
    const float v = p.axis[static_cast<size_t>(axis)];
    if (std::fabs(v) > std::fabs(best)) best = v;
  }
  return std::fabs(best) < kGamepadDeadZone ? 0.0f : best;
}

// Lands exactly on the target once it is within one step, so the value neither overshoots nor
// jitters around it. The step must not be negative.
float move_towards(float from, float to, float step) {
  if (std::fabs(to - from) <= step) return to;
  return from + (to > from ? step : -step);
}

// With dt = 0.1 a held key moves the axis by 0.3 per frame, so full deflection takes about a third
// of a second. Reversing from 0.8 to a target of -1 first drops to 0 and then steps to -0.3 in the
// same frame.
void smooth_axis(const char* name, float dt) {
  State& s = state();
  float& v = s.axes[name];
  const float target = key_axis(name);
  if (target == 0.0f) {
    v = move_towards(v, 0.0f, kAxisGravity * dt);
  } else {
    if (v != 0.0f && (v > 0.0f) != (target > 0.0f)) v = 0.0f;  // reversal snaps
    v = move_towards(v, target, kAxisSensitivity * dt);
  }
}

void apply_touches() {
  State& s = state();
  // Last frame's ended touches go; the rest stand still unless an event moves them.
  std::erase_if(s.touches, [](const Touch& t) {
    return t.phase == TouchPhase::kEnded || t.phase == TouchPhase::kCanceled;
  });
  for (Touch& t : s.touches) {
    t.phase = TouchPhase::kStationary;
    t.delta_position = glm::vec2(0.0f);
  }
  // A touch that begins and ends between two frames is seen as began for one
  // frame and ended the next, so a quick tap is never lost.
  std::vector<State::TouchEvent> later;
  // Events are applied in the order they were fed, so several moves of one finger add up: from x =
  // 10 to 13 and then 17, delta_position.x is 7.
  for (const State::TouchEvent& e : s.touch_events) {
    auto it = std::find_if(s.touches.begin(), s.touches.end(),
                           [&](const Touch& t) { return t.finger_id == e.id; });
    const bool ending = e.phase == TouchPhase::kEnded || e.phase == TouchPhase::kCanceled;
    // A finger not yet known starts a touch even if its first event is a move, while an end for an
    // unknown finger is dropped. A second begin for a known finger replaces the old touch, so an
    // id is not listed twice.
    if (it == s.touches.end() || e.phase == TouchPhase::kBegan) {
      if (it != s.touches.end()) s.touches.erase(it);
      if (!ending) s.touches.push_back(Touch{e.id, TouchPhase::kBegan, e.position, glm::vec2(0.0f)});
      continue;
    }
    // Putting the end off keeps kBegan visible for this frame; the next call sets the touch to
    // kStationary first, and then the kept end applies.
    if (ending && it->phase == TouchPhase::kBegan) {
      later.push_back(e);
      continue;
    }
    it->delta_position += e.position - it->position;
    it->position = e.position;
    // A touch that begins and moves within one frame still reports kBegan, with the movement in
    // delta_position.
    if (ending || (e.phase == TouchPhase::kMoved && it->phase != TouchPhase::kBegan))
      it->phase = e.phase;
  }
  // The postponed ends become the start of the next queue, ahead of whatever is fed later, which
  // keeps each finger's events in order.
  s.touch_events = std::move(later);
}

}  // namespace

// Matching ignores case and tries the table before the few aliases below. A name that matches
// neither gives kUnknown, which the key queries answer with false.
Key key_from_name(std::string_view name) {
  auto lower = [](std::string_view a) {
    std::string out(a);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string wanted = lower(name);
  for (int i = 1; i < kKeyCount; ++i)
    if (lower(kKeyNames[i]) == wanted) return static_cast<Key>(i);
  if (wanted == "esc") return Key::kEscape;
  if (wanted == "enter") return Key::kReturn;
  if (wanted == "leftarrow") return Key::kLeft;
  if (wanted == "rightarrow") return Key::kRight;
  if (wanted == "uparrow") return Key::kUp;
  if (wanted == "downarrow") return Key::kDown;
  return Key::kUnknown;
}

const char* key_name(Key k) {
  const int i = static_cast<int>(k);
  return i >= 0 && i < kKeyCount ? kKeyNames[i] : "Unknown";
}

bool Input::get_key_down(Key k) { return valid(k) && state().down[static_cast<size_t>(k)]; }
bool Input::get_key(Key k) { return valid(k) && state().held[static_cast<size_t>(k)]; }
bool Input::get_key_up(Key k) { return valid(k) && state().up[static_cast<size_t>(k)]; }

// A held axis overrides keys and pads altogether, even when it is held at 0. Otherwise whichever
// of the smoothed key value and the pad value is further from zero wins, and the key value wins a
// tie.
float Input::get_axis(std::string_view name) {
  State& s = state();
  if (auto it = s.held_axes.find(name); it != s.held_axes.end() && !std::isnan(it->second))
    return it->second;
  float v = 0.0f;
  if (auto it = s.axes.find(name); it != s.axes.end()) v = it->second;
  const float pad = pad_axis(name);
  if (std::fabs(pad) > std::fabs(v)) v = pad;
  return std::clamp(v, -1.0f, 1.0f);
}

// Keys answer at full strength without smoothing, unless the axis is held. Everything else gives
// the sign of get_axis: a pad at 0.3 reads as 1. After a key is released, the smoothed value keeps
// the result non-zero until it has fallen back to 0.
float Input::get_axis_raw(std::string_view name) {
  const float v = get_axis(name);
  const float k = key_axis(name);
  const auto& held = state().held_axes;
  const auto it = held.find(name);
  if (k != 0.0f && (it == held.end() || std::isnan(it->second))) return k;
  return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
}

bool Input::get_button_down(std::string_view name) {
  State& s = state();
  if (auto it = s.buttons_down.find(name); it != s.buttons_down.end() && it->second) return true;
  if (name == "Jump") return s.down[static_cast<size_t>(Key::kSpace)];
  return false;
}

// A tapped button counts as held only in its one down frame; "Jump" also stays held for as long as
// Space is.
bool Input::get_button(std::string_view name) {
  if (get_button_down(name)) return true;
  if (name == "Jump") return state().held[static_cast<size_t>(Key::kSpace)];
  return false;
}

bool Input::get_gamepad_button_down(int pad, int button) {
  // Pads are numbered from 1 and 0 asks about any pad, which is why pad may equal kMaxGamepads and
  // pad - 1 is the array index.
  if (button < 0 || button >= kGamepadButtonCount || pad < 0 || pad > kMaxGamepads) return false;
  const auto& pads = state().pads;
  if (pad == 0)
    return std::any_of(pads.begin(), pads.end(),
                       [&](const PadState& p) { return p.down[static_cast<size_t>(button)]; });
  return pads[static_cast<size_t>(pad - 1)].down[static_cast<size_t>(button)];
}

int Input::touch_count() { return static_cast<int>(state().touches.size()); }

Touch Input::get_touch(int index) {
  const auto& t = state().touches;
  // An index out of range gives a default Touch, so a stale index reads no memory outside the
  // list.
  if (index < 0 || index >= static_cast<int>(t.size())) return Touch{};
  return t[static_cast<size_t>(index)];
}

glm::vec2 Input::mouse_position() { return state().mouse; }

bool Input::mouse_button(int b) {
  return b >= 0 && b < 3 && state().mouse_held[static_cast<size_t>(b)];
}

bool Input::any_key_down() { return state().any_down; }

// Only queued here; held, down and up do not change until the next sample().
void InputFeed::key(Key k, bool down) {
  if (valid(k)) state().key_events.emplace_back(k, down ? KeyEvent::kDown : KeyEvent::kUp);
}

void InputFeed::key_tap(Key k) {
  if (valid(k)) state().key_events.emplace_back(k, KeyEvent::kTap);
}

void InputFeed::gamepad_button(int pad, int button, bool down) {
  state().pad_events.emplace_back(pad, button, down ? KeyEvent::kDown : KeyEvent::kUp);
}

void InputFeed::gamepad_tap(int pad, int button) {
  state().pad_events.emplace_back(pad, button, KeyEvent::kTap);
}

// Unlike buttons, the axis is written straight into the pad's state, so get_axis sees it before
// the next sample(). It keeps its value until set again or cleared by release_all() or reset().
void InputFeed::set_gamepad_axis(int pad, int axis, float value) {
  if (pad < 1 || pad > kMaxGamepads || axis < 0 || axis > 1) return;
  state().pads[static_cast<size_t>(pad - 1)].axis[static_cast<size_t>(axis)] =
      std::clamp(value, -1.0f, 1.0f);
}

void InputFeed::button_tap(std::string_view name) { state().button_taps.emplace_back(name); }

// Takes effect at once and lasts until released with a value that is not a number; other values
// are clamped to -1..1.
void InputFeed::hold_axis(std::string_view name, float value) {
  State& s = state();
  if (std::isnan(value)) {
    // Released: the entry stays (not a number reads as not held) for the next hold.
    if (auto it = s.held_axes.find(name); it != s.held_axes.end()) it->second = value;
    return;
  }
  s.held_axes[std::string(name)] = std::clamp(value, -1.0f, 1.0f);
}

void InputFeed::touch(int finger_id, TouchPhase phase, const glm::vec2& position_pixels_top_left) {
  state().touch_events.push_back({finger_id, phase, to_bottom_left(position_pixels_top_left)});
}

void InputFeed::mouse_move(const glm::vec2& pixel_top_left) {
  State& s = state();
  s.pending_mouse = to_bottom_left(pixel_top_left);
  // With the left button down, mouse movement is also fed as the mouse finger's drag.
  if (s.mouse_held[0]) s.touch_events.push_back({kMouseFingerId, TouchPhase::kMoved, s.pending_mouse});
}

void InputFeed::mouse_button(int b, bool down) {
  State& s = state();
  if (b < 0 || b >= 3) return;
  s.mouse_events.emplace_back(b, down);
  // Comparing with the current state keeps a repeated press or release from starting or ending the
  // mouse finger twice.
  if (b == 0 && down != s.mouse_held[0])
    s.touch_events.push_back(
        {kMouseFingerId, down ? TouchPhase::kBegan : TouchPhase::kEnded, s.pending_mouse});
  // Updated at feed time so that a move fed right after the press already counts as a drag, before
  // any sample().
  s.mouse_held[static_cast<size_t>(b)] = down;
}

// Key, pad button and touch releases are queued, so the next sample() still reports keys as up and
// touches as ended. Pad axes and held axes drop at once.
void InputFeed::release_all() {
  State& s = state();
  for (int i = 1; i < kKeyCount; ++i)
    if (s.held[static_cast<size_t>(i)]) s.key_events.emplace_back(static_cast<Key>(i), KeyEvent::kUp);
  for (int p = 0; p < kMaxGamepads; ++p) {
    for (int b = 0; b < kGamepadButtonCount; ++b)
      if (s.pads[static_cast<size_t>(p)].held[static_cast<size_t>(b)])
        s.pad_events.emplace_back(p + 1, b, KeyEvent::kUp);
    s.pads[static_cast<size_t>(p)].axis = {};
  }
  s.held_axes.clear();
  for (const Touch& t : s.touches) s.touch_events.push_back({t.finger_id, TouchPhase::kEnded, t.position});
}

namespace input_internal {

// The order matters: the one-frame flags are cleared and last frame's taps released before new
// events apply, and the axes are smoothed last because key_axis reads the held keys.
void sample(float unscaled_dt) {
  State& s = state();
  s.down.fill(false);
  s.up.fill(false);
  s.any_down = false;
  // The names stay, marked up: a button pressed again reuses its entry.
  for (auto& [name, down] : s.buttons_down) down = false;
  for (size_t i = 0; i < s.tap_release.size(); ++i) {
    if (!s.tap_release[i]) continue;
    s.tap_release[i] = false;
    s.held[i] = false;
    s.up[i] = true;
  }
  // A press and release between two samples leaves both down and up true with held false, so
  // get_key_down catches it although get_key does not.
  for (auto [k, kind] : s.key_events) {
    const auto i = static_cast<size_t>(k);
    if (kind == KeyEvent::kUp) {
      if (s.held[i]) s.up[i] = true;
      s.held[i] = false;
      continue;
    }
    // Only a change from released to held counts as a press, so repeated down events for a held
    // key do not set down again.
    if (!s.held[i]) {
      s.down[i] = true;
      s.any_down = true;
    }
    s.held[i] = true;
    if (kind == KeyEvent::kTap) s.tap_release[i] = true;
  }
  s.key_events.clear();

  for (PadState& p : s.pads) {
    p.down.fill(false);
    for (size_t b = 0; b < p.tap_release.size(); ++b) {
      if (p.tap_release[b]) p.held[b] = false;
      p.tap_release[b] = false;
    }
  }
  for (auto [pad, button, kind] : s.pad_events) {
    // The feed functions queue pad numbers unchecked, so the range is tested here before they
    // index the arrays.
    if (pad < 1 || pad > kMaxGamepads || button < 0 || button >= kGamepadButtonCount) continue;
    PadState& p = s.pads[static_cast<size_t>(pad - 1)];
    const auto b = static_cast<size_t>(button);
    if (kind == KeyEvent::kUp) {
      p.held[b] = false;
      continue;
    }
    if (!p.held[b]) {
      p.down[b] = true;
      s.any_down = true;
    }
    p.held[b] = true;
    if (kind == KeyEvent::kTap) p.tap_release[b] = true;
  }
  s.pad_events.clear();

  for (const std::string& name : s.button_taps) {
    s.buttons_down[name] = true;
    s.any_down = true;
  }
  s.button_taps.clear();
  // The position changes only here, so mouse_position() stays the same through the frame however
  // many moves are fed.
  s.mouse = s.pending_mouse;
  s.mouse_events.clear();
  apply_touches();

  smooth_axis("Horizontal", unscaled_dt);
  smooth_axis("Vertical", unscaled_dt);
}

// Drops queued events along with the current state, so nothing is reported as released, unlike
// release_all().
void reset() { state() = State{}; }

}  // namespace input_internal
}  // namespace tq
