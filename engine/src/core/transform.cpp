// Transforms: local pose, world pose through the parents, Euler convention.
#include "engine/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/object.h"
#include "core/object_store.h"

namespace tq {
namespace {

constexpr float kDeg = 3.14159265358979323846f / 180.0f;

float wrap360(float a) {
  float r = std::fmod(a, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  // Snap values that are 360 by rounding to 0.
  if (std::abs(r - 360.0f) < 1e-4f) r = 0.0f;
  return r;
}

}  // namespace

glm::quat quat_from_euler(const glm::vec3& e) {
  // Spinning things turn by the same angles frame after frame: the last
  // answer is kept for the very same bits (so -0 and NaN are their own keys).
  struct Last {
    float bits[3] = {NAN, NAN, NAN};
    glm::quat q{1.0f, 0.0f, 0.0f, 0.0f};
    bool set = false;
  };
  thread_local Last last;
  const float key[3] = {e.x, e.y, e.z};
  if (last.set && std::memcmp(last.bits, key, sizeof key) == 0) return last.q;
  // Applied z, then x, then y: q = qy * qx * qz.
  glm::quat qx = glm::angleAxis(e.x * kDeg, glm::vec3(1, 0, 0));
  glm::quat qy = glm::angleAxis(e.y * kDeg, glm::vec3(0, 1, 0));
  glm::quat qz = glm::angleAxis(e.z * kDeg, glm::vec3(0, 0, 1));
  last.q = glm::normalize(qy * qx * qz);
  std::memcpy(last.bits, key, sizeof key);
  last.set = true;
  return last.q;
}

glm::vec3 euler_from_quat(const glm::quat& q_in) {
  glm::mat3 m = glm::mat3_cast(glm::normalize(q_in));
  // glm is column-major: m[col][row]. M = Ry Rx Rz; M(1,2) = -sin x.
  float m12 = m[2][1];
  float x, y, z;
  if (m12 < 0.99999f && m12 > -0.99999f) {
    x = std::asin(-m12);
    y = std::atan2(m[2][0], m[2][2]);  // M(0,2), M(2,2)
    z = std::atan2(m[0][1], m[1][1]);  // M(1,0), M(1,1)
  } else {
    x = m12 <= -0.99999f ? 3.14159265f / 2 : -3.14159265f / 2;
    z = 0;
    y = std::atan2(-m[0][2], m[0][0]);  // -M(2,0), M(0,0)
  }
  return {wrap360(x / kDeg), wrap360(y / kDeg), wrap360(z / kDeg)};
}

glm::quat look_rotation(const glm::vec3& forward, const glm::vec3& up) {
  float len = glm::length(forward);
  if (len < 1e-7f) return glm::quat(1, 0, 0, 0);
  glm::vec3 f = forward / len;
  glm::vec3 r = glm::cross(up, f);  // left-handed: right = up × forward
  if (glm::length(r) < 1e-6f) {
    r = glm::cross(glm::vec3(0, 0, 1), f);
    if (glm::length(r) < 1e-6f) r = glm::vec3(1, 0, 0);
  }
  r = glm::normalize(r);
  glm::vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: images of x, y, z
  return glm::normalize(glm::quat_cast(m));
}

std::vector<Transform*>& Transform::moved_log() {
  // All its room from the start: a frame that moves more than any before
  // (a volley of new missiles) takes no memory for it.
  static auto* log = [] {
    auto* l = new std::vector<Transform*>();
    l->reserve(kMovedLogCap);
    return l;
  }();
  return *log;
}

Transform::~Transform() {
  if (!in_moved_) return;
  std::vector<Transform*>& log = moved_log();
  log.erase(std::find(log.begin(), log.end(), this));
}

void Transform::note_moved() {
  if (moved_overflow_) return;
  std::vector<Transform*>& log = moved_log();
  if (log.size() >= kMovedLogCap) {
    moved_overflow_ = true;
    return;
  }
  in_moved_ = true;
  log.push_back(this);
}

void Transform::clear_moved() {
  std::vector<Transform*>& log = moved_log();
  for (Transform* t : log) t->in_moved_ = false;
  log.clear();
  moved_overflow_ = false;
}

void Transform::set_local_position(const glm::vec3& p) {
  local_position_ = p;
  touch();
}
void Transform::set_local_rotation(const glm::quat& q) {
  local_rotation_ = glm::normalize(q);
  touch();
}
void Transform::set_local_scale(const glm::vec3& s) {
  local_scale_ = s;
  touch();
}

void Transform::mark_world_dirty() {
  // A fully dirty object's descendants are all fully dirty: refreshing any part
  // of a descendant refreshes this object's matrix first.
  if (pose_dirty_ && matrix_dirty_) return;
  pose_dirty_ = true;
  matrix_dirty_ = true;
  inverse_dirty_ = true;
  for (GameObject* c : children_) c->transform().mark_world_dirty();
}

void Transform::refresh_pose() const {
  if (!pose_dirty_) return;
  if (parent_) {
    const Transform& p = parent_->transform();
    p.refresh_matrix();
    p.refresh_pose();
    world_position_ = glm::vec3(p.world_matrix_ * glm::vec4(local_position_, 1.0f));
    world_rotation_ = glm::normalize(p.world_rotation_ * local_rotation_);
    world_scale_ = p.world_scale_ * local_scale_;
  } else {
    world_position_ = local_position_;
    world_rotation_ = local_rotation_;
    world_scale_ = local_scale_;
  }
  pose_dirty_ = false;
}

void Transform::refresh_matrix() const {
  if (!matrix_dirty_) return;
  const glm::mat4 local = glm::translate(glm::mat4(1.0f), local_position_) *
                          glm::mat4_cast(local_rotation_) *
                          glm::scale(glm::mat4(1.0f), local_scale_);
  if (parent_) {
    const Transform& p = parent_->transform();
    p.refresh_matrix();
    world_matrix_ = p.world_matrix_ * local;
  } else {
    world_matrix_ = local;
  }
  matrix_dirty_ = false;
  inverse_dirty_ = true;
}

const glm::mat4& Transform::cached_world_to_local() const {
  refresh_matrix();
  if (inverse_dirty_) {
    world_inverse_ = glm::inverse(world_matrix_);
    inverse_dirty_ = false;
  }
  return world_inverse_;
}

glm::mat4 Transform::local_to_world() const {
  refresh_matrix();
  return world_matrix_;
}
glm::mat4 Transform::world_to_local() const { return cached_world_to_local(); }

glm::vec3 Transform::position() const {
  if (!parent_) return local_position_;
  refresh_pose();
  return world_position_;
}
glm::quat Transform::rotation() const {
  if (!parent_) return local_rotation_;
  refresh_pose();
  return world_rotation_;
}
glm::vec3 Transform::lossy_scale() const {
  if (!parent_) return local_scale_;
  refresh_pose();
  return world_scale_;
}
void Transform::set_position(const glm::vec3& p) {
  if (!parent_) {
    set_local_position(p);
    return;
  }
  set_local_position(glm::vec3(parent_->transform().cached_world_to_local() * glm::vec4(p, 1.0f)));
}
void Transform::set_rotation(const glm::quat& q) {
  if (!parent_) {
    set_local_rotation(q);
    return;
  }
  set_local_rotation(glm::inverse(parent_->transform().rotation()) * q);
}
void Transform::set_position_and_rotation(const glm::vec3& p, const glm::quat& q) {
  set_position(p);
  set_rotation(q);
}

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }

namespace {

bool within(float v, float most) {
  return std::fabs(v) <= most;  // false for NaN and the infinities
}

bool within(const glm::vec3& v, float most) {
  return within(v.x, most) && within(v.y, most) && within(v.z, most);
}

}  // namespace

// The world point of an object's origin (a collider at its object's centre
// asks it of every spinning coin, every frame) without the object's own world
// matrix, to the bit. Through the matrix every part of the answer but one is a
// product with zero, and so a zero, as long as every product is finite: the
// answer is the matrix's last column, which is the parent's matrix times the
// position (the local matrix's last column is the position itself, where no
// part of it is zero), summed as the product of the matrices sums it. A zero
// in either would take its sign from the others: those go through the matrix.
bool Transform::origin_in_world(const glm::vec3& p, glm::vec3& out) const {
  if (p.x != 0.0f || p.y != 0.0f || p.z != 0.0f) return false;
  // Bounds far below the largest float: the products stay finite.
  constexpr float kFar = 1e15f;
  const glm::vec3& at = local_position_;
  const glm::quat& q = local_rotation_;
  if (at.x == 0.0f || at.y == 0.0f || at.z == 0.0f || !within(at, kFar) ||
      !within(local_scale_, kFar) || !within(q.w, 2.0f) || !within(q.x, 2.0f) ||
      !within(q.y, 2.0f) || !within(q.z, 2.0f))
    return false;
  if (!parent_) {
    out = at;
    return true;
  }
  const Transform& up = parent_->transform();
  up.refresh_matrix();
  const glm::mat4& m = up.world_matrix_;
  for (int c = 0; c < 4; ++c)
    if (!within(glm::vec3(m[c]), kFar) || !within(m[c].w, kFar)) return false;
  const glm::vec4 last = m[0] * at.x + m[1] * at.y + m[2] * at.z + m[3] * 1.0f;
  if (last.x == 0.0f || last.y == 0.0f || last.z == 0.0f) return false;
  out = glm::vec3(last);
  return true;
}

glm::vec3 Transform::transform_point(const glm::vec3& p) const {
  if (glm::vec3 origin; origin_in_world(p, origin)) return origin;
  refresh_matrix();
  return glm::vec3(world_matrix_ * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::inverse_transform_point(const glm::vec3& p) const {
  return glm::vec3(cached_world_to_local() * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::transform_direction(const glm::vec3& d) const { return rotation() * d; }
glm::vec3 Transform::inverse_transform_direction(const glm::vec3& d) const {
  return glm::inverse(rotation()) * d;
}
glm::vec3 Transform::transform_vector(const glm::vec3& v) const {
  refresh_matrix();
  return glm::vec3(world_matrix_ * glm::vec4(v, 0.0f));
}

void Transform::rotate(const glm::vec3& e, bool world_space) {
  glm::quat q = quat_from_euler(e);
  if (world_space)
    set_rotation(q * rotation());
  else
    set_local_rotation(local_rotation_ * q);
}
void Transform::translate(const glm::vec3& d, bool world_space) {
  set_position(position() + (world_space ? d : transform_direction(d)));
}
void Transform::look_at(const glm::vec3& target, const glm::vec3& up) {
  set_rotation(look_rotation(target - position(), up));
}

GameObject* Transform::child(int i) const {
  if (i < 0 || i >= static_cast<int>(children_.size())) return nullptr;
  return children_[i];
}
GameObject& Transform::root() const {
  GameObject* o = owner_;
  while (o->transform().parent_) o = o->transform().parent_;
  return *o;
}
bool Transform::is_child_of(const GameObject& ancestor) const {
  for (GameObject* p = parent_; p; p = p->transform().parent_)
    if (p == &ancestor) return true;
  return false;
}

void Transform::set_parent(GameObject* new_parent, bool keep_world_pose) {
  if (new_parent == parent_) return;
  if (new_parent && (new_parent == owner_ || new_parent->transform().is_child_of(*owner_))) {
    assert(false && "set_parent would make a cycle");
    return;
  }
  glm::vec3 wp = position();
  glm::quat wr = rotation();
  glm::vec3 ws = lossy_scale();
  const bool was_active = owner_->active_in_hierarchy();
  if (parent_) {
    auto& sib = parent_->transform().children_;
    sib.erase(std::remove(sib.begin(), sib.end(), owner_), sib.end());
  }
  parent_ = new_parent;
  detail::activity_changed();
  mark_world_dirty();
  if (parent_) parent_->transform().children_.push_back(owner_);
  if (keep_world_pose) {
    set_position(wp);
    set_rotation(wr);
    glm::vec3 ps = parent_ ? parent_->transform().lossy_scale() : glm::vec3(1.0f);
    set_local_scale(glm::vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                              ps.z != 0 ? ws.z / ps.z : ws.z));
  }
  touch();
  ObjectStore::get().on_reparented(*owner_, was_active);
}

}  // namespace tq
