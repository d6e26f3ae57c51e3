// Procedural shapes with normals and texture coordinates. Every shape is
// centred on its object (the plane lies on y = 0). Triangles wind so that
// cross(b - a, c - a) points out of the surface: clockwise seen from outside
// in the engine's left-handed frame, which is the GL backend's front face.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/render.h"

namespace tq::meshes {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

uint32_t add_vertex(Mesh& m, const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
  m.positions.push_back(p);
  m.normals.push_back(n);
  m.uvs.push_back(uv);
  return static_cast<uint32_t>(m.positions.size() - 1);
}

// Adds the triangle facing `outward`; degenerate ones (at the poles of a
// sphere, the apex of a cone) are left out.
void add_triangle(Mesh& m, uint32_t a, uint32_t b, uint32_t c, const glm::vec3& outward) {
  const glm::vec3 n = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
  if (glm::dot(n, n) < 1e-14f) return;
  if (glm::dot(n, outward) < 0.0f) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

// A quad given in texture order (u, v): (0,0) (1,0) (1,1) (0,1).
void add_quad(Mesh& m, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3,
              const glm::vec3& outward) {
  add_triangle(m, i0, i1, i2, outward);
  add_triangle(m, i0, i2, i3, outward);
}

// Flat disc of `radius` at height y, facing +y or -y.
void add_cap(Mesh& m, float radius, float y, bool up, int segments) {
  const glm::vec3 n(0.0f, up ? 1.0f : -1.0f, 0.0f);
  const uint32_t centre = add_vertex(m, {0.0f, y, 0.0f}, n, {0.5f, 0.5f});
  const uint32_t first = static_cast<uint32_t>(m.positions.size());
  for (int i = 0; i <= segments; ++i) {
    const float a = kTwoPi * static_cast<float>(i) / static_cast<float>(segments);
    const float s = std::sin(a), c = std::cos(a);
    add_vertex(m, {radius * s, y, radius * c}, n, {0.5f + 0.5f * s, 0.5f + 0.5f * c});
  }
  for (int i = 0; i < segments; ++i)
    add_triangle(m, centre, first + static_cast<uint32_t>(i), first + static_cast<uint32_t>(i + 1),
                 n);
}

}  // namespace

std::shared_ptr<Mesh> box(const glm::vec3& size, const glm::vec4& color) {
  auto m = std::make_shared<Mesh>();
  m->name = "box";
  const glm::vec3 h = size * 0.5f;
  // Each face: its normal and its up direction; u runs to the right of a
  // viewer outside the face (right = up × forward, left-handed).
  const glm::vec3 faces[6][2] = {
      {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}},
      {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}},  {{0, -1, 0}, {0, 0, -1}},
  };
  for (const auto& f : faces) {
    const glm::vec3 n = f[0];
    const glm::vec3 up = f[1];
    const glm::vec3 right = glm::cross(up, -n);
    const glm::vec3 c = n * h;
    const glm::vec3 r = right * h;
    const glm::vec3 u = up * h;
    const uint32_t i0 = add_vertex(*m, c - r - u, n, {0, 0});
    const uint32_t i1 = add_vertex(*m, c + r - u, n, {1, 0});
    const uint32_t i2 = add_vertex(*m, c + r + u, n, {1, 1});
    const uint32_t i3 = add_vertex(*m, c - r + u, n, {0, 1});
    add_quad(*m, i0, i1, i2, i3, n);
  }
  m->colors.assign(m->positions.size(), color);
  return m;
}

std::shared_ptr<Mesh> cylinder(float radius, float height, int segments) {
  segments = std::max(segments, 3);
  auto m = std::make_shared<Mesh>();
  m->name = "cylinder";
  const float y0 = -height * 0.5f, y1 = height * 0.5f;
  const uint32_t first = static_cast<uint32_t>(m->positions.size());
  // The seam column is doubled so u runs 0..1 around.
  for (int i = 0; i <= segments; ++i) {
    const float u = static_cast<float>(i) / static_cast<float>(segments);
    const float a = kTwoPi * u;
    const glm::vec3 n(std::sin(a), 0.0f, std::cos(a));
    add_vertex(*m, {radius * n.x, y0, radius * n.z}, n, {u, 0.0f});
    add_vertex(*m, {radius * n.x, y1, radius * n.z}, n, {u, 1.0f});
  }
  for (int i = 0; i < segments; ++i) {
    const uint32_t b0 = first + 2 * static_cast<uint32_t>(i);
    const uint32_t b1 = b0 + 2;
    const float a = kTwoPi * (static_cast<float>(i) + 0.5f) / static_cast<float>(segments);
    add_quad(*m, b0, b1, b1 + 1, b0 + 1, {std::sin(a), 0.0f, std::cos(a)});
  }
  add_cap(*m, radius, y1, true, segments);
  add_cap(*m, radius, y0, false, segments);
  return m;
}

