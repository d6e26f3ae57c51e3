// The Bullet world behind physics.h: which bodies and colliders are in it, how
// object poses and body poses follow each other, and the fixed step.
#include "physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/log.h"
#include "physics/physics_internal.h"

namespace tq {
namespace physics_detail {
namespace {

// Whether two world objects may touch at all: the layer matrix, never two
// parts of one body, never two static colliders, and solid contacts only when
// a dynamic body takes part (kinematic and static ones only meet triggers).
bool pair_allowed(const Proxy* a, const Proxy* b) {
  if (!a || !b) return true;  // a query's own object
  if (!Physics::layers_collide(a->layer, b->layer)) return false;
  if (a->body && a->body == b->body) return false;
  if (!a->body && !b->body) return false;
  if (a->trigger || b->trigger) return true;
  return a->dynamic || b->dynamic;
}

btScalar average_friction(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}
btScalar average_restitution(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
}

int group_of(int layer) {
  return static_cast<int>(1u << (layer & 31));
}
int mask_of(int layer) {
  return static_cast<int>(sys().layer_masks[layer & 31]);
}

int clamp_layer(int layer) {
  return layer < 0 || layer >= kLayerCount ? 0 : layer;
}

uint64_t version_sum(const GameObject* from, const GameObject* stop) {
  uint64_t s = 0;
  for (const GameObject* o = from; o && o != stop; o = o->transform().parent())
    s += o->transform().version();
  return s;
}

// The body's frame: the object's pose moved to the centre of mass.
btTransform body_frame(const Rigidbody::Impl& b) {
  const Transform& t = b.owner->transform();
  glm::quat r = t.rotation();
  return to_bt(t.position() + r * b.com, r);
}

Rigidbody::Impl* find_body(const Collider& c) {
  for (const GameObject* o = &c.game_object(); o; o = o->transform().parent()) {
    for (auto& comp : o->components()) {
      auto* rb = dynamic_cast<Rigidbody*>(comp.get());
      if (rb && rb->impl() && !rb->impl()->removed) return rb->impl();
    }
  }
  return nullptr;
}

bool collider_wanted(const Collider::Impl& c) {
  if (c.removed) return false;
  const GameObject& o = c.owner->game_object();
  return !o.is_template() && c.owner->enabled() && o.active_in_hierarchy();
}

bool body_wanted(const Rigidbody::Impl& b) {
  if (b.removed) return false;
  const GameObject& o = b.owner->game_object();
  return !o.is_template() && o.active_in_hierarchy();
}

void add_object(btCollisionObject& o, int layer) {
  world().world->addCollisionObject(&o, group_of(layer), mask_of(layer));
}

// Takes the body out of the world and drops its Bullet object, keeping its
// velocities for the next build.
void take_out(Rigidbody::Impl& b) {
  if (!b.body) return;
  if (b.in_world && !b.kinematic) {
    PhysicsWorldAccess::pending_velocity(*b.owner) = to_glm(b.body->getLinearVelocity());
    PhysicsWorldAccess::pending_angular_velocity(*b.owner) = to_glm(b.body->getAngularVelocity());
  }
  forget_recent_hits();
  if (b.in_world && sys().w) sys().w->world->removeRigidBody(b.body.get());
  b.body.reset();
  b.compound.reset();
  b.parts.clear();
  b.in_world = false;
}

void remove_object(Collider::Impl& c) {
  forget_recent_hits();
  if (c.object && c.in_world && sys().w) sys().w->world->removeCollisionObject(c.object.get());
  c.object.reset();
}

// Takes the collider out of wherever it is in the world (its own object or
// its body's shape). Remembered pairs stay: the caller decides.
void detach(Collider::Impl& c) {
  remove_object(c);
  if (Rigidbody::Impl* b = c.body) {
    if (!c.trigger) {
      take_out(*b);
      mark_dirty(*b);
    } else {
      auto& t = b->triggers;
      t.erase(std::remove(t.begin(), t.end(), &c), t.end());
    }
  }
  c.body = nullptr;
  c.child = -1;
  c.in_world = false;
}

void place_trigger(Collider::Impl& c, const btTransform& body_pose) {
  c.object->setWorldTransform(body_pose * c.local);
  c.object->setInterpolationWorldTransform(c.object->getWorldTransform());
}

// The collider's pose in the frame of body `b` (its centre of mass).
btTransform local_to_body(const Collider& c, const Rigidbody::Impl& b) {
  return body_frame(b).inverse() * collider_world_pose(c);
}

void reconcile_collider(Collider::Impl& c) {
  c.dirty = false;
  bool was_in_world = c.in_world || c.body;
  bool want = collider_wanted(c);
  detach(c);
  if (!want) {
    if (was_in_world) forget_pairs(c);
    return;
  }
  Collider& comp = *c.owner;
  ShapeParams p = shape_params(comp);
  if (!c.shape || !(p == c.built)) {
    if (!build_shape(c)) {
      if (was_in_world) forget_pairs(c);
      return;
    }
  }
  GameObject& obj = comp.game_object();
  c.trigger = comp.is_trigger;
  c.layer = clamp_layer(obj.layer);
  Rigidbody::Impl* b = find_body(comp);
  c.body = b;
  c.pose_stamp = version_sum(&obj, b ? &b->owner->game_object() : nullptr);
  if (b && !c.trigger) {
    // A solid part: the body's next build puts it in the body's shape.
    c.in_world = true;
    mark_dirty(*b);
    return;
  }
  c.object = std::make_unique<btCollisionObject>();
  c.object->setCollisionShape(c.shape.get());
  int flags = b ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  c.object->setCollisionFlags(flags);
  c.object->setFriction(comp.friction);
  c.object->setRestitution(comp.bounciness);
  c.object->setActivationState(b ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  c.proxy = Proxy{b, &c, c.layer, c.trigger, b && !b->kinematic};
  c.object->setUserPointer(&c.proxy);
  if (b) {
    c.local = local_to_body(comp, *b);
    place_trigger(c, b->body ? b->body->getWorldTransform() : body_frame(*b));
    auto& t = b->triggers;
    t.insert(std::upper_bound(
                 t.begin(), t.end(), &c,
                 [](const Collider::Impl* x, const Collider::Impl* y) { return x->key < y->key; }),
             &c);
  } else {
    c.object->setWorldTransform(collider_world_pose(comp));
    c.object->setInterpolationWorldTransform(c.object->getWorldTransform());
  }
  add_object(*c.object, c.layer);
  c.in_world = true;
}

void apply_body_settings(Rigidbody::Impl& b) {
  Rigidbody& rb = *b.owner;
  btRigidBody& body = *b.body;
  // Damping per second, as a fraction kept after one second.
  float ld = std::clamp(1.0f - std::exp(-std::max(0.0f, rb.drag)), 0.0f, 1.0f);
  float ad = std::clamp(1.0f - std::exp(-std::max(0.0f, rb.angular_drag)), 0.0f, 1.0f);
  if (ld != b.applied_linear_damping || ad != b.applied_angular_damping) {
    body.setDamping(ld, ad);
    b.applied_linear_damping = ld;
    b.applied_angular_damping = ad;
  }
  bool awake = rb.never_sleep || b.kinematic;
  if (awake != b.applied_never_sleep) {
    body.forceActivationState(awake ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    body.activate(true);
    b.applied_never_sleep = awake;
  }
}

void rebuild_body(Rigidbody::Impl& b) {
  b.dirty = false;
  System& s = sys();
  take_out(b);
  if (!body_wanted(b)) {
    for (Collider::Impl* c : s.colliders)
      if (c->body == &b) {
        c->body = nullptr;
        mark_dirty(*c);
      }
    b.triggers.clear();
    return;
  }
  Rigidbody& rb = *b.owner;
  GameObject& obj = rb.game_object();
  b.com = rb.center_of_mass();
  b.kinematic = rb.is_kinematic();
  btTransform frame = body_frame(b);
  btTransform inv = frame.inverse();

  for (Collider::Impl* c : s.colliders) {
    if (c->body != &b || c->trigger || !c->shape) continue;
    if (c->owner->shape == ColliderShape::kMesh && !b.kinematic) {
      log_error("physics: the mesh collider on " + c->owner->game_object().name +
                " cannot be part of a moving body; it is left out");
      continue;
    }
    if (c->owner->shape == ColliderShape::kBoxes) {
      log_error("physics: the box set on " + c->owner->game_object().name +
                " cannot be part of a rigid body; it is left out");
      continue;
    }
    c->local = inv * collider_world_pose(*c->owner);
    c->child = static_cast<int>(b.parts.size());
    b.parts.push_back(c);
  }
  btCollisionShape* shape = nullptr;
  bool single = b.parts.size() == 1 && b.parts[0]->local.getOrigin().fuzzyZero() &&
                b.parts[0]->local.getRotation().getW() > 1.0f - 1e-6f;
  if (single) {
    shape = b.parts[0]->shape.get();
  } else {
    b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.parts.size()));
    for (Collider::Impl* c : b.parts) b.compound->addChildShape(c->local, c->shape.get());
    shape = b.compound.get();
  }

  float mass = b.kinematic ? 0.0f : std::max(rb.mass(), 1e-4f);
  btVector3 inertia(0, 0, 0);
  if (!b.kinematic) {
    if (b.parts.empty()) {
      inertia = btVector3(1, 1, 1) * (mass * 0.4f * 0.25f);  // a 0.5-radius ball
    } else {
      shape->calculateLocalInertia(mass, inertia);
    }
  }
  btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
  ci.m_startWorldTransform = frame;
  if (!b.parts.empty()) {
    ci.m_friction = b.parts[0]->owner->friction;
    ci.m_restitution = b.parts[0]->owner->bounciness;
  }
  b.body = std::make_unique<btRigidBody>(ci);
  btRigidBody& body = *b.body;
  int flags = body.getCollisionFlags();
  if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  body.setCollisionFlags(flags);
  if (!rb.use_gravity()) body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  glm::bvec3 freeze = PhysicsWorldAccess::freeze_rotation(rb);
  body.setAngularFactor(btVector3(freeze.x ? 0 : 1, freeze.y ? 0 : 1, freeze.z ? 0 : 1));
  if (rb.continuous()) {
    float r = 0.5f;
    if (!b.parts.empty()) {
      r = 1e9f;
      for (Collider::Impl* c : b.parts) r = std::min(r, inner_radius(*c->owner));
    }
    body.setCcdSweptSphereRadius(0.9f * r);
    body.setCcdMotionThreshold(0.5f * r);
  }
  b.applied_linear_damping = b.applied_angular_damping = -1.0f;
  b.applied_never_sleep = !(rb.never_sleep || b.kinematic);
  apply_body_settings(b);
  int layer = clamp_layer(obj.layer);
  b.layer = layer;
  b.proxy = Proxy{&b, nullptr, layer, false, !b.kinematic};
  body.setUserPointer(&b.proxy);
  world().world->addRigidBody(&body, group_of(layer), mask_of(layer));
  if (!rb.use_gravity()) body.setGravity(btVector3(0, 0, 0));
  b.in_world = true;

  if (!b.kinematic) {
    Rigidbody& r = *b.owner;
    body.setLinearVelocity(to_bt(PhysicsWorldAccess::pending_velocity(r)));
    body.setAngularVelocity(to_bt(PhysicsWorldAccess::pending_angular_velocity(r)));
    if (b.pending_impulse != glm::vec3(0.0f)) body.applyCentralImpulse(to_bt(b.pending_impulse));
    if (b.pending_torque_impulse != glm::vec3(0.0f))
      body.applyTorqueImpulse(to_bt(b.pending_torque_impulse));
    body.applyCentralForce(to_bt(b.pending_force));
    body.applyTorque(to_bt(b.pending_torque));
  }
  b.pending_impulse = b.pending_torque_impulse = b.pending_force = b.pending_torque = glm::vec3(0);
  b.pre_linear = body.getLinearVelocity();

  const Transform& t = obj.transform();
  b.seen_version = t.version();
  b.seen_position = t.position();
  b.seen_rotation = t.rotation();
  b.parent_stamp = version_sum(t.parent(), nullptr);

  for (Collider::Impl* c : b.triggers) {
    c->proxy.dynamic = !b.kinematic;
    c->local = inv * collider_world_pose(*c->owner);
    place_trigger(*c, frame);
    world().world->updateSingleAabb(c->object.get());
  }
}

// Re-adds an object whose layer changed so the broadphase filters it anew.
void refilter(btCollisionObject& o, int layer, bool is_body) {
  auto& w = *world().world;
  if (is_body) {
    auto& body = static_cast<btRigidBody&>(o);
    w.removeRigidBody(&body);
    w.addRigidBody(&body, group_of(layer), mask_of(layer));
  } else {
    w.removeCollisionObject(&o);
    w.addCollisionObject(&o, group_of(layer), mask_of(layer));
  }
}

void teleport(Rigidbody::Impl& b) {
  btTransform frame = body_frame(b);
  b.body->setWorldTransform(frame);
  b.body->setInterpolationWorldTransform(frame);
  b.body->activate(true);
  auto& w = *world().world;
  w.updateSingleAabb(b.body.get());
  const Transform& t = b.owner->transform();
  b.seen_version = t.version();
  b.seen_position = t.position();
  b.seen_rotation = t.rotation();
  b.parent_stamp = version_sum(t.parent(), nullptr);
  for (Collider::Impl* c : b.triggers) {
    place_trigger(*c, frame);
    w.updateSingleAabb(c->object.get());
  }
}

void place_static(Collider::Impl& c) {
  c.object->setWorldTransform(collider_world_pose(*c.owner));
  c.object->setInterpolationWorldTransform(c.object->getWorldTransform());
  world().world->updateSingleAabb(c.object.get());
}

bool moved_by_code(const Rigidbody::Impl& b) {
  const Transform& t = b.owner->transform();
  if (t.version() != b.seen_version) return true;
  // A parent moved it along.
  return t.parent() && version_sum(t.parent(), nullptr) != b.parent_stamp;
}

// Before a step: picks up what code changed since the last one.
void sync_before_step() {
  System& s = sys();
  auto& w = *world().world;
  for (Rigidbody::Impl* b : s.bodies) {
    if (!b->in_world) continue;
    GameObject& obj = b->owner->game_object();
    if (b->owner->is_kinematic() != b->kinematic || b->owner->center_of_mass() != b->com) {
      mark_dirty(*b);
      continue;
    }
    int layer = clamp_layer(obj.layer);
    if (layer != b->layer) {
      b->layer = b->proxy.layer = layer;
      refilter(*b->body, layer, true);
    }
    if (moved_by_code(*b)) teleport(*b);
    apply_body_settings(*b);
  }
  for (Collider::Impl* c : s.colliders) {
    if (c->dirty || !c->in_world) continue;
    Collider& comp = *c->owner;
    GameObject& obj = comp.game_object();
    const GameObject* stop = c->body ? &c->body->owner->game_object() : nullptr;
    uint64_t stamp = version_sum(&obj, stop);
    ShapeParams p = shape_params(comp);
    if (comp.is_trigger != c->trigger || !(p == c->built)) {
      mark_dirty(*c);
      continue;
    }
    int layer = clamp_layer(obj.layer);
    if (stamp != c->pose_stamp) {
      c->pose_stamp = stamp;
      if (!c->body) {
        place_static(*c);
      } else if (c->trigger) {
        c->local = local_to_body(comp, *c->body);
        if (c->body->body) place_trigger(*c, c->body->body->getWorldTransform());
      } else if (c->body->compound && c->child >= 0) {
        c->local = local_to_body(comp, *c->body);
        c->body->compound->updateChildTransform(c->child, c->local);
      } else {
        mark_dirty(*c->body);  // a single part moved off the body's frame
      }
    }
    if (layer != c->layer) {
      c->layer = layer;
      if (c->object) {
        c->proxy.layer = layer;
        refilter(*c->object, layer, false);
      }
    }
  }
  (void)w;
}

// After a step: the bodies' poses go back to their objects.
void write_back() {
  System& s = sys();
  for (Rigidbody::Impl* b : s.bodies) {
    if (!b->in_world || b->kinematic || !b->body->isActive()) continue;
    const btTransform& frame = b->body->getWorldTransform();
    glm::quat r = to_glm(frame.getRotation());
    glm::vec3 p = to_glm(frame.getOrigin()) - r * b->com;
    Transform& t = b->owner->transform();
    t.set_position_and_rotation(p, r);
    b->seen_version = t.version();
    if (t.parent()) {
      b->seen_position = t.position();
      b->seen_rotation = t.rotation();
    }
    for (Collider::Impl* c : b->triggers) {
      place_trigger(*c, frame);
      s.w->world->updateSingleAabb(c->object.get());
    }
  }
}

void destroy_world() {
  System& s = sys();
  if (!s.w) return;
  for (Collider::Impl* c : s.colliders) {
    remove_object(*c);
    c->in_world = false;
    c->body = nullptr;
    c->child = -1;
    c->dirty = true;
  }
  for (Rigidbody::Impl* b : s.bodies) {
    take_out(*b);
    b->triggers.clear();
    b->dirty = true;
  }
  s.touching.clear();
  s.synced_epoch = ~0ull;
  forget_recent_hits();
  s.w.reset();
  s.dirty = !s.colliders.empty() || !s.bodies.empty();
}

template <class T>
void insert_sorted(std::vector<T*>& v, T* x) {
  v.insert(std::upper_bound(v.begin(), v.end(), x,
                            [](const T* a, const T* b) { return a->key < b->key; }),
           x);
}

template <class T>
void erase_entry(std::vector<T*>& v, T* x) {
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

void remove_collider(Collider::Impl& c) {
  if (c.removed) return;
  detach(c);
  forget_pairs(c);
  c.removed = true;
  c.dirty = false;
  erase_entry(sys().colliders, &c);
}

void remove_body(Rigidbody::Impl& b) {
  if (b.removed) return;
  System& s = sys();
  take_out(b);
  b.removed = true;
  b.dirty = false;
  for (Collider::Impl* c : s.colliders) {
    if (c->body != &b) continue;
    // Its colliders now belong to a body above, or stand as static ones.
    remove_object(*c);
    c->body = nullptr;
    c->in_world = false;
    mark_dirty(*c);
  }
  b.triggers.clear();
  erase_entry(s.bodies, &b);
}

void mark_subtree(GameObject& obj) {
  for (auto& comp : obj.components()) {
    if (auto* c = dynamic_cast<Collider*>(comp.get())) {
      if (c->impl() && !c->impl()->removed) mark_dirty(*c->impl());
    } else if (auto* b = dynamic_cast<Rigidbody*>(comp.get())) {
      if (b->impl() && !b->impl()->removed) mark_dirty(*b->impl());
    }
  }
  for (GameObject* child : obj.transform().children()) mark_subtree(*child);
}

}  // namespace

// --- the system ----------------------------------------------------------

class Dispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    if (!a->isActive() && !b->isActive()) return false;
    return pair_allowed(proxy_of(a), proxy_of(b));
  }
};

class PairFilter : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    return pair_allowed(proxy_of(static_cast<btCollisionObject*>(p0->m_clientObject)),
                        proxy_of(static_cast<btCollisionObject*>(p1->m_clientObject)));
  }
};

