// Procedural low-poly meshes and the small textures of the game. Faces wind as
// the engine's own shapes do: cross(b - a, c - a) points out of the surface.
#include "content/meshes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tq::content::meshes {

namespace {

constexpr float kPi = 3.14159265358979f;

// Texture helpers: an RGBA8 image filled by a function of the pixel centre
// in 0..1 (u right, v up) that returns colour and coverage.
template <class Fn>
TexturePtr paint(std::string name, int w, int h, bool repeat, Fn&& fn) {
  auto t = std::make_shared<Texture>();
  t->name = std::move(name);
  t->width = w;
  t->height = h;
  t->repeat = repeat;
  t->pixels.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const glm::vec2 uv((static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                         1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(h));
      const glm::vec4 c = glm::clamp(fn(uv), glm::vec4(0.0f), glm::vec4(1.0f));
      uint8_t* p = &t->pixels[(static_cast<size_t>(y) * w + x) * 4];
      for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(std::lround(c[k] * 255.0f));
    }
  }
  t->version = 1;
  return t;
}

// A copy of its own of a texture painted once: the screens ask for the same
// icons many times over (the stars of every level button), and each gets the
// pixels a fresh painting gives without painting them again.
TexturePtr copy_of(const TexturePtr& painted) {
  return std::make_shared<Texture>(*painted);
}

// Coverage of a shape edge at signed distance d (negative inside), over a
// soft band of `soft`.
float cover(float d, float soft) {
  return std::clamp(0.5f - d / soft, 0.0f, 1.0f);
}

// Distance from p to the segment a-b.
float segment_distance(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
  const glm::vec2 ab = b - a;
  const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
  return glm::length(p - (a + t * ab));
}

// Inside the five-pointed star of radius r around c (a polygon test).
bool in_star(glm::vec2 p, glm::vec2 c, float r) {
  std::array<glm::vec2, 10> pts;
  for (int i = 0; i < 10; ++i) {
    const float a = kPi / 2.0f + static_cast<float>(i) * kPi / 5.0f;
    const float rr = (i % 2 == 0) ? r : r * 0.42f;
    pts[i] = c + rr * glm::vec2(std::cos(a), std::sin(a));
  }
  bool inside = false;
  for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    if ((pts[i].y > p.y) != (pts[j].y > p.y) &&
        p.x < (pts[j].x - pts[i].x) * (p.y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
      inside = !inside;
  }
  return inside;
}

}  // namespace

// --- the builder ------------------------------------------------------------

