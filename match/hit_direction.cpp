// HitDirection: each cue is a chevron placed on an ellipse around the ring's
// centre at the bearing of the shot and drawn with the arrow texture nearest
// that bearing; its alpha holds, then falls to 0 over fade_seconds of game time
// (a paused match holds it too).
#include "match/hit_direction.h"

#include <algorithm>
#include <cmath>

#include "engine/time.h"
#include "engine/ui.h"

namespace tq {

TQ_TYPE(HitDirection) {
  return TypeBuilder<HitDirection>("HitDirection")
      .field("cues", &HitDirection::cues)
      .field("arrows", &HitDirection::arrows)
      .field("radius", &HitDirection::radius)
      .field("color", &HitDirection::color)
      .field("hold_seconds", &HitDirection::hold_seconds)
      .field("fade_seconds", &HitDirection::fade_seconds)
      .field("same_side_degrees", &HitDirection::same_side_degrees)
      .message("muestra", &HitDirection::muestra);
}

namespace {

float wrap360(float d) {
  d = std::fmod(d, 360.0f);
  return d < 0.0f ? d + 360.0f : d;
}

// The smaller angle between two bearings, 0..180.
float apart(float a, float b) {
  const float d = std::abs(wrap360(a) - wrap360(b));
  return std::min(d, 360.0f - d);
}

}  // namespace

void HitDirection::awake() {
  // Nothing shows until the first hit.
  state_.assign(cues.size(), Cue{});
  for (size_t i = 0; i < cues.size(); ++i) show(i);
}

float HitDirection::strength(const Cue& c) const {
  if (!c.on) return 0.0f;
  if (c.age <= hold_seconds) return 1.0f;
  if (fade_seconds <= 0.0f) return 0.0f;
  return std::max(0.0f, 1.0f - (c.age - hold_seconds) / fade_seconds);
}

float HitDirection::strength_towards(float degrees) const {
  float best = 0.0f;
  for (const Cue& c : state_)
    if (apart(c.degrees, degrees) <= same_side_degrees) best = std::max(best, strength(c));
  return best;
}

void HitDirection::muestra(float degrees) {
  if (state_.size() != cues.size()) state_.resize(cues.size());
  if (state_.empty()) return;
  degrees = wrap360(degrees);
  // Renew the cue already on that side, else take the faintest.
  size_t pick = 0;
  float faintest = 2.0f;
  for (size_t i = 0; i < state_.size(); ++i) {
    const float s = strength(state_[i]);
    if (s > 0.0f && apart(state_[i].degrees, degrees) <= same_side_degrees) {
      pick = i;
      break;
    }
    if (s < faintest) {
      faintest = s;
      pick = i;
    }
  }
  state_[pick] = Cue{degrees, 0.0f, true};
  show(pick);
}

void HitDirection::update() {
  const float dt = Time::delta_time();
  for (size_t i = 0; i < state_.size() && i < cues.size(); ++i) {
    Cue& c = state_[i];
    if (!c.on) continue;
    c.age += dt;
    if (strength(c) <= 0.0f) c.on = false;
    show(i);
  }
}

void HitDirection::show(size_t i) {
  GameObject* o = i < cues.size() ? cues[i].get() : nullptr;
  Image* img = o ? o->get_component<Image>() : nullptr;
  if (!img) return;
  const Cue& c = state_[i];
  img->color = glm::vec4(glm::vec3(color), color.a * strength(c));
  if (!c.on) return;
  const float a = glm::radians(c.degrees);
  o->transform().set_local_position(
      glm::vec3(radius.x * std::sin(a), radius.y * std::cos(a), 0.0f));
  if (!arrows.empty()) {
    const float step = 360.0f / static_cast<float>(arrows.size());
    const size_t k = static_cast<size_t>(std::lround(c.degrees / step)) % arrows.size();
    img->texture = arrows[k];
  }
}

}  // namespace tq