System::System() {
  for (uint32_t& m : layer_masks) m = kAllLayers;
}

System& sys() {
  // Never destroyed: components removed during exit still find it.
  static System* s = new System();
  return *s;
}

World& world() {
  System& s = sys();
  if (s.w) return *s.w;
  use_pooled_bullet_memory();
  gCalculateCombinedFrictionCallback = average_friction;
  gCalculateCombinedRestitutionCallback = average_restitution;
  auto w = std::make_unique<World>();
  w->config = std::make_unique<btDefaultCollisionConfiguration>();
  w->dispatcher = std::make_unique<Dispatcher>(w->config.get());
  w->broadphase = std::make_unique<btDbvtBroadphase>();
  w->solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  w->filter = std::make_unique<PairFilter>();
  w->world = std::make_unique<DynamicsWorld>(w->dispatcher.get(), w->broadphase.get(),
                                             w->solver.get(), w->config.get());
  w->world->getPairCache()->setOverlapFilterCallback(w->filter.get());
  w->world->setGravity(to_bt(s.gravity));
  // Static colliders move only when code moves them; the layer then updates
  // their bounds itself.
  w->world->setForceUpdateAllAabbs(false);
  s.w = std::move(w);
  return *s.w;
}

void mark_dirty(Collider::Impl& c) {
  c.dirty = true;
  sys().dirty = true;
}
void mark_dirty(Rigidbody::Impl& b) {
  b.dirty = true;
  sys().dirty = true;
}

