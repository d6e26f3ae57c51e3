// What the autopilot sees of the match: the tanks of both teams, where they
// point and how they move, and the missiles in flight; as a player reads them
// off the screen, never from a robot's plans.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/physics.h"
#include "engine/time.h"
#include "match/principal.h"
#include "tanks/move_tank.h"
#include "tools/autopilot_parts.h"

namespace tq::tools::pilot {

bool clear_line(const glm::vec3& from, const glm::vec3& to) {
  const glm::vec3 lift(0.0f, 0.8f, 0.0f);
  return sight_clear(from + lift, to + lift);
}

bool clear_path(const glm::vec3& from, const glm::vec3& to, float half_width) {
  glm::vec3 side = flat(to - from);
  const float len = glm::length(side);
  if (len < 1e-3f) return true;
  side = glm::vec3(-side.z, 0.0f, side.x) / len * half_width;
  return drivable(from, to) && drivable(from + side, to + side) && drivable(from - side, to - side);
}

float bearing(const World& w, const glm::vec3& p) {
  const glm::vec3 v = w.me->transform().inverse_transform_point(glm::vec3(p.x, w.pos.y, p.z));
  return glm::degrees(std::atan2(v.x, v.z));
}

Command drive_at(const World& w, const glm::vec3& p, float cruise) {
  constexpr float kFullTurnDegrees = 25.0f;
  // The throttle closes gently with the bearing: a tank that brakes for every
  // bend spends its match slow, and slow is where most hits land (twice as
  // many a minute below 5 units a second as at 10 to 20).
  constexpr float kSlowTurnDegrees = 80.0f;
  const float b = bearing(w, p);
  Command c;
  c.steer = std::clamp(b / kFullTurnDegrees, -1.0f, 1.0f);
  const float open = std::clamp(1.0f - std::fabs(b) / kSlowTurnDegrees, 0.0f, 1.0f);
  // Keep some way on in a turn: a tank at rest is the easiest target. But a
  // point near by off to the side is inside the circle the tank turns at that
  // speed, and it would go round it for ever: slow enough for a circle that
  // passes through it (a tank turns as fast at rest as at speed).
  float wanted = cruise * std::max(open, 0.35f);
  if (std::fabs(b) > 45.0f) wanted = std::min(wanted, 0.5f * w.turn_rate * flat_distance(w.pos, p));
  c.throttle = std::clamp((wanted - w.speed) / 3.0f, -1.0f, 1.0f);
  return c;
}

namespace {

glm::vec3 flat_forward(const Transform& t) {
  glm::vec3 f = flat(t.forward());
  const float len = glm::length(f);
  return len > 1e-4f ? f / len : glm::vec3(0.0f, 0.0f, 1.0f);
}

// Half the tank's width (x) and length (z), from its box.
glm::vec2 half_size_of(const MoveTank& t) {
  if (const Collider* c = t.game_object().get_component<Collider>();
      c && c->shape == ColliderShape::kBox)
    return 0.5f * glm::vec2(c->size.x, c->size.z);
  return {1.3f, 2.0f};
}

// Missile hits a tank takes with `health` left.
int hits_for(const MoveTank& t, int health) {
  const float per_hit = std::max(1.0f, 50.0f * t.escudo);
  return static_cast<int>(std::ceil(static_cast<float>(health) / per_hit));
}

// s == t: the lengths, then the first letters, and only then the rest, so
// that the many objects of the scene that differ early cost no call.
bool same_text(const std::string& s, std::string_view t) {
  return s.size() == t.size() &&
         (t.empty() || (s[0] == t[0] && std::memcmp(s.data(), t.data(), t.size()) == 0));
}

TankView view_of(MoveTank& t) {
  TankView v;
  v.tank = &t;
  v.pos = t.transform().position();
  v.fwd = flat_forward(t.transform());
  if (const Rigidbody* rb = t.game_object().get_component<Rigidbody>()) {
    v.vel = flat(rb->velocity());
    v.yaw_rate = rb->angular_velocity().y;
  }
  v.half_width = half_size_of(t).x;
  v.carries_flag = t.tengo_bandera;
  return v;
}

}  // namespace

void look(principal& p, MoveTank& me, World& w) {
  see_ground();
  w.enemies.clear();
  w.allies.clear();
  w.shots.clear();
  w.p = &p;
  w.me = &me;
  w.now = Time::time();
  w.pos = me.transform().position();
  w.fwd = flat_forward(me.transform());
  w.muzzle = me.disparo.get() ? me.disparo->transform().position() : w.pos + 2.0f * w.fwd;
  w.speed = me.currentVelocity;
  // How far it really went since the last look: the body's velocity may still
  // hold what the throttle set this frame, before the physics met the wall.
  // Taken over a tenth of a second: a frame may pass with no physics step.
  const double since = w.now - w.looked_at;
  if (since >= 0.1 && since < 0.3) {
    w.ground_speed = glm::dot(flat(w.pos - w.looked_from), w.fwd) / static_cast<float>(since);
    w.looked_at = w.now;
    w.looked_from = w.pos;
  } else if (since < 0.0 || since >= 0.3) {
    w.ground_speed = w.speed;
    if (const Rigidbody* rb = me.game_object().get_component<Rigidbody>())
      w.ground_speed = glm::dot(flat(rb->velocity()), w.fwd);
    w.looked_at = w.now;
    w.looked_from = w.pos;
  }
  w.turn_rate = me.rotationSpeed * Time::fixed_delta_time();
  const glm::vec2 half = half_size_of(me);
  w.half_width = half.x;
  w.half_length = half.y;
  w.hits_left = hits_for(me, me.salud);
  // Every tank in play, by its colour, and the missiles: one pass over the
  // scene finds each list in scene order, as find_with_tag and find_all would.
  const std::string_view own_tag = me.Soy_azul ? "azul" : "rojo";
  const std::string_view tags[2] = {std::string_view(me.enemigo), own_tag};
  static std::vector<GameObject*> tagged[2];  // kept for their memory
  tagged[0].clear();
  tagged[1].clear();
  w.found.clear();
  for (GameObject* o : scene_objects()) {
    const bool tag0 = same_text(o->tag, tags[0]), tag1 = same_text(o->tag, tags[1]);
    const bool missile = same_text(o->name, "misil(Clone)");
    if (!(tag0 || tag1 || missile) || !o->active_in_hierarchy()) continue;
    if (tag0) tagged[0].push_back(o);
    if (tag1) tagged[1].push_back(o);
    if (missile) w.found.push_back(o);
  }
  for (int k = 0; k < 2; ++k) {
    const std::string_view tag = tags[k];
    if (tag.empty()) continue;
    for (GameObject* obj : tagged[k]) {
      MoveTank* t = obj->get_component<MoveTank>();
      if (!t || t == &me || t->muerto || !obj->active_in_hierarchy()) continue;
      TankView v = view_of(*t);
      if (tag == me.enemigo) {
        v.sees_me = clear_line(v.pos, w.pos);
        w.enemies.push_back(v);
      } else {
        w.allies.push_back(v);
      }
    }
  }
  for (GameObject* m : w.found) {
    if (m->is_being_destroyed()) continue;
    const Rigidbody* rb = m->get_component<Rigidbody>();
    if (!rb) continue;
    const glm::vec3 vel = rb->velocity();
    if (glm::length(vel) < 1.0f) continue;
    w.shots.push_back({m->transform().position(), vel});
  }
}

}  // namespace tq::tools::pilot
