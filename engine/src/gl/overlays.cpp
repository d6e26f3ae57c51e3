/*
 * Turns the advertising SDK's state into a list of plain boxes, and taps or keys on those boxes
 * back into SDK calls. current_boxes prefers a full-screen overlay to the banner and lets
 * overlay_boxes or banner_boxes build the list; hit searches it from the top, and perform passes
 * the action on. The boxes are made anew from the SDK's state at each call. What lasts between
 * calls is the keyboard's choice in g_focus, the pointers in taken_ and a reused banner record, so
 * a press is always matched against the current boxes.
 */
#include "gl/overlays.h"

#include <algorithm>
#include <cmath>

#include "engine/ui.h"
#include "ui/ui_internal.h"

namespace tq::draw {
namespace {

// Alpha below 1 also keeps the backdrop out of hidden_rows: the game behind it still shows through
// and must be drawn.
const glm::vec4 kBackdrop{0.04f, 0.05f, 0.07f, 0.94f};
const glm::vec4 kCard{0.95f, 0.96f, 0.97f, 1.0f};
const glm::vec4 kInk{0.1f, 0.11f, 0.14f, 1.0f};
const glm::vec4 kMuted{0.42f, 0.45f, 0.5f, 1.0f};
const glm::vec4 kTag{1.0f, 0.8f, 0.15f, 1.0f};
const glm::vec4 kPrimary{0.13f, 0.45f, 0.9f, 1.0f};
const glm::vec4 kSecondary{0.82f, 0.84f, 0.88f, 1.0f};

// Makes `b` a plain box, as a fresh one with these four; its text keeps its memory.
void set_box(OverlayBox& b, glm::vec2 c, glm::vec2 s, glm::vec4 color, float radius = 0.0f) {
  // Each field is reset, so a box reused from an earlier list keeps no action or focus mark. A new
  // field in OverlayBox needs a line here too.
  b.center = c;
  b.size = s;
  b.color = color;
  b.radius = radius;
  b.text.clear();
  b.font_size = OverlayBox().font_size;
  b.text_color = OverlayBox().text_color;
  b.bold = false;
  b.action = OverlayAction::kNone;
  b.focused = false;
}

OverlayBox box(glm::vec2 c, glm::vec2 s, glm::vec4 color, float radius = 0.0f) {
  OverlayBox b;
  set_box(b, c, s, color, radius);
  return b;
}

// Fully transparent and without an action, so a tap on the text falls through to the button
// beneath it.
OverlayBox label(glm::vec2 c, glm::vec2 s, std::string text, float size, glm::vec4 color,
                 bool bold = false) {
  OverlayBox b = box(c, s, glm::vec4(0.0f));
  b.text = std::move(text);
  b.font_size = size;
  b.text_color = color;
  b.bold = bold;
  return b;
}

}  // namespace

std::vector<OverlayBox> overlay_boxes(const ads::OverlayInfo& info, const glm::vec2& canvas) {
  std::vector<OverlayBox> out;
  // The backdrop has no action: a tap beside the card does nothing.
  OverlayBox back = box({0, 0}, canvas, kBackdrop);
  out.push_back(back);
  const glm::vec2 half = canvas * 0.5f;
  if (info.kind == ads::OverlayKind::kConsentForm) {
    const glm::vec2 card(1300, 660);
    out.push_back(box({0, 0}, card, kCard, 28));
    out.push_back(label({0, 240}, {1180, 80}, "Privacy", 54, kInk, true));
    out.push_back(label({0, 70}, {1180, 240}, info.question, 36, kInk));
    // The three answers in their order: accept, decline, dismiss.
    const OverlayAction actions[3] = {OverlayAction::kAccept, OverlayAction::kDecline,
                                      OverlayAction::kDismiss};
    const char* fallback[3] = {"Accept", "Decline", "Close"};
    // Missing answers take the fallback of their place: with two given, the third button reads
    // "Close".
    for (int i = 0; i < 3; ++i) {
      const std::string text = i < static_cast<int>(info.answers.size())
                                   ? info.answers[static_cast<size_t>(i)]
                                   : fallback[i];
      // Centres at -400, 0 and 400 with a width of 360 leave gaps of 40; the outer edges, at 580,
      // stay within the card's 650.
      OverlayBox b = box({-400.0f + 400.0f * static_cast<float>(i), -220}, {360, 110},
                         i == 0   ? kPrimary
                         : i == 1 ? kSecondary
                                  : glm::vec4(0.0f),
                         22);
      b.text = text;
      b.font_size = 38;
      b.bold = i == 0;
      b.text_color = i == 0 ? glm::vec4(1.0f) : i == 1 ? kInk : kMuted;
      b.action = actions[i];
      out.push_back(b);
    }
    return out;
  }

  // A test ad: a card the player can tap (the ad's click) and a close button.
  const glm::vec2 card(std::min(1400.0f, canvas.x - 200.0f), std::min(760.0f, canvas.y - 200.0f));
  OverlayBox c = box({0, -20}, card, kCard, 28);
  c.action = OverlayAction::kClickAd;
  out.push_back(c);
  // The card's centre is at y -20, hence the shift: a card 760 high has its top at 360, not 380.
  const glm::vec2 top_left(-card.x * 0.5f, card.y * 0.5f - 20.0f);
  OverlayBox tag = box(top_left + glm::vec2(130, -50), {200, 64}, kTag, 12);
  tag.text = info.marker.empty() ? "Test Ad" : info.marker;
  tag.font_size = 34;
  tag.bold = true;
  tag.text_color = kInk;
  out.push_back(tag);
  out.push_back(
      label({0, 90}, {card.x - 100, 120}, std::string(ads::name(info.kind)), 86, kInk, true));
  out.push_back(label({0, -30}, {card.x - 100, 60}, info.ad_unit_id, 30, kMuted));
  if (info.has_countdown) {
    // Rounded up, so 0.2 seconds left still reads "1 s" and "Reward earned" appears only at zero.
    const int secs = static_cast<int>(std::ceil(std::max(0.0, info.seconds_left)));
    const std::string text =
        secs > 0 ? "Reward in " + std::to_string(secs) + " s" : "Reward earned";
    OverlayBox pill =
        box({0, -170}, {520, 90}, secs > 0 ? kSecondary : glm::vec4(0.25f, 0.7f, 0.35f, 1.0f), 45);
    pill.text = text;
    pill.font_size = 40;
    pill.bold = true;
    pill.text_color = secs > 0 ? kInk : glm::vec4(1.0f);
    out.push_back(pill);
  }
  out.push_back(label({0, -card.y * 0.5f + 30.0f}, {card.x - 100, 50},
                      "Tap the ad to visit the advertiser", 26, kMuted));
  // Pushed last so that hit finds it before the card, which reaches under it on small canvases: at
  // 1200x900 the card ends at x 500 and this box starts at 455. The radius draws a circle, but the
  // whole square takes taps.
  OverlayBox close =
      box({half.x - 90.0f, half.y - 90.0f}, {110, 110}, glm::vec4(1.0f, 1.0f, 1.0f, 0.92f), 55);
  close.text = "\xC3\x97";  // ×
  close.font_size = 80;
  close.text_color = kInk;
  close.action = OverlayAction::kClose;
  out.push_back(close);
  return out;
}

std::vector<OverlayBox> banner_boxes(const ads::BannerInfo& banner, const glm::vec2& canvas) {
  std::vector<OverlayBox> out;
  banner_boxes(banner, canvas, out);
  return out;
}

void banner_boxes(const ads::BannerInfo& banner, const glm::vec2& canvas,
                  std::vector<OverlayBox>& out) {
  const glm::vec2 size = ui_internal::banner_size(banner, canvas);
  const float w = size.x;
  const float h = size.y;
  const float y = banner.position == ads::AdPosition::kTop ? canvas.y * 0.5f - h * 0.5f
                                                           : -canvas.y * 0.5f + h * 0.5f;
  // A list that already holds three boxes keeps them and their strings' memory; set_box then wipes
  // what they showed before.
  out.resize(3);
  OverlayBox& strip = out[0];
  set_box(strip, {0, y}, {w, h}, glm::vec4(0.97f, 0.97f, 0.98f, 1.0f), 0);
  // Only the strip has an action, so taps on the tag or the text count as taps on the banner.
  strip.action = OverlayAction::kBanner;
  OverlayBox& tag = out[1];
  set_box(tag, {-w * 0.5f + 90.0f, y + h * 0.5f - 24.0f}, {150, 40}, kTag, 8);
  tag.text.assign(banner.marker.empty() ? std::string_view("Test Ad") : banner.marker);
  tag.font_size = 24;
  tag.bold = true;
  tag.text_color = kInk;
  OverlayBox& label = out[2];
  // The tag ends 165 units from the strip's left edge; taking 340 off the width starts the text at
  // 170, just clear of it.
  set_box(label, {0, y - 8.0f}, {w - 340.0f, h - 20.0f}, glm::vec4(0.0f));
  label.text.assign("Banner  ");
  label.text.append(banner.ad_unit_id);
  // Low strips shrink the text: a height of 80 gives 24, and from about 113 up it stays at 34.
  label.font_size = std::min(34.0f, h * 0.3f);
  label.text_color = kMuted;
}

HiddenRows hidden_rows(const std::vector<OverlayBox>& boxes, const glm::vec2& screen) {
  const glm::vec2 canvas = Canvas::canvas_size_for(screen);
  HiddenRows hidden;
  for (const OverlayBox& b : boxes) {
    // Translucent, rounded or narrower boxes let some of the game show, so they hide no row
    // wholly.
    if (b.color.a < 1.0f || b.radius > 0.0f || b.size.x < canvas.x) continue;
    const glm::vec2 a = Canvas::canvas_to_screen(b.center - b.size * 0.5f, screen);
    const glm::vec2 c = Canvas::canvas_to_screen(b.center + b.size * 0.5f, screen);
    // Pixel rows run down from the top of the screen.
    const float top_px = std::min(a.y, c.y), bottom_px = std::max(a.y, c.y);
    // Half a pixel of tolerance absorbs rounding at the edge, and floor counts only rows covered
    // in full: on 1080 rows, a strip starting at 979.6 hides 100. Several boxes at one edge give
    // the largest count, not the sum.
    if (bottom_px >= screen.y - 0.5f)
      hidden.bottom = std::max(hidden.bottom, static_cast<int>(std::floor(screen.y - top_px)));
    if (top_px <= 0.5f) hidden.top = std::max(hidden.top, static_cast<int>(std::floor(bottom_px)));
  }
  return hidden;
}

// Walks from the last drawn box to the first, edges included, skipping boxes without an action.
OverlayAction hit(const std::vector<OverlayBox>& boxes, const glm::vec2& p) {
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    if (it->action == OverlayAction::kNone) continue;
    const glm::vec2 d = glm::abs(p - it->center);
    if (d.x <= it->size.x * 0.5f && d.y <= it->size.y * 0.5f) return it->action;
  }
  return OverlayAction::kNone;
}

