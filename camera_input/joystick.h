// Joystick: the on-screen stick; sends "joyx" and "joyy" to `mainc`.
#pragma once

#include <glm/glm.hpp>

#include "engine/behaviour.h"
#include "engine/ui.h"

namespace tq {

class Joystick : public Behaviour, public PointerHandler {
  TQ_COMPONENT(Joystick)
 public:
  Joystick() = default;
  Joystick(const Joystick&) = default;

  Ref<RectTransform> handle;  // the knob
  glm::vec2 autoReturnSpeed{4.0f, 4.0f};
  float radius = 40.0f;
  Ref<GameObject> mainc;
  bool _returnHandle = false;
  Ref<RectTransform> _canvas;

  void start() override;
  void update() override;
  void on_pointer_down(const PointerEvent& e) override;
  void on_drag(const PointerEvent& e) override;
  void on_pointer_up(const PointerEvent& e) override;

  // Places the knob for a pointer event; returns its offset.
  glm::vec2 place_knob(const PointerEvent& e);
};

}  // namespace tq