void register_collider(Collider& c) {
  auto& impl = PhysicsWorldAccess::impl(c);
  if (impl || c.game_object().is_template()) return;
  impl = std::make_unique<Collider::Impl>();
  impl->owner = &c;
  impl->key = OrderKey{c.game_object().creation_serial(), sys().next_seq++};
  insert_sorted(sys().colliders, impl.get());
  mark_dirty(*impl);
}

void register_body(Rigidbody& b) {
  auto& impl = PhysicsWorldAccess::impl(b);
  if (impl || b.game_object().is_template()) return;
  impl = std::make_unique<Rigidbody::Impl>();
  impl->owner = &b;
  impl->key = OrderKey{b.game_object().creation_serial(), sys().next_seq++};
  insert_sorted(sys().bodies, impl.get());
  mark_dirty(*impl);
  // Colliders on this object and below may now belong to it.
  mark_subtree(b.game_object());
}

void flush() {
  System& s = sys();
  if (s.filters_dirty && s.w) {
    s.filters_dirty = false;
    for (Rigidbody::Impl* b : s.bodies)
      if (b->in_world) refilter(*b->body, b->layer, true);
    for (Collider::Impl* c : s.colliders)
      if (c->in_world && c->object) refilter(*c->object, c->layer, false);
  }
  // Re-homing a collider can dirty a body and a body's removal its
  // colliders; a few rounds settle any hierarchy.
  for (int round = 0; round < 8 && s.dirty; ++round) {
    s.dirty = false;
    world();
    for (size_t i = 0; i < s.colliders.size(); ++i)
      if (s.colliders[i]->dirty) reconcile_collider(*s.colliders[i]);
    for (size_t i = 0; i < s.bodies.size(); ++i)
      if (s.bodies[i]->dirty) rebuild_body(*s.bodies[i]);
  }
}

