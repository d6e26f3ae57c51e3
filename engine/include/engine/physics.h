// Rigid bodies, colliders, contacts and queries, over Bullet. The object's
// transform and its body stay in step both ways: the engine copies the body's
// pose to the object after each step, and moving the object by code teleports
// its body. Colliders on child objects belong to the nearest rigid body above
// them (one compound body); colliders without any body above them are static.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/object.h"
#include "engine/reflect.h"

namespace tq {

class Rigidbody;
class Collider;

constexpr int kLayerCount = 32;
constexpr int kIgnoreRaycastLayer = 2;
// Every layer but "Ignore Raycast".
constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
constexpr uint32_t kAllLayers = 0xffffffffu;

enum class ForceMode { kForce, kImpulse, kVelocityChange, kAcceleration };

class Physics {
 public:
  // Whether layers a and b collide (default: all pairs do).
  static void set_layer_collision(int a, int b, bool collide);
  static bool layers_collide(int a, int b);
  static void reset_layer_collisions();
  static void set_gravity(const glm::vec3& g);  // default (0, -9.81, 0)
  static glm::vec3 gravity();
};

struct RaycastHit {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
  Ref<Collider> collider;
  Ref<Rigidbody> rigidbody;  // the collider's body, if it has one
  // The collider's object, or its body's object when it has one (the object
  // the game treats as "what was hit").
  GameObject* transform_object() const;
};

// Closest hit along the ray; max_distance may be infinite. Triggers are hit
// unless hit_triggers is false.
bool raycast(const glm::vec3& origin, const glm::vec3& direction, float max_distance,
             uint32_t layer_mask, RaycastHit& hit, bool hit_triggers = true);
bool raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
             float max_distance = INFINITY, uint32_t layer_mask = kDefaultRaycastLayers);
// Whether raycast() with the same arguments would find a hit, without working
// out which hit is the closest (cheaper where only "anything there?" matters).
bool raycast_any(const glm::vec3& origin, const glm::vec3& direction, float max_distance,
                 uint32_t layer_mask, bool hit_triggers = true);
// False only where raycast() with the same arguments cannot report a collider
// whose object (its body's object, for a body's parts) is tagged `tag`: the ray
// reaches the bounds of none. Cheap next to raycast() where such colliders are
// few, so a query that only cares about them can skip the full cast.
bool ray_may_hit_tag(const glm::vec3& origin, const glm::vec3& direction, float max_distance,
                     uint32_t layer_mask, std::string_view tag, bool hit_triggers = true);
// Every collider that overlaps the sphere, once per collider, in a stable order.
std::vector<Collider*> overlap_sphere(const glm::vec3& centre, float radius,
                                      uint32_t layer_mask = kAllLayers, bool hit_triggers = true);
// The same into `out` (cleared first), which keeps its memory between calls.
void overlap_sphere(const glm::vec3& centre, float radius, std::vector<Collider*>& out,
                    uint32_t layer_mask = kAllLayers, bool hit_triggers = true);

struct ContactPoint {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
};

// What a behaviour receives on a collision begin or end.
struct Collision {
  Collider* collider = nullptr;    // the other collider
  Rigidbody* rigidbody = nullptr;  // its body, or null
  GameObject* game_object = nullptr;  // the other body's object, else the collider's
  // Of the other body relative to this one (their linear velocities, not
  // their spin at the touching points), at impact, before the solver changed it.
  glm::vec3 relative_velocity{0.0f};
  std::vector<ContactPoint> contacts;
};

// Final: the physics layer tells its components apart by their exact type.
class Rigidbody final : public Component {
  TQ_COMPONENT(Rigidbody)
 public:
  Rigidbody();
  Rigidbody(const Rigidbody& o);
  ~Rigidbody() override;

  float mass() const { return mass_; }
  void set_mass(float m);
  float drag = 0.0f;          // linear damping per second
  float angular_drag = 0.05f;

  bool is_kinematic() const { return kinematic_; }
  void set_kinematic(bool k);
  bool use_gravity() const { return gravity_; }
  void set_use_gravity(bool g);
  // Continuous collision for fast small bodies.
  bool continuous() const { return continuous_; }
  void set_continuous(bool c);
  // Freeze rotation about world axes (x, y, z).
  void set_freeze_rotation(bool x, bool y, bool z);

  glm::vec3 velocity() const;
  void set_velocity(const glm::vec3& v);
  glm::vec3 angular_velocity() const;  // radians per second, world axes
  void set_angular_velocity(const glm::vec3& w);

  // Centre of mass in the body's own frame (default: the object's origin).
  glm::vec3 center_of_mass() const { return center_of_mass_; }
  void set_center_of_mass(const glm::vec3& local);

