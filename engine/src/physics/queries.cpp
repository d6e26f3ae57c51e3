// Ray casts and sphere overlaps. Layers and triggers are filtered here, per
// collider, so a query never misses because of Bullet's group and mask pairing.
#include <algorithm>
#include <cmath>

#include "physics/physics_world.h"

namespace tq {
namespace physics_detail {
namespace {

// A first test on the whole Bullet object; a body's parts are tested one by
// one when they are hit.
bool object_may_pass(const btBroadphaseProxy* proxy, uint32_t mask, bool triggers) {
  const Proxy* p = proxy_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  if (!p) return false;
  if (!p->collider) return true;
  if (p->trigger && !triggers) return false;
  return layer_in(mask, p->collider->layer);
}

bool collider_passes(const Collider::Impl* c, uint32_t mask, bool triggers) {
  return c && layer_in(mask, c->layer) && (triggers || !c->trigger);
}

struct RayCallback : btCollisionWorld::RayResultCallback {
  uint32_t mask;
  bool triggers;
  Collider::Impl* hit = nullptr;
  btVector3 normal{0, 0, 0};

  RayCallback(uint32_t m, bool t) : mask(m), triggers(t) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return object_may_pass(proxy, mask, triggers);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    // A compound body reports the part as the "triangle index".
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider::Impl* c = collider_of(r.m_collisionObject, child);
    if (!collider_passes(c, mask, triggers)) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    hit = c;
    normal = normal_in_world
                 ? r.m_hitNormalLocal
                 : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  uint32_t mask;
  bool triggers;
  const btCollisionObject* self;
  std::vector<Collider::Impl*> found;

  OverlapCallback(uint32_t m, bool t, const btCollisionObject* s) : mask(m), triggers(t), self(s) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return object_may_pass(proxy, mask, triggers);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    if (cp.getDistance() > 0) return 0;
    bool first_is_self = w0->getCollisionObject() == self;
    const btCollisionObjectWrapper* other = first_is_self ? w1 : w0;
    Collider::Impl* c = collider_of(other->getCollisionObject(), first_is_self ? i1 : i0);
    if (collider_passes(c, mask, triggers) &&
        std::find(found.begin(), found.end(), c) == found.end())
      found.push_back(c);
    return 0;
  }
};

// How far a ray needs to go to leave everything in the world.
float reach(const btVector3& from) {
  btVector3 lo, hi;
  world().broadphase->getBroadphaseAabb(lo, hi);
  if (lo.x() > hi.x()) return 0.0f;
  float far = 0.0f;
  for (int i = 0; i < 8; ++i) {
    btVector3 corner(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
    far = std::max(far, (corner - from).length());
  }
  return far + 1.0f;
}

}  // namespace
}  // namespace physics_detail

bool raycast(const glm::vec3& origin, const glm::vec3& direction, float max_distance,
             uint32_t layer_mask, RaycastHit& hit, bool hit_triggers) {
  using namespace physics_detail;
  hit = RaycastHit{};
  float len = glm::length(direction);
  if (!(len > 1e-12f) || !(max_distance > 0.0f) || std::isnan(max_distance)) return false;
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
    return false;
  sync_for_query();
  if (!sys().w) return false;
  glm::vec3 dir = direction / len;
  btVector3 from = to_bt(origin);
  // An unlimited ray (or a very long one) stops where the world ends, which
  // keeps the hit fraction precise.
  float length = std::min(max_distance, reach(from));
  if (!(length > 0.0f)) return false;
  btVector3 to = from + to_bt(dir) * length;
  RayCallback cb(layer_mask, hit_triggers);
  world().world->rayTest(from, to, cb);
  if (!cb.hit) return false;
  float d = cb.m_closestHitFraction * length;
  hit.distance = d;
  hit.point = origin + dir * d;
  btVector3 n = cb.normal;
  if (n.length2() > 0) n.normalize();
  hit.normal = to_glm(n);
  hit.collider = Ref<Collider>(cb.hit->owner);
  if (cb.hit->body) hit.rigidbody = Ref<Rigidbody>(cb.hit->body->owner);
  return true;
}

bool raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
             float max_distance, uint32_t layer_mask) {
  return raycast(origin, direction, max_distance, layer_mask, hit, true);
}

std::vector<Collider*> overlap_sphere(const glm::vec3& centre, float radius, uint32_t layer_mask,
                                      bool hit_triggers) {
  using namespace physics_detail;
  std::vector<Collider*> out;
  if (!(radius > 0.0f) || !std::isfinite(radius)) return out;
  sync_for_query();
  if (!sys().w) return out;
  btSphereShape sphere(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(centre)));
  OverlapCallback cb(layer_mask, hit_triggers, &probe);
  world().world->contactTest(&probe, cb);
  std::sort(cb.found.begin(), cb.found.end(),
            [](const Collider::Impl* a, const Collider::Impl* b) { return a->key < b->key; });
  out.reserve(cb.found.size());
  for (Collider::Impl* c : cb.found) out.push_back(c->owner);
  return out;
}

GameObject* RaycastHit::transform_object() const {
  if (auto* b = rigidbody.get()) return &b->game_object();
  if (auto* c = collider.get()) return &c->game_object();
  return nullptr;
}

}  // namespace tq
