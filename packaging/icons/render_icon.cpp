// Build helper: draws the desktop icon from the game's own blue tank. The tank's template is
// made as the game makes it (its meshes, parts and paint), then drawn here on the CPU, so the
// build needs neither a window nor a GPU, over a rounded badge of sky and grass, once for
// every size asked for, each drawn large and averaged down so even 16 pixels read as a tank.
// Usage: render_icon OUT_DIR NAME SIZE...   writes OUT_DIR/<S>x<S>/apps/NAME.png
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "content/content.h"
#include "content/content_internal.h"
#include "engine/app.h"
#include "engine/object.h"
#include "engine/render.h"
#include "gl/gl_device.h"

namespace {

using namespace tq;

struct Triangle {
  glm::vec3 p[3];  // world space; a template sits at the origin
  glm::vec2 uv[3];
  glm::vec4 colour[3];
  glm::vec3 normal;  // the meshes are flat-shaded: one normal a face
  TexturePtr texture;
  glm::vec2 uv_offset{0.0f}, uv_scale{1.0f};
};

// Every lit part under `o`.
void collect(const GameObject& o, std::vector<Triangle>& out) {
  const auto* r = o.get_component<MeshRenderer>();
  const MaterialPtr mat = r ? r->shared_material() : nullptr;
  if (r && r->mesh && mat && (mat->shader == ShaderKind::kLit || mat->shader == ShaderKind::kUnlit)) {
    const Mesh& m = *r->mesh;
    const glm::mat4 world = o.transform().local_to_world();
    const glm::mat3 turn(world);
    Triangle t;
    t.texture = mat->texture("_MainTex");
    if (auto it = mat->textures.find("_MainTex"); it != mat->textures.end()) {
      t.uv_offset = it->second.offset;
      t.uv_scale = it->second.scale;
    }
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
      for (int k = 0; k < 3; ++k) {
        const uint32_t v = m.indices[i + static_cast<size_t>(k)];
        t.p[k] = glm::vec3(world * glm::vec4(m.positions[v], 1.0f));
        t.uv[k] = v < m.uvs.size() ? m.uvs[v] : glm::vec2(0.0f);
        t.colour[k] = mat->color * (v < m.colors.size() ? m.colors[v] : glm::vec4(1.0f));
      }
      const uint32_t first = m.indices[i];
      const glm::vec3 n = first < m.normals.size()
                              ? m.normals[first]
                              : glm::cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
      t.normal = glm::normalize(turn * n);
      out.push_back(t);
    }
  }
  for (const GameObject* c : o.transform().children()) collect(*c, out);
}

glm::vec4 sample(const Texture& tex, glm::vec2 uv) {
  if (tex.width <= 0 || tex.height <= 0) return glm::vec4(1.0f);
  const auto wrap = [](float x, int n) {
    const int i = static_cast<int>(std::floor(x * static_cast<float>(n)));
    return ((i % n) + n) % n;
  };
  const size_t at = (static_cast<size_t>(wrap(uv.y, tex.height)) * static_cast<size_t>(tex.width) +
                     static_cast<size_t>(wrap(uv.x, tex.width))) * 4;
  if (at + 3 >= tex.pixels.size()) return glm::vec4(1.0f);
  return glm::vec4(tex.pixels[at], tex.pixels[at + 1], tex.pixels[at + 2], tex.pixels[at + 3]) /
         255.0f;
}

// The view: from the front right and above, as the garage shows a tank, the gun to the right.
struct View {
  glm::vec3 right, up, forward;
  glm::vec2 screen(const glm::vec3& p) const { return {glm::dot(p, right), glm::dot(p, up)}; }
  float depth(const glm::vec3& p) const { return glm::dot(p, forward); }
};

View make_view() {
  const float yaw = glm::radians(42.0f), pitch = glm::radians(26.0f);
  const glm::vec3 eye(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
  View v;
  v.forward = -eye;
  // Engine axes are left-handed: right = up × forward.
  v.right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), v.forward));
  v.up = glm::cross(v.forward, v.right);
  return v;
}