namespace {
// The keyboard's choice on the overlay on screen: an index into its buttons
// in the order the keys walk them, or -1 before any key was pressed.
struct Focus {
  bool had_overlay = false;
  ads::OverlayKind kind = ads::OverlayKind::kInterstitial;
  int index = -1;
};
Focus g_focus;

}  // namespace

// track_focus compares only kinds, so an overlay that follows another of its kind at once looks
// like the same one; clearing the choice here covers that.
void perform(OverlayAction action) {
  // What was chosen belongs to the overlay the action ends.
  if (action != OverlayAction::kNone) g_focus.index = -1;
  switch (action) {
    case OverlayAction::kNone:
      break;
    case OverlayAction::kClose:
      ads::overlay_close();
      break;
    case OverlayAction::kClickAd:
      ads::overlay_click();
      break;
    case OverlayAction::kAccept:
      ads::consent_form_answer(ads::ConsentAnswer::kAccept);
      break;
    case OverlayAction::kDecline:
      ads::consent_form_answer(ads::ConsentAnswer::kDecline);
      break;
    case OverlayAction::kDismiss:
      ads::consent_form_answer(ads::ConsentAnswer::kDismiss);
      break;
    case OverlayAction::kBanner:
      ads::banner_click();
      break;
  }
}

namespace {

// The buttons in key order: the close button first (the way out), then the
// others as drawn.
std::vector<size_t> key_order(const std::vector<OverlayBox>& boxes) {
  // Holds positions in `boxes`, so it is valid only for a list with the same buttons in the same
  // order. For a test ad that is the close button, then the card, though the card is drawn first.
  std::vector<size_t> order;
  for (size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i].action == OverlayAction::kClose) order.push_back(i);
  for (size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i].action != OverlayAction::kNone && boxes[i].action != OverlayAction::kClose)
      order.push_back(i);
  return order;
}