  void add_force(const glm::vec3& f, ForceMode mode = ForceMode::kForce);
  void add_torque(const glm::vec3& t, ForceMode mode = ForceMode::kForce);
  // Push away from `position`, strength falling linearly to 0 at `radius`;
  // upwards_modifier lifts the push origin by that much below the body.
  void add_explosion_force(float power, const glm::vec3& position, float radius,
                           float upwards_modifier = 0.0f, ForceMode mode = ForceMode::kForce);

  // Keeps the body awake (the game drives it). Default true.
  bool never_sleep = true;
  // Fastest the body may spin, radians per second; held after every internal
  // step of the world, so no torque or hit leaves it spinning faster.
  float max_angular_velocity = 7.0f;
  // Fastest the solver may push the body out of something it overlaps, units
  // per second (a pair goes apart at its lower limit). Other pushes, such as
  // forces and hits, are not limited by it.
  float max_depenetration_velocity = 10.0f;
  // Drag on the spin about horizontal axes only (per second, like angular_drag): a
  // vehicle that is rocked or tipped settles back without its turning (about world
  // up) being slowed. Default 0.
  float tilt_drag = 0.0f;

  // Engine side (physics implementation).
  struct Impl;
  Impl* impl() const { return impl_.get(); }

 protected:
  void on_attached() override;

 private:
  friend struct PhysicsWorldAccess;
  float mass_ = 1.0f;
  bool kinematic_ = false;
  bool gravity_ = true;
  bool continuous_ = false;
  glm::bvec3 freeze_rotation_{false};
  glm::vec3 center_of_mass_{0.0f};
  // Values set before the body exists in the world.
  glm::vec3 pending_velocity_{0.0f};
  glm::vec3 pending_angular_velocity_{0.0f};
  std::unique_ptr<Impl> impl_;
};

enum class ColliderShape { kBox, kSphere, kCapsule, kMesh, kBoxes };

// One box of a box set, in the collider's object frame.
struct ColliderBox {
  glm::vec3 center{0.0f};
  glm::vec3 size{1.0f};
};

struct Bounds {
  glm::vec3 center{0.0f};
  glm::vec3 extents{0.0f};  // half sizes
  glm::vec3 size() const { return extents * 2.0f; }
  glm::vec3 min() const { return center - extents; }
  glm::vec3 max() const { return center + extents; }
};

// Final, as Rigidbody.
class Collider final : public Component {
  TQ_COMPONENT(Collider)
 public:
  Collider();
  Collider(const Collider& o);
  ~Collider() override;

  static Collider& add_box(GameObject& obj, const glm::vec3& size,
                           const glm::vec3& center = glm::vec3(0.0f));
  static Collider& add_sphere(GameObject& obj, float radius,
                              const glm::vec3& center = glm::vec3(0.0f));
  // Capsule along the local y axis; height includes both caps.
  static Collider& add_capsule(GameObject& obj, float radius, float height,
                               const glm::vec3& center = glm::vec3(0.0f));
  // Static triangle mesh (indices in threes).
  static Collider& add_mesh(GameObject& obj, std::vector<glm::vec3> vertices,
                            std::vector<uint32_t> indices);
  // Static boxes that act as one collider, such as a floor in pieces: a body
  // that slides from one box onto the next stays in the same contact. Not for
  // objects under a rigid body.
  static Collider& add_boxes(GameObject& obj, std::vector<ColliderBox> boxes);

  ColliderShape shape = ColliderShape::kBox;
  glm::vec3 center{0.0f};
  glm::vec3 size{1.0f};  // box
  float radius = 0.5f;   // sphere, capsule
  float height = 2.0f;   // capsule
  std::shared_ptr<const std::vector<glm::vec3>> mesh_vertices;
  std::shared_ptr<const std::vector<uint32_t>> mesh_indices;
  std::shared_ptr<const std::vector<ColliderBox>> boxes;  // box set
  bool is_trigger = false;
  float friction = 0.6f;
  float bounciness = 0.0f;

  // World-space axis-aligned box around the collider.
  Bounds bounds() const;
  // The body it belongs to (on its object or the nearest above), or null.
  Rigidbody* attached_rigidbody() const;

  // Call after changing shape values on a live collider.
  void refresh();

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 protected:
  void on_attached() override;
  void on_enabled_changed() override;

 private:
  friend struct PhysicsWorldAccess;
  std::unique_ptr<Impl> impl_;
};

// A fingerprint of every body's pose and velocity, for determinism tests.
uint64_t physics_state_hash();

}  // namespace tq
