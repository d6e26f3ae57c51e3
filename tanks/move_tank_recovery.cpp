// MoveTank: reflexes and recoveries. A robot turns away from obstacles and
// backs out of blockages; a stuck or overturned tank is put back on the
// nearest waypoint; a destroyed tank comes back whole at its start.
#include <algorithm>
#include <cmath>

#include "engine/time.h"
#include "match/principal.h"
#include "tanks/move_tank.h"

namespace tq {
namespace {

constexpr float kMovedSquared = 0.002f;  // less than this since the last check: not moving

// Degrees between the world up direction and the tank's up axis.
float tilt_degrees(const Transform& t) {
  const float c =
      std::clamp(glm::dot(glm::vec3(0.0f, 1.0f, 0.0f), glm::normalize(t.up())), -1.0f, 1.0f);
  return glm::degrees(std::acos(c));
}

float squared_distance(const glm::vec3& a, const glm::vec3& b) {
  const glm::vec3 d = a - b;
  return glm::dot(d, d);
}

}  // namespace

void MoveTank::player_stuck_check() {
  // At most every 2 s. An upright tank standing still is left alone; one on its
  // side or roof for two checks in a row goes back on the network.
  const double now = Time::time();
  if (!(now > lastInterval + 2.0)) return;
  lastInterval = now;
  const glm::vec3 here = transform().position();
  if (squared_distance(lastpos, here) >= kMovedSquared) {
    lastpos = here;
    bol_reset = false;
  } else if (!bol_reset) {
    bol_reset = true;
  } else if (tilt_degrees(transform()) > 45.0f) {
    reposiciona();
    bol_reset = false;
  }
}

void MoveTank::robot_obstacle_check() {
  if (myLayerMask.empty()) return;
  if (raycast_any(transform().position(), transform().forward(), 5.0f, myLayerMask[0]) &&
      nextActionTime > 1.0f)
    start_routine(gira2());
}

void MoveTank::robot_stuck_check() {
  const double now = Time::time();
  if (girando_antes_del_rayo || !(now > lastInterval + 0.5)) return;
  lastInterval = now;
  const glm::vec3 here = transform().position();
  // An overturned robot cannot drive, and the righting torque rocks it about:
  // that is no movement. Nor can it back up: the first check that finds it
  // overturned gives it the righting torque and arms the reposition, the next
  // one, if it still lies there, puts it back on the network.
  const bool overturned = tilt_degrees(transform()) > 50.0f;
  const bool moved = !overturned && squared_distance(lastpos, here) >= kMovedSquared;
  if (overturned && !bol_reset) {
    // Righting torque in world axes, for this step.
    if (auto* rb = game_object().get_component<Rigidbody>())
      rb->add_torque(glm::vec3(60000.0f), ForceMode::kForce);
  }
  if (moved) {
    lastpos = here;
    bol_reset = false;
  } else if (bol_reset) {
    // Did not move during the back-up either, or still lies overturned.
    reposiciona();
    bol_reset = false;
  } else if (overturned) {
    bol_reset = true;
  } else if (num_retro <= 2) {
    retrocede = true;
    bol_reset = true;
    ++num_retro;
    inputSteer = 0.5f;
    inputTorque = -30.0f;
    start_routine(blocked(0.8f));
  } else {
    // A fourth blockage before reaching a route point.
    reposiciona();
    bol_reset = false;
  }
}

Routine MoveTank::gira2() {
  if (bol_girando) co_return;
  bol_girando = true;
  inputSteer = inputSteer < 0.0f ? -0.5f : 0.5f;  // keep the side, soften the turn
  co_await wait_seconds(0.9);
  bol_girando = false;
}

Routine MoveTank::blocked(float waitTime) {
  co_await wait_seconds(waitTime);
  retrocede = false;
  veo_que_persigo = false;  // follow the route again
}

void MoveTank::reposiciona() {
  pausa_trigger = false;
  num_retro = 0;
  if (auto* rb = game_object().get_component<Rigidbody>()) {
    rb->set_angular_velocity(glm::vec3(0.0f));
    rb->set_velocity(glm::vec3(0.0f));
  }
  if (GameObject* container = waypointContainer.get()) {
    if (GameObject* w = nearest_waypoint(*container, transform(), transform().position().y))
      inicio = w;
  }
  // No waypoint within reach and none before: the tank stays where it is.
  if (GameObject* w = inicio.get()) {
    transform().set_position_and_rotation(w->transform().position() + glm::vec3(0.0f, 1.0f, 0.0f),
                                          w->transform().rotation());
  }
  currentWaypoint = 0;
  if (Es_Robot) busca_camino2();
}

void MoveTank::reseteo() {
  pausa_trigger = false;
  salud = 100;  // not the template's value
  if (!Es_Robot) {
    if (principal* p = controller()) {
      p->salud = 100;
      p->actualiza_ui();
    }
  }
  num_retro = 0;
  tengo_bandera = false;
  veo_que_persigo = false;
  if (auto* rb = game_object().get_component<Rigidbody>()) {
    rb->set_angular_velocity(glm::vec3(0.0f));
    rb->set_velocity(glm::vec3(0.0f));
  }
  if (GameObject* body = tanque.get()) body->set_active(true);
  transform().set_position_and_rotation(salida_pos, quat_from_euler(salida_euler));
  start_routine(empieza());
}

}  // namespace tq
