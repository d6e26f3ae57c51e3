// Collider shapes: the Bullet shape of each kind with the object's scale baked
// in, world bounds and closest points computed from the collider's own values.
#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "physics/physics_world.h"

namespace tq::physics_detail {
namespace {

// Turns a collider's dimensions and its object's scale into a Bullet shape, and answers bounds and
// nearest-point queries from the same numbers without reading that shape. The size helpers are
// shared, so box, sphere and capsule come out the same size in building and in queries. Bullet's
// pose carries rotation and position but no scale, so the scale is multiplied into sizes and
// offsets here. Sizes use its absolute value and offsets keep its sign, which lets mirrored
// objects work. The constant below keeps a zero size or scale from collapsing those helpers'
// results to nothing.
constexpr float kMinExtent = 1e-3f;
constexpr float kBoxMargin = 0.04f;  // Bullet's default; smaller for thin boxes

glm::vec3 abs_scale(const Collider& c) {
  return glm::abs(c.transform().lossy_scale());
}
float max3(const glm::vec3& v) {
  return std::max(v.x, std::max(v.y, v.z));
}
float min3(const glm::vec3& v) {
  return std::min(v.x, std::min(v.y, v.z));
}

glm::vec3 box_half(const Collider& c, const glm::vec3& s) {
  return glm::max(c.size * 0.5f * s, glm::vec3(kMinExtent));
}
// A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1, 2, 3) gives 1.5.
float sphere_radius(const Collider& c, const glm::vec3& s) {
  return std::max(c.radius * max3(s), kMinExtent);
}
// The capsule stands along Y: X and Z scale widen it, Y scale only lengthens it.
float capsule_radius(const Collider& c, const glm::vec3& s) {
  return std::max(c.radius * std::max(s.x, s.z), kMinExtent);
}
// Length of the capsule's straight middle (the height without the caps).
float capsule_middle(const Collider& c, const glm::vec3& s) {
  // Height 2 with radius 0.5 leaves 1; height 0.8 would leave -0.2, so it becomes 0 and the
  // capsule is a sphere.
  return std::max(0.0f, c.height * s.y - 2.0f * capsule_radius(c, s));
}

// Runs before Bullet gets raw pointers to the data. An empty vertex list fails too, because even
// index 0 is then past the end.
bool mesh_valid(const Collider& c, std::string& why) {
  if (!c.mesh_vertices || !c.mesh_indices) return why = "no vertices or indices", false;
  const auto& idx = *c.mesh_indices;
  if (idx.empty() || idx.size() % 3 != 0) return why = "indices are not whole triangles", false;
  size_t n = c.mesh_vertices->size();
  for (uint32_t i : idx)
    if (i >= n) return why = "an index points past the vertices", false;
  return true;
}

}  // namespace

ShapeParams shape_params(const Collider& c) {
  ShapeParams p;
  p.shape = c.shape;
  p.center = c.center;
  p.size = c.size;
  p.radius = c.radius;
  p.height = c.height;
  p.scale = c.transform().lossy_scale();
  // Only the address is recorded, so vertices edited in place leave these parameters unchanged.
  if (c.shape == ColliderShape::kMesh) p.mesh = c.mesh_vertices.get();
  if (c.shape == ColliderShape::kBoxes) p.mesh = c.boxes.get();
  return p;
}

// Returns false with no shape when the mesh or box set is unusable; impl.built still records the
// parameters of that attempt.
bool build_shape(Collider::Impl& impl) {
  const Collider& c = *impl.owner;
  ShapeParams p = shape_params(c);
  glm::vec3 s = glm::abs(p.scale);
  // The shape goes first because it holds raw pointers into the mesh array and box parts released
  // after it.
  impl.shape.reset();
  impl.mesh_array.reset();
  impl.box_parts.clear();
  switch (c.shape) {
    case ColliderShape::kBox: {
      glm::vec3 half = box_half(c, s);
      auto box = std::make_unique<btBoxShape>(to_bt(half));
      // Bullet takes the margin out of the box's half size, so it must stay below the thinnest
      // side: a half of 0.05 gets 0.01, and from 0.2 up the margin is 0.04.
      box->setMargin(std::min(kBoxMargin, 0.2f * min3(half)));
      impl.shape = std::move(box);
      break;
    }
    case ColliderShape::kSphere:
      impl.shape = std::make_unique<btSphereShape>(sphere_radius(c, s));
      break;
    case ColliderShape::kCapsule:
      impl.shape = std::make_unique<btCapsuleShape>(capsule_radius(c, s), capsule_middle(c, s));
      break;
    case ColliderShape::kMesh: {
      std::string why;
      if (!mesh_valid(c, why)) {
        log_error("physics: the mesh collider on " + c.game_object().name + " is unusable: " + why);
        impl.built = p;
        return false;
      }
      // Vertices relative to the collider's pose (the object's, moved to the centre).
      impl.mesh_vertices.clear();
      for (const glm::vec3& v : *c.mesh_vertices) {
        // With centre x 1 and scale 2, a vertex at x 3 lands at 4; the pose adds the rotation and
        // world centre later.
        glm::vec3 w = (v - c.center) * p.scale;
        impl.mesh_vertices.insert(impl.mesh_vertices.end(), {w.x, w.y, w.z});
      }
      impl.mesh_indices.assign(c.mesh_indices->begin(), c.mesh_indices->end());
      // Bullet keeps pointers to these vectors and does not copy them, so they must not change
      // while the shape lives.
      impl.mesh_array = std::make_unique<btTriangleIndexVertexArray>(
          static_cast<int>(impl.mesh_indices.size() / 3), impl.mesh_indices.data(),
          static_cast<int>(3 * sizeof(int)), static_cast<int>(c.mesh_vertices->size()),
          impl.mesh_vertices.data(), static_cast<int>(3 * sizeof(float)));
      impl.shape = std::make_unique<btBvhTriangleMeshShape>(impl.mesh_array.get(), true, true);
      break;
    }
    case ColliderShape::kBoxes: {
      if (!c.boxes || c.boxes->empty()) {
        log_error("physics: the box set on " + c.game_object().name + " has no boxes");
        impl.built = p;
        return false;
      }
      auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(c.boxes->size()));
      for (const ColliderBox& b : *c.boxes) {
        glm::vec3 half = glm::max(b.size * 0.5f * s, glm::vec3(kMinExtent));
        auto box = std::make_unique<btBoxShape>(to_bt(half));
        box->setMargin(std::min(kBoxMargin, 0.2f * min3(half)));
        // The signed scale moves a box to the other side of a mirrored object.
        btTransform at(btQuaternion::getIdentity(), to_bt((b.center - c.center) * p.scale));
        compound->addChildShape(at, box.get());
        // The compound does not own its children; this list keeps them alive.
        impl.box_parts.push_back(std::move(box));
      }
      impl.shape = std::move(compound);
      break;
    }
  }
  impl.built = p;
  return true;
}

