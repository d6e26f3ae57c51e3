// The missile: it flies straight from the muzzle and bursts on its first
// contact, damaging only a tank it hit directly and pushing every body around.
#include "tanks/missile.h"

#include "engine/time.h"
#include "match/principal.h"
#include "tanks/hit_flash.h"
#include "tanks/move_tank.h"

namespace tq {

namespace {

principal* controller() {
  GameObject* cam = find("Camera");
  return cam ? cam->get_component<principal>() : nullptr;
}

}  // namespace

TQ_TYPE(MGE_rocketExplosionOnContact) {
  return TypeBuilder<MGE_rocketExplosionOnContact>("MGE_rocketExplosionOnContact")
      .field("radius", &MGE_rocketExplosionOnContact::radius)
      .field("power", &MGE_rocketExplosionOnContact::power)
      .field("createThis", &MGE_rocketExplosionOnContact::createThis)
      .field("intensidad", &MGE_rocketExplosionOnContact::intensidad)
      .field("pausa", &MGE_rocketExplosionOnContact::pausa)
      .field("burst_sound", &MGE_rocketExplosionOnContact::burst_sound);
}

TQ_TYPE(MissileFlight) {
  return TypeBuilder<MissileFlight>("MissileFlight")
      .field("speed", &MissileFlight::speed)
      .field("lifetime", &MissileFlight::lifetime)
      .field("thrust", &MissileFlight::thrust)
      .field("launch_sound", &MissileFlight::launch_sound);
}

void MGE_rocketExplosionOnContact::on_collision_enter(const Collision& collision) {
  start_routine(contacto(Ref<GameObject>(collision.game_object)));
}

Routine MGE_rocketExplosionOnContact::contacto(Ref<GameObject> hit) {
  if (pausa) co_return;
  pausa = true;

  const glm::vec3 here = transform().position();

  // An object named as a tank without a MoveTank takes no damage; the missile
  // still bursts and pushes. The tank shows the hit before the damage, which
  // may take it out of play.
  if (GameObject* h = hit.get(); h && h->name.find("Tank") != std::string::npos) {
    if (auto* tank = h->get_component<MoveTank>()) {
      if (auto* flash = h->get_component<HitFlash>()) {
        const auto* flight = game_object().get_component<MissileFlight>();
        flash->golpe(here, flight ? flight->direction() : transform().forward());
      }
      tank->dano(intensidad);
    }
  }

  if (GameObject* effect = createThis.get()) {
    GameObject& copy = instantiate(*effect, here, transform().rotation());
    copy.transform().set_parent(nullptr, true);
  }
  if (burst_sound >= 0)
    if (principal* p = controller()) p->suena(burst_sound, here);
  if (auto* rb = game_object().get_component<Rigidbody>()) destroy(*rb);
  destroy(game_object(), 0.01f);

  // Every body in range, both teams alike, once for each of its colliders
  // found; the push does no damage.
  const glm::vec3 centre = here + glm::vec3(0.0f, -2.0f, 0.0f);
  static std::vector<Collider*> in_range;  // kept for its memory
  overlap_sphere(here, radius, in_range);
  for (Collider* c : in_range) {
    if (auto* body = c->game_object().get_component<Rigidbody>())
      body->add_explosion_force(power, centre, radius, -0.7f);
  }

  co_await wait_seconds(0.5);
  pausa = false;
}

void MissileFlight::awake() {
  dir_ = transform().forward();
}

void MissileFlight::start() {
  // Heard where it leaves the muzzle, not where it flies on to.
  if (launch_sound >= 0)
    if (principal* p = controller()) p->suena(launch_sound, transform().position());
  dir_ = transform().forward();
  line_ = dir_ * speed;
  if (auto* rb = game_object().get_component<Rigidbody>()) rb->set_velocity(line_);
  destroy(game_object(), lifetime);  // it hit nothing
}

void MissileFlight::fixed_update() {
  if (!thrust) return;
  if (auto* rb = game_object().get_component<Rigidbody>()) rb->set_velocity(line_);
}

}  // namespace tq
