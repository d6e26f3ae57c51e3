// The user interface: a canvas with a 1920×1080 reference size scaled to the
// screen, rectangles laid out in canvas units, panels that slide in and out,
// labels with inline icons, buttons, sliders and images, and pointer events.
//
// Layout: a UI object's RectTransform gives its size and anchor; its position
// is its Transform's local position (x, y) in canvas units from the anchor
// point on the parent's rectangle (the parent's centre by default). The canvas
// rectangle is centred on (0, 0), y up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/reflect.h"
#include "engine/render.h"

namespace tq {

constexpr float kCanvasReferenceWidth = 1920.0f;
constexpr float kCanvasReferenceHeight = 1080.0f;

class Canvas final : public Component {
  TQ_COMPONENT(Canvas)
 public:
  Canvas() = default;
  Canvas(const Canvas&) = default;
  int sort_order = 0;
  // Lays its children out inside the safe area (clear of a banner), as a
  // phone's screens keep clear of its own bars; a cover leaves it off.
  bool safe_area = false;

  // Canvas units per screen pixel follow from the screen size (the reference
  // is fitted inside the screen; extra room widens the canvas).
  static float scale_for(const glm::vec2& screen_size);
  static glm::vec2 canvas_size_for(const glm::vec2& screen_size);
  // Screen pixel (top-left origin, y down) to canvas point (centre origin, y up).
  static glm::vec2 screen_to_canvas(const glm::vec2& pixel, const glm::vec2& screen_size);
  static glm::vec2 canvas_to_screen(const glm::vec2& point, const glm::vec2& screen_size);
};

class RectTransform final : public Component {
  TQ_COMPONENT(RectTransform)
 public:
  RectTransform() = default;
  RectTransform(const RectTransform&) = default;
  glm::vec2 size{100.0f, 100.0f};
  glm::vec2 anchor{0.5f, 0.5f};  // on the parent's rectangle, 0..1
  glm::vec2 pivot{0.5f, 0.5f};   // on this rectangle, 0..1
  // Fills the parent's rectangle whatever its shape: a screen that follows the
  // screen's edges. Its size is then added to the parent's (negative: a
  // margin) and its position moves its centre; anchor and pivot are not used.
  bool stretch = false;
  // Laid out on the whole canvas instead of its parent's rectangle (which may
  // keep clear of a banner): a mark that belongs with the 3D view behind.
  bool whole_canvas = false;
  // Extra offset applied while drawing (the panel slide animator uses it).
  glm::vec2 draw_offset{0.0f};

  void set_size(float w, float h) { size = {w, h}; }
  // The rectangle in canvas coordinates: centre and size (scale included).
  glm::vec2 canvas_center() const;
  glm::vec2 canvas_size() const;
  bool contains(const glm::vec2& canvas_point) const;
};

// Slides a panel in (on screen) and out (off screen, its own object still
// shown). Slides run on the unscaled clock, so a paused game still animates.
class Panel : public Behaviour {
  TQ_COMPONENT(Panel)
 public:
  enum class State { kIn, kSlidingIn, kOut, kSlidingOut };
  enum class From { kTop, kBottom, kLeft, kRight };

  Panel() = default;
  Panel(const Panel&) = default;

  float slide_seconds = 0.25f;
  From from = From::kTop;
  // The button that Return or the pad's A presses while nothing is chosen,
  // and the first stop of Tab on this panel.
  Ref<GameObject> main_button;

  void slide_in();
  void slide_out();
  State state() const { return state_; }
  // On screen: its object is shown and it is in or sliding in.
  bool is_on_screen() const;
  // 0 fully out .. 1 fully in.
  float amount_in() const { return amount_; }

  void update() override;
  void late_update() override;

