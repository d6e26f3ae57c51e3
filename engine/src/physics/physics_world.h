// The physics layer's own state: the Bullet world, the registry of bodies and
// colliders in a stable order, and what each Bullet object stands for.
// Only engine/src/physics/*.cpp include this header.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core/block_pool.h"
#include "engine/physics.h"

namespace tq {

// --- conversions ---------------------------------------------------------

inline btVector3 to_bt(const glm::vec3& v) {
  return btVector3(v.x, v.y, v.z);
}
inline glm::vec3 to_glm(const btVector3& v) {
  return glm::vec3(v.x(), v.y(), v.z());
}
inline btQuaternion to_bt(const glm::quat& q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
inline glm::quat to_glm(const btQuaternion& q) {
  return glm::quat(q.w(), q.x(), q.y(), q.z());
}
inline btTransform to_bt(const glm::vec3& p, const glm::quat& q) {
  return btTransform(to_bt(q), to_bt(p));
}

// What a Bullet collision object stands for (its user pointer).
struct Proxy {
  Rigidbody::Impl* body = nullptr;     // the body, or the body a trigger follows
  Collider::Impl* collider = nullptr;  // a static collider or a trigger; null for a body
  int layer = 0;
  bool trigger = false;
  bool dynamic = false;  // belongs to a non-kinematic body
};

// Registry order: the object's creation serial, then the order of attachment.
struct OrderKey {
  uint64_t serial = 0;
  uint64_t seq = 0;
  friend auto operator<=>(const OrderKey&, const OrderKey&) = default;
};

// The shape values a collider was built from, to notice edits.
struct ShapeParams {
  ColliderShape shape = ColliderShape::kBox;
  glm::vec3 center{0.0f};
  glm::vec3 size{1.0f};
  float radius = 0.5f;
  float height = 2.0f;
  glm::vec3 scale{1.0f};
  const void* mesh = nullptr;  // a mesh's vertices or a box set's boxes
  bool operator==(const ShapeParams&) const = default;
};

}  // namespace tq

struct tq::Collider::Impl {
  TQ_POOLED_RECORD
  Collider* owner = nullptr;
  OrderKey key;
  Proxy proxy;  // for a static collider or a trigger

  std::unique_ptr<btCollisionShape> shape;  // with the object's scale baked in
  ShapeParams built;
  // Triangle data for a mesh (Bullet keeps pointers into these).
  std::vector<float> mesh_vertices;
  std::vector<int> mesh_indices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh_array;
  // The boxes of a box set (children of `shape`, a compound).
  std::vector<std::unique_ptr<btBoxShape>> box_parts;

  // A static collider or a trigger has its own collision object; a solid
  // collider of a body is child `child` of the body's shape.
  std::unique_ptr<btCollisionObject> object;
  Rigidbody::Impl* body = nullptr;
  int child = -1;
  bool trigger = false;  // as it is in the world
  // Pose relative to the body's frame (centre of mass), for parts and triggers.
  btTransform local = btTransform::getIdentity();

  bool in_world = false;
  bool dirty = true;
  bool removed = false;
  // Sum of the transform versions from this object up to the body's object
  // (exclusive) or to the root: any pose change on the way changes it.
  uint64_t pose_stamp = 0;
  int layer = 0;
};

struct tq::Rigidbody::Impl {
  TQ_POOLED_RECORD
  Rigidbody* owner = nullptr;
  OrderKey key;
  Proxy proxy;

  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCompoundShape> empty;  // for a body without solid colliders
  // Solid colliders, by child index; trigger colliders that follow the body.
  std::vector<Collider::Impl*, detail::PoolAllocator<Collider::Impl*>> parts, triggers;
  glm::vec3 com{0.0f};                     // centre of mass in use (object frame)

  bool in_world = false;
  bool dirty = true;
  bool removed = false;
  bool kinematic = false;  // as built

