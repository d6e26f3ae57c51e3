// The missile: MGE_rocketExplosionOnContact bursts it on its first contact
// (damage to a tank hit directly, an explosion effect, a push for every body
// around); MissileFlight gives it its speed and a lifetime when it hits nothing.
#pragma once

#include "engine/behaviour.h"
#include "engine/physics.h"

namespace tq {

class MGE_rocketExplosionOnContact : public Behaviour {
  TQ_COMPONENT(MGE_rocketExplosionOnContact)
 public:
  MGE_rocketExplosionOnContact() = default;
  MGE_rocketExplosionOnContact(const MGE_rocketExplosionOnContact&) = default;

  float radius = 6.0f;         // explosion push radius
  float power = 23000.0f;      // explosion push strength
  Ref<GameObject> createThis;  // explosion effect template
  int intensidad = 50;         // strength of a direct hit (the tank's dano)
  bool pausa = false;          // a contact is being handled
  int burst_sound = -1;        // audio_fx slot played where it bursts; -1 none

  void on_collision_enter(const Collision& collision) override;
  // The contact: damage, effect, push, removal. `hit` is the object struck
  // (its body's object when it has one).
  virtual Routine contacto(Ref<GameObject> hit);
};

// The flight of a missile after it leaves the muzzle: straight along its
// forward axis at `speed`, removed after `lifetime` seconds if it hits nothing.
// Its launch is heard at the muzzle (`launch_sound`); the muzzle flash is a
// particle burst on a child of the missile, left behind where it was fired.
class MissileFlight : public Behaviour {
  TQ_COMPONENT(MissileFlight)
 public:
  MissileFlight() = default;
  MissileFlight(const MissileFlight&) = default;

  float speed = 60.0f;    // units per second
  float lifetime = 4.0f;  // seconds
  bool thrust = true;     // keep the speed along the flight line every physics step
  int launch_sound = -1;  // audio_fx slot played at the muzzle; -1 none

  // The way it flies (unit length), fixed at launch.
  glm::vec3 direction() const { return dir_; }

  void awake() override;
  void start() override;
  void fixed_update() override;

 private:
  glm::vec3 line_{0.0f};
  glm::vec3 dir_{0.0f, 0.0f, 1.0f};
};

}  // namespace tq
