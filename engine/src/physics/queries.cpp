// Ray casts and sphere overlaps. Layers and triggers are filtered here, per
// collider, so a query never misses because of Bullet's group and mask pairing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

struct RayCallback final : btCollisionWorld::RayResultCallback {
  uint32_t mask;
  bool triggers;
  bool any;  // the first hit will do: the walk ends there
  Collider::Impl* hit = nullptr;
  btVector3 normal{0, 0, 0};

  RayCallback(uint32_t m, bool t, bool first_will_do = false)
      : mask(m), triggers(t), any(first_will_do) {}
  bool done() const { return any && hit; }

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

// The test of one part of a compound, reported as that part.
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

// How far a ray of `wanted` length goes: an unlimited ray (or a very long
// one) stops where the world ends, which keeps the hit fraction precise.
float ray_length(const btVector3& from, float wanted) {
  btVector3 lo, hi;
  world().broadphase->getBroadphaseAabb(lo, hi);
  if (lo.x() > hi.x()) return 0.0f;
  // The world's corner farthest from the start: on every axis the farther of
  // the two bounds, so no other corner is farther.
  const btVector3 opposite(from.x() - lo.x() < hi.x() - from.x() ? hi.x() : lo.x(),
                           from.y() - lo.y() < hi.y() - from.y() ? hi.y() : lo.y(),
                           from.z() - lo.z() < hi.z() - from.z() ? hi.z() : lo.z());
  return std::min(wanted, (opposite - from).length() + 1.0f);
}

// --- the ray walk ------------------------------------------------------------------
//
// A ray goes through the broadphase tree nearest box first and stops looking
// at anything whose box starts beyond the closest hit so far, so a long sight
// ray across the map tests the few things in front of it, not everything its
// line crosses. Every box the walk looks at is tested the very way Bullet's
// own walk tests it; boxes and spheres are hit-tested exactly (below), other
// shapes by Bullet's own ray test. A hit must be strictly nearer than the
// best one to replace it, as in Bullet; fractions are of the segment Bullet
// was given.

struct Ray {
  btVector3 from, to, delta;  // delta: the whole segment
  // As Bullet's own walk has them: the unit direction's inverse (huge where
  // it is 0), its signs, and the segment's length along it.
  btVector3 inv;
  unsigned int sign[3];
  btScalar lambda_max;
  btTransform from_pose, to_pose;  // for Bullet's own tests
  bool lanes = false;              // the box test may take the four-lane path
#if defined(__SSE2__)
  __m128 from4, inv4, negative4;  // negative4: all ones in the lanes whose sign is set
#endif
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
  r.from_pose = btTransform(btMatrix3x3::getIdentity(), from);
  r.to_pose = btTransform(btMatrix3x3::getIdentity(), to);
#if defined(__SSE2__)
  // Finite inverses and start keep every product finite, where the two
  // forms of the test agree exactly (a NaN would take them different ways).
  r.lanes = std::isfinite(r.inv.x()) && std::isfinite(r.inv.y()) && std::isfinite(r.inv.z()) &&
            std::isfinite(from.x()) && std::isfinite(from.y()) && std::isfinite(from.z());
  r.from4 = _mm_setr_ps(from.x(), from.y(), from.z(), 0.0f);
  r.inv4 = _mm_setr_ps(r.inv.x(), r.inv.y(), r.inv.z(), 0.0f);
  r.negative4 = _mm_castsi128_ps(
      _mm_setr_epi32(r.sign[0] ? -1 : 0, r.sign[1] ? -1 : 0, r.sign[2] ? -1 : 0, 0));
#endif
  return r;
}

// Bullet's slab test (btRayAabb2) of the segment against a box, with its
// entry parameter `tmin`. The four-lane form makes the same products and
// picks the same extremes: per axis the near and the far plane's parameters
// are in order, so Bullet's chain of early outs comes to "the latest entry is
// not after the earliest exit", and max/min are taken in Bullet's order
// (x, then y, then z, a later one only when strictly beyond).
[[gnu::always_inline]] inline bool enters_box(const Ray& r, const btDbvtAabbMm& box,
                                              btScalar& tmin) {
#if defined(__SSE2__)
  if (r.lanes) {
    const __m128 mi = _mm_loadu_ps(box.Mins().m_floats);
    const __m128 mx = _mm_loadu_ps(box.Maxs().m_floats);
    const __m128 near = _mm_or_ps(_mm_and_ps(r.negative4, mx), _mm_andnot_ps(r.negative4, mi));
    const __m128 far = _mm_or_ps(_mm_and_ps(r.negative4, mi), _mm_andnot_ps(r.negative4, mx));
    const __m128 t0 = _mm_mul_ps(_mm_sub_ps(near, r.from4), r.inv4);
    const __m128 t1 = _mm_mul_ps(_mm_sub_ps(far, r.from4), r.inv4);
    // _mm_max_ss(a, b) is a > b ? a : b, as Bullet's "if (a > tmin) tmin = a".
    __m128 enter = _mm_max_ss(_mm_shuffle_ps(t0, t0, _MM_SHUFFLE(1, 1, 1, 1)), t0);
    enter = _mm_max_ss(_mm_shuffle_ps(t0, t0, _MM_SHUFFLE(2, 2, 2, 2)), enter);
    __m128 leave = _mm_min_ss(_mm_shuffle_ps(t1, t1, _MM_SHUFFLE(1, 1, 1, 1)), t1);
    leave = _mm_min_ss(_mm_shuffle_ps(t1, t1, _MM_SHUFFLE(2, 2, 2, 2)), leave);
    const btScalar in = _mm_cvtss_f32(enter), out = _mm_cvtss_f32(leave);
    tmin = in;
    return in <= out && in < r.lambda_max && out > btScalar(0);
  }
#endif
  const btVector3 bounds[2] = {box.Mins(), box.Maxs()};
  tmin = 1;
  return btRayAabb2(r.from, r.inv, r.sign, bounds, tmin, 0, r.lambda_max);
}

}  // namespace

