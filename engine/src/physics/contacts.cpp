// Contact begin and end: after each step the touching pairs of colliders are
// compared with those of the step before, and the behaviours hear of every
// change in a stable order.
#include <algorithm>
#include <exception>

#include "core/object_store.h"
#include "engine/behaviour.h"
#include "engine/log.h"
#include "physics/physics_world.h"

namespace tq::physics_detail {
namespace {

// Points closer than this count as touching (Bullet keeps points a little
// apart as well as a little inside).
constexpr float kTouchDistance = 0.01f;

bool pair_less(const Pair& x, const Pair& y) {
  if (x.ka != y.ka) return x.ka < y.ka;
  return x.kb < y.kb;
}
bool same_pair(const Pair& x, const Pair& y) {
  return x.a == y.a && x.b == y.b;
}

bool is_predictive(const btPersistentManifold* m) {
  const auto& list = world().world->predictive_manifolds();
  for (int i = 0; i < list.size(); ++i)
    if (list[i] == m) return true;
  return false;
}

// A predictive point carries no child index: take the part nearest to it.
Collider::Impl* nearest_part(const Rigidbody::Impl& b, const btVector3& at) {
  Collider::Impl* best = nullptr;
  float best_d = 0;
  glm::vec3 p = to_glm(at);
  for (Collider::Impl* c : b.parts) {
    float d = glm::length(closest_point(*c->owner, p) - p);
    if (!best || d < best_d) best = c, best_d = d;
  }
  return best;
}

Collider::Impl* resolve(const btCollisionObject* o, int index, bool predictive,
                        const btVector3& at) {
  Proxy* p = proxy_of(o);
  if (!p) return nullptr;
  if (predictive && !p->collider && p->body && p->body->compound) return nearest_part(*p->body, at);
  return collider_of(o, index);
}

// The linear velocity of the collider's body as it was before the step. A
// collision's relative velocity is that of the two bodies, as in the common
// engines, not that of the touching points: a body that lands while it spins
// lands at the speed it travels, whatever its corners do.
btVector3 velocity_before(const Collider::Impl& c) {
  const Rigidbody::Impl* b = c.body;
  if (!b || !b->in_world || b->kinematic) return btVector3(0, 0, 0);
  return b->pre_linear;
}

using Event = ContactEvent;

Event make_event(const Pair& p, bool begin) {
  Event e;
  e.begin = begin;
  e.trigger = p.trigger;
  const Collider::Impl* side[2] = {p.a, p.b};
  for (int i = 0; i < 2; ++i) {
    e.collider[i] = side[i]->owner->handle();
    if (side[i]->body) e.body[i] = side[i]->body->owner->handle();
  }
  e.relative_velocity = to_glm(velocity_before(*p.b) - velocity_before(*p.a));
  e.first_point = p.first_point;
  e.point_count = p.point_count;
  return e;
}

Collider* collider_from(Handle h) {
  return Ref<Collider>::from_handle(h).get();
}
Rigidbody* body_from(Handle h) {
  return Ref<Rigidbody>::from_handle(h).get();
}

bool still_in_physics(const Collider* c) {
  return c && c->impl() && !c->impl()->removed;
}

// Calls `fn` on every enabled, started behaviour of `obj` while the object
// and the receiving collider stay in the game.
template <class Fn>
void call_behaviours(GameObject& obj, const Collider& self, Fn&& fn) {
  // The behaviours as they are now, in a buffer kept from call to call.
  std::vector<Handle>& handles = sys().contact_handles;
  handles.clear();
  for (auto& comp : obj.components())
    if (dynamic_cast<Behaviour*>(comp.get())) handles.push_back(comp->handle());
  for (size_t i = 0; i < handles.size(); ++i) {
    Handle h = handles[i];
    if (obj.is_being_destroyed() || !obj.active_in_hierarchy() || !still_in_physics(&self)) return;
    auto* b = dynamic_cast<Behaviour*>(Ref<Component>::from_handle(h).get());
    if (!b || !b->is_active_and_enabled() || !ObjectStore::is_started(*b)) continue;
    try {
      fn(*b);
    } catch (const std::exception& ex) {
      log_error(std::string("contact call of ") + b->type_info().name + " failed: " + ex.what());
    }
  }
}

void deliver(const Event& e, int self_side) {
  int other_side = 1 - self_side;
  Collider* self = collider_from(e.collider[self_side]);
  Collider* other = collider_from(e.collider[other_side]);
  if (!still_in_physics(self) || !still_in_physics(other)) return;
  Rigidbody* self_body = body_from(e.body[self_side]);
  Rigidbody* other_body = body_from(e.body[other_side]);

  // One collision kept from call to call, so its list of points keeps its room.
  Collision& col = sys().collision;
  col.collider = nullptr;
  col.rigidbody = nullptr;
  col.game_object = nullptr;
  col.relative_velocity = glm::vec3(0.0f);
  col.contacts.clear();
  if (!e.trigger) {
    col.collider = other;
    col.rigidbody = other_body;
    col.game_object = other_body ? &other_body->game_object() : &other->game_object();
    float sign = self_side == 0 ? 1.0f : -1.0f;
    col.relative_velocity = e.relative_velocity * sign;
    const std::vector<ContactPoint>& points = sys().contact_points;
    for (uint32_t i = 0; i < e.point_count; ++i) {
      ContactPoint cp = points[e.first_point + i];
      cp.normal *= sign;
      col.contacts.push_back(cp);
    }
  }
  GameObject* targets[2] = {&self->game_object(), nullptr};
  if (self_body && &self_body->game_object() != targets[0]) targets[1] = &self_body->game_object();
  for (GameObject* target : targets) {
    if (!target) continue;
    call_behaviours(*target, *self, [&](Behaviour& b) {
      if (e.trigger) {
        if (e.begin)
          b.on_trigger_enter(*other);
        else
          b.on_trigger_exit(*other);
      } else {
        if (e.begin)
          b.on_collision_enter(col);
        else
          b.on_collision_exit(col);
      }
    });
    // The first call may have removed the collider or the other side.
    if (!still_in_physics(self) || !still_in_physics(other)) return;
  }
}

}  // namespace

void forget_pairs(const Collider::Impl& c) {
  auto& t = sys().touching;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Pair& p) { return p.a == &c || p.b == &c; }),
          t.end());
}

