// What the window shows for the advertising SDK: the full-screen test ad or
// the consent dialog, and the banner strip, as boxes in canvas units; and
// the taps on them. Device-free: the UI renderer draws the boxes, the input
// backend routes pointers here first.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/ads_sdk.h"

namespace tq::draw {

enum class OverlayAction { kNone, kClose, kClickAd, kAccept, kDecline, kDismiss, kBanner };

struct OverlayBox {
  glm::vec2 center{0.0f};  // canvas units, centre origin, y up
  glm::vec2 size{0.0f};
  glm::vec4 color{0.0f};
  float radius = 0.0f;
  std::string text;
  float font_size = 40.0f;
  glm::vec4 text_color{1.0f};
  bool bold = false;
  OverlayAction action = OverlayAction::kNone;  // a box with an action is a button
  bool focused = false;                         // chosen with the keys or a pad
};

// Boxes in drawing order (later on top).
std::vector<OverlayBox> overlay_boxes(const ads::OverlayInfo& info, const glm::vec2& canvas_size);
// The banner's strip, as wide and high as the safe area leaves room for it.
std::vector<OverlayBox> banner_boxes(const ads::BannerInfo& banner, const glm::vec2& canvas_size);
// The same into `out`, whose boxes and texts keep their memory.
void banner_boxes(const ads::BannerInfo& banner, const glm::vec2& canvas_size,
                  std::vector<OverlayBox>& out);

// The topmost button under the point.
OverlayAction hit(const std::vector<OverlayBox>& boxes, const glm::vec2& canvas_point);
// Tells the SDK what the player did.
void perform(OverlayAction action);

// Pointer routing: the overlay (or the banner) takes a pointer that goes down
// on it, and everything that pointer does until it comes up; a button acts
// when the pointer comes up over the one it went down on. Each returns
// whether the overlay took the event (the game must not see it).
class OverlayPointer {
 public:
  bool down(int id, const glm::vec2& canvas_point, const glm::vec2& canvas_size);
  bool move(int id) const;
  bool up(int id, const glm::vec2& canvas_point, const glm::vec2& canvas_size);
  void reset() { taken_.clear(); }

 private:
  struct Taken {
    int id;
    OverlayAction action;
  };
  std::vector<Taken> taken_;
};

// The rows of a screen of `screen` pixels that the boxes hide wholly, counted
// in pixels from its bottom and from its top edge: those under an opaque,
// square-cornered box across the whole width at that edge (the banner's strip).
struct HiddenRows {
  int bottom = 0, top = 0;
};
HiddenRows hidden_rows(const std::vector<OverlayBox>& boxes, const glm::vec2& screen);

// The current boxes: the full-screen overlay when there is one, else the banner.
// The button chosen with the keys is marked focused.
std::vector<OverlayBox> current_boxes(const glm::vec2& canvas_size);
// The same into `out`, whose boxes and texts keep their memory: the banner's
// boxes, asked for on every frame, take none once `out` has held them.
void current_boxes(const glm::vec2& canvas_size, std::vector<OverlayBox>& out);

// Keys and pad buttons on a full-screen overlay, so it can be answered
// without a pointer: back closes it (dismisses the consent form), next and
// previous move between its buttons (the close button first), press presses
// the chosen one. Returns whether an overlay took the key (the game must not
// see it); with none on screen nothing happens.
enum class OverlayKey { kBack, kNext, kPrevious, kPress };
bool overlay_key(OverlayKey key);

}  // namespace tq::draw