  // The object's pose after the engine last wrote it (or read it).
  uint32_t seen_version = 0;
  glm::vec3 seen_position{0.0f};
  glm::quat seen_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  uint64_t parent_stamp = 0;
  int layer = 0;

  // Velocity at the start of the step, for the relative velocity at impact.
  btVector3 pre_linear{0, 0, 0};

  // Pushes given before the body exists in the world.
  glm::vec3 pending_force{0.0f};
  glm::vec3 pending_torque{0.0f};
  glm::vec3 pending_impulse{0.0f};
  glm::vec3 pending_torque_impulse{0.0f};

  float applied_linear_damping = -1.0f;
  float applied_angular_damping = -1.0f;
  bool applied_never_sleep = true;
};

namespace tq {

// Private members of the components that the world reads.
struct PhysicsWorldAccess {
  static glm::vec3& pending_velocity(Rigidbody& b) { return b.pending_velocity_; }
  static glm::vec3& pending_angular_velocity(Rigidbody& b) { return b.pending_angular_velocity_; }
  static glm::bvec3 freeze_rotation(const Rigidbody& b) { return b.freeze_rotation_; }
  static std::unique_ptr<Rigidbody::Impl>& impl(Rigidbody& b) { return b.impl_; }
  static std::unique_ptr<Collider::Impl>& impl(Collider& c) { return c.impl_; }
};

namespace physics_detail {

class Dispatcher;
class PairFilter;

// One touching pair of colliders, `a` before `b` in registry order.
struct Pair {
  Collider::Impl* a = nullptr;
  Collider::Impl* b = nullptr;
  OrderKey ka, kb;
  bool trigger = false;
  ContactPoint point;  // while the step's points are gathered
  // The pair's points in System::contact_points, for the current step only;
  // normals point towards `a`.
  uint32_t first_point = 0;
  uint32_t point_count = 0;
};

// One contact call to make, self-contained: behaviours may remove anything
// meanwhile.
struct ContactEvent {
  bool begin = false;
  bool trigger = false;
  Handle collider[2];
  Handle body[2];
  glm::vec3 relative_velocity{0.0f};  // of b relative to a
  uint32_t first_point = 0;            // in System::contact_points
  uint32_t point_count = 0;
};

// Bullet's world with its predictive (continuous collision) manifolds in
// view: those count as touching when the solver had to stop a fast body.
// Every internal step also holds each body to its limits: how fast the solver
// may push it out of an overlap, and how fast it may spin.
class DynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  const btAlignedObjectArray<btPersistentManifold*>& predictive_manifolds() const {
    return m_predictiveManifolds;
  }
  // Room in the world's lists for `more` bodies than it holds now.
  void reserve_bodies(int more) {
    m_collisionObjects.reserve(m_collisionObjects.size() + more);
    m_nonStaticRigidBodies.reserve(m_nonStaticRigidBodies.size() + more);
  }

 protected:
  void solveConstraints(btContactSolverInfo& info) override;
  void integrateTransforms(btScalar dt) override;