bool segment_enters_box(const btVector3& from, const btVector3& to, const btVector3& lo,
                        const btVector3& hi, btScalar& tmin) {
  return enters_box(make_ray(from, to), btDbvtAabbMm::FromMM(lo, hi), tmin);
}

namespace {

// Whether the segment meets a tree node's box, by the very test Bullet's
// walk makes, and where it enters it (a fraction, 0 from inside).
[[gnu::always_inline]] inline bool enters_node(const Ray& r, const btDbvtNode* n, btScalar& enter) {
  btScalar tmin;
  if (!enters_box(r, n->volume, tmin)) return false;
  enter = std::max(tmin, btScalar(0)) / r.lambda_max;
  return true;
}

void test_parts(const Ray& r, const btCollisionObject* obj, const btCompoundShape* compound,
                const btTransform& pose, RayCallback& cb);

// Boxes and spheres, the level's floors, walls and blocks and the tanks' parts,
// are answered exactly: Bullet's iterative test of them gives up on some rays
// that plainly enter a long flat box (a tank's ground ray onto a floor slab
// among them) and reports others that pass well clear of it. Every other shape
// goes through Bullet's own test.
//
// A segment that starts inside the shape, or on its surface, does not hit it:
// a tank's sight, ground and obstacle rays start inside its own hull and must
// see past it. A hit is where the segment enters the shape (touching an edge or
// running along a face counts), as a fraction of the segment, with the normal
// of the face or of the sphere there, in world space.

// The box (its half extents with Bullet's margin, which is what collides) by
// slabs in its own frame.
bool ray_box(const Ray& r, const btBoxShape& box, const btTransform& pose, btScalar& fraction,
             btVector3& normal) {
  const btVector3 half = box.getHalfExtentsWithMargin();
  const btMatrix3x3& basis = pose.getBasis();
  const btVector3 p = pose.invXform(r.from);
  const btVector3 d = r.delta * basis;  // into the box's frame, as invXform turns a point
  btScalar enter = -std::numeric_limits<btScalar>::infinity();
  btScalar leave = std::numeric_limits<btScalar>::infinity();
  int face = -1;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == btScalar(0)) {
      // Parallel to this pair of faces: between them or never in.
      if (!(p[i] >= -half[i] && p[i] <= half[i])) return false;
      continue;
    }
    // Divided, not multiplied by an inverse: a ray that ends exactly on a
    // face meets it at a fraction of exactly 1.
    btScalar near = (-half[i] - p[i]) / d[i], far = (half[i] - p[i]) / d[i];
    if (near > far) std::swap(near, far);
    if (near > enter) {
      enter = near;
      face = i;
    }
    if (far < leave) leave = far;
  }
  // No face crossed (a start inside a box the ray runs along), a start inside
  // or on the surface, a miss, or the box beyond the end.
  if (face < 0 || !(enter > btScalar(0)) || !(enter <= leave) || !(enter <= btScalar(1)))
    return false;
  fraction = enter;
  btVector3 n(0, 0, 0);
  n[face] = d[face] > btScalar(0) ? btScalar(-1) : btScalar(1);
  normal = basis * n;
  return true;
}