void MeshBuilder::quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                       const glm::vec3& d, const std::array<glm::vec2, 4>& uv) {
  glm::vec3 n = glm::cross(b - a, c - a);
  if (glm::dot(n, n) < 1e-12f) n = glm::cross(c - a, d - a);
  if (glm::dot(n, n) < 1e-12f) return;
  n = glm::normalize(n);
  const uint32_t base = static_cast<uint32_t>(mesh_.positions.size());
  for (const glm::vec3& p : {a, b, c, d}) {
    mesh_.positions.push_back(p);
    mesh_.normals.push_back(n);
  }
  for (const glm::vec2& t : uv) mesh_.uvs.push_back(t);
  mesh_.indices.insert(mesh_.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void MeshBuilder::triangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  glm::vec3 n = glm::cross(b - a, c - a);
  if (glm::dot(n, n) < 1e-12f) return;
  n = glm::normalize(n);
  const uint32_t base = static_cast<uint32_t>(mesh_.positions.size());
  const glm::vec2 uvs[3] = {{0, 0}, {1, 0}, {0.5f, 1}};
  int k = 0;
  for (const glm::vec3& p : {a, b, c}) {
    mesh_.positions.push_back(p);
    mesh_.normals.push_back(n);
    mesh_.uvs.push_back(uvs[k++]);
  }
  mesh_.indices.insert(mesh_.indices.end(), {base, base + 1, base + 2});
}

void MeshBuilder::hexahedron(const std::array<glm::vec3, 8>& p) {
  // Every face is given so that cross(b - a, c - a) points away from the
  // middle of the solid (left-handed frame: clockwise seen from outside).
  glm::vec3 mid(0.0f);
  for (const auto& v : p) mid += v;
  mid /= 8.0f;
  auto face = [&](int a, int b, int c, int d) {
    const glm::vec3 n = glm::cross(p[b] - p[a], p[c] - p[a]);
    const glm::vec3 centre = (p[a] + p[b] + p[c] + p[d]) * 0.25f;
    if (glm::dot(n, centre - mid) >= 0.0f)
      quad(p[a], p[b], p[c], p[d]);
    else
      quad(p[a], p[d], p[c], p[b],
           {glm::vec2(0, 0), glm::vec2(0, 1), glm::vec2(1, 1), glm::vec2(1, 0)});
  };
  face(0, 1, 2, 3);  // bottom
  face(4, 5, 6, 7);  // top
  face(0, 1, 5, 4);  // back (-z)
  face(1, 2, 6, 5);  // right (+x)
  face(2, 3, 7, 6);  // front (+z)
  face(3, 0, 4, 7);  // left (-x)
}

std::shared_ptr<Mesh> MeshBuilder::build(std::string name) const {
  auto m = std::make_shared<Mesh>(mesh_);
  m->name = std::move(name);
  m->version = 1;
  return m;
}

// --- shapes -----------------------------------------------------------------

std::shared_ptr<Mesh> block(const glm::vec3& size, const std::string& name) {
  const glm::vec3 h = size * 0.5f;
  MeshBuilder b;
  b.hexahedron({glm::vec3(-h.x, -h.y, -h.z), glm::vec3(h.x, -h.y, -h.z), glm::vec3(h.x, -h.y, h.z),
                glm::vec3(-h.x, -h.y, h.z), glm::vec3(-h.x, h.y, -h.z), glm::vec3(h.x, h.y, -h.z),
                glm::vec3(h.x, h.y, h.z), glm::vec3(-h.x, h.y, h.z)});
  return b.build(name);
}

std::shared_ptr<Mesh> hull(const glm::vec3& size, float front_slope, float back_slope,
                           float side_taper) {
  const glm::vec3 h = size * 0.5f;
  const float bx = std::max(0.05f, h.x - side_taper);
  MeshBuilder b;
  b.hexahedron({glm::vec3(-bx, -h.y, -h.z + back_slope * 0.3f),
                glm::vec3(bx, -h.y, -h.z + back_slope * 0.3f),
                glm::vec3(bx, -h.y, h.z - front_slope * 0.3f),
                glm::vec3(-bx, -h.y, h.z - front_slope * 0.3f),
                glm::vec3(-h.x, h.y, -h.z + back_slope), glm::vec3(h.x, h.y, -h.z + back_slope),
                glm::vec3(h.x, h.y, h.z - front_slope), glm::vec3(-h.x, h.y, h.z - front_slope)});
  return b.build("hull");
}

std::shared_ptr<Mesh> track(const glm::vec3& size, float tread_repeats) {
  const glm::vec3 h = size * 0.5f;
  const float end = std::min(h.y * 0.9f, h.z * 0.3f);  // how far the sloped ends pull in
  MeshBuilder b;
  const glm::vec3 p[8] = {{-h.x, -h.y, -h.z + end}, {h.x, -h.y, -h.z + end}, {h.x, -h.y, h.z - end},
                          {-h.x, -h.y, h.z - end},  {-h.x, h.y, -h.z},       {h.x, h.y, -h.z},
                          {h.x, h.y, h.z},          {-h.x, h.y, h.z}};
  // u along the length, so the tread scrolls with the texture offset.
  auto u = [&](float z) { return (z + h.z) / size.z * tread_repeats; };
  glm::vec3 mid(0.0f);
  auto face = [&](int a, int bb, int c, int d) {
    const std::array<glm::vec2, 4> uv = {glm::vec2(u(p[a].z), 0.0f), glm::vec2(u(p[bb].z), 0.0f),
                                         glm::vec2(u(p[c].z), 1.0f), glm::vec2(u(p[d].z), 1.0f)};
    const glm::vec3 n = glm::cross(p[bb] - p[a], p[c] - p[a]);
    const glm::vec3 centre = (p[a] + p[bb] + p[c] + p[d]) * 0.25f;
    if (glm::dot(n, centre - mid) >= 0.0f)
      b.quad(p[a], p[bb], p[c], p[d], uv);
    else
      b.quad(p[a], p[d], p[c], p[bb], {uv[0], uv[3], uv[2], uv[1]});
  };
  face(0, 3, 7, 4);  // outer side (-x)
  face(1, 2, 6, 5);  // inner side (+x)
  face(0, 1, 2, 3);  // ground run
  face(4, 5, 6, 7);  // top run
  face(0, 1, 5, 4);  // back slope
  face(3, 2, 6, 7);  // front slope
  return b.build("track");
}

std::shared_ptr<Mesh> prism(float radius, float height, int sides, float top_scale,
                            const std::string& name) {
  sides = std::max(sides, 3);
  MeshBuilder b;
  const float y0 = -height * 0.5f, y1 = height * 0.5f;
  auto ring_point = [&](int i, float r, float y) {
    const float a = 2.0f * kPi * (static_cast<float>(i) + 0.5f) / static_cast<float>(sides);
    return glm::vec3(r * std::sin(a), y, r * std::cos(a));
  };
  const glm::vec3 top_c(0.0f, y1, 0.0f), bot_c(0.0f, y0, 0.0f);
  for (int i = 0; i < sides; ++i) {
    const glm::vec3 a0 = ring_point(i, radius, y0), a1 = ring_point(i + 1, radius, y0);
    const glm::vec3 b0 = ring_point(i, radius * top_scale, y1);
    const glm::vec3 b1 = ring_point(i + 1, radius * top_scale, y1);
    // Outward is away from the axis: order so the normal points that way.
    const glm::vec3 out = (a0 + a1) * 0.5f - glm::vec3(0.0f, (a0.y + a1.y) * 0.5f, 0.0f);
    if (glm::dot(glm::cross(a1 - a0, b1 - a0), out) >= 0.0f)
      b.quad(a0, a1, b1, b0);
    else
      b.quad(a0, b0, b1, a1);
    // Caps: the top faces up, the bottom down.
    if (glm::cross(b1 - top_c, b0 - top_c).y >= 0.0f)
      b.triangle(top_c, b1, b0);
    else
      b.triangle(top_c, b0, b1);
    if (glm::cross(a0 - bot_c, a1 - bot_c).y <= 0.0f)
      b.triangle(bot_c, a0, a1);
    else
      b.triangle(bot_c, a1, a0);
  }
  return b.build(name);
}

namespace {

// A prism along +z (from z0 to z1) with `sides` faces, radius r0 at z0 and r1
// at z1; closed at both ends.
void add_tube(MeshBuilder& b, float r0, float r1, float z0, float z1, int sides) {
  auto pt = [&](int i, float r, float z) {
    const float a = 2.0f * kPi * (static_cast<float>(i) + 0.5f) / static_cast<float>(sides);
    return glm::vec3(r * std::cos(a), r * std::sin(a), z);
  };
  const glm::vec3 c0(0, 0, z0), c1(0, 0, z1);
  for (int i = 0; i < sides; ++i) {
    const glm::vec3 a0 = pt(i, r0, z0), a1 = pt(i + 1, r0, z0);
    const glm::vec3 b0 = pt(i, r1, z1), b1 = pt(i + 1, r1, z1);
    const glm::vec3 out((a0.x + a1.x) * 0.5f, (a0.y + a1.y) * 0.5f, 0.0f);
    if (glm::dot(glm::cross(a1 - a0, b1 - a0), out) >= 0.0f)
      b.quad(a0, a1, b1, b0);
    else
      b.quad(a0, b0, b1, a1);
    if (r1 > 1e-4f) {
      if (glm::cross(b0 - c1, b1 - c1).z >= 0.0f)
        b.triangle(c1, b0, b1);
      else
        b.triangle(c1, b1, b0);
    }
    if (r0 > 1e-4f) {
      if (glm::cross(a0 - c0, a1 - c0).z <= 0.0f)
        b.triangle(c0, a0, a1);
      else
        b.triangle(c0, a1, a0);
    }
  }
}

}  // namespace

std::shared_ptr<Mesh> barrel(float radius, float length, int sides) {
  MeshBuilder b;
  add_tube(b, radius, radius, 0.0f, length, sides);
  // A muzzle brake: a short wider ring at the tip.
  add_tube(b, radius * 1.45f, radius * 1.45f, length - radius * 2.2f, length, sides);
  return b.build("barrel");
}

std::shared_ptr<Mesh> missile() {
  MeshBuilder b;
  add_tube(b, 0.09f, 0.09f, -0.35f, 0.2f, 6);
  add_tube(b, 0.09f, 0.0f, 0.2f, 0.42f, 6);
  // Two crossed fins at the tail.
  b.hexahedron({glm::vec3(-0.2f, -0.01f, -0.35f), glm::vec3(0.2f, -0.01f, -0.35f),
                glm::vec3(0.2f, -0.01f, -0.2f), glm::vec3(-0.2f, -0.01f, -0.2f),
                glm::vec3(-0.2f, 0.01f, -0.35f), glm::vec3(0.2f, 0.01f, -0.35f),
                glm::vec3(0.2f, 0.01f, -0.2f), glm::vec3(-0.2f, 0.01f, -0.2f)});
  b.hexahedron({glm::vec3(-0.01f, -0.2f, -0.35f), glm::vec3(0.01f, -0.2f, -0.35f),
                glm::vec3(0.01f, -0.2f, -0.2f), glm::vec3(-0.01f, -0.2f, -0.2f),
                glm::vec3(-0.01f, 0.2f, -0.35f), glm::vec3(0.01f, 0.2f, -0.35f),
                glm::vec3(0.01f, 0.2f, -0.2f), glm::vec3(-0.01f, 0.2f, -0.2f)});
  return b.build("missile");
}

std::shared_ptr<Mesh> coin(float radius, float thickness) {
  MeshBuilder b;
  add_tube(b, radius, radius, -thickness * 0.5f, thickness * 0.5f, 12);
  // A raised boss on each face.
  add_tube(b, radius * 0.6f, radius * 0.6f, -thickness * 0.7f, thickness * 0.7f, 12);
  return b.build("coin");
}

std::shared_ptr<Mesh> cloth(float width, float height, bool pennant) {
  MeshBuilder b;
  constexpr int kColumns = 4;
  // A pennant's half height shrinks along the cloth to a tip of 5 %.
  auto half = [&](float x) { return height * 0.5f * (pennant ? 1.0f - 0.95f * x / width : 1.0f); };
  for (int i = 0; i < kColumns; ++i) {
    const float x0 = width * static_cast<float>(i) / kColumns;
    const float x1 = width * static_cast<float>(i + 1) / kColumns;
    const float z0 = 0.12f * std::sin(static_cast<float>(i) * 1.6f) * (x0 / width);
    const float z1 = 0.12f * std::sin(static_cast<float>(i + 1) * 1.6f) * (x1 / width);
    const float sag1 = 0.08f * (x1 / width);
    const float sag0 = 0.08f * (x0 / width);
    const glm::vec3 a(x0, -half(x0) + sag0, z0), c(x1, -half(x1) + sag1, z1);
    const glm::vec3 d(x1, half(x1) - sag1 * 0.5f, z1), e(x0, half(x0) - sag0 * 0.5f, z0);
    const float u0 = x0 / width, u1 = x1 / width;
    // Both sides: a sheet seen from either way.
    b.quad(a, c, d, e, {glm::vec2(u0, 0), glm::vec2(u1, 0), glm::vec2(u1, 1), glm::vec2(u0, 1)});
    b.quad(a, e, d, c, {glm::vec2(u0, 0), glm::vec2(u0, 1), glm::vec2(u1, 1), glm::vec2(u1, 0)});
  }
  return b.build(pennant ? "pennant" : "cloth");
}

std::shared_ptr<Mesh> ring(float inner, float outer, int sides) {
  MeshBuilder b;
  for (int i = 0; i < sides; ++i) {
    const float a0 = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides);
    const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / static_cast<float>(sides);
    const glm::vec3 p0(inner * std::sin(a0), 0, inner * std::cos(a0));
    const glm::vec3 p1(outer * std::sin(a0), 0, outer * std::cos(a0));
    const glm::vec3 p2(outer * std::sin(a1), 0, outer * std::cos(a1));
    const glm::vec3 p3(inner * std::sin(a1), 0, inner * std::cos(a1));
    if (glm::cross(p1 - p0, p2 - p0).y >= 0.0f)
      b.quad(p0, p1, p2, p3);
    else
      b.quad(p0, p3, p2, p1);
  }
  return b.build("ring");
}