 private:
  void cap_spin_before_contacts(btScalar dt);
};

struct World {
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<PairFilter> filter;
  std::unique_ptr<DynamicsWorld> world;
};

// What the physics layer was asked for, as Bullet was given it: the steps and
// the queries' segments and spheres. Benchmarks replay it in bare Bullet.
struct QueryLog {
  struct Ray {
    btVector3 from, to;
  };
  struct Sphere {
    btVector3 centre;
    float radius;
  };
  std::vector<float> steps;  // each step's dt
  std::vector<Ray> rays;
  std::vector<Sphere> spheres;
  void clear() {
    steps.clear();
    rays.clear();
    spheres.clear();
  }
};

struct System {
  std::unique_ptr<World> w;
  QueryLog* log = nullptr;  // set by a benchmark that records what was asked
  std::vector<Rigidbody::Impl*> bodies;    // registry order
  std::vector<Collider::Impl*> colliders;  // registry order
  bool dirty = false;                      // some entry needs reconciling
  bool filters_dirty = false;              // the layer matrix changed
  uint64_t next_seq = 1;
  std::vector<Pair> touching;  // after the last step, sorted by (ka, kb)
  bool dispatching = false;
  // The contact pass's buffers, kept so a step allocates nothing once they
  // have grown: the step's pairs and points, the calls to make, the
  // behaviours of one object, the collision handed to them.
  std::vector<Pair> next_touching;
  std::vector<ContactPoint> contact_points;
  std::vector<ContactEvent> contact_events, contact_ends;
  std::vector<Handle> contact_handles;
  Collision collision;
  // Transform::pose_epoch() when poses were last checked for queries.
  uint64_t synced_epoch = ~0ull;
  // The bodies and static colliders a query's check looks at (kept buffers).
  std::vector<Rigidbody::Impl*> sync_bodies;
  std::vector<Collider::Impl*> sync_colliders;
  // The objects the last first-hit rays hit, the latest first; emptied when
  // any object leaves the world (forget_recent_hits).
  static constexpr int kRecentHits = 4;
  const btCollisionObject* recent_hits[kRecentHits] = {};

  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  uint32_t layer_masks[kLayerCount];
  System();
};

System& sys();
World& world();  // creates the world when there is none
// Links in the allocator that gives Bullet the engine's free lists (bullet_memory.cpp).
void use_pooled_bullet_memory();

// Reconciles every entry marked dirty (creation, removal, re-homing).
void flush();
// Cheap pose check before a query: teleports what code moved since.
void sync_for_query();

void mark_dirty(Collider::Impl& c);
void mark_dirty(Rigidbody::Impl& b);
void register_collider(Collider& c);
void register_body(Rigidbody& b);

// Shapes (shapes.cpp).
// Builds the collider's Bullet shape for its object's current scale; false
// (with nothing built) when its values make no shape.
bool build_shape(Collider::Impl& c);
ShapeParams shape_params(const Collider& c);
// Radius of the largest sphere that fits the shape around its centre.
float inner_radius(const Collider& c);
// World pose of the collider's shape (the object's pose with the local centre).
btTransform collider_world_pose(const Collider& c);
// The point of the collider closest to `p` (p itself when inside).
glm::vec3 closest_point(const Collider& c, const glm::vec3& p);
Bounds collider_bounds(const Collider& c);

// Contacts (contacts.cpp): after a step, find the touching pairs, diff them
// with the previous step's and deliver the begin and end calls.
void process_contacts();
// Drops every remembered pair of the collider without any call.
void forget_pairs(const Collider::Impl& c);

// Bullet's slab test of a segment against a box (btRayAabb2, with the
// direction's inverse and signs as Bullet's walk makes them), as the ray walk
// makes it; `tmin` is where the segment's line enters, in units along it.
bool segment_enters_box(const btVector3& from, const btVector3& to, const btVector3& lo,
                        const btVector3& hi, btScalar& tmin);

// The ray test of one shape of `obj` at `pose` for the segment, as the ray walk
// makes it (a box or a sphere exactly, any other shape by Bullet's own test),
// its hit going to `cb` as btCollisionWorld::rayTestSingle would send it.
void segment_test_shape(const btVector3& from, const btVector3& to, const btCollisionObject* obj,
                        const btCollisionShape* shape, const btTransform& pose,
                        btCollisionWorld::RayResultCallback& cb);

// Forgets the objects the first-hit rays try first: one of them may be
// leaving the world.
void forget_recent_hits();

// The collider a hit on Bullet object `obj` at child `child` stands for.
Collider::Impl* collider_of(const btCollisionObject* obj, int child);

inline Proxy* proxy_of(const btCollisionObject* o) {
  return static_cast<Proxy*>(o->getUserPointer());
}
inline bool layer_in(uint32_t mask, int layer) {
  return (mask >> (layer & 31)) & 1u;
}

}  // namespace physics_detail
}  // namespace tq