 private:
  void apply();
  State state_ = State::kIn;
  float amount_ = 1.0f;
};

// A run of label text: plain text or an inline icon from `<quad …/>` markup.
struct TextRun {
  bool is_icon = false;
  std::string text;  // UTF-8
  // Icon: the rectangle in the icon atlas (0..1) and its size in points
  // (negative: relative to the font size, as the markup's size=-70).
  float icon_x = 0, icon_y = 0, icon_w = 0, icon_h = 0, icon_size = 0;
  int material = 0;
};
std::vector<TextRun> parse_rich_text(const std::string& text);
// The same into `runs`, whose entries keep their memory.
void parse_rich_text(const std::string& text, std::vector<TextRun>& runs);

enum class TextAlign { kLeft, kCenter, kRight };

class Label : public Component {
  TQ_COMPONENT(Label)
 public:
  Label() = default;
  Label(const Label&) = default;
  std::string text;
  float font_size = 48.0f;  // canvas units
  glm::vec4 color{1.0f};
  TextAlign align = TextAlign::kCenter;
  bool bold = false;
  bool rich_text = true;
  // Drawn as a 3D text in the world instead of on the canvas.
  bool world_space = false;

  void set_text(std::string t) { text = std::move(t); }
  const std::vector<TextRun>& runs() const;

 private:
  mutable std::string parsed_text_;
  mutable bool parsed_rich_ = true;  // rich_text when runs_ was made
  mutable std::vector<TextRun> runs_;
};

class Image : public Component {
  TQ_COMPONENT(Image)
 public:
  Image() = default;
  Image(const Image&) = default;
  glm::vec4 color{1.0f};
  TexturePtr texture;
  glm::vec4 uv_rect{0.0f, 0.0f, 1.0f, 1.0f};  // x, y, w, h in the texture
  float corner_radius = 0.0f;                  // canvas units, rounded rectangle
  bool raycast_target = true;                  // takes pointer events
};

class Button : public Component {
  TQ_COMPONENT(Button)
 public:
  Button() = default;
  Button(const Button&) = default;
  bool interactable = true;
  glm::vec4 normal_color{1.0f};
  glm::vec4 pressed_color{0.75f, 0.75f, 0.75f, 1.0f};
  glm::vec4 disabled_color{0.55f, 0.55f, 0.55f, 0.6f};
  Ref<GameObject> on_click_target;
  std::string on_click_message;
  std::function<void()> on_click_code;  // extra code-side handler (not copied meaningfully)

  void bind(GameObject& target, std::string message);
  // As a tap would: nothing if not interactable or not on screen.
  bool click();
  // click() for the message table and scripts (messages return nothing).
  void tap() { click(); }
  bool pressed() const { return pressed_; }

 private:
  friend class UiSystem;
  bool pressed_ = false;
};

class Slider : public Component {
  TQ_COMPONENT(Slider)
 public:
  Slider() = default;
  Slider(const Slider&) = default;
  float min_value = 0.0f;
  float max_value = 1.0f;
  bool whole_numbers = false;
  bool interactable = true;
  glm::vec4 fill_color{0.3f, 0.7f, 1.0f, 1.0f};
  glm::vec4 background_color{0.1f, 0.1f, 0.15f, 0.8f};
  bool show_handle = true;
  Ref<GameObject> on_change_target;
  std::string on_change_message;

  void bind(GameObject& target, std::string message);
  float value() const { return value_; }
  // Clamped (and rounded with whole_numbers); a different value runs the
  // change handler, from code as from a finger.
  void set_value(float v);
  // Sets without running the handler.
  void set_value_without_notify(float v);
  float normalized_value() const;

 private:
  float value_ = 0.0f;
};

// Pointer events (mouse as one finger, touches). Positions in screen pixels.
struct PointerEvent {
  int pointer_id = 0;
  glm::vec2 position{0.0f};  // screen pixels, top-left origin
  glm::vec2 delta{0.0f};
  glm::vec2 screen_size{1920.0f, 1080.0f};
  glm::vec2 canvas_point() const;
};

// Behaviours that take pointer events on their rectangle.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void on_pointer_down(const PointerEvent&) {}
  virtual void on_drag(const PointerEvent&) {}
  virtual void on_pointer_up(const PointerEvent&) {}
};