// --- textures ---------------------------------------------------------------

TexturePtr arrow_texture() {
  // One chevron per repeat, its point at the low-u side.
  return paint("route_arrow", 64, 32, true, [](glm::vec2 uv) {
    const glm::vec2 p(uv.x, uv.y - 0.5f);
    // The chevron's two strokes meet at (0.25, 0) and open towards +u.
    const float d = std::min(segment_distance(p, {0.25f, 0.0f}, {0.7f, 0.36f}),
                             segment_distance(p, {0.25f, 0.0f}, {0.7f, -0.36f}));
    const float a = cover(d - 0.11f, 0.04f);
    return glm::vec4(1.0f, 1.0f, 1.0f, a * 0.95f);
  });
}

TexturePtr tread_texture() {
  return paint("tread", 160, 16, true, [](glm::vec2 uv) {
    // kTreadBars bars across u; a groove between each.
    const float f = uv.x * kTreadBars - std::floor(uv.x * kTreadBars);
    const float bar = f < 0.62f ? 1.0f : 0.0f;
    const float edge = (uv.y < 0.12f || uv.y > 0.88f) ? 0.75f : 1.0f;
    const float g = (0.16f + 0.16f * bar) * edge;
    return glm::vec4(g, g, g * 1.05f, 1.0f);
  });
}

