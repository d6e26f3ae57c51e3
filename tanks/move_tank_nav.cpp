// MoveTank: how a robot finds its way. It pursues one flag (que_persigo),
// plans a route over the level's waypoint network with a greedy walk, steers
// along it point by point, and drives straight at the flag once the route is
// used up; a periodic objective check keeps target and plan up to date.
#include <algorithm>
#include <cmath>

#include "engine/time.h"
#include "tanks/adonde.h"
#include "tanks/bandera.h"
#include "tanks/move_tank.h"

namespace tq {
namespace {

// Integer bounds of the nearest-object searches: a candidate must be nearer
// than the whole-unit part of the best distance so far.
constexpr int kWaypointBound = 5000;
constexpr int kWalkBound = 50000;

// Active objects under `obj` (itself excluded), depth first in hierarchy order.
template <class F>
void for_each_active_descendant(const GameObject& obj, F&& f) {
  for (GameObject* c : obj.transform().children()) {
    if (!c->active_in_hierarchy()) continue;
    f(*c);
    for_each_active_descendant(*c, f);
  }
}

// The point (W.x, height, W.z) in `from`'s frame: a flat distance when `from`
// is the tank and is not scaled.
float flat_distance(const Transform& from, const GameObject& w, float height) {
  const glm::vec3 p = w.transform().position();
  return glm::length(from.inverse_transform_point(glm::vec3(p.x, height, p.z)));
}

bandera* flag_of(const Ref<GameObject>& flag) {
  GameObject* f = flag.get();
  return f ? f->get_component<bandera>() : nullptr;
}

}  // namespace

GameObject* MoveTank::nearest_waypoint(const GameObject& container, const Transform& from,
                                       float height) {
  GameObject* best = nullptr;
  int bound = kWaypointBound;
  for_each_active_descendant(container, [&](GameObject& w) {
    const float d = flat_distance(from, w, height);
    if (d < static_cast<float>(bound)) {
      best = &w;
      bound = static_cast<int>(d);
    }
  });
  return best;
}

// The runner-up of the scan from the tank: the last waypoint other than
// `inicio` that lowered a fresh bound (inicio itself when none did).
static GameObject* runner_up(const GameObject& container, const Transform& from, float height,
                             GameObject* inicio) {
  GameObject* second = inicio;
  int bound = kWaypointBound;
  for_each_active_descendant(container, [&](GameObject& w) {
    const float d = flat_distance(from, w, height);
    if (d < static_cast<float>(bound)) {
      bound = static_cast<int>(d);
      if (&w != inicio) second = &w;
    }
  });
  return second;
}

// A straight drive from the tank to waypoint `w` meets none of its obstacles. The
// runner-up of a scan can lie beyond a wall (it is only the waypoint that was nearest
// before the nearest one in hierarchy order); a robot that took it would drive into
// the wall, so it is taken only when the way to it is clear.
static bool clear_drive(const MoveTank& tank, const GameObject& w) {
  if (tank.myLayerMask.empty()) return true;
  const glm::vec3 lift(0.0f, 0.5f, 0.0f);
  const glm::vec3 from = tank.transform().position() + lift;
  const glm::vec3 p = w.transform().position();
  const glm::vec3 to(p.x, from.y, p.z);
  const float length = glm::distance(from, to);
  if (length < 1e-3f) return true;
  return !raycast_any(from, (to - from) / length, length, tank.myLayerMask[0]);
}

Routine MoveTank::busca_camino() {
  veo_que_persigo = false;
  GameObject* container = waypointContainer.get();
  const float height = transform().position().y;
  if (container)
    if (GameObject* w = nearest_waypoint(*container, transform(), height)) inicio = w;
  inicio2 = inicio;
  if (container) inicio2 = runner_up(*container, transform(), height, inicio.get());
  if (!inicio) co_return;

  if (GameObject* target = que_persigo.get()) {
    // Of the nearest waypoint and its runner-up, the one nearer to the target
    // starts the route; on equal distances inicio stays, and so it does when the
    // way to the runner-up is blocked.
    const glm::vec3 goal = target->transform().position();
    const float a = glm::length(inicio->transform().inverse_transform_point(goal));
    if (GameObject* second = inicio2.get()) {
      const float b = glm::length(second->transform().inverse_transform_point(goal));
      if (a > b && clear_drive(*this, *second)) inicio = inicio2;
    }
    if (container)
      if (GameObject* w = nearest_waypoint(*container, target->transform(), height)) objetivo = w;
  }
  carrera.clear();

  co_await next_frame();

  if (GameObject* start = inicio.get()) busca_opt(*start);
  busca2();
}

void MoveTank::busca_camino2() {
  veo_que_persigo = false;
  GameObject* container = waypointContainer.get();
  const float height = transform().position().y;
  inicio2 = inicio;
  if (container) inicio2 = runner_up(*container, transform(), height, inicio.get());
  if (GameObject* target = que_persigo.get()) {
    const glm::vec3 goal = target->transform().position();
    if (GameObject* start = inicio.get()) {
      const float a = glm::length(start->transform().inverse_transform_point(goal));
      if (GameObject* second = inicio2.get()) {
        const float b = glm::length(second->transform().inverse_transform_point(goal));
        if (a > b && clear_drive(*this, *second)) inicio = inicio2;
      }
    }
    if (container)
      if (GameObject* w = nearest_waypoint(*container, target->transform(), height)) objetivo = w;
  }
  carrera.clear();
  if (GameObject* start = inicio.get()) busca_opt(*start);
  busca2();
}

void MoveTank::busca_opt(GameObject& nodo_start) {
  GameObject* nodo = &nodo_start;
  carrera.emplace_back(nodo);
  GameObject* goal = objetivo.get();
  if (!goal) return;
  auto on_route = [this](const Ref<GameObject>& w) {
    return std::find(carrera.begin(), carrera.end(), w) != carrera.end();
  };

  // The chosen index carries over from pass to pass: when every neighbour is
  // already on the route, the walk steps back to the previous pass's choice.
  size_t chosen = 0;
  for (int pass = 0; pass < kWalkPasses; ++pass) {
    auto* edges = nodo->get_component<adonde>();
    if (!edges) return;  // not a node of the network: the walk ends here
    const std::vector<Ref<GameObject>>& t = edges->target;
    if (!t.empty()) {
      int bound = kWalkBound;
      for (size_t j = 0; j < t.size(); ++j) {
        GameObject* candidate = t[j].get();
        if (!candidate) continue;
        const float d = glm::length(
            goal->transform().inverse_transform_point(candidate->transform().position()));
        if (!on_route(t[j]) && d < static_cast<float>(bound)) {
          bound = static_cast<int>(d);
          chosen = j;
        }
      }
    }
    if (chosen < t.size()) {
      GameObject* next = t[chosen].get();
      if (!next) return;
      nodo = next;
      carrera.emplace_back(nodo);
      if (nodo == goal) return;
    }
  }
}

void MoveTank::busca2() {
  if (Es_captura) puntos = carrera;
  if (!puntos.empty()) {
    if (GameObject* first = puntos[0].get())
      punto =
          first->transform().position() + first->transform().right() * static_cast<float>(pos_hor);
  }
}

void MoveTank::NavigateTowardsWaypoint() {
  glm::vec3 v(0.0f);
  if (!retrocede && !bol_girando) {
    const glm::vec3 here = transform().position();
    v = transform().inverse_transform_point(glm::vec3(punto.x, here.y, punto.z));
    // The sideways share of the bearing, up to ±3; an aim point exactly at the
    // tank gives no number, and the driving then leaves the turn alone.
    inputSteer = 3.0f * v.x / glm::length(v);
    const float blend = std::clamp(Time::delta_time() * 10.0f, 0.0f, 1.0f);
    inputTorque = inputTorque + (65.0f - inputTorque) * blend;
    if (v.z < 0.0f) inputSteer = -2.0f;  // behind: a hard turn to the left
  }

  // Arrival: closer than about 3.16 units, flat. While a reflex runs v is zero.
  const float d2 = glm::dot(v, v);
  if (veo_que_persigo || !(d2 > 0.0f && d2 < 10.0f)) return;
  num_retro = 0;
  ++currentWaypoint;

  GameObject* target = que_persigo.get();
  if (puntos.size() > 100) {
    // The walk never reached its goal: head for the target at the first arrival.
    if (target) punto = target->transform().position();
    veo_que_persigo = true;
  }
  if (currentWaypoint < static_cast<int>(puntos.size())) {
    if (GameObject* next = puntos[currentWaypoint].get()) {
      punto = next->transform().position();
      inicio = next;
    }
  } else if (Es_carrera && nvueltas >= 1) {
    currentWaypoint = 0;
    busca_camino2();
  } else {
    if (target) punto = target->transform().position();
    veo_que_persigo = true;  // drive straight at the target
  }
}

void MoveTank::objective_check() {
  const Ref<GameObject>& own_ref = Soy_azul ? bandera_azul : bandera_roja;
  const Ref<GameObject>& enemy_ref = Soy_azul ? bandera_roja : bandera_azul;
  bandera* own = flag_of(own_ref);
  bandera* enemy = flag_of(enemy_ref);

  flag_repair();

  if (own && enemy && own->en_base && enemy->en_base && veo_que_persigo) {
    // Both flags at home while going straight: plan again from the route point.
    veo_que_persigo = false;
    currentWaypoint = 0;
    busca_camino2();
  }
  if (recupera) {
    que_persigo = own_ref;
    if (veo_que_persigo) {
      if (GameObject* f = own_ref.get())
        punto = f->transform().transform_point(glm::vec3(-2.0f, 0.0f, 0.0f));
    } else {
      // Every plan is followed from its first point, this one too: the index of
      // the point on the old route would skip on along the new one.
      currentWaypoint = 0;
      busca_camino2();
    }
  }
  if (tengo_bandera && enemy && enemy->en_base) {
    // The enemy flag went home without this robot scoring: nothing to take home,
    // so after it again (unless hunting the carrier of its own flag).
    tengo_bandera = false;
    if (GameObject* m = pos_bandera.get()) m->set_active(false);
    if (!recupera) que_persigo = enemy_ref;
    currentWaypoint = 0;
    busca_camino2();
  }
  if (own && own->en_base && recupera) {
    recupera = false;
    que_persigo = tengo_bandera ? own_ref : enemy_ref;
    if (!veo_que_persigo) {
      currentWaypoint = 0;
      start_routine(busca_camino());
    }
  }
  if (own && own->cogida) {
    // An enemy carries the own flag: hunt the carrier unless the current target
    // is nearer.
    const glm::vec3 here = transform().position();
    GameObject* target = que_persigo.get();
    GameObject* own_obj = own_ref.get();
    const bool keep = target && own_obj &&
                      glm::distance(here, target->transform().position()) <
                          glm::distance(here, own_obj->transform().position());
    if (!keep) {
      que_persigo = own_ref;
      recupera = true;
    }
  }
}

}  // namespace tq
