// Rigidbody and Collider as game code sees them, and the project-wide physics
// settings (gravity, the layer matrix).
#include <cmath>

#include "engine/log.h"
#include "physics/physics_internal.h"
#include "physics/physics_world.h"

namespace tq {

using physics_detail::sys;

// Mass, gravity use, kinematic state and the other values with setters are not among these fields;
// their setters also bring the live body up to date or mark it dirty.
TQ_TYPE(Rigidbody) {
  return TypeBuilder<Rigidbody>("Rigidbody")
      .field("drag", &Rigidbody::drag)
      .field("angular_drag", &Rigidbody::angular_drag)
      .field("never_sleep", &Rigidbody::never_sleep)
      .field("max_angular_velocity", &Rigidbody::max_angular_velocity)
      .field("max_depenetration_velocity", &Rigidbody::max_depenetration_velocity)
      .field("tilt_drag", &Rigidbody::tilt_drag);
}

// The shape kind, mesh data and box list are not registered here; the add_* functions fill them in
// code.
TQ_TYPE(Collider) {
  return TypeBuilder<Collider>("Collider")
      .field("is_trigger", &Collider::is_trigger)
      .field("center", &Collider::center)
      .field("size", &Collider::size)
      .field("radius", &Collider::radius)
      .field("height", &Collider::height)
      .field("friction", &Collider::friction)
      .field("bounciness", &Collider::bounciness);
}

namespace {

// The body in the world, or null while it has none.
btRigidBody* live_body(const Rigidbody& rb) {
  // A body may be missing because the component has no Impl, was removed, or is not in the world
  // yet. Callers then keep the value in pending fields or only in the component.
  Rigidbody::Impl* impl = rb.impl();
  if (!impl || impl->removed || !impl->in_world) return nullptr;
  return impl->body.get();
}

// Guards the setters: a single NaN or infinity given to Bullet would spread through velocity into
// the body's position.
bool finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The world inertia tensor times `v` (a torque that gives the angular
// acceleration or velocity change `v`).
btVector3 inertia_times(const btRigidBody& body, const btVector3& v) {
  // Bullet keeps the inverse inertia as a diagonal in the body's own axes, so v is turned into
  // those axes, divided by the inverse, and turned back to the world.
  const btMatrix3x3& r = body.getWorldTransform().getBasis();
  btVector3 inv = body.getInvInertiaDiagLocal();
  btVector3 local = r.transpose() * v;
  // An inverse of 0 means the axis cannot be turned, so it gets no torque instead of a division by
  // zero. With an inverse of 0.5, a wanted change of 3 needs a torque of 6.
  for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
  return r * local;
}

}  // namespace

// --- Rigidbody ----------------------------------------------------------------

Rigidbody::Rigidbody() = default;

// Copies the settings but not impl_ or the pending velocities, so the two components never share a
// Bullet body; the copy registers for itself in on_attached().
Rigidbody::Rigidbody(const Rigidbody& o)
    : Component(o),
      drag(o.drag),
      angular_drag(o.angular_drag),
      never_sleep(o.never_sleep),
      max_angular_velocity(o.max_angular_velocity),
      max_depenetration_velocity(o.max_depenetration_velocity),
      tilt_drag(o.tilt_drag),
      mass_(o.mass_),
      kinematic_(o.kinematic_),
      gravity_(o.gravity_),
      continuous_(o.continuous_),
      freeze_rotation_(o.freeze_rotation_),
      center_of_mass_(o.center_of_mass_) {}

Rigidbody::~Rigidbody() {
  // The removed flag keeps a component that was already taken out of the physics from being
  // reported a second time.
  if (impl_ && !impl_->removed) physics_internal::on_component_removed(*this);
}

void Rigidbody::on_attached() {
  physics_detail::register_body(*this);
}

void Rigidbody::set_mass(float m) {
  // Written as !(m > 0) so that NaN, for which every comparison is false, is refused too.
  if (!(m > 0.0f) || !std::isfinite(m)) {
    log_error("physics: mass must be above zero on " + game_object().name);
    return;
  }
  mass_ = m;
  // A kinematic body only has the new mass stored in mass_, since giving it mass properties here
  // would make it dynamic to Bullet.
  if (btRigidBody* body = live_body(*this); body && !kinematic_) {
    btVector3 inertia(0, 0, 0);
    btVector3 old_inv = body->getInvInertiaDiagLocal();
    // Recovered from the inverse mass; if that is 0, m is used, which makes the ratio 1. Going
    // from mass 2 to 6 with an inverse inertia of 0.5 turns an inertia of 2 into 6.
    float old_mass = body->getInvMass() > 0 ? 1.0f / body->getInvMass() : m;
    // Inertia scales with mass for the same shape.
    for (int i = 0; i < 3; ++i)
      inertia[i] = old_inv[i] > 0 ? (1.0f / old_inv[i]) * m / old_mass : 0;
    body->setMassProps(m, inertia);
    // setMassProps changes only the local inverse inertia; the world tensor used when torques are
    // applied has to be recomputed from it.
    body->updateInertiaTensor();
  }
}

void Rigidbody::set_kinematic(bool k) {
  // Setting the same value again returns early, so the body is not marked dirty for nothing.
  if (k == kinematic_) return;
  kinematic_ = k;
  if (impl_) physics_detail::mark_dirty(*impl_);
}

void Rigidbody::set_use_gravity(bool g) {
  gravity_ = g;
  if (btRigidBody* body = live_body(*this)) {
    if (g) {
      // Bullet's world skips bodies with this flag when it hands out its gravity. Without the
      // flag, a later Physics::set_gravity would overwrite the zero set below.
      body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      body->setGravity(to_bt(sys().gravity));
    } else {
      body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      body->setGravity(btVector3(0, 0, 0));
    }
    // A sleeping body is not moved by the simulation, so it has to be woken to start falling or
    // floating.
    body->activate();
  }
}

void Rigidbody::set_continuous(bool c) {
  if (c == continuous_) return;
  continuous_ = c;
  if (impl_) physics_detail::mark_dirty(*impl_);
}

void Rigidbody::set_freeze_rotation(bool x, bool y, bool z) {
  // A frozen axis gets an angular factor of 0, which cancels torque about it: freezing only x
  // gives (0, 1, 1).
  freeze_rotation_ = glm::bvec3(x, y, z);
  if (btRigidBody* body = live_body(*this))
    body->setAngularFactor(btVector3(x ? 0 : 1, y ? 0 : 1, z ? 0 : 1));
}

// Before the body is in the world this returns the pending value, so a velocity that was just set
// reads back the same either way.
glm::vec3 Rigidbody::velocity() const {
  if (btRigidBody* body = live_body(*this)) return to_glm(body->getLinearVelocity());
  return pending_velocity_;
}

// A velocity that is not finite is ignored without a log, and so is one for a kinematic body in
// the world. Without a body the value waits in pending_velocity_.
void Rigidbody::set_velocity(const glm::vec3& v) {
  if (!finite(v)) return;
  if (btRigidBody* body = live_body(*this)) {
    if (kinematic_) return;
    body->setLinearVelocity(to_bt(v));
    body->activate();
    return;
  }
  pending_velocity_ = v;
}

glm::vec3 Rigidbody::angular_velocity() const {
  if (btRigidBody* body = live_body(*this)) return to_glm(body->getAngularVelocity());
  return pending_angular_velocity_;
}

void Rigidbody::set_angular_velocity(const glm::vec3& w) {
  if (!finite(w)) return;
  if (btRigidBody* body = live_body(*this)) {
    if (kinematic_) return;
    body->setAngularVelocity(to_bt(w));
    body->activate();
    return;
  }
  pending_angular_velocity_ = w;
}

void Rigidbody::set_center_of_mass(const glm::vec3& local) {
  // An unchanged centre returns here and avoids a needless rebuild.
  if (!finite(local) || local == center_of_mass_) return;
  center_of_mass_ = local;
  // The body is rebuilt around the new centre; the object stays where it is.
  if (impl_) physics_detail::mark_dirty(*impl_);
}

void Rigidbody::add_force(const glm::vec3& f, ForceMode mode) {
  // Pushes on a kinematic body, or on a component with no Impl, are dropped and not stored for
  // later.
  if (!finite(f) || kinematic_ || !impl_) return;
  btRigidBody* body = live_body(*this);
  if (!body) {
    // Forces and impulses are summed separately because a force acts over a time step and an
    // impulse at once. The acceleration case uses the mass at the time of the call, so a later
    // set_mass does not rescale it.
    switch (mode) {
      case ForceMode::kForce:
        impl_->pending_force += f;
        break;
      case ForceMode::kAcceleration:
        impl_->pending_force += f * mass_;
        break;
      case ForceMode::kImpulse:
        impl_->pending_impulse += f;
        break;
      case ForceMode::kVelocityChange:
        pending_velocity_ += f;
        break;
    }
    return;
  }
  btVector3 v = to_bt(f);
  // The mass-scaled modes cancel the body's own mass: an acceleration of 10 on mass 2 becomes a
  // force of 20. An immovable body has mass 0 here, so those modes push it by nothing.
  float mass = body->getInvMass() > 0 ? 1.0f / body->getInvMass() : 0.0f;
  switch (mode) {
    case ForceMode::kForce:
      body->applyCentralForce(v);
      break;
    case ForceMode::kAcceleration:
      body->applyCentralForce(v * mass);
      break;
    case ForceMode::kImpulse:
      body->applyCentralImpulse(v);
      break;
    case ForceMode::kVelocityChange:
      body->applyCentralImpulse(v * mass);
      break;
  }
  // Bullet does not wake a body when a force is applied to it, so a sleeping one would ignore the
  // push.
  body->activate();
}

void Rigidbody::add_torque(const glm::vec3& t, ForceMode mode) {
  if (!finite(t) || kinematic_ || !impl_) return;
  btRigidBody* body = live_body(*this);
  if (!body) {
    switch (mode) {
      case ForceMode::kForce:
        impl_->pending_torque += t;
        break;
      case ForceMode::kImpulse:
        impl_->pending_torque_impulse += t;
        break;
      // Without a body there is no inertia yet: treat the value as given.
      case ForceMode::kAcceleration:
        impl_->pending_torque += t * mass_;
        break;
      case ForceMode::kVelocityChange:
        pending_angular_velocity_ += t;
        break;
    }
    return;
  }
  btVector3 v = to_bt(t);
  // The mass-independent modes go through inertia_times, the rotational counterpart of multiplying
  // by mass, so bodies of different shapes get the same change in spin.
  switch (mode) {
    case ForceMode::kForce:
      body->applyTorque(v);
      break;
    case ForceMode::kAcceleration:
      body->applyTorque(inertia_times(*body, v));
      break;
    case ForceMode::kImpulse:
      body->applyTorqueImpulse(v);
      break;
    case ForceMode::kVelocityChange:
      body->applyTorqueImpulse(inertia_times(*body, v));
      break;
  }
  body->activate();
}

void Rigidbody::add_explosion_force(float power, const glm::vec3& position, float radius,
                                    float upwards_modifier, ForceMode mode) {
  if (!std::isfinite(power) || !finite(position) || !std::isfinite(radius) || kinematic_ || !impl_)
    return;
  // The sync comes before the body is looked up and its parts are measured, so nothing read below
  // predates it.
  physics_detail::sync_for_query();
  btRigidBody* body = live_body(*this);
  glm::vec3 centre = body ? to_glm(body->getCenterOfMassPosition())
                          : transform().position() + transform().rotation() * center_of_mass_;
  // The point of the body nearest to the explosion.
  glm::vec3 at = centre;
  // Starting at infinity lets the first part win over nothing; with no body or no parts, the point
  // stays at the centre of mass.
  float best = INFINITY;
  if (body) {
    for (Collider::Impl* c : impl_->parts) {
      glm::vec3 p = physics_detail::closest_point(*c->owner, position);
      float d = glm::length(p - position);
      if (d < best) best = d, at = p;
    }
  }
  float distance = glm::length(at - position);
  float falloff = 1.0f;
  // The push fades linearly from the nearest point: with radius 10 and distance 4 it keeps 0.6 of
  // the power, and at 10 or beyond there is none. A radius of 0 or less means full power at any
  // distance.
  if (radius > 0.0f) {
    if (distance >= radius) return;
    falloff = 1.0f - distance / radius;
  }
  // The push comes from below the explosion by the upwards modifier.
  glm::vec3 origin = position - glm::vec3(0.0f, upwards_modifier, 0.0f);
  // The lowered origin changes only the direction, as the falloff was measured from the real
  // position. With the explosion at the origin, a modifier of 2 and a nearest point of (3, 0, 0),
  // the direction is (3, 2, 0).
  glm::vec3 dir = at - origin;
  // When the origin coincides with the nearest point, the push goes towards the centre, and
  // failing that straight up; normalizing a zero vector would give NaN.
  if (glm::length(dir) < 1e-6f) dir = centre - origin;
  if (glm::length(dir) < 1e-6f) dir = glm::vec3(0.0f, 1.0f, 0.0f);
  glm::vec3 f = glm::normalize(dir) * (power * falloff);
  // Without a body the push is stored as a central one, so it will move the object but add no
  // spin.
  if (!body) {
    add_force(f, mode);
    return;
  }
  // Bullet takes the point of attack relative to the centre of mass; pushing away from the centre
  // is what makes the body spin.
  btVector3 rel = to_bt(at - centre);
  float mass = body->getInvMass() > 0 ? 1.0f / body->getInvMass() : 0.0f;
  switch (mode) {
    case ForceMode::kForce:
      body->applyForce(to_bt(f), rel);
      break;
    case ForceMode::kAcceleration:
      body->applyForce(to_bt(f) * mass, rel);
      break;
    case ForceMode::kImpulse:
      body->applyImpulse(to_bt(f), rel);
      break;
    case ForceMode::kVelocityChange:
      body->applyImpulse(to_bt(f) * mass, rel);
      break;
  }
  body->activate();
}

// --- Collider -------------------------------------------------------------------

Collider::Collider() = default;

// The mesh and box arrays are shared with the source, not duplicated, which is fine because they
// are const. impl_ is left out, so the copy has its own shape and registration.
Collider::Collider(const Collider& o)
    : Component(o),
      shape(o.shape),
      center(o.center),
      size(o.size),
      radius(o.radius),
      height(o.height),
      mesh_vertices(o.mesh_vertices),
      mesh_indices(o.mesh_indices),
      boxes(o.boxes),
      is_trigger(o.is_trigger),
      friction(o.friction),
      bounciness(o.bounciness) {}

Collider::~Collider() {
  if (impl_ && !impl_->removed) physics_internal::on_component_removed(*this);
}

// In each add_* function the component is attached first and its values are set afterwards, so
// code that runs during add_component still sees the defaults.
Collider& Collider::add_box(GameObject& obj, const glm::vec3& s, const glm::vec3& c) {
  auto& col = obj.add_component<Collider>();
  col.shape = ColliderShape::kBox;
  col.size = s;
  col.center = c;
  return col;
}

Collider& Collider::add_sphere(GameObject& obj, float r, const glm::vec3& c) {
  auto& col = obj.add_component<Collider>();
  col.shape = ColliderShape::kSphere;
  col.radius = r;
  col.center = c;
  return col;
}

Collider& Collider::add_capsule(GameObject& obj, float r, float h, const glm::vec3& c) {
  auto& col = obj.add_component<Collider>();
  col.shape = ColliderShape::kCapsule;
  col.radius = r;
  col.height = h;
  col.center = c;
  return col;
}

Collider& Collider::add_mesh(GameObject& obj, std::vector<glm::vec3> v, std::vector<uint32_t> i) {
  auto& col = obj.add_component<Collider>();
  col.shape = ColliderShape::kMesh;
  // The caller's vector is moved into a shared const array, so passing a temporary avoids a copy
  // and later clones of the collider share the same data.
  col.mesh_vertices = std::make_shared<const std::vector<glm::vec3>>(std::move(v));
  col.mesh_indices = std::make_shared<const std::vector<uint32_t>>(std::move(i));
  return col;
}

Collider& Collider::add_boxes(GameObject& obj, std::vector<ColliderBox> b) {
  auto& col = obj.add_component<Collider>();
  col.shape = ColliderShape::kBoxes;
  col.boxes = std::make_shared<const std::vector<ColliderBox>>(std::move(b));
  return col;
}

Bounds Collider::bounds() const {
  return physics_detail::collider_bounds(*this);
}

// Searches the collider's own object and then its parents, so the nearest rigidbody wins. One
// already marked removed is skipped, and the search goes on upwards.
Rigidbody* Collider::attached_rigidbody() const {
  for (const GameObject* o = &game_object(); o; o = o->transform().parent()) {
    for (auto& comp : o->components()) {
      auto* rb = dynamic_cast<Rigidbody*>(comp.get());
      if (rb && !(rb->impl() && rb->impl()->removed)) return rb;
    }
  }
  return nullptr;
}

// Dropping the built shape is what makes changed dimensions count; marking the collider dirty
// alone, as on_enabled_changed does, leaves the shape in place.
void Collider::refresh() {
  if (!impl_) return;
  impl_->shape.reset();  // rebuilt from the current values
  physics_detail::mark_dirty(*impl_);
}

void Collider::on_attached() {
  physics_detail::register_collider(*this);
}

void Collider::on_enabled_changed() {
  if (impl_) physics_detail::mark_dirty(*impl_);
}

// --- settings -------------------------------------------------------------------

void Physics::set_layer_collision(int a, int b, bool collide) {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
    log_error("physics: no layer pair " + std::to_string(a) + ", " + std::to_string(b));
    return;
  }
  // Both rows are written to keep the matrix symmetric: for layers 3 and 5, bit 5 of row 3 and bit
  // 3 of row 5 change together.
  auto& m = sys().layer_masks;
  if (collide) {
    m[a] |= 1u << b;
    m[b] |= 1u << a;
  } else {
    m[a] &= ~(1u << b);
    m[b] &= ~(1u << a);
  }
  sys().filters_dirty = true;
}

bool Physics::layers_collide(int a, int b) {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
  // Reading one row is enough because set_layer_collision and reset_layer_collisions keep both
  // directions equal.
  return (sys().layer_masks[a] >> b) & 1u;
}

void Physics::reset_layer_collisions() {
  for (uint32_t& m : sys().layer_masks) m = kAllLayers;
  sys().filters_dirty = true;
}

// The value is kept even when there is no world yet, and set_use_gravity reads it when it turns a
// body's gravity back on.
void Physics::set_gravity(const glm::vec3& g) {
  if (!finite(g)) return;
  sys().gravity = g;
  if (sys().w) sys().w->world->setGravity(to_bt(g));
}

glm::vec3 Physics::gravity() {
  return sys().gravity;
}

}  // namespace tq
