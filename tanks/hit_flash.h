// HitFlash: how a tank shows that a missile struck it. Sparks fly off the point
// struck, back towards the shooter; the tank's paint blinks hot for a moment;
// the armour rings out; and when the tank is the player's, the head-up display
// points to where the shot came from. Looks and sound only: the damage is the
// tank's own (MoveTank's dano), and nothing here changes it.
#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/behaviour.h"
#include "engine/render.h"

namespace tq {

class HitFlash : public Behaviour {
  TQ_COMPONENT(HitFlash)
 public:
  HitFlash() = default;
  HitFlash(const HitFlash&) = default;

  Ref<ParticleSystem> sparks;       // a child of the tank; bursts where a missile struck
  std::shared_ptr<Material> blink;  // the paint of the tank's parts while it blinks
  float blink_seconds = 0.12f;      // game time
  int hit_sound = -1;               // audio_fx slot played where it struck; -1 none

  // A missile travelling along `travel` struck the tank at `point`.
  void golpe(glm::vec3 point, glm::vec3 travel);
  // Whether the parts show the blink paint now.
  bool blinking() const { return blink_left_ > 0.0f; }

  // Sizes the list that keeps the paint while the tank blinks, so that no hit
  // in the match takes memory for it.
  void start() override;
  void update() override;

 private:
  void end_blink();

  // The paint of MoveTank's partes while they blink, in their order. Sized at
  // the start (again on a hit, should the parts have changed), and reused.
  std::vector<std::shared_ptr<Material>> paint_;
  float blink_left_ = 0.0f;
};

// Degrees, clockwise from the tank's own ahead (90 right, 180 behind, 270 left),
// of where a shot travelling along `travel` came from; y is left out.
float hit_bearing(const glm::quat& tank_rotation, const glm::vec3& travel);

}  // namespace tq