std::shared_ptr<Mesh> sphere(float radius, int rings, int segments) {
  rings = std::max(rings, 2);
  segments = std::max(segments, 3);
  auto m = std::make_shared<Mesh>();
  m->name = "sphere";
  for (int r = 0; r <= rings; ++r) {
    const float v = static_cast<float>(r) / static_cast<float>(rings);
    const float lat = (v - 0.5f) * (kTwoPi * 0.5f);  // -90..90 degrees
    for (int s = 0; s <= segments; ++s) {
      const float u = static_cast<float>(s) / static_cast<float>(segments);
      const float lon = kTwoPi * u;
      const glm::vec3 n(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
      add_vertex(*m, n * radius, n, {u, v});
    }
  }
  const uint32_t cols = static_cast<uint32_t>(segments + 1);
  for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r) {
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
      const uint32_t i0 = r * cols + s, i1 = i0 + 1, i3 = i0 + cols, i2 = i3 + 1;
      const glm::vec3 out = m->normals[i0] + m->normals[i1] + m->normals[i2] + m->normals[i3];
      add_quad(*m, i0, i1, i2, i3, out);
    }
  }
  return m;
}

std::shared_ptr<Mesh> cone(float radius, float height, int segments) {
  segments = std::max(segments, 3);
  auto m = std::make_shared<Mesh>();
  m->name = "cone";
  const float y0 = -height * 0.5f, y1 = height * 0.5f;
  // Side normals lean up by the slope: (h sin a, r, h cos a), normalised.
  auto side_normal = [&](float a) {
    return glm::normalize(glm::vec3(height * std::sin(a), radius, height * std::cos(a)));
  };
  for (int i = 0; i < segments; ++i) {
    const float u0 = static_cast<float>(i) / static_cast<float>(segments);
    const float u1 = static_cast<float>(i + 1) / static_cast<float>(segments);
    const float a0 = kTwoPi * u0, a1 = kTwoPi * u1, am = 0.5f * (a0 + a1);
    // One apex vertex per segment, so each side keeps its own normal.
    const uint32_t b0 =
        add_vertex(*m, {radius * std::sin(a0), y0, radius * std::cos(a0)}, side_normal(a0), {u0, 0});
    const uint32_t b1 =
        add_vertex(*m, {radius * std::sin(a1), y0, radius * std::cos(a1)}, side_normal(a1), {u1, 0});
    const uint32_t tip = add_vertex(*m, {0.0f, y1, 0.0f}, side_normal(am), {0.5f * (u0 + u1), 1});
    add_triangle(*m, b0, b1, tip, side_normal(am));
  }
  add_cap(*m, radius, y0, false, segments);
  return m;
}

std::shared_ptr<Mesh> plane(float size_x, float size_z, float uv_repeat) {
  auto m = std::make_shared<Mesh>();
  m->name = "plane";
  const float hx = size_x * 0.5f, hz = size_z * 0.5f;
  const glm::vec3 n(0, 1, 0);
  const uint32_t i0 = add_vertex(*m, {-hx, 0, -hz}, n, {0, 0});
  const uint32_t i1 = add_vertex(*m, {hx, 0, -hz}, n, {uv_repeat, 0});
  const uint32_t i2 = add_vertex(*m, {hx, 0, hz}, n, {uv_repeat, uv_repeat});
  const uint32_t i3 = add_vertex(*m, {-hx, 0, hz}, n, {0, uv_repeat});
  add_quad(*m, i0, i1, i2, i3, n);
  return m;
}

void append(Mesh& into, const Mesh& part, const glm::mat4& transform) {
  const size_t base = into.positions.size();
  const size_t count = part.positions.size();
  // Keeps every attribute either absent or one per vertex: a side that lacks
  // one the other has gets a neutral default.
  auto merge = [&](auto& dst, const auto& src, const auto& fallback, auto&& convert) {
    if (dst.empty() && src.empty()) return;
    dst.resize(base, fallback);
    for (size_t i = 0; i < count; ++i)
      dst.push_back(i < src.size() ? convert(src[i]) : fallback);
  };
  const glm::mat3 linear(transform);
  const glm::mat3 normal_matrix = glm::transpose(glm::inverse(linear));
  for (const glm::vec3& p : part.positions)
    into.positions.push_back(glm::vec3(transform * glm::vec4(p, 1.0f)));
  merge(into.normals, part.normals, glm::vec3(0, 1, 0), [&](const glm::vec3& n) {
    const glm::vec3 t = normal_matrix * n;
    const float len = glm::length(t);
    return len > 1e-12f ? t / len : glm::vec3(0, 1, 0);
  });
  merge(into.uvs, part.uvs, glm::vec2(0.0f), [](const glm::vec2& uv) { return uv; });
  merge(into.colors, part.colors, glm::vec4(1.0f), [](const glm::vec4& c) { return c; });
  // A mirroring transform turns the faces inside out unless the winding flips.
  const bool mirrored = glm::determinant(linear) < 0.0f;
  for (size_t i = 0; i + 2 < part.indices.size(); i += 3) {
    const uint32_t a = static_cast<uint32_t>(base) + part.indices[i];
    const uint32_t b = static_cast<uint32_t>(base) + part.indices[i + 1];
    const uint32_t c = static_cast<uint32_t>(base) + part.indices[i + 2];
    if (mirrored) {
      into.indices.insert(into.indices.end(), {a, c, b});
    } else {
      into.indices.insert(into.indices.end(), {a, b, c});
    }
  }
  ++into.version;
}

}  // namespace tq::meshes
