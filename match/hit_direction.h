// HitDirection: the head-up display's cue of where a hit on the player's tank
// came from. A hit shows a red chevron on a ring around the player's tank on
// screen, on the side the shot came from and pointing that way (ahead is up);
// it holds for a moment, then fades. A few cues can show at once; a hit from
// about the same side renews the cue already there.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/behaviour.h"
#include "engine/render.h"

namespace tq {

class HitDirection : public Behaviour {
  TQ_COMPONENT(HitDirection)
 public:
  HitDirection() = default;
  HitDirection(const HitDirection&) = default;

  // The chevrons (an Image on a RectTransform each, children of this object),
  // taken in turn.
  std::vector<Ref<GameObject>> cues;
  // The chevron drawn pointing up, then turned clockwise by 360/n degrees each.
  std::vector<TexturePtr> arrows;
  glm::vec2 radius{420.0f, 210.0f};  // canvas units from the ring's centre, across and up
  glm::vec4 color{1.0f, 0.18f, 0.1f, 0.95f};
  float hold_seconds = 0.4f;  // at full strength, game time
  float fade_seconds = 1.0f;  // then down to nothing
  float same_side_degrees = 30.0f;

  // A hit from `degrees` clockwise from ahead: 90 right, 180 behind, 270 left.
  void muestra(float degrees);
  // Strength 0..1 of the cue shown at `degrees` or within same_side_degrees of
  // it; 0 when none shows there.
  float strength_towards(float degrees) const;

  void awake() override;
  void update() override;

 private:
  struct Cue {
    float degrees = 0.0f;
    float age = 0.0f;
    bool on = false;
  };
  float strength(const Cue& c) const;
  void show(size_t i);

  std::vector<Cue> state_;  // one per entry of cues
};

}  // namespace tq
