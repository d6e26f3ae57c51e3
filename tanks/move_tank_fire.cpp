// MoveTank: firing (the player on demand, a robot at an enemy straight ahead),
// damage from missiles and hard collisions, destruction with its wreck and
// coin, and the return 5.01 s later.
#include <algorithm>
#include <cmath>

#include "engine/time.h"
#include "match/principal.h"
#include "tanks/move_tank.h"

namespace tq {

void MoveTank::sight_check() {
  if (pausa_fuego) return;
  // Straight ahead, unlimited: a wall or a team mate in between blocks the shot.
  rchit = RaycastHit{};
  // Only an enemy seen first matters: with no enemy anywhere on the line, which
  // wall is nearest need not be worked out.
  if (!ray_may_hit_tag(transform().position(), transform().forward(), INFINITY,
                       kDefaultRaycastLayers, enemigo))
    return;
  if (!raycast(transform().position(), transform().forward(), INFINITY, kDefaultRaycastLayers,
               rchit))
    return;
  GameObject* seen = rchit.transform_object();
  if (seen && seen->tag == enemigo) {
    pausa_fuego = true;
    start_routine(fuego());
  }
}

Routine MoveTank::fuego() {
  // Every call fires: the player's rate of fire is the rate of presses.
  if (Animation* anim = anima_canon.get()) anim->play();
  GameObject* missile = misil.get();
  GameObject* muzzle = disparo.get();
  if (missile && muzzle) {
    const glm::quat rot = muzzle->transform().rotation();
    instantiate(*missile, muzzle->transform().position(), rot);
    // Twin guns: the muzzle's first child is the second muzzle.
    if (muzzle->transform().child_count() > 0)
      instantiate(*missile, muzzle->transform().child(0)->transform().position(), rot);
  }
  co_await wait_seconds(0.5);
  pausa_fuego = false;
}

void MoveTank::dano(int i) {
  // In 32-bit reals, truncated toward zero: 10 - 0.9 x 3 = 7.3 -> 7.
  const float left = static_cast<float>(salud) - escudo * static_cast<float>(i);
  // Held within the ints before the conversion (a nan counts as nothing left), so no health
  // or hit, however large, makes the conversion overflow.
  constexpr float kMost = 2147483520.0f;  // the largest float below 2^31
  constexpr float kLeast = -2147483648.0f;
  salud = std::isnan(left) ? 0 : static_cast<int>(std::clamp(left, kLeast, kMost));
  if (salud <= 0) {
    start_routine(explota2());
    salud = 0;
  }
  // The display shows the player's health while the match runs; a hit that
  // lands after the result leaves the figures of the moment it ended.
  if (!Es_Robot) {
    if (principal* p = controller(); p && !p->resultado) {
      p->salud = salud;
      p->actualiza_ui();
    }
  }
}

void MoveTank::on_collision_enter(const Collision& collision) {
  // A knock is a contact that begins afresh: with something the tank was not
  // touching and had not just left. Records of colliders that are gone or out
  // of play (their contacts end without a call), and of those left
  // kRejoinSeconds ago or more, are dropped first.
  if (Collider* other = collision.collider) {
    const double now = Time::time();
    std::erase_if(touching, [&](const Touch& t) {
      const Collider* c = t.other.get();
      return !c || !c->is_active_and_enabled() || (t.pairs == 0 && now - t.ended >= kRejoinSeconds);
    });
    auto known = std::find_if(touching.begin(), touching.end(),
                              [&](const Touch& t) { return t.other.get() == other; });
    if (known != touching.end()) {
      ++known->pairs;  // still touching, or back from a hop
      return;
    }
    touching.push_back(Touch{Ref<Collider>(other), 1});
  }
  // Missiles are collisions too: a fast one may add the 3 of a hard hit.
  const float m = glm::length(collision.relative_velocity);
  if (m > 8.0f) {
    if (principal* p = controller()) {
      const glm::vec3 where = collision.game_object ? collision.game_object->transform().position()
                                                    : transform().position();
      p->suena(Random::range(0, 3), where);  // impact sounds, slots 0 to 2
    }
  }
  if (m > 12.0f) dano(3);
}

void MoveTank::on_collision_exit(const Collision& collision) {
  for (Touch& t : touching)
    if (collision.collider && t.other.get() == collision.collider && t.pairs > 0) {
      if (--t.pairs == 0) t.ended = Time::time();
      return;
    }
}

Routine MoveTank::explota3() {
  co_await wait_seconds(0.3);
  start_routine(explota2());
}

Routine MoveTank::explota2() {
  if (muerto) co_return;  // a destroyed tank is not destroyed again
  principal* p = controller();

  if (Es_Robot) {
    // A robot leaves a coin 1 above where it was; it settles on the ground.
    if (GameObject* coin_template = moneda.get()) {
      GameObject& coin =
          instantiate(*coin_template, transform().position() + glm::vec3(0.0f, 1.0f, 0.0f),
                      coin_template->transform().rotation());
      start_routine(repo_coin(Ref<GameObject>(coin)));
    }
  } else if (p && !p->resultado) {
    p->salud = 0;
    p->actualiza_ui();
  }
  if (p) p->muerte(Soy_azul, Es_Robot);  // after the result it counts for nothing

  muerto = true;
  if (GameObject* m = pos_bandera.get()) m->set_active(false);
  if (GameObject* body = tanque.get()) body->set_active(false);

  // A carried flag drops where the tank is, before the tank moves away. One that
  // no longer hangs on the tank was already sent home (a carrier that fell out of
  // the level): nothing drops, and nothing is announced.
  if (tengo_bandera) {
    const Ref<GameObject>& carried = Soy_azul ? bandera_roja : bandera_azul;
    GameObject* flag = carried.get();
    if (flag && &flag->transform().root() == &game_object()) {
      if (Soy_azul)
        start_routine(suelto_bandera_roja());
      else
        start_routine(suelto_bandera_azul());
    }
    tengo_bandera = false;
  }

  // Out of play, straight up; the body stays active.
  const glm::vec3 where = transform().position();
  transform().set_position(glm::vec3(where.x, 5000.0f, where.z));

  co_await wait_seconds(0.01);

  const size_t wreck_index = Soy_azul ? 0 : 1;
  if (wreck_index < tank_explotado.size()) {
    if (GameObject* wreck_template = tank_explotado[wreck_index].get()) {
      GameObject& wreck = instantiate(*wreck_template, where, transform().rotation());
      destroy(wreck, 5.0f);
    }
  }
  if (!Es_Robot) {
    // The route arrow points at the enemy base again, as at the start; after
    // the result it stays as it was behind the panel.
    if (principal* pc = controller(); pc && !pc->resultado) {
      pc->direccion_flecha = Soy_azul ? -1 : 1;
      pc->line_render();
    }
  }

  co_await wait_seconds(5.0);
  if (!fin) {
    muerto = false;
    reseteo();
  }
}

void MoveTank::fuck() {
  if (transform().child_count() > 0) transform().child(0)->set_active(false);
}

}  // namespace tq