// The sphere from the segment's closest approach to its centre, which keeps
// long rays against small spheres precise (no difference of large squares).
bool ray_sphere(const Ray& r, const btSphereShape& sphere, const btTransform& pose,
                btScalar& fraction, btVector3& normal) {
  const btScalar radius = sphere.getRadius();
  const btVector3 p = r.from - pose.getOrigin();
  const btScalar a = r.delta.length2();
  if (!(a > btScalar(0)) || !(p.length2() > radius * radius)) return false;
  const btScalar closest = -p.dot(r.delta) / a;
  if (!(closest > btScalar(0))) return false;  // going away from it
  const btScalar off = radius * radius - (p + r.delta * closest).length2();
  if (!(off >= btScalar(0))) return false;
  const btScalar enter = std::max(closest - std::sqrt(off / a), btScalar(0));
  if (!(enter <= btScalar(1))) return false;
  fraction = enter;
  normal = p + r.delta * enter;
  const btScalar len2 = normal.length2();
  normal = len2 > btScalar(0) ? normal / std::sqrt(len2) : -r.delta / std::sqrt(a);
  return true;
}

// The ray test of one shape, its hit (if nearer than the closest so far)
// handed to `cb` as Bullet hands its own.
void test_one(const Ray& r, const btCollisionObject* obj, const btCollisionShape* shape,
              const btTransform& pose, btCollisionWorld::RayResultCallback& cb) {
  const int type = shape->getShapeType();
  if (type != BOX_SHAPE_PROXYTYPE && type != SPHERE_SHAPE_PROXYTYPE) {
    btCollisionWorld::rayTestSingle(r.from_pose, r.to_pose, const_cast<btCollisionObject*>(obj),
                                    shape, pose, cb);
    return;
  }
  btScalar fraction;
  btVector3 normal;
  const bool met = type == BOX_SHAPE_PROXYTYPE
                       ? ray_box(r, *static_cast<const btBoxShape*>(shape), pose, fraction, normal)
                       : ray_sphere(r, *static_cast<const btSphereShape*>(shape), pose, fraction,
                                    normal);
  if (!met || !(fraction < cb.m_closestHitFraction)) return;
  btCollisionWorld::LocalRayResult hit(obj, nullptr, normal, fraction);
  cb.addSingleResult(hit, true);
}