// The distance from the centre to the nearest surface for box, sphere and capsule: a box with
// halves (1, 0.2, 3) gives 0.2. Meshes and box sets get a fixed value.
float inner_radius(const Collider& c) {
  glm::vec3 s = abs_scale(c);
  switch (c.shape) {
    case ColliderShape::kBox:
      return min3(box_half(c, s));
    case ColliderShape::kSphere:
      return sphere_radius(c, s);
    case ColliderShape::kCapsule:
      return capsule_radius(c, s);
    case ColliderShape::kMesh:
    case ColliderShape::kBoxes:
      break;
  }
  return 0.1f;
}

btTransform collider_world_pose(const Collider& c) {
  const Transform& t = c.transform();
  return to_bt(t.transform_point(c.center), t.rotation());
}

// Moves the point into the collider's frame, limits it to the shape and moves it back. A point
// already inside comes back as itself, apart from rounding.
glm::vec3 closest_point(const Collider& c, const glm::vec3& p) {
  btTransform pose = collider_world_pose(c);
  glm::vec3 q = to_glm(pose.invXform(to_bt(p)));
  glm::vec3 s = abs_scale(c);
  glm::vec3 r = q;
  switch (c.shape) {
    case ColliderShape::kBox: {
      glm::vec3 half = box_half(c, s);
      r = glm::clamp(q, -half, half);
      break;
    }
    case ColliderShape::kSphere: {
      float rad = sphere_radius(c, s);
      float len = glm::length(q);
      // The division cannot hit zero, since len exceeds a radius of at least kMinExtent.
      if (len > rad) r = q * (rad / len);
      break;
    }
    case ColliderShape::kCapsule: {
      float rad = capsule_radius(c, s);
      float half = capsule_middle(c, s) * 0.5f;
      // The nearest point on the middle segment; from there the capsule is handled like a sphere.
      glm::vec3 axis(0.0f, std::clamp(q.y, -half, half), 0.0f);
      glm::vec3 d = q - axis;
      float len = glm::length(d);
      if (len > rad) r = axis + d * (rad / len);
      break;
    }
    case ColliderShape::kMesh: {
      // An approximation: the nearest point of the mesh's world bounds, not of its triangles. Both
      // are in world space already, so the pose is skipped.
      Bounds b = collider_bounds(c);
      return glm::clamp(p, b.min(), b.max());
    }
    case ColliderShape::kBoxes: {
      // The nearest of the boxes' nearest points.
      float best = INFINITY;
      glm::vec3 signed_scale = c.transform().lossy_scale();
      // Without boxes r stays q, and the caller gets its own point back.
      if (c.boxes)
        for (const ColliderBox& b : *c.boxes) {
          glm::vec3 centre = (b.center - c.center) * signed_scale;
          glm::vec3 half = glm::max(b.size * 0.5f * s, glm::vec3(kMinExtent));
          glm::vec3 near = glm::clamp(q, centre - half, centre + half);
          float d = glm::length(near - q);
          if (d < best) best = d, r = near;
        }
      break;
    }
  }
  return to_glm(pose * to_bt(r));
}