void process_contacts() {
  System& s = sys();
  World& w = world();
  // Every buffer here lives in the system and keeps its room from step to
  // step: a step whose contacts do not change allocates nothing.
  std::vector<Pair>& cur = s.next_touching;
  cur.clear();
  int n = w.dispatcher->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = w.dispatcher->getManifoldByIndexInternal(i);
    int np = m->getNumContacts();
    if (np == 0) continue;
    bool predictive = is_predictive(m);
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    for (int j = 0; j < np; ++j) {
      const btManifoldPoint& cp = m->getContactPoint(j);
      bool touch = predictive ? cp.getAppliedImpulse() > 0 : cp.getDistance() <= kTouchDistance;
      if (!touch) continue;
      Collider::Impl* c0 = resolve(o0, cp.m_index0, predictive, cp.getPositionWorldOnB());
      Collider::Impl* c1 = resolve(o1, cp.m_index1, predictive, cp.getPositionWorldOnB());
      if (!c0 || !c1 || c0 == c1) continue;
      btVector3 at = (cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * btScalar(0.5);
      btVector3 normal = cp.m_normalWorldOnB;  // from 1 towards 0
      Pair p;
      if (c1->key < c0->key) {
        std::swap(c0, c1);
        normal = -normal;
      }
      p.a = c0;
      p.b = c1;
      p.ka = c0->key;
      p.kb = c1->key;
      p.trigger = c0->trigger || c1->trigger;
      p.point = ContactPoint{to_glm(at), to_glm(normal)};
      cur.push_back(p);
    }
  }
  std::sort(cur.begin(), cur.end(), pair_less);
  // One entry per pair; its points, in the order the sort left them, go to
  // the step's list of points.
  std::vector<ContactPoint>& points = s.contact_points;
  points.clear();
  size_t out = 0;
  for (size_t i = 0; i < cur.size(); ++i) {
    if (out > 0 && same_pair(cur[out - 1], cur[i])) {
      Pair& into = cur[out - 1];
      if (!into.trigger) {
        points.push_back(cur[i].point);
        ++into.point_count;
      }
      continue;
    }
    Pair& p = cur[out] = cur[i];
    p.first_point = static_cast<uint32_t>(points.size());
    p.point_count = 0;
    if (!p.trigger) {
      points.push_back(p.point);
      p.point_count = 1;
    }
    ++out;
  }
  cur.resize(out);

  std::vector<Event>& events = s.contact_events;
  std::vector<Event>& ends = s.contact_ends;
  events.clear();
  ends.clear();
  const std::vector<Pair>& prev = s.touching;
  size_t i = 0, j = 0;
  while (i < cur.size() || j < prev.size()) {
    if (j >= prev.size() || (i < cur.size() && pair_less(cur[i], prev[j]))) {
      events.push_back(make_event(cur[i++], true));
    } else if (i >= cur.size() || pair_less(prev[j], cur[i])) {
      Event e = make_event(prev[j++], false);
      e.point_count = 0;  // an end carries no points
      ends.push_back(e);
    } else {
      ++i;
      ++j;
    }
  }
  s.touching.swap(cur);
  if (events.empty() && ends.empty()) return;

  // Begins first, then ends; each in pair order, side a before side b.
  events.insert(events.end(), ends.begin(), ends.end());
  s.dispatching = true;
  for (size_t k = 0; k < events.size(); ++k) {
    const Event e = events[k];
    deliver(e, 0);
    deliver(e, 1);
  }
  s.dispatching = false;
}

}  // namespace tq::physics_detail
