// joystick2: a stick made of world objects (tagged "joy" and "fire"), read
// from the touches through a camera; writes the tank's stick values itself.
#pragma once

#include "engine/behaviour.h"
#include "engine/physics.h"
#include "engine/render.h"

namespace tq {

class joystick2 : public Behaviour {
  TQ_COMPONENT(joystick2)
 public:
  joystick2() = default;
  joystick2(const joystick2&) = default;

  Ref<Camera> cam;
  Ref<GameObject> mainc;  // carries the driven MoveTank
  float px = 0.0f, py = 0.0f;
  float mx = 0.0f, my = 0.0f;
  int id = 0;
  int id2 = 0;
  RaycastHit hit;

  void start() override;
  void update() override;
};

}  // namespace tq