class UiSystem {
 public:
  // Fed by the input backend or the script runner.
  static void pointer_down(int id, const glm::vec2& pixel);
  static void pointer_move(int id, const glm::vec2& pixel);
  static void pointer_up(int id, const glm::vec2& pixel);
  static glm::vec2 screen_size();
  static void set_screen_size(const glm::vec2& s);
  // Canvas units kept clear at the top and bottom edges: the banner's strip
  // while one is shown.
  struct Insets {
    float top = 0.0f;
    float bottom = 0.0f;
  };
  static Insets safe_insets();
  // The topmost shown UI object under the point that takes pointer events.
  static GameObject* hit_test(const glm::vec2& canvas_point);
  // Whether the pointer is over UI (so the 3D world should not take it).
  static bool pointer_over_ui(int id);
  static void reset();
};

// UI objects are drawn in scene order within their canvas; later is on top.

// How a label's text lays out in its own rectangle with the game's font.
struct TextExtent {
  glm::vec2 size{0.0f};     // the text block, wrapped to the box (canvas units)
  float one_line = 0.0f;    // its width unwrapped (the longest of its own lines)
  int lines = 0;            // lines when wrapped to the box
  glm::vec2 box{0.0f};      // the rectangle it lays out in
};
// False when there is no font to measure with.
bool measure_label(const Label& label, TextExtent& out);
// Whether the label's text fits its box: a button's caption on one line, any
// other text wrapped within the box. `why` says how it does not.
bool label_fits(const Label& label, std::string& why);
// What a player would find wrong with the screen as it is laid out now, one
// line each: two shown buttons of one canvas that overlap, a button under the
// banner or off the screen, a shown label whose text does not fit its box.
// Panels that are not on screen are left out.
std::vector<std::string> layout_problems();

// Controls without a pointer. Tab (or the d-pad) walks the controls a player
// can use now: shown, interactable, inside the canvas and not covered by
// anything that takes pointer events. Only the topmost canvas with such
// controls counts, and while a panel is on screen only panels' controls do
// (the display behind a briefing is no stop). Panels come topmost first; in a
// panel its main button leads, then the rest in reading order. Return presses
// the chosen button, or with nothing chosen the screen's main button; the
// arrows move a chosen slider.
class UiFocus {
 public:
  // In Tab order.
  static std::vector<GameObject*> focusable();
  // The chosen control while it can still be used, else null.
  static GameObject* focused();
  static void next(bool backwards);
  // Presses the chosen button, or the main button when nothing is chosen;
  // false when nothing was pressed.
  static bool press();
  // Moves the chosen slider by `steps` (a tenth of its range each, or one
  // whole number); false when no slider is chosen.
  static bool adjust(int steps);
  static void clear();
};

// Taps are held while a screen changes: a held UI ignores pointer presses and
// Button::click() until the last hold is let go. A hold lives as long as the
// object (a routine keeps one across its waits).
class UiHold {
 public:
  UiHold();
  ~UiHold();
  UiHold(const UiHold&) = delete;
  UiHold& operator=(const UiHold&) = delete;
  static bool active();
};

// The icon atlas, drawn in code (8×8 cells). Label markup names a cell by its
// rectangle (`<quad x=0.875 y=0.875 width=0.125 height=0.125 />`, y from the
// bottom); an Image shows one with texture = icon_atlas(), uv_rect = icon_uv().
enum class Icon {
  kFlag, kTarget, kCoin, kClock, kHeart, kStar, kStarEmpty, kLock, kTank, kPlay, kPause,
  kHome, kGear, kSound, kSoundOff, kMusic, kArrowLeft, kArrowRight, kCheck, kCross, kVideo,
  kReplay, kNext, kShield, kMissile, kCircle, kSquare, kTriangle, kDiamond, kTrophy
};
TexturePtr icon_atlas();
glm::vec4 icon_uv(Icon icon);  // x, y, w, h in the atlas, as uv_rect takes them

}  // namespace tq