// Forgets the choice when the overlay goes or another takes its place.
void track_focus() {
  const auto o = ads::current_overlay();
  if (!o || !g_focus.had_overlay || o->kind != g_focus.kind) g_focus.index = -1;
  g_focus.had_overlay = o.has_value();
  if (o) g_focus.kind = o->kind;
}

}  // namespace

std::vector<OverlayBox> current_boxes(const glm::vec2& canvas_size) {
  std::vector<OverlayBox> out;
  current_boxes(canvas_size, out);
  return out;
}

void current_boxes(const glm::vec2& canvas_size, std::vector<OverlayBox>& out) {
  // Must run before the index is read, or a new overlay would show the previous one's choice.
  track_focus();
  if (auto o = ads::current_overlay()) {
    out = overlay_boxes(*o, canvas_size);
    const std::vector<size_t> order = key_order(out);
    if (g_focus.index >= 0 && g_focus.index < static_cast<int>(order.size()))
      out[order[static_cast<size_t>(g_focus.index)]].focused = true;
    return;
  }
  // Kept for its strings' memory: the banner is asked for on every frame of a match.
  static ads::BannerInfo banner;
  if (ads::current_banner(banner)) return banner_boxes(banner, canvas_size, out);
  out.clear();
}

bool overlay_key(OverlayKey key) {
  track_focus();
  const auto o = ads::current_overlay();
  if (!o) return false;
  // Any canvas size will do: only the order and the actions are used here, and overlay_boxes gives
  // the same ones for every size. That is why the index also fits the list in current_boxes.
  const std::vector<OverlayBox> boxes = overlay_boxes(*o, glm::vec2(1920.0f, 1080.0f));
  const std::vector<size_t> order = key_order(boxes);
  const int n = static_cast<int>(order.size());
  switch (key) {
    case OverlayKey::kBack:
      perform(OverlayAction::kClose);
      break;
    case OverlayKey::kNext:
      // From -1 the first step lands on 0; with three buttons, 2 wraps to 0.
      g_focus.index = n > 0 ? (g_focus.index + 1) % n : -1;
      break;
    case OverlayKey::kPrevious:
      // No choice needs its own case: with three buttons the formula would turn -1 into 1, not the
      // last button, 2.
      g_focus.index = n <= 0 ? -1 : g_focus.index < 0 ? n - 1 : (g_focus.index + n - 1) % n;
      break;
    case OverlayKey::kPress:
      // Nothing chosen yet: the first press only shows where the choice is.
      if (g_focus.index < 0 || g_focus.index >= n) {
        g_focus.index = n > 0 ? 0 : -1;
      } else {
        perform(boxes[order[static_cast<size_t>(g_focus.index)]].action);
      }
      break;
  }
  // True even if the key changed nothing: an overlay keeps every key from the game.
  return true;
}