namespace {

// What a query must re-place, by looking at everything: the bodies code moved
// and the static colliders that moved with anything above them.
void sync_everything() {
  System& s = sys();
  for (Rigidbody::Impl* b : s.bodies)
    if (b->in_world && b->owner->transform().version() != b->seen_version) teleport(*b);
  for (Collider::Impl* c : s.colliders) {
    if (!c->in_world || c->body || !c->object) continue;
    const GameObject& obj = c->owner->game_object();
    uint64_t stamp = version_sum(&obj, nullptr);
    if (stamp != c->pose_stamp) {
      c->pose_stamp = stamp;
      place_static(*c);
    }
  }
}

// The bodies and static colliders on `obj` and under it, into the sync's lists.
// Below a body in the world there are no static colliders (a collider belongs
// to the nearest body above it), so the walk stops there.
void gather_moved(GameObject& obj, System& s) {
  const TypeInfo& body_type = Rigidbody::static_type_info();
  const TypeInfo& collider_type = Collider::static_type_info();
  for (auto& comp : obj.components()) {
    if (&comp->type_info() != &body_type) continue;
    Rigidbody::Impl* impl = static_cast<Rigidbody*>(comp.get())->impl();
    if (impl && impl->in_world) {
      s.sync_bodies.push_back(impl);
      return;
    }
  }
  for (auto& comp : obj.components()) {
    if (&comp->type_info() != &collider_type) continue;
    Collider::Impl* impl = static_cast<Collider*>(comp.get())->impl();
    if (impl && impl->in_world && !impl->body && impl->object) s.sync_colliders.push_back(impl);
  }
  for (GameObject* child : obj.transform().children()) gather_moved(*child, s);
}

template <class T>
void sort_unique(std::vector<T*>& v) {
  std::sort(v.begin(), v.end(), [](const T* a, const T* b) { return a->key < b->key; });
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The same, looking only at what moved since the last look (Transform's log
// of moved transforms): each moved object's bodies and, with everything under
// it, its static colliders; then the very tests of sync_everything on those,
// in registry order, so Bullet sees the same updates in the same order.
void sync_moved() {
  System& s = sys();
  s.sync_bodies.clear();
  s.sync_colliders.clear();
  for (Transform* t : Transform::moved()) gather_moved(t->game_object(), s);
  sort_unique(s.sync_bodies);
  sort_unique(s.sync_colliders);
  for (Rigidbody::Impl* b : s.sync_bodies)
    if (b->owner->transform().version() != b->seen_version) teleport(*b);
  for (Collider::Impl* c : s.sync_colliders) {
    uint64_t stamp = version_sum(&c->owner->game_object(), nullptr);
    if (stamp != c->pose_stamp) {
      c->pose_stamp = stamp;
      place_static(*c);
    }
  }
}

}  // namespace

void sync_for_query() {
  System& s = sys();
  if (s.dirty || s.filters_dirty) flush();
  if (!s.w) return;
  // Nothing moved since the last look: the common case between two rays.
  uint64_t epoch = Transform::pose_epoch();
  if (epoch == s.synced_epoch) return;
  const bool everything = s.synced_epoch == ~0ull || Transform::moved_overflowed();
  s.synced_epoch = epoch;
  if (everything)
    sync_everything();
  else
    sync_moved();
  Transform::clear_moved();
}

Collider::Impl* collider_of(const btCollisionObject* obj, int child) {
  Proxy* p = proxy_of(obj);
  if (!p) return nullptr;
  if (p->collider) return p->collider;
  Rigidbody::Impl* b = p->body;
  if (!b || b->parts.empty()) return nullptr;
  if (!b->compound) return b->parts[0];
  if (child < 0 || child >= static_cast<int>(b->parts.size())) return nullptr;
  return b->parts[static_cast<size_t>(child)];
}


// --- limits held within each internal step --------------------------------------

namespace {

// The Rigidbody behind a Bullet object the solver moves, or null for static
// and kinematic objects (nothing pushes those).
const Rigidbody* moving_body(const btCollisionObject* o) {
  if (o->isStaticOrKinematicObject()) return nullptr;
  const Proxy* p = proxy_of(o);
  return p && p->body ? p->body->owner : nullptr;
}

float limit_of(float v) {
  return v >= 0.0f ? v : 0.0f;  // a negative (or NaN) limit holds the body still
}

}  // namespace

// Penetration recovery. Bullet's sequential impulse solver turns a contact's
// depth d into a target separating speed of erp2 * d / dt (0.2 * d / 0.02 s:
// ten times the depth a second), so two bodies that start a unit deep in each
// other fly apart at 10 units/s and three units deep at 30, whatever their
// size. Deeper than the split-impulse threshold (4 cm) that speed moves only
// the poses and is then dropped; above it, it stays in the velocities. Either
// way the speed is the contact's error reduction times its depth, so the
// limit is put there: each point whose target would be faster than the pair's
// limit gets its own error reduction (Bullet's per-point ERP), scaled down so
// the target is exactly the limit. Shallow contacts, the everyday resting
// ones, keep the world's value and behave as before. Points are set afresh
// every step because a manifold keeps its points (and their flags) between
// steps.
void DynamicsWorld::solveConstraints(btContactSolverInfo& info) {
  btDispatcher* d = getDispatcher();
  const btScalar dt = info.m_timeStep;
  cap_spin_before_contacts(dt);
  for (int i = 0; i < d->getNumManifolds(); ++i) {
    btPersistentManifold* m = d->getManifoldByIndexInternal(i);
    const Rigidbody* a = moving_body(m->getBody0());
    const Rigidbody* b = moving_body(m->getBody1());
    if (!a && !b) continue;
    float limit = INFINITY;
    if (a) limit = std::min(limit, limit_of(a->max_depenetration_velocity));
    if (b) limit = std::min(limit, limit_of(b->max_depenetration_velocity));
    for (int j = 0; j < m->getNumContacts(); ++j) {
      btManifoldPoint& cp = m->getContactPoint(j);
      cp.m_contactPointFlags &= ~BT_CONTACT_FLAG_HAS_CONTACT_ERP;
      btScalar depth = -(cp.getDistance() + info.m_linearSlop);
      if (!(depth > 0) || !(dt > 0) || !std::isfinite(limit)) continue;
      if (info.m_erp2 * depth / dt <= limit) continue;
      cp.m_contactPointFlags |= BT_CONTACT_FLAG_HAS_CONTACT_ERP;
      cp.m_contactERP = limit * dt / depth;
    }
  }
  btDiscreteDynamicsWorld::solveConstraints(info);
}

// Angular speed, capped twice a step. Before the contacts are solved: Bullet
// adds the step's torque to the spin inside the solver, so a huge torque on a
// body lying on the ground would meet the ground at the full spin it gives,
// and the contacts would turn that spin into a throw long before any cap
// after the solver could help. So a body whose torque would take it past its
// limit gets that spin now, capped, and keeps no torque for the solver; any
// other body is left exactly as Bullet would have it. After the solver, and
// before the poses move: what the contacts added is capped too, so the body
// turns no faster within the step and ends it within its limit.
void DynamicsWorld::cap_spin_before_contacts(btScalar dt) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    const Rigidbody* rb = moving_body(body);
    if (!rb) continue;
    float limit = limit_of(rb->max_angular_velocity);
    btVector3 w = body->getAngularVelocity() +
                  body->getInvInertiaTensorWorld() * body->getTotalTorque() * dt;
    btScalar speed2 = w.length2();
    if (!(speed2 > limit * limit)) continue;
    body->setAngularVelocity(w * (limit / std::sqrt(speed2)));
    btVector3 force = body->getTotalForce();
    body->clearForces();
    body->applyCentralForce(force);
  }
}

