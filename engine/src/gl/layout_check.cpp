// The layout as a player meets it: text measured with the font the window
// draws with, and the shown buttons checked against each other, the banner
// and the screen's edges. Tests and the screenshot tour ask; nothing here draws.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/ads_sdk.h"
#include "engine/ui.h"
#include "gl/font.h"
#include "ui/ui_internal.h"

namespace tq {

namespace {

// Rounding of the rasteriser and of the layout's own arithmetic.
constexpr float kSlack = 1.0f;

// Corners in canvas units, lo at or below hi on both axes. Boxes that only touch, or reach into
// each other by no more than kSlack, do not overlap: spans 0..100 and 99..200 pass as apart,
// 0..100 and 98..200 do not.
struct Box {
  glm::vec2 lo{0.0f}, hi{0.0f};
  bool overlaps(const Box& o) const {
    return lo.x + kSlack < o.hi.x && o.lo.x + kSlack < hi.x && lo.y + kSlack < o.hi.y &&
           o.lo.y + kSlack < hi.y;
  }
};

// The absolute value keeps lo at or below hi even for a negative size; the comparisons in overlaps
// rely on that order.
Box box_of(const RectTransform& rt) {
  const glm::vec2 c = rt.canvas_center(), h = glm::abs(rt.canvas_size()) * 0.5f;
  return {c - h, c + h};
}

std::string path_of(const GameObject& o) {
  std::string p = o.name;
  for (const GameObject* a = o.transform().parent(); a; a = a->transform().parent())
    p = a->name + "/" + p;
  return p;
}

// Shown, and on no panel that is away or going.
bool on_screen(const GameObject& o) {
  // The walk below starts at the object itself, so a panel on the very same object counts too. A
  // disabled panel hides nothing.
  if (!o.active_in_hierarchy()) return false;
  for (const GameObject* a = &o; a; a = a->transform().parent())
    if (const Panel* p = a->get_component<Panel>(); p && p->enabled() && !p->is_on_screen())
      return false;
  return true;
}

// Starts at the parent: a label on the button's own object is not a caption, one at any depth
// below it is.
bool is_caption(const GameObject& o) {
  for (const GameObject* a = o.transform().parent(); a; a = a->transform().parent())
    if (a->get_component<Button>()) return true;
  return false;
}

// Whole units are enough for a message: a complaint needs an excess above kSlack, so the two
// rounded figures it is about always differ.
std::string number(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

}  // namespace

// Lays the text out twice, wrapped into the box and then unwrapped, for the one-line width. On
// false, `out` is left untouched.
bool measure_label(const Label& label, TextExtent& out) {
  const draw::Font* font = draw::default_font();
  if (!font || !label.has_owner()) return false;
  const RectTransform* rt = label.game_object().get_component<RectTransform>();
  // Without a RectTransform the box is zero.
  out.box = rt ? glm::abs(rt->canvas_size()) : glm::vec2(0.0f);
  const draw::TextLayout wrapped =
      draw::layout_text(*font, label.runs(), label.font_size, label.bold, label.align, out.box);
  const draw::TextLayout single = draw::layout_text(*font, label.runs(), label.font_size,
                                                    label.bold, label.align, out.box, false);
  out.size = wrapped.size;
  out.lines = wrapped.lines;
  out.one_line = single.size.x;
  return true;
}

// Writes `why` only when it returns false. Empty and world-space labels pass unmeasured.
bool label_fits(const Label& label, std::string& why) {
  if (label.text.empty() || label.world_space) return true;
  TextExtent e;
  if (!measure_label(label, e)) return true;  // nothing to measure with
  const bool caption = label.has_owner() && is_caption(label.game_object());
  const std::string quoted = "\"" + label.text + "\"";
  // Captions are held to one line, and before the general test: 260 units of text in a box 200
  // wide may wrap and fit as body text, but fails as a caption.
  if (caption && e.one_line > e.box.x + kSlack) {
    why = quoted + " needs " + number(e.one_line) + " on one line in a box " + number(e.box.x) +
          " wide";
    return false;
  }
  if (e.size.x > e.box.x + kSlack || e.size.y > e.box.y + kSlack) {
    why = quoted + " needs " + number(e.size.x) + "x" + number(e.size.y) + " in a box " +
          number(e.box.x) + "x" + number(e.box.y);
    return false;
  }
  return true;
}

std::vector<std::string> layout_problems() {
  std::vector<std::string> out;
  // The canvas origin is at the centre, so half the size gives both corners: 1920x1080 becomes
  // -960..960 by -540..540.
  const glm::vec2 half = Canvas::canvas_size_for(UiSystem::screen_size()) * 0.5f;
  const Box screen{-half, half};
  std::optional<Box> banner;
  if (const std::optional<ads::BannerInfo> b = ads::current_banner()) {
    const glm::vec2 size = ui_internal::banner_size(*b, half * 2.0f);
    // The same placement as banner_boxes uses for drawing; change both together. With half.y 540
    // and a strip 100 high, the top banner spans 440 to 540.
    const float y = b->position == ads::AdPosition::kTop ? half.y - size.y * 0.5f
                                                         : -half.y + size.y * 0.5f;
    banner = Box{{-size.x * 0.5f, y - size.y * 0.5f}, {size.x * 0.5f, y + size.y * 0.5f}};
  }

  struct Shown {
    const GameObject* obj;
    int layer;
    Box box;
  };
  std::vector<Shown> buttons;
  for (GameObject* o : scene_objects()) {
    if (!on_screen(*o)) continue;
    const RectTransform* rt = o->get_component<RectTransform>();
    if (!rt) continue;
    if (const Label* l = o->get_component<Label>(); l && l->enabled()) {
      // Checked before the button test below, since one object may carry both a label and a
      // button.
      std::string why;
      if (!label_fits(*l, why)) out.push_back("label " + path_of(*o) + ": " + why);
    }
    const Button* b = o->get_component<Button>();
    if (!b || !b->enabled()) continue;
    const Canvas* canvas = o->get_component_in_parent<Canvas>();
    const Box box = box_of(*rt);
    buttons.push_back({o, canvas ? canvas->sort_order : 0, box});
    const std::string name = "button " + path_of(*o);
    if (box.lo.x < screen.lo.x - kSlack || box.hi.x > screen.hi.x + kSlack ||
        box.lo.y < screen.lo.y - kSlack || box.hi.y > screen.hi.y + kSlack)
      out.push_back(name + ": off the screen's edge");
    if (banner && box.overlaps(*banner)) out.push_back(name + ": under the banner");
  }
  // Starting j after i reports each pair once and never sets a button against itself.
  for (size_t i = 0; i < buttons.size(); ++i)
    for (size_t j = i + 1; j < buttons.size(); ++j) {
      const Shown& a = buttons[i];
      const Shown& b = buttons[j];
      // Buttons on canvases of different sort order may cover each other, as a dialog does what
      // lies beneath it.
      if (a.layer != b.layer || !a.box.overlaps(b.box)) continue;
      out.push_back("buttons " + path_of(*a.obj) + " and " + path_of(*b.obj) + " overlap");
    }
  return out;
}

}  // namespace tq