bool OverlayPointer::down(int id, const glm::vec2& p, const glm::vec2& canvas_size) {
  // Drops a leftover entry whose release never arrived, so an id is held at most once.
  std::erase_if(taken_, [id](const Taken& t) { return t.id == id; });
  const bool full_screen = ads::current_overlay().has_value();
  const std::vector<OverlayBox> boxes = current_boxes(canvas_size);
  const OverlayAction a = hit(boxes, p);
  // A full-screen overlay takes every pointer; the banner only those on it.
  if (!full_screen && a == OverlayAction::kNone) return false;
  if (boxes.empty()) return false;
  // kNone is stored too: a pointer that went down on the backdrop stays with the overlay until it
  // comes up.
  taken_.push_back({id, a});
  return true;
}

bool OverlayPointer::move(int id) const {
  return std::any_of(taken_.begin(), taken_.end(), [id](const Taken& t) { return t.id == id; });
}

bool OverlayPointer::up(int id, const glm::vec2& p, const glm::vec2& canvas_size) {
  auto it = std::find_if(taken_.begin(), taken_.end(), [id](const Taken& t) { return t.id == id; });
  if (it == taken_.end()) return false;
  const OverlayAction pressed = it->action;
  // The action was copied first, as erasing invalidates `it`.
  taken_.erase(it);
  // Tested against fresh boxes: going down on Accept and up on Decline performs nothing, yet the
  // event is still taken.
  if (pressed != OverlayAction::kNone && hit(current_boxes(canvas_size), p) == pressed)
    perform(pressed);
  return true;
}

}  // namespace tq::draw
