// MoveTank: capture the flag and coins, all decided by the tank from its own
// trigger contacts: taking the enemy flag, scoring at home, returning a
// dropped flag, dropping it when destroyed, and collecting coins.
#include <cmath>

#include "engine/time.h"
#include "match/principal.h"
#include "tanks/bandera.h"
#include "tanks/move_tank.h"
#include "tanks/rotate.h"

namespace tq {
namespace {

constexpr float kFlagScaleAtBase = 0.66f;
constexpr float kFlagScaleCarried = 0.7f;

bandera* flag_of(const Ref<GameObject>& flag) {
  GameObject* f = flag.get();
  return f ? f->get_component<bandera>() : nullptr;
}

// Lowers `obj` onto what lies straight below it, `lift` above the hit point;
// nothing below (a hole): it stays where it is.
void settle(GameObject& obj, float lift) {
  RaycastHit hit;
  const glm::vec3 p = obj.transform().position();
  if (raycast(p, glm::vec3(0.0f, -1.0f, 0.0f), hit))
    obj.transform().set_position(glm::vec3(p.x, p.y - hit.distance + lift, p.z));
}

// The base effect at a base (removed after 2 s); the player's arrow turns while
// the match runs. The capture that wins it has the result in already, and the
// arrow stays as the result found it behind the panel.
void base_effect(const MoveTank& tank, const Ref<GameObject>& effect, const Ref<GameObject>& base,
                 int arrow) {
  GameObject* fx = effect.get();
  GameObject* b = base.get();
  if (fx && b) {
    GameObject& copy = instantiate(*fx, b->transform().position() + glm::vec3(0.0f, 0.1f, 0.0f),
                                   glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    destroy(copy, 2.0f);
  }
  if (!tank.Es_Robot) {
    if (principal* p = MoveTank::controller(); p && !p->resultado) {
      p->direccion_flecha = arrow;
      p->line_render();
    }
  }
}

Ref<GameObject> entry(const std::vector<Ref<GameObject>>& list, size_t i) {
  return i < list.size() ? list[i] : Ref<GameObject>();
}

void flat_effect(int slot) {
  if (principal* p = MoveTank::controller()) p->sonido2d(slot);
}

}  // namespace

void MoveTank::on_trigger_enter(Collider& other) {
  if (muerto || pausa_trigger || fin) return;
  start_routine(quita_pausa_trigger());

  GameObject& obj = other.game_object();
  if (obj.tag == "coin") {
    pausa_trigger = true;
    coins += 100;
    if (auto* coin = obj.get_component<rotate>()) coin->explo();
    if (!Es_Robot) {
      if (principal* p = controller()) {
        p->coins = coins;
        p->actualiza_ui();
      }
    }
    return;
  }

  // A flag is known by the tag of its top object; a carried flag's top object
  // is its carrier, so it cannot be touched.
  const std::string& root_tag = obj.transform().root().tag;
  if (root_tag.find("bandera") == std::string::npos) return;
  pausa_trigger = true;

  // Takes `flag` onto the mount.
  auto take = [this](const Ref<GameObject>& flag, bandera& state) {
    tengo_bandera = true;
    state.en_base = false;
    state.cogida = true;
    GameObject* mount = pos_bandera.get();
    if (mount) mount->set_active(true);
    if (GameObject* f = flag.get(); f && mount) {
      f->transform().set_parent(mount, false);
      f->transform().set_local_position(glm::vec3(0.0f));
      f->transform().set_local_rotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
      f->transform().set_local_scale(glm::vec3(kFlagScaleCarried));
    }
    pausa_trigger = false;
  };

  if (Soy_azul) {
    if (root_tag == "bandera_azul") {
      bandera* own = flag_of(bandera_azul);
      if (!own || own->cogida) return;
      if (!own->en_base) {
        // Dropped or on its way home: send it home.
        flat_effect(16);
        start_routine(devuelvo_bandera_azul());
        veo_que_persigo = false;
        recupera = false;
        que_persigo = tengo_bandera ? bandera_azul : bandera_roja;
        currentWaypoint = 0;
        if (Es_Robot) busca_camino2();
      } else if (tengo_bandera) {
        // Home with the red flag while the blue one stands there: a capture.
        flat_effect(17);
        if (principal* p = controller()) p->captura_roja();
        base_effect(*this, entry(fx_base, 0), base_azul, -1);
        if (GameObject* m = pos_bandera.get()) m->set_active(false);
        tengo_bandera = false;
        start_routine(devuelvo_bandera_roja());
        currentWaypoint = 0;
        que_persigo = bandera_roja;
        veo_que_persigo = false;
        if (Es_Robot) busca_camino2();
      }
    } else if (root_tag == "bandera_roja") {
      bandera* enemy = flag_of(bandera_roja);
      if (!enemy || enemy->cogida) return;
      flat_effect(18);
      base_effect(*this, entry(fx_base, 1), base_roja, 1);
      take(bandera_roja, *enemy);
      currentWaypoint = 0;
      veo_que_persigo = false;
      que_persigo = bandera_azul;  // home
      if (Es_Robot) busca_camino2();
    }
  } else if (Soy_rojo) {
    if (root_tag == "bandera_roja") {
      bandera* own = flag_of(bandera_roja);
      if (!own || own->cogida) return;
      if (!own->en_base) {
        start_routine(devuelvo_bandera_roja());
        flat_effect(20);
        veo_que_persigo = false;
        recupera = false;
        que_persigo = tengo_bandera ? bandera_roja : bandera_azul;
        currentWaypoint = 0;
        if (Es_Robot) busca_camino2();
      } else if (tengo_bandera) {
        flat_effect(21);
        if (principal* p = controller()) p->captura_azul();
        base_effect(*this, entry(fx_base, 1), base_roja, 1);
        if (GameObject* m = pos_bandera.get()) m->set_active(false);
        start_routine(devuelvo_bandera_azul());
        tengo_bandera = false;
        currentWaypoint = 0;
        que_persigo = bandera_azul;
        veo_que_persigo = false;
        if (Es_Robot) busca_camino2();
      }
    } else if (root_tag == "bandera_azul") {
      bandera* enemy = flag_of(bandera_azul);
      if (!enemy || enemy->cogida) return;
      flat_effect(14);
      base_effect(*this, entry(fx_base, 0), base_azul, -1);
      take(bandera_azul, *enemy);
      currentWaypoint = 0;
      que_persigo = bandera_roja;  // home
      veo_que_persigo = false;
      if (Es_Robot) busca_camino2();
    }
  }
}

void MoveTank::on_trigger_exit(Collider& other) {
  // No guard: a coin goes when the tank leaves it, whether it counted or not.
  GameObject& obj = other.game_object();
  if (obj.tag == "coin") {
    pausa_trigger = false;
    destroy(obj);
  }
  if (obj.transform().root().tag.find("bandera") != std::string::npos) pausa_trigger = false;
}

Routine MoveTank::quita_pausa_trigger() {
  co_await wait_seconds(1.0);
  pausa_trigger = false;
}

// Upright, top-level, at base scale, raised by 2 and settled at once (maybe on
// the destroyed carrier, still in place) and again 3 s later (on the ground).
Routine MoveTank::drop_flag(Ref<GameObject> flag, int slot) {
  flat_effect(slot);
  if (bandera* state = flag_of(flag)) state->cogida = false;
  if (GameObject* f = flag.get()) {
    f->transform().set_parent(nullptr, true);
    f->transform().set_rotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    f->transform().set_local_scale(glm::vec3(kFlagScaleAtBase));
  }
  pausa_trigger = false;
  if (GameObject* f = flag.get()) {
    f->transform().set_position(f->transform().position() + glm::vec3(0.0f, 2.0f, 0.0f));
    settle(*f, 0.0f);
  }
  co_await wait_seconds(3.0);
  if (GameObject* f = flag.get()) settle(*f, 0.0f);
}

// At its base at once; 0.1 s later it counts as at base.
Routine MoveTank::return_flag(Ref<GameObject> flag, Ref<GameObject> base) {
  veo_que_persigo = false;
  if (GameObject* f = flag.get()) {
    f->transform().set_parent(nullptr, true);
    if (GameObject* b = base.get())
      f->transform().set_position_and_rotation(b->transform().position(),
                                               b->transform().rotation());
    f->transform().set_local_scale(glm::vec3(kFlagScaleAtBase));
  }
  co_await wait_seconds(0.1);
  if (bandera* state = flag_of(flag)) {
    state->en_base = true;
    state->cogida = false;
  }
  pausa_trigger = false;
}

Routine MoveTank::suelto_bandera_azul() {
  return drop_flag(bandera_azul, 15);
}
Routine MoveTank::suelto_bandera_roja() {
  return drop_flag(bandera_roja, 19);
}
Routine MoveTank::devuelvo_bandera_azul() {
  return return_flag(bandera_azul, base_azul);
}
Routine MoveTank::devuelvo_bandera_roja() {
  return return_flag(bandera_roja, base_roja);
}

Routine MoveTank::repo_coin(Ref<GameObject> m) {
  co_await wait_seconds(0.3);
  if (GameObject* coin = m.get()) settle(*coin, 1.0f);  // floats 1 above the ground
  co_await wait_seconds(5.0);
  if (GameObject* coin = m.get()) settle(*coin, 1.0f);
}

void MoveTank::flag_repair() {
  // Marked at base but hanging on some object (taken during a return's 0.1 s).
  if (bandera* blue = flag_of(bandera_azul);
      blue && blue->en_base && bandera_azul->transform().root().name != "bandera_azul(Clone)")
    start_routine(devuelvo_bandera_azul());
  if (bandera* red = flag_of(bandera_roja);
      red && red->en_base && bandera_roja->transform().root().name != "bandera_roja(Clone)")
    start_routine(devuelvo_bandera_roja());
}

}  // namespace tq