TexturePtr star_texture() {
  static const TexturePtr painted = paint("star", 64, 64, false, [](glm::vec2 uv) {
    // Supersampled so the points are smooth.
    float a = 0.0f;
    for (int sy = 0; sy < 3; ++sy)
      for (int sx = 0; sx < 3; ++sx) {
        const glm::vec2 p = uv + glm::vec2((sx - 1) / 192.0f, (sy - 1) / 192.0f);
        if (in_star(p, {0.5f, 0.47f}, 0.46f)) a += 1.0f / 9.0f;
      }
    return glm::vec4(1.0f, 1.0f, 1.0f, a);
  });
  return copy_of(painted);
}

TexturePtr lock_texture() {
  return paint("lock", 64, 64, false, [](glm::vec2 uv) {
    // A padlock: a rounded body and a shackle above it.
    const glm::vec2 p = uv - glm::vec2(0.5f, 0.0f);
    const bool body = std::fabs(p.x) < 0.26f && uv.y > 0.12f && uv.y < 0.55f;
    const float r = glm::length(uv - glm::vec2(0.5f, 0.55f));
    const bool shackle = uv.y >= 0.55f && r > 0.13f && r < 0.2f;
    const bool post = uv.y > 0.5f && uv.y < 0.56f && std::fabs(std::fabs(p.x) - 0.165f) < 0.035f;
    const bool hole = glm::length(uv - glm::vec2(0.5f, 0.36f)) < 0.06f;
    const float a = ((body && !hole) || shackle || post) ? 1.0f : 0.0f;
    return glm::vec4(1.0f, 1.0f, 1.0f, a);
  });
}

