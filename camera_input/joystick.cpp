/*
 * Turns presses and drags into a knob offset held inside a circle and reports it to the mainc
 * object as joyx and joyy messages. Press and drag share place_knob, but a press sends nothing:
 * values go out on a drag and on release. The _returnHandle flag decides who moves the knob. A
 * press clears it, a release sets it, and while it is set update() draws the knob back toward
 * zero.
 */
#include "camera_input/joystick.h"

#include <limits>

#include "engine/log.h"
#include "engine/message.h"
#include "engine/time.h"

namespace tq {

namespace {

// Knob offsets in canvas units become stick values in hundredths.
constexpr float kEscala = 100.0f;
// Sent on release; the controller reads it as 0.
constexpr float kSuelta = 0.01f;

}  // namespace

TQ_TYPE(Joystick) {
  return TypeBuilder<Joystick>("Joystick")
      .field("handle", &Joystick::handle)
      .field("autoReturnSpeed", &Joystick::autoReturnSpeed)
      .field("radius", &Joystick::radius)
      .field("mainc", &Joystick::mainc)
      .field("_returnHandle", &Joystick::_returnHandle)
      .field("_canvas", &Joystick::_canvas);
}

void Joystick::start() {
  _returnHandle = true;
  if (RectTransform* own = game_object().get_component<RectTransform>()) own->pivot = {0.5f, 0.5f};
  if (RectTransform* knob = handle.get()) knob->transform().set_parent(&game_object(), true);
  _canvas = Ref<RectTransform>();
  // Climbs from the stick itself through its parents, so the nearest Canvas wins. Without one,
  // _canvas stays empty and place_knob only clamps the knob where it already is.
  for (GameObject* o = &game_object(); o; o = o->transform().parent()) {
    if (o->get_component<Canvas>()) {
      _canvas = o->get_component<RectTransform>();
      break;
    }
  }
}

glm::vec2 Joystick::place_knob(const PointerEvent& e) {
  RectTransform* knob = handle.get();
  if (!knob) return glm::vec2(0.0f);
  Transform& kt = knob->transform();
  if (_canvas.get()) {
    // The finger's canvas point, as an offset from the knob's anchor on the
    // stick (in the stick's own units).
    RectTransform* stick = game_object().get_component<RectTransform>();
    glm::vec2 anchor_point(0.0f);
    glm::vec2 scale(1.0f);
    if (stick) {
      anchor_point = stick->canvas_center() + (knob->anchor - 0.5f) * stick->canvas_size();
      scale = glm::vec2(transform().lossy_scale());
    }
    // A scale of zero on either axis cannot be divided by, so the knob then keeps its old
    // position.
    if (scale.x != 0.0f && scale.y != 0.0f) {
      const glm::vec2 local = (e.canvas_point() - anchor_point) / scale;
      kt.set_local_position(glm::vec3(local, kt.local_position().z));
    }
  }
  glm::vec2 offset(kt.local_position());
  // An offset inside the circle is left alone, which also keeps a zero vector away from normalize.
  // With radius 40, (60, 80) has length 100 and becomes (24, 32).
  if (glm::length(offset) > radius) offset = glm::normalize(offset) * radius;
  kt.set_local_position(glm::vec3(offset, kt.local_position().z));
  return offset;
}

void Joystick::on_pointer_down(const PointerEvent& e) {
  _returnHandle = false;
  place_knob(e);
}

void Joystick::on_drag(const PointerEvent& e) {
  const glm::vec2 offset = place_knob(e);
  GameObject* m = mainc.get();
  if (!m) {
    log_error("Joystick: no mainc to send joyx and joyy to");
    return;
  }
  // A knob 40 units to the right sends 0.4.
  send_message(*m, "joyx", offset.x / kEscala);
  send_message(*m, "joyy", offset.y / kEscala);
}

void Joystick::on_pointer_up(const PointerEvent&) {
  if (GameObject* m = mainc.get()) {
    send_message(*m, "joyx", kSuelta);
    send_message(*m, "joyy", kSuelta);
  } else {
    log_error("Joystick: no mainc to send joyx and joyy to");
  }
  _returnHandle = true;
}

void Joystick::update() {
  if (!_returnHandle) return;
  RectTransform* knob = handle.get();
  if (!knob) return;
  Transform& kt = knob->transform();
  const glm::vec2 offset(kt.local_position());
  if (glm::length(offset) > std::numeric_limits<float>::denorm_min()) {
    // Springs back by a share of itself: fast at first, then gently.
    const glm::vec2 next = offset - offset * autoReturnSpeed * Time::delta_time();
    kt.set_local_position(glm::vec3(next, kt.local_position().z));
  } else {
    _returnHandle = false;
  }
}

}  // namespace tq