// One icon of `size` pixels, drawn `ss` times larger each way and averaged down. RGBA8, rows
// from the top.
std::vector<uint8_t> draw_icon(const std::vector<Triangle>& tris, int size) {
  const int ss = std::max(4, (1024 + size - 1) / size);
  const int n = size * ss;
  const float fn = static_cast<float>(n);
  const View view = make_view();
  const glm::vec3 light = glm::normalize(glm::vec3(-0.25f, 1.0f, 0.55f));

  // Fit the tank to most of the badge, a little below its middle.
  glm::vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  float floor_y = std::numeric_limits<float>::max();
  for (const Triangle& t : tris)
    for (const glm::vec3& p : t.p) {
      lo = glm::min(lo, view.screen(p));
      hi = glm::max(hi, view.screen(p));
      floor_y = std::min(floor_y, p.y);
    }
  const float scale = 0.80f * fn / std::max(hi.x - lo.x, hi.y - lo.y);
  const glm::vec2 centre = (lo + hi) * 0.5f;
  const auto to_pixel = [&](const glm::vec3& p) {
    const glm::vec2 s = (view.screen(p) - centre) * scale;
    return glm::vec2(fn * 0.5f + s.x, fn * 0.54f - s.y);  // y down
  };

  // The badge: a rounded square, sky above a band of grass, with a soft shadow under the tank.
  std::vector<glm::vec4> rgba(static_cast<size_t>(n) * static_cast<size_t>(n), glm::vec4(0.0f));
  std::vector<float> depth(rgba.size(), std::numeric_limits<float>::max());
  const float margin = fn * 0.04f, radius = fn * 0.2f;
  const glm::vec2 tank_foot = to_pixel(glm::vec3(0.0f, floor_y, 0.0f));
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const glm::vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      const glm::vec2 inner = glm::clamp(p, glm::vec2(margin + radius), glm::vec2(fn - margin - radius));
      if (glm::length(p - inner) > radius) continue;
      const float v = p.y / fn;
      glm::vec3 c = v < 0.62f ? glm::mix(glm::vec3(0.38f, 0.58f, 0.88f), glm::vec3(0.72f, 0.84f, 0.96f), v / 0.62f)
                              : glm::mix(glm::vec3(0.36f, 0.62f, 0.30f), glm::vec3(0.24f, 0.46f, 0.22f), (v - 0.62f) / 0.38f);
      const glm::vec2 d = (p - tank_foot) / glm::vec2(fn * 0.42f, fn * 0.12f);
      c *= 1.0f - 0.35f * std::max(0.0f, 1.0f - glm::dot(d, d));
      rgba[static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x)] = glm::vec4(c, 1.0f);
    }
  }

  for (const Triangle& t : tris) {
    if (glm::dot(t.normal, view.forward) >= 0.0f) continue;  // faces away
    glm::vec2 s[3];
    float z[3];
    for (int k = 0; k < 3; ++k) {
      s[k] = to_pixel(t.p[k]);
      z[k] = view.depth(t.p[k]);
    }
    const float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
    if (std::abs(area) < 1e-6f) continue;
    const float shade = 0.42f + 0.68f * std::max(0.0f, glm::dot(t.normal, light));
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
    const int x1 = std::min(n - 1, static_cast<int>(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
    const int y1 = std::min(n - 1, static_cast<int>(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const glm::vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        const float w0 = ((s[1].x - p.x) * (s[2].y - p.y) - (s[2].x - p.x) * (s[1].y - p.y)) / area;
        const float w1 = ((s[2].x - p.x) * (s[0].y - p.y) - (s[0].x - p.x) * (s[2].y - p.y)) / area;
        const float w2 = 1.0f - w0 - w1;
        if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x);
        const float d = w0 * z[0] + w1 * z[1] + w2 * z[2];
        if (d >= depth[at]) continue;
        depth[at] = d;
        glm::vec4 c = w0 * t.colour[0] + w1 * t.colour[1] + w2 * t.colour[2];
        if (t.texture) {
          const glm::vec2 uv = w0 * t.uv[0] + w1 * t.uv[1] + w2 * t.uv[2];
          c *= sample(*t.texture, uv * t.uv_scale + t.uv_offset);
        }
        rgba[at] = glm::vec4(glm::min(glm::vec3(c) * shade, glm::vec3(1.0f)), 1.0f);
      }
    }
  }

  // Average each ss×ss block, weighting colour by coverage so the badge's edge stays clean.
  std::vector<uint8_t> out(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      glm::vec4 sum(0.0f);
      for (int j = 0; j < ss; ++j)
        for (int i = 0; i < ss; ++i) {
          const glm::vec4 c = rgba[static_cast<size_t>(y * ss + j) * static_cast<size_t>(n) +
                                   static_cast<size_t>(x * ss + i)];
          sum += glm::vec4(glm::vec3(c) * c.a, c.a);
        }
      const float cover = sum.a / static_cast<float>(ss * ss);
      const glm::vec3 colour = sum.a > 0.0f ? glm::vec3(sum) / sum.a : glm::vec3(0.0f);
      uint8_t* px = &out[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4];
      for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>(std::lround(colour[k] * 255.0f));
      px[3] = static_cast<uint8_t>(std::lround(cover * 255.0f));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUT_DIR NAME SIZE...\n", argv[0]);
    return 2;
  }
  EngineOptions eo;
  eo.headless = true;
  std::string error;
  if (!Engine::init(eo, error) || !content::load(content::default_data_dir(), error)) {
    std::fprintf(stderr, "render_icon: %s\n", error.c_str());
    return 1;
  }
  std::vector<Triangle> tris;
  collect(*content::templates().tanks.at(0).get(), tris);
  int rc = 0;
  if (tris.empty()) {
    std::fprintf(stderr, "render_icon: the tank has no parts to draw\n");
    rc = 1;
  }
  for (int i = 3; rc == 0 && i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "render_icon: size %s: expected 8 to 1024\n", argv[i]);
      rc = 2;
      break;
    }
    const std::string px = std::to_string(size);
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / (px + "x" + px) / "apps";
    std::filesystem::create_directories(dir);
    if (!gl::write_png((dir / (std::string(argv[2]) + ".png")).string(), size, size,
                       draw_icon(tris, size), error)) {
      std::fprintf(stderr, "render_icon: %s\n", error.c_str());
      rc = 1;
    }
  }
  Engine::shutdown();
  return rc;
}
