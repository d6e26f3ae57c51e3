// The UI data model: canvas scaling, rectangle layout, panel slides, labels,
// buttons, sliders and the pointer events that reach them. The GL backend
// draws from these; headless runs and tests use them as they are.
#include <algorithm>
#include <cmath>
#include <map>

#include "engine/log.h"
#include "engine/message.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "ui/ui_internal.h"

namespace tq {

// --- type tables ----------------------------------------------------------

TQ_TYPE(Canvas) {
  return TypeBuilder<Canvas>("Canvas")
      .field("sort_order", &Canvas::sort_order)
      .field("safe_area", &Canvas::safe_area);
}

TQ_TYPE(RectTransform) {
  return TypeBuilder<RectTransform>("RectTransform")
      .field("size", &RectTransform::size)
      .field("anchor", &RectTransform::anchor)
      .field("pivot", &RectTransform::pivot)
      .field("stretch", &RectTransform::stretch)
      .field("whole_canvas", &RectTransform::whole_canvas)
      .field("draw_offset", &RectTransform::draw_offset);
}

TQ_TYPE(Panel) {
  return TypeBuilder<Panel>("Panel")
      .field("slide_seconds", &Panel::slide_seconds)
      .field("from", &Panel::from)
      .field("main_button", &Panel::main_button)
      .field("state", &Panel::state_)  // kIn 0, kSlidingIn 1, kOut 2, kSlidingOut 3
      .message("slide_in", &Panel::slide_in)
      .message("slide_out", &Panel::slide_out);
}

TQ_TYPE(Label) {
  return TypeBuilder<Label>("Label")
      .field("text", &Label::text)
      .field("font_size", &Label::font_size)
      .field("color", &Label::color)
      .field("align", &Label::align)
      .field("bold", &Label::bold)
      .field("rich_text", &Label::rich_text)
      .field("world_space", &Label::world_space)
      .message("set_text", &Label::set_text);
}

TQ_TYPE(Image) {
  return TypeBuilder<Image>("Image")
      .field("color", &Image::color)
      .field("texture", &Image::texture)
      .field("uv_rect", &Image::uv_rect)
      .field("corner_radius", &Image::corner_radius)
      .field("raycast_target", &Image::raycast_target);
}

TQ_TYPE(Button) {
  // The "click" message is bound to tap(), while the pointer and keyboard paths call click()
  // directly.
  return TypeBuilder<Button>("Button")
      .field("interactable", &Button::interactable)
      .field("normal_color", &Button::normal_color)
      .field("pressed_color", &Button::pressed_color)
      .field("disabled_color", &Button::disabled_color)
      .field("on_click_target", &Button::on_click_target)
      .field("on_click_message", &Button::on_click_message)
      .message("click", &Button::tap);
}

TQ_TYPE(Slider) {
  // The "value" entry names value_ itself, not set_value, so the clamping and the change message
  // belong to the two messages below and not to the field.
  return TypeBuilder<Slider>("Slider")
      .field("min_value", &Slider::min_value)
      .field("max_value", &Slider::max_value)
      .field("whole_numbers", &Slider::whole_numbers)
      .field("interactable", &Slider::interactable)
      .field("fill_color", &Slider::fill_color)
      .field("background_color", &Slider::background_color)
      .field("show_handle", &Slider::show_handle)
      .field("on_change_target", &Slider::on_change_target)
      .field("on_change_message", &Slider::on_change_message)
      .field("value", &Slider::value_)
      .message("set_value", &Slider::set_value)
      .message("set_value_without_notify", &Slider::set_value_without_notify);
}

// --- canvas -----------------------------------------------------------------

float Canvas::scale_for(const glm::vec2& screen_size) {
  if (screen_size.x <= 0.0f || screen_size.y <= 0.0f) return 1.0f;
  // The smaller ratio wins, so the whole reference rectangle fits on the screen: a screen twice
  // the reference width and three times its height scales by 2.
  return std::min(screen_size.x / kCanvasReferenceWidth, screen_size.y / kCanvasReferenceHeight);
}

glm::vec2 Canvas::canvas_size_for(const glm::vec2& screen_size) {
  if (screen_size.x <= 0.0f || screen_size.y <= 0.0f)
    return {kCanvasReferenceWidth, kCanvasReferenceHeight};
  // One side comes out at its reference length and the other at that or longer. With the scale of
  // 2 from a screen 2 by 3 times the reference, the canvas is the reference width by 1.5 times the
  // reference height.
  return screen_size / scale_for(screen_size);
}

glm::vec2 Canvas::screen_to_canvas(const glm::vec2& pixel, const glm::vec2& screen_size) {
  const float s = scale_for(screen_size);
  // Canvas points start at the screen's centre with y upwards, pixels at the top left with y
  // downwards, hence the swapped subtraction. On a 1920 by 1080 screen at scale 2, pixel (0, 0) is
  // (-480, 270).
  return {(pixel.x - 0.5f * screen_size.x) / s, (0.5f * screen_size.y - pixel.y) / s};
}

glm::vec2 Canvas::canvas_to_screen(const glm::vec2& point, const glm::vec2& screen_size) {
  const float s = scale_for(screen_size);
  return {0.5f * screen_size.x + point.x * s, 0.5f * screen_size.y - point.y * s};
}

// --- layout -------------------------------------------------------------------

namespace {

// A rectangle in canvas units, measured from the canvas centre with y upwards. The size can be
// negative when an object's scale is, so code that needs extents takes its absolute value.
struct Rect {
  glm::vec2 center{0.0f};
  glm::vec2 size{0.0f};
};

Rect whole_canvas() { return {glm::vec2(0.0f), Canvas::canvas_size_for(UiSystem::screen_size())}; }

// The canvas less the insets of the safe area.
Rect safe_canvas() {
  Rect r = whole_canvas();
  const UiSystem::Insets in = UiSystem::safe_insets();
  r.size.y = std::max(0.0f, r.size.y - in.top - in.bottom);
  // The centre moves by half the difference of the insets, so only the inset side gives way: with
  // 150 at the top of a 1080 canvas the height is 930 and the centre -75, spanning -540 to 390.
  r.center.y += 0.5f * (in.bottom - in.top);
  return r;
}

// The object's rectangle in canvas units. A root canvas covers the whole
// canvas; any other object sits on its parent's rectangle (the whole canvas
// when the parent has none): the anchor point on the parent, plus the local
// position scaled by the parent's scale, with the pivot and the draw offset.
// `rt` is the object's own RectTransform (null if none): each object's is
// looked up once, on the way up.
Rect rect_of(const GameObject& obj, const RectTransform* rt) {
  const GameObject* parent = obj.transform().parent();
  const RectTransform* parent_rt = parent ? parent->get_component<RectTransform>() : nullptr;
  const bool parent_has_rect = parent_rt != nullptr;
  // Only a canvas with no rectangle above it is a root. A Canvas nested under a parent with a
  // RectTransform is laid out like any other object, and its safe_area is not looked at here.
  if (!parent_has_rect && (!rt || obj.get_component<Canvas>())) {
    const Canvas* canvas = obj.get_component<Canvas>();
    return canvas && canvas->safe_area ? safe_canvas() : whole_canvas();
  }
  // The whole_canvas flag swaps only the outer rectangle; the parent's scale still applies to the
  // local position below. Otherwise this recurses up the parents, so each query works out the
  // whole chain again and nothing is cached.
  const Rect outer =
      parent_has_rect && !(rt && rt->whole_canvas) ? rect_of(*parent, parent_rt) : whole_canvas();
  const glm::vec2 parent_scale = parent ? glm::vec2(parent->transform().lossy_scale()) : glm::vec2(1.0f);
  // When stretched, size is a difference from the outer rectangle: (-40, -20) leaves a margin of
  // 20 at each side and 10 above and below. Anchor, pivot and the object's own scale play no part,
  // and a margin larger than the parent ends at zero size.
  if (rt && rt->stretch) {
    Rect r;
    r.center = outer.center + glm::vec2(obj.transform().local_position()) * parent_scale +
               rt->draw_offset;
    r.size = glm::max(outer.size + rt->size, glm::vec2(0.0f));
    return r;
  }
  const glm::vec2 anchor = rt ? rt->anchor : glm::vec2(0.5f);
  const glm::vec2 pivot = rt ? rt->pivot : glm::vec2(0.5f);
  const glm::vec2 own_scale(obj.transform().lossy_scale());
  Rect r;
  r.size = (rt ? rt->size : glm::vec2(0.0f)) * own_scale;
  // Example at scale 1: on a 400 wide parent centred at 0, anchor x 0, pivot x 0, local x 10 and
  // width 100 put the pivot point at -190 and the centre at -140, so the left edge stands 10
  // inside the parent's.
  const glm::vec2 pivot_point = outer.center + (anchor - 0.5f) * outer.size +
                                glm::vec2(obj.transform().local_position()) * parent_scale;
  r.center = pivot_point + (0.5f - pivot) * r.size + (rt ? rt->draw_offset : glm::vec2(0.0f));
  return r;
}

Rect rect_of(const GameObject& obj) { return rect_of(obj, obj.get_component<RectTransform>()); }

}  // namespace

glm::vec2 RectTransform::canvas_center() const {
  return has_owner() ? rect_of(game_object()).center : glm::vec2(0.0f);
}

glm::vec2 RectTransform::canvas_size() const {
  // Without an owner there is no parent or scale to lay out against, so the plain size field is
  // returned.
  return has_owner() ? rect_of(game_object()).size : size;
}

bool RectTransform::contains(const glm::vec2& p) const {
  if (!has_owner()) return false;
  const Rect r = rect_of(game_object());
  const glm::vec2 d = glm::abs(p - r.center);
  // The absolute value keeps an object mirrored by a negative scale hittable. Points exactly on an
  // edge count as inside.
  const glm::vec2 h = glm::abs(r.size) * 0.5f;
  return d.x <= h.x && d.y <= h.y;
}

// --- panel --------------------------------------------------------------------

void Panel::slide_in() {
  // A panel that is sliding out does get past this check. amount_ is left as it is, so the slide
  // turns round from where the panel stands instead of jumping.
  if (state_ == State::kIn || state_ == State::kSlidingIn) return;
  state_ = State::kSlidingIn;
  // With no slide time the panel arrives within this call, offset included, so a caller can read
  // its final layout at once.
  if (slide_seconds <= 0.0f) {
    amount_ = 1.0f;
    state_ = State::kIn;
    apply();
  }
}

void Panel::slide_out() {
  if (state_ == State::kOut || state_ == State::kSlidingOut) return;
  state_ = State::kSlidingOut;
  if (slide_seconds <= 0.0f) {
    amount_ = 0.0f;
    state_ = State::kOut;
    apply();
  }
}

bool Panel::is_on_screen() const {
  return has_owner() && game_object().active_in_hierarchy() &&
         (state_ == State::kIn || state_ == State::kSlidingIn);
}

void Panel::update() {
  // The unscaled clock: menus slide while the game is paused.
  const float dt = Time::unscaled_delta_time();
  // The share of the slide covered this frame: 0.1 s of a 0.5 s slide is 0.2. A slide time set to
  // zero halfway finishes on the next update.
  const float step = slide_seconds > 0.0f ? dt / slide_seconds : 1.0f;
  if (state_ == State::kSlidingIn) {
    amount_ = std::min(1.0f, amount_ + step);
    if (amount_ >= 1.0f) state_ = State::kIn;
  } else if (state_ == State::kSlidingOut) {
    amount_ = std::max(0.0f, amount_ - step);
    if (amount_ <= 0.0f) state_ = State::kOut;
  }
}

// The offset is worked out again from amount_ after update() has moved it, so a panel that is out
// stays outside when the screen size changes.
void Panel::late_update() { apply(); }

void Panel::apply() {
  RectTransform* rt = has_owner() ? game_object().get_component<RectTransform>() : nullptr;
  if (!rt) return;
  if (amount_ >= 1.0f) {
    rt->draw_offset = glm::vec2(0.0f);
    return;
  }
  // Where the panel rests, and how far it must go to leave the canvas whole.
  // The panel's rectangle, worked out once for its centre and its size.
  const Rect placed = rect_of(game_object(), rt);
  // The placed rectangle already holds the offset of the last call. Taking it off gives the
  // resting place; without this each frame's offset would build on the one before.
  const glm::vec2 rest = placed.center - rt->draw_offset;
  const glm::vec2 half = glm::abs(placed.size) * 0.5f;
  const glm::vec2 canvas = Canvas::canvas_size_for(UiSystem::screen_size()) * 0.5f;
  glm::vec2 away(0.0f);
  // Each side moves the panel just until its far edge meets the canvas edge. From the top, with a
  // canvas half height of 540, a panel centred at 300 and 200 tall has its lower edge at 200 and
  // goes up 340. The max with 0 keeps a panel that already rests outside from being pulled
  // inwards.
  switch (from) {
    case From::kTop: away.y = std::max(0.0f, canvas.y - (rest.y - half.y)); break;
    case From::kBottom: away.y = -std::max(0.0f, (rest.y + half.y) + canvas.y); break;
    case From::kLeft: away.x = -std::max(0.0f, (rest.x + half.x) + canvas.x); break;
    case From::kRight: away.x = std::max(0.0f, canvas.x - (rest.x - half.x)); break;
  }
  // Eased, so the panel settles rather than stops dead.
  const float a = std::clamp(amount_, 0.0f, 1.0f);
  // At amount 0.25 this gives 0.15625, so the panel still stands about 84% of the way out; at 0
  // and 1 it gives exactly 0 and 1.
  const float eased = a * a * (3.0f - 2.0f * a);
  rt->draw_offset = away * (1.0f - eased);
}

// --- label --------------------------------------------------------------------

const std::vector<TextRun>& Label::runs() const {
  // The runs are a cache keyed on the text and the rich_text flag. The returned reference is to
  // that cache, so its contents change on the first call after either one does.
  if (parsed_text_ != text || parsed_rich_ != rich_text) {
    parsed_text_ = text;
    parsed_rich_ = rich_text;
    // The runs are written over in place: a label whose text changes (a
    // clock) takes no memory for it once it has held as long a text.
    if (rich_text) {
      parse_rich_text(text, runs_);
    } else if (text.empty()) {
      runs_.clear();
    } else {
      // Drops any further runs left by earlier markup. The reset of run 0 below also clears icon
      // fields it may hold, while its string is moved out and back to keep its memory.
      runs_.resize(1);
      std::string keep = std::move(runs_[0].text);
      runs_[0] = TextRun{};
      runs_[0].text = std::move(keep);
      runs_[0].text.assign(text);
    }
  }
  return runs_;
}

// --- button and slider --------------------------------------------------------

namespace {

// Sends a control's bound message. A control bound to an object that has
// gone is a broken scene: say so rather than drop the event silently.
void send_bound(const Ref<GameObject>& target, const std::string& message, const Component& from,
                const char* what) {
  // An empty message means nothing is bound, which is a normal state for a control and is not
  // logged.
  if (message.empty()) return;
  GameObject* t = target.get();
  if (!t) {
    // A null handle means no target was set, so only a handle that no longer finds its object is
    // reported.
    if (!target.handle().is_null())
      log_error(std::string(what) + " on " + from.game_object().name + ": the target of " +
                message + " is gone");
    return;
  }
  send_message(*t, message);
}

float constrain(const Slider& s, float v) {
  // std::clamp needs its bounds in order, so a slider whose min_value is above its max_value has
  // them sorted first.
  const float lo = std::min(s.min_value, s.max_value);
  const float hi = std::max(s.min_value, s.max_value);
  v = std::clamp(v, lo, hi);
  if (s.whole_numbers) v = std::round(v);
  return v;
}

}  // namespace

void Button::bind(GameObject& target, std::string message) {
  // Replaces the earlier target and message but leaves on_click_code alone; a button may have
  // both, and click() runs both.
  on_click_target = Ref<GameObject>(target);
  on_click_message = std::move(message);
}

namespace {
// The number of UiHold objects alive. A count rather than a flag, so overlapping holds keep input
// off until the last one ends.
int g_holds = 0;
}  // namespace

UiHold::UiHold() { ++g_holds; }
UiHold::~UiHold() { g_holds = std::max(0, g_holds - 1); }
bool UiHold::active() { return g_holds > 0; }

bool Button::click() {
  if (UiHold::active()) return false;
  // Callers rely on these checks: UiFocus::press() and pointer_up() do not repeat them all. False
  // means nothing was run; true means the click was accepted, even with no message or hook bound.
  if (!interactable || !has_owner() || !enabled() || !game_object().active_in_hierarchy())
    return false;
  // The bound message goes out before the code hook. The hook then runs from a copy, so it may
  // reassign on_click_code while it is running.
  send_bound(on_click_target, on_click_message, *this, "button");
  // The handler may have replaced the code hook; run the one set now.
  if (std::function<void()> code = on_click_code) code();
  return true;
}

void Slider::bind(GameObject& target, std::string message) {
  on_change_target = Ref<GameObject>(target);
  on_change_message = std::move(message);
}

void Slider::set_value(float v) {
  // NaN would pass through the clamp, and as it never equals itself the comparison below would
  // report a change on every call.
  if (std::isnan(v)) return;
  const float nv = constrain(*this, v);
  // Compared after rounding and clamping, so a drag from 3.1 to 3.4 on a whole-number slider stays
  // at 3 and sends nothing.
  if (nv == value_) return;
  // Stored before the message goes out, because the handlers read the new value from the slider.
  value_ = nv;
  // The handlers read the slider's value; they take no argument.
  if (has_owner()) send_bound(on_change_target, on_change_message, *this, "slider");
}

void Slider::set_value_without_notify(float v) {
  if (std::isnan(v)) return;
  // Clamped and rounded as in set_value, but no message is sent, so a change handler can write a
  // value back without calling itself again.
  value_ = constrain(*this, v);
}

float Slider::normalized_value() const {
  const float span = max_value - min_value;
  if (span == 0.0f) return 0.0f;
  // Works for a reversed range as well, since both differences change sign: from 10 to 0, a value
  // of 7 gives -3 / -10 = 0.3.
  return std::clamp((value_ - min_value) / span, 0.0f, 1.0f);
}

glm::vec2 PointerEvent::canvas_point() const {
  return Canvas::screen_to_canvas(position, screen_size);
}

// --- pointer events -----------------------------------------------------------

namespace {

// What one pointer holds between its press and its release. The targets are kept as Refs because
// the objects may be destroyed in between; each use looks them up again and skips what is gone.
// The position outlives the release, so the next event's delta is measured from it.
struct Pointer {
  glm::vec2 position{0.0f};
  bool down = false;
  Ref<GameObject> receiver;  // what took the pointer down
  Ref<Button> button;        // pressed by this pointer
  Ref<Slider> slider;        // dragged by this pointer
};

// The screen size and the pointers by id, shared by the UiSystem functions below. The size here
// serves until set_screen_size() gives another.
struct UiState {
  glm::vec2 screen{1920.0f, 1080.0f};
  std::map<int, Pointer> pointers;
};
UiState g_ui;

bool takes_pointer(const Component& c) {
  if (!c.enabled()) return false;
  if (dynamic_cast<const Button*>(&c) || dynamic_cast<const Slider*>(&c)) return true;
  // An image that handles nothing still takes the pointer when it is a raycast target: hit_test()
  // stops at it, which shields the controls drawn beneath.
  if (auto* img = dynamic_cast<const Image*>(&c)) return img->raycast_target;
  return dynamic_cast<const Behaviour*>(&c) && dynamic_cast<const PointerHandler*>(&c);
}


// Runs `fn` on every enabled pointer-handling behaviour of `obj`; a handler
// may add or remove components, so the list is walked by handle.
template <class Fn>
void for_each_handler(GameObject& obj, Fn&& fn) {
  std::vector<Handle> hs;
  for (const auto& c : obj.components())
    if (dynamic_cast<Behaviour*>(c.get()) && dynamic_cast<PointerHandler*>(c.get()))
      hs.push_back(c->handle());
  for (Handle h : hs) {
    // A handler run earlier in this loop may have removed or disabled this component, so it is
    // checked again just before its turn. Components added during the walk are not called for this
    // event.
    Component* c = Ref<Component>::from_handle(h).get();
    if (!c || !c->is_active_and_enabled()) continue;
    fn(*dynamic_cast<PointerHandler*>(c));
  }
}

void drag_slider(Slider& s, const PointerEvent& e) {
  if (!s.interactable || !s.is_active_and_enabled()) return;
  auto* rt = s.game_object().get_component<RectTransform>();
  if (!rt) return;
  const float w = rt->canvas_size().x;
  // A zero width leaves no track to measure along and would divide by zero below.
  if (w == 0.0f) return;
  const float left = rt->canvas_center().x - 0.5f * w;
  // The pointer's share of the track, held at the ends when it goes past them. On a 400 wide
  // slider centred at 0, x = 100 is 300 from the left edge, so t is 0.75 and a range of 0 to 10
  // gives 7.5; set_value() rounds that to 8 for whole numbers.
  const float t = std::clamp((e.canvas_point().x - left) / w, 0.0f, 1.0f);
  s.set_value(s.min_value + t * (s.max_value - s.min_value));
}

PointerEvent make_event(int id, const glm::vec2& pixel, const glm::vec2& delta) {
  PointerEvent e;
  e.pointer_id = id;
  e.position = pixel;
  e.delta = delta;
  e.screen_size = g_ui.screen;
  return e;
}

}  // namespace

GameObject* ui_internal::receiver_for(GameObject* hit) {
  for (GameObject* o = hit; o; o = o->transform().parent()) {
    for (const auto& c : o->components()) {
      // A disabled control is passed over and the tap climbs to an ancestor, but interactable is
      // not checked: a greyed-out button still takes the tap, and pointer_down() then does not
      // press it.
      if (!c->enabled()) continue;
      if (dynamic_cast<Button*>(c.get()) || dynamic_cast<Slider*>(c.get())) return o;
      if (dynamic_cast<Behaviour*>(c.get()) && dynamic_cast<PointerHandler*>(c.get())) return o;
    }
  }
  return nullptr;
}

using ui_internal::receiver_for;

glm::vec2 UiSystem::screen_size() { return g_ui.screen; }

glm::vec2 ui_internal::banner_size(const ads::BannerInfo& banner, const glm::vec2& canvas) {
  return banner_size(ads::BannerStrip{banner.width, banner.height, banner.position}, canvas);
}

glm::vec2 ui_internal::banner_size(const ads::BannerStrip& banner, const glm::vec2& canvas) {
  // A negative width stands for the full canvas width. Otherwise a strip of 320 by 50 becomes 960
  // by 150 units where the canvas has room for it; on a 1080 high canvas the height stops at 324.
  // A height below 1 counts as 1.
  const float w = banner.width < 0
                      ? canvas.x
                      : std::min(canvas.x, static_cast<float>(banner.width) * kCanvasUnitsPerDp);
  const float h =
      std::min(canvas.y * 0.3f, static_cast<float>(std::max(banner.height, 1)) * kCanvasUnitsPerDp);
  return {w, h};
}

UiSystem::Insets UiSystem::safe_insets() {
  Insets in;
  // Asked anew on each call, so a safe-area canvas gives way as soon as a banner strip is reported
  // and takes the room back when it is not.
  if (const std::optional<ads::BannerStrip> banner = ads::current_banner_strip()) {
    const float h = ui_internal::banner_size(*banner, Canvas::canvas_size_for(g_ui.screen)).y;
    (banner->position == ads::AdPosition::kTop ? in.top : in.bottom) = h;
  }
  return in;
}

void UiSystem::set_screen_size(const glm::vec2& s) {
  // A size with a zero or negative side is ignored and the last good one stays, so layout keeps a
  // usable canvas.
  if (s.x > 0.0f && s.y > 0.0f) g_ui.screen = s;
}

GameObject* UiSystem::hit_test(const glm::vec2& canvas_point) {
  // Later in scene order is drawn on top; a canvas with a higher sort order
  // is on top of the others.
  GameObject* best = nullptr;
  int best_order = 0;
  for (GameObject* o : scene_objects()) {
    if (!o->active_in_hierarchy()) continue;
    auto* rt = o->get_component<RectTransform>();
    if (!rt) continue;
    // Looked up before contains(), which has to lay out the object's whole chain of parents.
    bool takes = false;
    for (const auto& c : o->components())
      if (takes_pointer(*c)) {
        takes = true;
        break;
      }
    if (!takes || !rt->contains(canvas_point)) continue;
    const Canvas* canvas = o->get_component_in_parent<Canvas>();
    const int order = canvas ? canvas->sort_order : 0;
    // Equal orders go to the later object, which is drawn on top. The first candidate is taken
    // whatever its order, so a canvas with a negative sort order can still be hit. Objects under
    // no canvas count as order 0.
    if (!best || order >= best_order) {
      best = o;
      best_order = order;
    }
  }
  return best;
}

void UiSystem::pointer_down(int id, const glm::vec2& pixel) {
  // A second press without a release ends the first one properly: its handlers get on_pointer_up
  // and its button is let go. The entry is looked up again afterwards because those handlers may
  // have cleared the map.
  if (g_ui.pointers[id].down) pointer_up(id, pixel);
  Pointer& p = g_ui.pointers[id];
  // Taken before the entry is reset, which wipes the old position. A pointer seen for the first
  // time starts from (0, 0), so its first delta is the whole pixel position.
  const glm::vec2 delta = pixel - p.position;
  p = Pointer{};
  p.position = pixel;
  p.down = true;
  const PointerEvent e = make_event(id, pixel, delta);
  // A screen change is under way: the tap lands nowhere.
  if (UiHold::active()) return;
  GameObject* recv = receiver_for(hit_test(e.canvas_point()));
  if (!recv) return;
  // The receiver, button and slider are recorded before any handler runs, so a release or a reset
  // made from inside a handler finds the press complete.
  p.receiver = Ref<GameObject>(recv);
  if (auto* b = recv->get_component<Button>(); b && b->enabled() && b->interactable) {
    b->pressed_ = true;
    p.button = Ref<Button>(b);
  }
  // Kept even when the slider is not interactable, since drag_slider() checks that at every step.
  if (auto* s = recv->get_component<Slider>(); s && s->enabled()) p.slider = Ref<Slider>(s);
  for_each_handler(*recv, [&](PointerHandler& h) { h.on_pointer_down(e); });
  // A handler may have removed pointers (a scene reset): look the slider up again.
  auto it = g_ui.pointers.find(id);
  if (it == g_ui.pointers.end()) return;
  // The press itself counts as a drag step, so the slider jumps to the touched point without
  // waiting for a move.
  if (Slider* s = it->second.slider.get()) drag_slider(*s, e);
}

void UiSystem::pointer_move(int id, const glm::vec2& pixel) {
  // Creates the entry if needed: a pointer that only hovers must have its position on record for
  // pointer_over_ui().
  Pointer& p = g_ui.pointers[id];
  const glm::vec2 delta = pixel - p.position;
  p.position = pixel;
  if (!p.down) return;
  const PointerEvent e = make_event(id, pixel, delta);
  // Copied before the handlers run, because one of them may clear the pointers and leave p
  // dangling.
  Ref<Slider> slider = p.slider;
  // Drags go to whatever took the press, even after the pointer has left its rectangle.
  if (GameObject* recv = p.receiver.get())
    for_each_handler(*recv, [&](PointerHandler& h) { h.on_drag(e); });
  if (Slider* s = slider.get()) drag_slider(*s, e);
}

void UiSystem::pointer_up(int id, const glm::vec2& pixel) {
  auto it = g_ui.pointers.find(id);
  // A release without a press only records the position; no handler is called and nothing is
  // clicked.
  if (it == g_ui.pointers.end() || !it->second.down) {
    g_ui.pointers[id].position = pixel;
    return;
  }
  // The press is copied out and cleared before any handler runs, so a handler that resets the UI
  // or sends pointer events finds this pointer already released.
  Pointer p = it->second;
  it->second = Pointer{};
  it->second.position = pixel;
  const PointerEvent e = make_event(id, pixel, pixel - p.position);
  if (GameObject* recv = p.receiver.get())
    for_each_handler(*recv, [&](PointerHandler& h) { h.on_pointer_up(e); });
  // Looked up after the on_pointer_up handlers, so a button they destroyed is skipped. The hit
  // test below also sees the layout as they left it: a pop-up opened over the button stops the
  // click.
  if (Button* b = p.button.get()) {
    const bool was_pressed = b->pressed_;
    b->pressed_ = false;
    // A click needs the release over the same button.
    if (was_pressed && receiver_for(hit_test(e.canvas_point())) == &b->game_object()) b->click();
  }
}

bool UiSystem::pointer_over_ui(int id) {
  auto it = g_ui.pointers.find(id);
  if (it == g_ui.pointers.end()) return false;
  // A held pointer belongs to the UI while it has a receiver, even when dragged off it. Otherwise
  // its last position is tested, and there a plain raycast image counts too.
  if (it->second.down && it->second.receiver) return true;
  return hit_test(Canvas::screen_to_canvas(it->second.position, g_ui.screen)) != nullptr;
}

// Forgets held pointers without sending on_pointer_up or a click; the screen size is kept.
void UiSystem::reset() { g_ui.pointers.clear(); }

}  // namespace tq