TexturePtr circle_texture() {
  static const TexturePtr painted = paint("circle", 64, 64, false, [](glm::vec2 uv) {
    const float d = glm::length(uv - glm::vec2(0.5f)) - 0.47f;
    return glm::vec4(1.0f, 1.0f, 1.0f, cover(d, 0.03f));
  });
  return copy_of(painted);
}

TexturePtr flag_icon_texture(bool pennant) {
  auto paint_it = [](bool pennant) {
    return paint(pennant ? "flag_icon_pennant" : "flag_icon", 64, 64, false, [pennant](glm::vec2 uv) {
      const bool pole = uv.x > 0.2f && uv.x < 0.27f && uv.y > 0.08f && uv.y < 0.92f;
      const float wave = 0.04f * std::sin(uv.x * 12.0f);
      const float along = (uv.x - 0.27f) / 0.58f;  // 0 at the pole, 1 at the far edge
      // A pennant narrows from the full cloth at the pole to a point.
      const float half = pennant ? 0.2f * (1.0f - along) : 0.2f;
      const float mid = 0.7f + wave;
      const bool cloth = uv.x >= 0.27f && uv.x < 0.85f && uv.y > mid - half && uv.y < mid + half;
      return glm::vec4(1.0f, 1.0f, 1.0f, (pole || cloth) ? 1.0f : 0.0f);
    });
  };
  static const TexturePtr flag = paint_it(false), pennant_flag = paint_it(true);
  return copy_of(pennant ? pennant_flag : flag);
}