void DynamicsWorld::integrateTransforms(btScalar dt) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    const Rigidbody* rb = moving_body(body);
    if (!rb) continue;
    btVector3 w = body->getAngularVelocity();
    if (rb->tilt_drag > 0.0f) {
      // Only the spin about horizontal axes: about world up it turns freely.
      const btVector3 up(0, 1, 0);
      const btVector3 yaw = up * w.dot(up);
      w = yaw + (w - yaw) * std::exp(-rb->tilt_drag * dt);
      body->setAngularVelocity(w);
    }
    float limit = limit_of(rb->max_angular_velocity);
    btScalar speed2 = w.length2();
    if (speed2 > limit * limit) body->setAngularVelocity(w * (limit / std::sqrt(speed2)));
  }
  btDiscreteDynamicsWorld::integrateTransforms(dt);
}

}  // namespace physics_detail

// --- what the core calls ------------------------------------------------------

namespace physics_internal {

using namespace physics_detail;

void reset_world() {
  destroy_world();
}

void step(float dt) {
  if (!(dt > 0.0f)) return;
  System& s = sys();
  World& w = world();
  flush();
  sync_before_step();
  flush();
  for (Rigidbody::Impl* b : s.bodies) {
    if (!b->in_world) continue;
    b->pre_linear = b->body->getLinearVelocity();
  }
  // One Bullet step of exactly dt: no internal substeps, no interpolation.
  if (s.log) s.log->steps.push_back(dt);
  w.world->stepSimulation(dt, 0, dt);
  write_back();
  // Everything is in place for queries: what moves from here on is logged.
  s.synced_epoch = Transform::pose_epoch();
  Transform::clear_moved();
  process_contacts();
}

void on_object_removed(GameObject& obj) {
  for (auto& comp : obj.components()) on_component_removed(*comp);
}

void on_component_removed(Component& c) {
  if (auto* col = dynamic_cast<Collider*>(&c)) {
    if (col->impl()) remove_collider(*col->impl());
  } else if (auto* b = dynamic_cast<Rigidbody*>(&c)) {
    if (b->impl()) remove_body(*b->impl());
  }
}

void on_activation_changed(GameObject& obj) {
  mark_subtree(obj);
}

void on_hierarchy_changed(GameObject& obj) {
  mark_subtree(obj);
}

void shutdown() {
  destroy_world();
}

}  // namespace physics_internal