// One shape of object `obj` at `pose`; `child` is its part index in a
// compound (-1 for the object's own shape).
void test_shape(const Ray& r, const btCollisionObject* obj, const btCollisionShape* shape,
                const btTransform& pose, int child, RayCallback& cb) {
  if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
    test_parts(r, obj, static_cast<const btCompoundShape*>(shape), pose, cb);
    return;
  }
  // Its hit reaches cb.addSingleResult with the part.
  if (child < 0) {
    test_one(r, obj, shape, pose, cb);
  } else {
    PartRayCallback part(cb, child);
    test_one(r, obj, shape, pose, part);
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
    if (cb.done()) return;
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

// The stack of a walk over the tree: on the frame for every tree of a
// sensible depth; a deeper one goes on in a list kept between calls.
template <class T>
struct WalkStack {
  static constexpr size_t kOnFrame = 96;
  T frame[kOnFrame];
  T* at = frame;
  size_t size = 0, capacity = kOnFrame;

  void push(const T& e) {
    if (size == capacity) {
      static std::vector<T> deep;
      if (at == frame) deep.assign(frame, frame + size);
      deep.resize(capacity * 2);
      at = deep.data();
      capacity = deep.size();
    }
    at[size++] = e;
  }
  T pop() { return at[--size]; }
};

// The broadphase's two trees (moving and still objects) walked together,
// nearest box first.
void walk(const Ray& r, RayCallback& cb) {
  struct Entry {
    const btDbvtNode* node;
    btScalar enter;
  };
  WalkStack<Entry> stack;
  btDbvtBroadphase& bp = *world().broadphase;
  for (const btDbvt& set : bp.m_sets) {
    btScalar enter;
    if (set.m_root && enters_node(r, set.m_root, enter)) stack.push({set.m_root, enter});
  }
  // The nearer root on top.
  if (stack.size == 2 && stack.at[1].enter > stack.at[0].enter) std::swap(stack.at[0], stack.at[1]);
  while (stack.size > 0) {
    const Entry e = stack.pop();
    // Nothing in a box that starts at or beyond the closest hit can be nearer.
    if (!(e.enter < cb.m_closestHitFraction)) continue;
    const btDbvtNode* n = e.node;
    if (n->isleaf()) {
      auto* proxy = static_cast<btBroadphaseProxy*>(n->data);
      if (!cb.needsCollision(proxy)) continue;
      auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      test_shape(r, obj, obj->getCollisionShape(), obj->getWorldTransform(), -1, cb);
      if (cb.done()) return;
      continue;
    }
    Entry kids[2];
    int count = 0;
    for (const btDbvtNode* child : n->childs) {
      btScalar enter;
      if (enters_node(r, child, enter)) kids[count++] = {child, enter};
    }
    if (count == 2 && kids[1].enter > kids[0].enter) std::swap(kids[0], kids[1]);
    for (int i = 0; i < count; ++i) stack.push(kids[i]);  // the nearer on top
  }
}

// A first-hit ray's answer is whether any shape in a box the segment enters
// reports a hit: the walk tests every such shape until one does (it stops
// short of a box only beyond the closest hit, and there is none before the
// first), and each shape's test depends on that shape alone, the same in any
// order. So an object the segment's tree box is entered by and whose shape reports a
// hit settles the answer without the walk. (A tree node's box holds its
// children's, and the box test of a larger box passes wherever a smaller one's
// does, so a leaf whose box is entered is one the walk reaches.) The objects
// the last such rays hit are tried first: mostly the floor under a tank.
bool hits_a_recent_one(const Ray& r, RayCallback& cb) {
  for (const btCollisionObject* obj : sys().recent_hits) {
    if (!obj) return false;
    auto* proxy = static_cast<btDbvtProxy*>(const_cast<btCollisionObject*>(obj)->getBroadphaseHandle());
    if (!proxy || !proxy->leaf || !cb.needsCollision(proxy)) continue;
    btScalar enter;
    if (!enters_node(r, proxy->leaf, enter)) continue;
    test_shape(r, obj, obj->getCollisionShape(), obj->getWorldTransform(), -1, cb);
    if (cb.done()) return true;
  }
  return false;
}

// `obj` goes first among the objects tried first.
void remember_hit(const btCollisionObject* obj) {
  auto& recent = sys().recent_hits;
  int at = System::kRecentHits - 1;
  for (int i = 0; i < System::kRecentHits; ++i)
    if (recent[i] == obj || !recent[i]) {
      at = i;
      break;
    }
  for (; at > 0; --at) recent[at] = recent[at - 1];
  recent[0] = obj;
}

// The object a hit on collider `c` is reported as (RaycastHit::transform_object).
const GameObject& reported_object(const Collider::Impl& c) {
  return c.body ? c.body->owner->game_object() : c.owner->game_object();
}

// Whether the walk could test a collider reported as an object tagged `tag`:
// every box the ray enters, with no closest hit to stop at, and every leaf the
// walk's filter lets through. A leaf the walk tests is in the set this looks
// at, so an answer of false means no hit can be such a collider.
bool may_reach_tag(const Ray& r, const RayCallback& cb, std::string_view tag) {
  WalkStack<const btDbvtNode*> stack;
  for (const btDbvt& set : world().broadphase->m_sets) {
    btScalar enter;
    if (set.m_root && enters_node(r, set.m_root, enter)) stack.push(set.m_root);
  }
  while (stack.size > 0) {
    const btDbvtNode* n = stack.pop();
    if (!n->isleaf()) {
      for (const btDbvtNode* child : n->childs) {
        btScalar enter;
        if (enters_node(r, child, enter)) stack.push(child);
      }
      continue;
    }
    auto* proxy = static_cast<btBroadphaseProxy*>(n->data);
    if (!cb.needsCollision(proxy)) continue;
    const Proxy* p = proxy_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (p->collider) {
      if (reported_object(*p->collider).tag == tag) return true;
    } else if (p->body) {
      for (const Collider::Impl* c : p->body->parts)
        if (c && reported_object(*c).tag == tag) return true;
    }
  }
  return false;
}

}  // namespace

