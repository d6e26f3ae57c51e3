// Placeholder physics until the Bullet layer lands: bodies and colliders exist
// as data, nothing moves and queries hit nothing.
#include <cmath>

#include "engine/physics.h"
#include "physics/physics_internal.h"

namespace tq {

// Setters on bodies and colliders store values in the component's own members and getters read
// those same members back, so gameplay code can set up physics and query it with no simulation
// behind it. Forces, world settings and the frame loop's calls are accepted and dropped, and rays
// and overlaps come back empty. With no world or registry here, the calls need no particular
// order.
struct Rigidbody::Impl {};
struct Collider::Impl {};

TQ_TYPE(Rigidbody) { return TypeBuilder<Rigidbody>("Rigidbody"); }
TQ_TYPE(Collider) { return TypeBuilder<Collider>("Collider").field("is_trigger", &Collider::is_trigger); }

// The pending linear and angular velocities are left out of the list, so a copy does not take over
// the source's motion.
Rigidbody::Rigidbody(const Rigidbody& o)
    : Component(o), drag(o.drag), angular_drag(o.angular_drag), never_sleep(o.never_sleep),
      mass_(o.mass_), kinematic_(o.kinematic_), gravity_(o.gravity_), continuous_(o.continuous_),
      freeze_rotation_(o.freeze_rotation_), center_of_mass_(o.center_of_mass_) {}
// Defined below the empty Impl, because an owning pointer to it can only be destroyed where the
// type is complete.
Rigidbody::~Rigidbody() = default;
void Rigidbody::set_mass(float m) { mass_ = m; }
void Rigidbody::set_kinematic(bool k) { kinematic_ = k; }
void Rigidbody::set_use_gravity(bool g) { gravity_ = g; }
void Rigidbody::set_continuous(bool c) { continuous_ = c; }
void Rigidbody::set_freeze_rotation(bool x, bool y, bool z) { freeze_rotation_ = {x, y, z}; }
// Reads back the last value set: no step integrates it, and neither gravity nor drag changes it.
glm::vec3 Rigidbody::velocity() const { return pending_velocity_; }
void Rigidbody::set_velocity(const glm::vec3& v) { pending_velocity_ = v; }
glm::vec3 Rigidbody::angular_velocity() const { return pending_angular_velocity_; }
void Rigidbody::set_angular_velocity(const glm::vec3& w) { pending_angular_velocity_ = w; }
void Rigidbody::set_center_of_mass(const glm::vec3& c) { center_of_mass_ = c; }
void Rigidbody::add_force(const glm::vec3&, ForceMode) {}
void Rigidbody::add_torque(const glm::vec3&, ForceMode) {}
void Rigidbody::add_explosion_force(float, const glm::vec3&, float, float, ForceMode) {}
void Rigidbody::on_attached() {}

// The mesh arrays are held through shared pointers to const data, so a copy shares its source's
// geometry instead of duplicating it.
Collider::Collider(const Collider& o)
    : Component(o), shape(o.shape), center(o.center), size(o.size), radius(o.radius),
      height(o.height), mesh_vertices(o.mesh_vertices), mesh_indices(o.mesh_indices),
      is_trigger(o.is_trigger), friction(o.friction), bounciness(o.bounciness) {}
Collider::~Collider() = default;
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
// Takes both vectors by value and moves them into shared const storage, so a caller that passes
// temporaries avoids copying the elements.
Collider& Collider::add_mesh(GameObject& obj, std::vector<glm::vec3> v, std::vector<uint32_t> i) {
  auto& col = obj.add_component<Collider>();
  col.shape = ColliderShape::kMesh;
  col.mesh_vertices = std::make_shared<const std::vector<glm::vec3>>(std::move(v));
  col.mesh_indices = std::make_shared<const std::vector<uint32_t>>(std::move(i));
  return col;
}
Bounds Collider::bounds() const {
  Bounds b;
  b.center = transform().transform_point(center);
  // Half the size, scaled per axis: a size of 2 under a scale of 3 gives 2 * 0.5 * 3 = 3.
  b.extents = size * 0.5f * transform().lossy_scale();
  return b;
}
// Looked up afresh on each call, so nothing cached goes stale after a reparent.
Rigidbody* Collider::attached_rigidbody() const { return game_object().get_component_in_parent<Rigidbody>(); }
void Collider::refresh() {}
void Collider::on_attached() {}
void Collider::on_enabled_changed() {}

// The body wins over the collider, so a hit on a child part reports the object that carries the
// Rigidbody. Null when neither reference resolves.
GameObject* RaycastHit::transform_object() const {
  if (auto* b = rigidbody.get()) return &b->game_object();
  if (auto* c = collider.get()) return &c->game_object();
  return nullptr;
}

void Physics::set_layer_collision(int, int, bool) {}
bool Physics::layers_collide(int, int) { return true; }
void Physics::reset_layer_collisions() {}
void Physics::set_gravity(const glm::vec3&) {}
glm::vec3 Physics::gravity() { return {0, -9.81f, 0}; }

// The RaycastHit is left untouched, so callers must test the result before reading it.
bool raycast(const glm::vec3&, const glm::vec3&, float, uint32_t, RaycastHit&, bool) { return false; }
bool raycast(const glm::vec3& o, const glm::vec3& d, RaycastHit& h, float m, uint32_t l) {
  // The reordered arguments pick the six-parameter overload, so this does not call itself.
  return raycast(o, d, m, l, h, true);
}
std::vector<Collider*> overlap_sphere(const glm::vec3&, float, uint32_t, bool) { return {}; }
// A constant, so comparing two runs by this hash shows no difference here.
uint64_t physics_state_hash() { return 0; }

namespace physics_internal {
void reset_world() {}
// No contacts are computed, so no collision or trigger calls come from here.
void step(float) {}
void on_object_removed(GameObject&) {}
void on_component_removed(Component&) {}
void on_activation_changed(GameObject&) {}
void on_hierarchy_changed(GameObject&) {}
void shutdown() {}
}  // namespace physics_internal

}  // namespace tq