uint64_t physics_state_hash() {
  using namespace physics_detail;
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const btVector3& v, float w) {
    float f[4] = {v.x(), v.y(), v.z(), w};
    unsigned char bytes[sizeof f];
    std::memcpy(bytes, f, sizeof f);
    for (unsigned char c : bytes) {
      h ^= c;
      h *= 1099511628211ull;
    }
  };
  for (Rigidbody::Impl* b : sys().bodies) {
    if (!b->in_world) continue;
    const btTransform& t = b->body->getWorldTransform();
    btQuaternion q = t.getRotation();
    mix(t.getOrigin(), 0.0f);
    mix(btVector3(q.x(), q.y(), q.z()), q.w());
    mix(b->body->getLinearVelocity(), 0.0f);
    mix(b->body->getAngularVelocity(), 0.0f);
  }
  return h;
}

}  // namespace tq

namespace tq::physics_internal {

void make_room_for_bodies(const BodyRoom& room,
                          std::vector<std::pair<std::size_t, std::size_t>> blocks) {
  // The library's memory comes from the lists from here on.
  physics_detail::world().world->reserve_bodies(
      static_cast<int>(room.bodies + room.lone_colliders));
  // The layer's registry and a query's lists of what moved.
  physics_detail::System& s = physics_detail::sys();
  const std::size_t all_colliders = room.spheres + room.boxes + room.capsules + room.lone_colliders;
  s.bodies.reserve(s.bodies.size() + room.bodies);
  s.colliders.reserve(s.colliders.size() + all_colliders);
  // A body or collider may be met once for each moved transform above it.
  const std::size_t met = s.bodies.capacity() + s.colliders.capacity();
  s.sync_bodies.reserve(met);
  s.sync_colliders.reserve(met);
  // The library's blocks, made as the layer makes them, in a broadphase of
  // their own (apart, so no pair forms) and all held at once; the layer's
  // records and the other blocks are set aside beside them (so that room for
  // each is kept, not for the largest), then everything goes back to the lists.
  btDbvtBroadphase scratch;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<btBroadphaseProxy*> proxies;
  for (std::size_t i = 0; i < room.spheres; ++i) shapes.push_back(std::make_unique<btSphereShape>(0.5f));
  for (std::size_t i = 0; i < room.boxes; ++i)
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
  for (std::size_t i = 0; i < room.capsules; ++i)
    shapes.push_back(std::make_unique<btCapsuleShape>(0.5f, 1.0f));
  btSphereShape ball(0.5f);
  for (std::size_t i = 0; i < room.bodies; ++i) {
    btRigidBody::btRigidBodyConstructionInfo ci(1.0f, nullptr, &ball, btVector3(1, 1, 1));
    objects.push_back(std::make_unique<btRigidBody>(ci));
  }
  for (std::size_t i = 0; i < room.lone_colliders; ++i)
    objects.push_back(std::make_unique<btCollisionObject>());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const btVector3 lo(4.0f * static_cast<float>(i), 0.0f, 0.0f);
    proxies.push_back(scratch.createProxy(lo, lo + btVector3(1, 1, 1), SPHERE_SHAPE_PROXYTYPE,
                                          objects[i].get(), 1, -1, nullptr));
  }
  blocks.emplace_back(sizeof(Rigidbody::Impl), room.bodies);
  // A body's list of its parts, one part each.
  blocks.emplace_back(sizeof(Collider::Impl*), room.bodies);
  blocks.emplace_back(sizeof(Collider::Impl), all_colliders);
  detail::pool_reserve(blocks);
  for (btBroadphaseProxy* p : proxies) scratch.destroyProxy(p, nullptr);
}

}  // namespace tq::physics_internal