void forget_recent_hits() {
  for (const btCollisionObject*& obj : sys().recent_hits) obj = nullptr;
}

void segment_test_shape(const btVector3& from, const btVector3& to, const btCollisionObject* obj,
                        const btCollisionShape* shape, const btTransform& pose,
                        btCollisionWorld::RayResultCallback& cb) {
  test_one(make_ray(from, to), obj, shape, pose, cb);
}

}  // namespace physics_detail

namespace {

// The segment a ray covers, as every ray query takes it; false when there is
// nothing to cast.
bool ray_segment(const glm::vec3& origin, const glm::vec3& direction, float max_distance,
                 glm::vec3& dir, float& length, btVector3& from, btVector3& to) {
  using namespace physics_detail;
  float len = glm::length(direction);
  if (!(len > 1e-12f) || !(max_distance > 0.0f) || std::isnan(max_distance)) return false;
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
    return false;
  sync_for_query();
  if (!sys().w) return false;
  dir = direction / len;
  from = to_bt(origin);
  // An unlimited ray (or a very long one) stops where the world ends, which
  // keeps the hit fraction precise.
  length = ray_length(from, max_distance);
  if (!(length > 0.0f)) return false;
  to = from + to_bt(dir) * length;
  if (QueryLog* log = sys().log) log->rays.push_back({from, to});
  return true;
}

}  // namespace

bool raycast(const glm::vec3& origin, const glm::vec3& direction, float max_distance,
             uint32_t layer_mask, RaycastHit& hit, bool hit_triggers) {
  using namespace physics_detail;
  hit = RaycastHit{};
  glm::vec3 dir;
  float length;
  btVector3 from, to;
  if (!ray_segment(origin, direction, max_distance, dir, length, from, to)) return false;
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

// The walk of raycast() up to its first hit: a hit there is a hit of the
// closest-hit walk too (that walk only ever replaces one hit by a nearer
// one), and with none the closest-hit walk tests the very same shapes.
bool raycast_any(const glm::vec3& origin, const glm::vec3& direction, float max_distance,
                 uint32_t layer_mask, bool hit_triggers) {
  using namespace physics_detail;
  glm::vec3 dir;
  float length;
  btVector3 from, to;
  if (!ray_segment(origin, direction, max_distance, dir, length, from, to)) return false;
  RayCallback cb(layer_mask, hit_triggers, true);
  const Ray ray = make_ray(from, to);
  if (!hits_a_recent_one(ray, cb)) walk(ray, cb);
  if (!cb.hit) return false;
  remember_hit(cb.m_collisionObject);
  return true;
}

bool ray_may_hit_tag(const glm::vec3& origin, const glm::vec3& direction, float max_distance,
                     uint32_t layer_mask, std::string_view tag, bool hit_triggers) {
  using namespace physics_detail;
  glm::vec3 dir;
  float length;
  btVector3 from, to;
  if (!ray_segment(origin, direction, max_distance, dir, length, from, to)) return false;
  RayCallback cb(layer_mask, hit_triggers);
  return may_reach_tag(make_ray(from, to), cb, tag);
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
