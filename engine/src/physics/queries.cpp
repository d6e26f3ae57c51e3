// Ray casts and sphere overlaps. Layers and triggers are filtered here, per
// collider, so a query never misses because of Bullet's group and mask pairing.
#include <algorithm>
#include <cmath>
#include <vector>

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

// Bullet's test of one part of a compound, reported as that part.
struct PartRayCallback : btCollisionWorld::RayResultCallback {
  RayCallback& into;
  int child;
  PartRayCallback(RayCallback& cb, int part) : into(cb), child(part) {
    m_closestHitFraction = cb.m_closestHitFraction;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    btCollisionWorld::LocalShapeInfo info;
    info.m_shapePart = -1;
    info.m_triangleIndex = child;
    r.m_localShapeInfo = &info;
    btScalar f = into.addSingleResult(r, normal_in_world);
    m_closestHitFraction = into.m_closestHitFraction;
    return f;
  }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  uint32_t mask;
  bool triggers;
  const btCollisionObject* self;
  std::vector<Collider::Impl*>& found;

  OverlapCallback(uint32_t m, bool t, const btCollisionObject* s, std::vector<Collider::Impl*>& f)
      : mask(m), triggers(t), self(s), found(f) {}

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

// --- the ray walk ------------------------------------------------------------------
//
// A ray goes through the broadphase tree nearest box first and stops looking
// at anything whose box starts beyond the closest hit so far, so a long sight
// ray across the map tests the few things in front of it, not everything its
// line crosses. Every box the walk looks at is tested the very way Bullet's
// own walk tests it, and each shape is hit-tested by Bullet's own ray test, so
// every hit is exactly the one Bullet's world ray test gives (its test of a
// box or a sphere is an iteration that stops within 1 cm of the surface, so a
// closed-form test would move hits by up to that much, and play with them).
// A hit must be strictly nearer than the best one to replace it, as in
// Bullet; fractions are of the segment Bullet was given.

struct Ray {
  btVector3 from, to, delta;  // delta: the whole segment
  // As Bullet's own walk has them: the unit direction's inverse (huge where
  // it is 0), its signs, and the segment's length along it.
  btVector3 inv;
  unsigned int sign[3];
  btScalar lambda_max;
  btTransform from_pose, to_pose;  // for Bullet's own tests
};

Ray make_ray(const btVector3& from, const btVector3& to) {
  Ray r;
  r.from = from;
  r.to = to;
  r.delta = to - from;
  btVector3 dir = r.delta;
  dir.normalize();
  for (int i = 0; i < 3; ++i) {
    r.inv[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
    r.sign[i] = r.inv[i] < btScalar(0);
  }
  r.lambda_max = dir.dot(r.delta);
  r.from_pose = btTransform(btQuaternion::getIdentity(), from);
  r.to_pose = btTransform(btQuaternion::getIdentity(), to);
  return r;
}

// Whether the segment meets a tree node's box, by the very test Bullet's
// walk makes, and where it enters it (a fraction, 0 from inside).
bool enters_node(const Ray& r, const btDbvtNode* n, btScalar& enter) {
  const btVector3 bounds[2] = {n->volume.Mins(), n->volume.Maxs()};
  btScalar tmin = 1;
  if (!btRayAabb2(r.from, r.inv, r.sign, bounds, tmin, 0, r.lambda_max)) return false;
  enter = std::max(tmin, btScalar(0)) / r.lambda_max;
  return true;
}

void test_parts(const Ray& r, const btCollisionObject* obj, const btCompoundShape* compound,
                const btTransform& pose, RayCallback& cb);

// One shape of object `obj` at `pose`; `child` is its part index in a
// compound (-1 for the object's own shape).
void test_shape(const Ray& r, const btCollisionObject* obj, const btCollisionShape* shape,
                const btTransform& pose, int child, RayCallback& cb) {
  if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
    test_parts(r, obj, static_cast<const btCompoundShape*>(shape), pose, cb);
    return;
  }
  // Bullet's own test; its hit reaches cb.addSingleResult with the part.
  if (child < 0) {
    btCollisionWorld::rayTestSingle(r.from_pose, r.to_pose, const_cast<btCollisionObject*>(obj),
                                    shape, pose, cb);
  } else {
    PartRayCallback part(cb, child);
    btCollisionWorld::rayTestSingle(r.from_pose, r.to_pose, const_cast<btCollisionObject*>(obj),
                                    shape, pose, part);
  }
}

// A compound's parts, through the compound's own tree as Bullet's test walks
// it (the ray in the compound's frame, each part's box); the parts of a body
// are colliders of their own, and one whose layer or trigger flag the ray
// does not want is not tested at all.
void test_parts(const Ray& r, const btCollisionObject* obj, const btCompoundShape* compound,
                const btTransform& pose, RayCallback& cb) {
  const Proxy* p = proxy_of(obj);
  const bool parts_are_colliders = p && !p->collider;
  auto part = [&](int i) {
    if (parts_are_colliders && !collider_passes(collider_of(obj, i), cb.mask, cb.triggers)) return;
    btTransform at = pose * compound->getChildTransform(i);
    test_shape(r, obj, compound->getChildShape(i), at, i, cb);
  };
  const btDbvt* tree = compound->getDynamicAabbTree();
  if (!tree) {
    for (int i = 0; i < compound->getNumChildShapes(); ++i) part(i);
    return;
  }
  struct Parts : btDbvt::ICollide {
    decltype(part)& fn;
    explicit Parts(decltype(part)& f) : fn(f) {}
    void Process(const btDbvtNode* leaf) override { fn(leaf->dataAsInt); }
  } parts(part);
  btVector3 local_from = pose.inverseTimes(r.from_pose).getOrigin();
  btVector3 local_to = pose.inverseTimes(r.to_pose).getOrigin();
  btDbvt::rayTest(tree->m_root, local_from, local_to, parts);
}

// The broadphase's two trees (moving and still objects) walked together,
// nearest box first.
void walk(const Ray& r, RayCallback& cb) {
  struct Entry {
    const btDbvtNode* node;
    btScalar enter;
  };
  static thread_local std::vector<Entry> stack;
  stack.clear();
  btDbvtBroadphase& bp = *world().broadphase;
  for (const btDbvt& set : bp.m_sets) {
    btScalar enter;
    if (set.m_root && enters_node(r, set.m_root, enter)) stack.push_back({set.m_root, enter});
  }
  // The nearer root on top.
  if (stack.size() == 2 && stack[1].enter > stack[0].enter) std::swap(stack[0], stack[1]);
  while (!stack.empty()) {
    Entry e = stack.back();
    stack.pop_back();
    // Nothing in a box that starts at or beyond the closest hit can be nearer.
    if (!(e.enter < cb.m_closestHitFraction)) continue;
    const btDbvtNode* n = e.node;
    if (n->isleaf()) {
      auto* proxy = static_cast<btBroadphaseProxy*>(n->data);
      if (!cb.needsCollision(proxy)) continue;
      auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      test_shape(r, obj, obj->getCollisionShape(), obj->getWorldTransform(), -1, cb);
      continue;
    }
    Entry kids[2];
    int count = 0;
    for (const btDbvtNode* child : n->childs) {
      btScalar enter;
      if (enters_node(r, child, enter)) kids[count++] = {child, enter};
    }
    if (count == 2 && kids[1].enter > kids[0].enter) std::swap(kids[0], kids[1]);
    for (int i = 0; i < count; ++i) stack.push_back(kids[i]);  // the nearer on top
  }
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
  if (QueryLog* log = sys().log) log->rays.push_back({from, to});
  RayCallback cb(layer_mask, hit_triggers);
  walk(make_ray(from, to), cb);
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
  std::vector<Collider*> out;
  overlap_sphere(centre, radius, out, layer_mask, hit_triggers);
  return out;
}

void overlap_sphere(const glm::vec3& centre, float radius, std::vector<Collider*>& out,
                    uint32_t layer_mask, bool hit_triggers) {
  using namespace physics_detail;
  out.clear();
  if (!(radius > 0.0f) || !std::isfinite(radius)) return;
  sync_for_query();
  if (!sys().w) return;
  if (QueryLog* log = sys().log) log->spheres.push_back({to_bt(centre), radius});
  btSphereShape sphere(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(centre)));
  // Nothing a contact call does runs a query: one list serves every call.
  static std::vector<Collider::Impl*> found;
  found.clear();
  OverlapCallback cb(layer_mask, hit_triggers, &probe, found);
  world().world->contactTest(&probe, cb);
  std::sort(found.begin(), found.end(),
            [](const Collider::Impl* a, const Collider::Impl* b) { return a->key < b->key; });
  for (Collider::Impl* c : found) out.push_back(c->owner);
}

GameObject* RaycastHit::transform_object() const {
  if (auto* b = rigidbody.get()) return &b->game_object();
  if (auto* c = collider.get()) return &c->game_object();
  return nullptr;
}

}  // namespace tq
