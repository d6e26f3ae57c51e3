// Position, rotation and scale of a scene object, in a parent-child hierarchy.
// Axes: x right, y up, z forward (left-handed). A yaw of `a` degrees points
// forward at (sin a, 0, cos a); Euler angles are applied z, then x, then y, and
// read back in 0..360. Positive pitch (x) tilts forward downwards.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tq {

class GameObject;

// Euler helpers with the engine's convention (degrees).
glm::quat quat_from_euler(const glm::vec3& euler_degrees);
glm::vec3 euler_from_quat(const glm::quat& q);  // each in [0, 360)
// Rotation whose forward (z) looks along `forward`, with `up` as up.
glm::quat look_rotation(const glm::vec3& forward, const glm::vec3& up = glm::vec3(0, 1, 0));

class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& game_object() const { return *owner_; }

  // Local pose, relative to the parent.
  const glm::vec3& local_position() const { return local_position_; }
  const glm::quat& local_rotation() const { return local_rotation_; }
  const glm::vec3& local_scale() const { return local_scale_; }
  void set_local_position(const glm::vec3& p);
  void set_local_rotation(const glm::quat& q);
  void set_local_scale(const glm::vec3& s);
  glm::vec3 local_euler_angles() const { return euler_from_quat(local_rotation_); }
  void set_local_euler_angles(const glm::vec3& e) { set_local_rotation(quat_from_euler(e)); }

  // World pose.
  glm::vec3 position() const;
  glm::quat rotation() const;
  glm::vec3 lossy_scale() const;
  void set_position(const glm::vec3& p);
  void set_rotation(const glm::quat& q);
  void set_position_and_rotation(const glm::vec3& p, const glm::quat& q);
  glm::vec3 euler_angles() const { return euler_from_quat(rotation()); }
  void set_euler_angles(const glm::vec3& e) { set_rotation(quat_from_euler(e)); }

  glm::vec3 forward() const;
  glm::vec3 right() const;
  glm::vec3 up() const;

  glm::mat4 local_to_world() const;
  glm::mat4 world_to_local() const;
  glm::vec3 transform_point(const glm::vec3& local) const;
  glm::vec3 inverse_transform_point(const glm::vec3& world) const;  // scale included
  glm::vec3 transform_direction(const glm::vec3& local) const;      // rotation only
  glm::vec3 inverse_transform_direction(const glm::vec3& world) const;
  glm::vec3 transform_vector(const glm::vec3& local) const;  // rotation and scale

  // Turns by Euler angles (degrees) in local space (self) or world space.
  void rotate(const glm::vec3& euler_degrees, bool world_space = false);
  void translate(const glm::vec3& delta, bool world_space = true);
  void look_at(const glm::vec3& world_point, const glm::vec3& up = glm::vec3(0, 1, 0));

  // Hierarchy.
  GameObject* parent() const { return parent_; }
  // keep_world_pose: the object stays where it is in the world.
  void set_parent(GameObject* new_parent, bool keep_world_pose = true);
  int child_count() const { return static_cast<int>(children_.size()); }
  GameObject* child(int i) const;
  const std::vector<GameObject*>& children() const { return children_; }
  // Room for `count` children in all, so that taking them on later (a mount
  // that now and then holds a carried object) takes no memory in play.
  void reserve_children(int count) {
    if (count > 0) children_.reserve(static_cast<size_t>(count));
  }
  GameObject& root() const;
  bool is_child_of(const GameObject& ancestor) const;

  // Bumped on every pose change of this object (not of its parents); the
  // physics layer uses it to notice that code moved a body.
  uint32_t version() const { return version_; }
  // Bumped on every pose change of any object: a query can tell at once
  // whether anything moved since the physics layer last looked.
  static uint64_t pose_epoch() { return pose_epoch_; }
  // The transforms whose pose changed since the last clear_moved(), each
  // once, in the order of their first change (a parent's change moves its
  // children too; they are not listed). Past kMovedLogCap of them the list
  // stops growing and moved_overflowed() says so: the reader then looks at
  // everything. A transform leaves the list when it is destroyed.
  static constexpr size_t kMovedLogCap = 4096;
  static const std::vector<Transform*>& moved() { return moved_log(); }
  static bool moved_overflowed() { return moved_overflow_; }
  static void clear_moved();

  ~Transform();

 private:
  friend class GameObject;
  friend class ObjectStore;
  void touch() {
    ++version_;
    ++pose_epoch_;
    if (!in_moved_) note_moved();
    mark_world_dirty();
  }
  void note_moved();
  // The world pose of this object and of everything under it must be worked
  // out again. A dirty object's descendants are all dirty, so the walk stops
  // at the first one that already is.
  void mark_world_dirty();
  // Bring the cached world position, rotation and scale, or the world matrix,
  // up to date, parents first. Each is worked out only when asked for.
  void refresh_pose() const;
  void refresh_matrix() const;
  // transform_point(p) for p the origin, where it needs no matrix of this
  // object's own; false where it does.
  bool origin_in_world(const glm::vec3& p, glm::vec3& out) const;
  const glm::mat4& cached_world_to_local() const;

  GameObject* owner_;
  glm::vec3 local_position_{0.0f};
  glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 local_scale_{1.0f};
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  uint32_t version_ = 0;
  static inline uint64_t pose_epoch_ = 0;
  bool in_moved_ = false;
  // Never destroyed: transforms that outlive static destruction still find it.
  static std::vector<Transform*>& moved_log();
  static inline bool moved_overflow_ = false;

  // The world pose, worked out on demand from the parent's, with the very
  // same arithmetic as walking up the parents each time.
  mutable glm::mat4 world_matrix_{1.0f};
  mutable glm::mat4 world_inverse_{1.0f};
  mutable glm::vec3 world_position_{0.0f};
  mutable glm::quat world_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable glm::vec3 world_scale_{1.0f};
  mutable bool pose_dirty_ = true;
  mutable bool matrix_dirty_ = true;
  mutable bool inverse_dirty_ = true;
};

}  // namespace tq