TexturePtr coin_icon_texture() {
  static const TexturePtr painted = paint("coin_icon", 64, 64, false, [](glm::vec2 uv) {
    const float r = glm::length(uv - glm::vec2(0.5f));
    const float a = cover(r - 0.45f, 0.03f);
    const float shade = r < 0.32f ? 1.0f : 0.8f;
    return glm::vec4(1.0f * shade, 0.8f * shade, 0.18f * shade, a);
  });
  return copy_of(painted);
}

const std::vector<TexturePtr>& hit_arrow_textures() {
  static const std::vector<TexturePtr> all = [] {
    std::vector<TexturePtr> arrows;
    const int n = kHitArrows;
    for (int k = 0; k < n; ++k) {
      const float a = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(n);
      const glm::vec2 out(std::sin(a), std::cos(a));  // where the chevron points
      const glm::vec2 across(std::cos(a), -std::sin(a));
      arrows.push_back(paint("hit_arrow_" + std::to_string(k), 96, 96, false, [=](glm::vec2 uv) {
        const glm::vec2 p = uv - glm::vec2(0.5f);
        const glm::vec2 q(glm::dot(p, across), glm::dot(p, out));  // the chevron's own frame
        // Two strokes meeting at the tip, bowed a little like a piece of a ring.
        const glm::vec2 tip(0.0f, 0.2f);
        const float d = std::min(segment_distance(q, {-0.33f, -0.1f}, tip),
                                 segment_distance(q, {0.33f, -0.1f}, tip));
        const float body = cover(d - 0.075f, 0.03f);
        // A darker rim keeps it readable over a bright sky.
        const float core = cover(d - 0.045f, 0.03f);
        const float shade = 0.45f + 0.55f * core;
        return glm::vec4(shade, shade, shade, body);
      }));
    }
    return arrows;
  }();
  return all;
}

TexturePtr logo_texture() {
  // A round badge with a tank's outline across it.
  static const TexturePtr painted = paint("logo", 256, 256, false, [](glm::vec2 uv) {
    const glm::vec2 p = uv - glm::vec2(0.5f);
    const float r = glm::length(p);
    glm::vec4 c(0.0f);
    if (r < 0.48f) c = glm::vec4(0.95f, 0.78f, 0.2f, 1.0f);
    if (r < 0.42f) c = glm::vec4(0.12f, 0.2f, 0.32f, 1.0f);
    const bool hull = std::fabs(p.x) < 0.3f && p.y > -0.16f && p.y < -0.02f;
    const bool turret = std::fabs(p.x + 0.02f) < 0.13f && p.y >= -0.02f && p.y < 0.1f;
    const bool gun = p.x > 0.1f && p.x < 0.36f && std::fabs(p.y - 0.04f) < 0.025f;
    const bool track = std::fabs(p.x) < 0.33f && p.y > -0.24f && p.y <= -0.16f;
    if (r < 0.42f && (hull || turret || gun)) c = glm::vec4(0.95f, 0.78f, 0.2f, 1.0f);
    if (r < 0.42f && track) c = glm::vec4(0.6f, 0.6f, 0.62f, 1.0f);
    return c;
  });
  return copy_of(painted);
}

TexturePtr ground_texture() {
  return paint("ground", 64, 64, true, [](glm::vec2 uv) {
    const glm::vec2 f = glm::abs(uv - glm::vec2(0.5f));
    const float line = std::max(f.x, f.y) > 0.485f ? 0.9f : 1.0f;
    // A little unevenness so the ground does not read as plastic.
    const float n = 0.97f + 0.03f * std::sin(uv.x * 31.0f) * std::sin(uv.y * 27.0f);
    const float g = line * n;
    return glm::vec4(g, g, g, 1.0f);
  });
}

}  // namespace tq::content::meshes
