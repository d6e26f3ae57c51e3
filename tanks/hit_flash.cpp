// HitFlash: a burst of sparks at the point struck, a short blink of the tank's
// paint, the armour's ring, and for the player the display's cue of where the
// shot came from. Every part is made with the tank and reused by each hit, so a
// hit creates nothing but the one-shot sound.
#include "tanks/hit_flash.h"

#include <cmath>

#include "engine/time.h"
#include "match/hit_direction.h"
#include "match/principal.h"
#include "tanks/move_tank.h"

namespace tq {

TQ_TYPE(HitFlash) {
  return TypeBuilder<HitFlash>("HitFlash")
      .field("sparks", &HitFlash::sparks)
      .field("blink", &HitFlash::blink)
      .field("blink_seconds", &HitFlash::blink_seconds)
      .field("hit_sound", &HitFlash::hit_sound);
}

float hit_bearing(const glm::quat& tank_rotation, const glm::vec3& travel) {
  // Where it came from is against the way it flew, seen in the tank's own frame.
  const glm::vec3 from = glm::inverse(tank_rotation) * -travel;
  if (from.x * from.x + from.z * from.z < 1e-12f) return 0.0f;  // straight down or up
  const float degrees = glm::degrees(std::atan2(from.x, from.z));
  return degrees < 0.0f ? degrees + 360.0f : degrees;
}

namespace {

MeshRenderer* renderer_of(const Ref<GameObject>& part) {
  GameObject* o = part.get();
  return o ? o->get_component<MeshRenderer>() : nullptr;
}

principal* controller() {
  GameObject* cam = find("Camera");
  return cam ? cam->get_component<principal>() : nullptr;
}

}  // namespace

void HitFlash::golpe(glm::vec3 point, glm::vec3 travel) {
  const float len = glm::length(travel);
  const glm::vec3 along = len > 1e-6f ? travel / len : transform().forward();

  // The sparks fly back out of the armour, the way the shot came.
  if (ParticleSystem* s = sparks.get()) {
    Transform& t = s->transform();
    t.set_position(point);
    const glm::vec3 back = -along;
    const float yaw = glm::degrees(std::atan2(back.x, back.z));
    const float pitch = -glm::degrees(std::asin(glm::clamp(back.y, -1.0f, 1.0f)));
    t.set_euler_angles(glm::vec3(pitch, yaw, 0.0f));
    s->play();
  }

  MoveTank* tank = game_object().get_component<MoveTank>();
  if (tank && blink) {
    // A hit while the tank still blinks keeps the paint it had before the first.
    if (!blinking()) {
      paint_.resize(tank->partes.size());
      for (size_t i = 0; i < tank->partes.size(); ++i) {
        MeshRenderer* r = renderer_of(tank->partes[i]);
        paint_[i] = r ? r->shared_material() : nullptr;
        if (r) r->set_shared_material(blink);
      }
    }
    blink_left_ = blink_seconds;
  }

  principal* p = controller();
  if (!p) return;
  if (hit_sound >= 0) p->suena(hit_sound, point);
  // Once the result is shown the player's tank is out of the fight: a missile
  // still in flight may strike it behind the result panel, but the display
  // points at nothing over the panel.
  if (tank && !tank->Es_Robot && !p->resultado) {
    if (GameObject* ui = p->UI_impacto.get())
      if (auto* cue = ui->get_component<HitDirection>())
        cue->muestra(hit_bearing(transform().rotation(), along));
  }
}

void HitFlash::start() {
  if (const MoveTank* tank = game_object().get_component<MoveTank>())
    paint_.resize(tank->partes.size());
}

void HitFlash::update() {
  if (blink_left_ <= 0.0f) return;
  blink_left_ -= Time::delta_time();
  if (blink_left_ <= 0.0f) end_blink();
}

void HitFlash::end_blink() {
  blink_left_ = 0.0f;
  MoveTank* tank = game_object().get_component<MoveTank>();
  if (!tank) return;
  for (size_t i = 0; i < tank->partes.size() && i < paint_.size(); ++i) {
    MeshRenderer* r = renderer_of(tank->partes[i]);
    // Only a part still showing the blink gets its paint back: anything that
    // repainted it meanwhile (a team change) wins.
    if (r && paint_[i] && r->shared_material() == blink) r->set_shared_material(paint_[i]);
  }
}

}  // namespace tq