Bounds collider_bounds(const Collider& c) {
  btTransform pose = collider_world_pose(c);
  glm::vec3 centre = to_glm(pose.getOrigin());
  glm::vec3 s = abs_scale(c);
  const btMatrix3x3& m = pose.getBasis();
  // World half size of a rotated box, from the absolute values of each matrix row: a unit half
  // turned 45 degrees about Z reaches 0.707 + 0.707 = 1.414 along X.
  auto rotated_extents = [&m](const glm::vec3& half) {
    glm::vec3 e;
    for (int i = 0; i < 3; ++i)
      e[i] = std::abs(m[i][0]) * half.x + std::abs(m[i][1]) * half.y + std::abs(m[i][2]) * half.z;
    return e;
  };
  Bounds b;
  b.center = centre;
  switch (c.shape) {
    case ColliderShape::kBox:
      b.extents = rotated_extents(box_half(c, s));
      break;
    case ColliderShape::kSphere:
      b.extents = glm::vec3(sphere_radius(c, s));
      break;
    case ColliderShape::kCapsule:
      // Only the segment needs rotating; the round caps add the radius equally on each axis.
      // Upright, with middle 2 and radius 0.5, this gives (0.5, 1.5, 0.5).
      b.extents = rotated_extents(glm::vec3(0.0f, capsule_middle(c, s) * 0.5f, 0.0f)) +
                  glm::vec3(capsule_radius(c, s));
      break;
    case ColliderShape::kMesh: {
      // Leaving here keeps the infinite starting limits below out of the result.
      if (!c.mesh_vertices || c.mesh_vertices->empty()) break;
      glm::mat4 to_world = c.transform().local_to_world();
      glm::vec3 lo(INFINITY), hi(-INFINITY);
      for (const glm::vec3& v : *c.mesh_vertices) {
        glm::vec3 w = glm::vec3(to_world * glm::vec4(v, 1.0f));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
      }
      b.center = (lo + hi) * 0.5f;
      b.extents = (hi - lo) * 0.5f;
      break;
    }
    case ColliderShape::kBoxes: {
      if (!c.boxes || c.boxes->empty()) break;
      glm::vec3 lo(INFINITY), hi(-INFINITY);
      glm::vec3 signed_scale = c.transform().lossy_scale();
      for (const ColliderBox& part : *c.boxes) {
        // Each box is bounded on its own in world space, then merged into the total.
        glm::vec3 at = to_glm(pose * to_bt((part.center - c.center) * signed_scale));
        glm::vec3 e = rotated_extents(part.size * 0.5f * s);
        lo = glm::min(lo, at - e);
        hi = glm::max(hi, at + e);
      }
      b.center = (lo + hi) * 0.5f;
      b.extents = (hi - lo) * 0.5f;
      break;
    }
  }
  return b;
}

}  // namespace tq::physics_detail
