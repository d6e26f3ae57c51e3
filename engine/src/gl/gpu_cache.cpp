/*
 * Turns meshes and textures held by shared pointers into GL buffers and texture names, and hands
 * the existing copy back for as long as the source object and its version stay the same. A mesh
 * request checks its entry, and when that is stale rebuilds the interleaved vertices, the checked
 * triangles and the bounds before uploading; a texture request does the same with flipped pixels
 * and an opacity scan. Entries hold only weak references, so the cache keeps no source alive. GL
 * names are released by sweep() and clear(), not by destructors, so both need the context current.
 */
#include "gl/gpu_cache.h"

#include <algorithm>
#include <cstring>

#include "gl/program.h"

namespace tq::gl {
namespace {

// Attribute arrays may be shorter than the positions: a vertex without a normal gets straight up,
// without a uv gets zero and without a colour gets opaque white.
void fill_mesh(GpuMesh& g, const Mesh& m) {
  const size_t n = m.positions.size();
  std::vector<float> v(n * kVertexFloats);
  for (size_t i = 0; i < n; ++i) {
    float* d = &v[i * kVertexFloats];
    const glm::vec3 p = m.positions[i];
    const glm::vec3 nn = i < m.normals.size() ? m.normals[i] : glm::vec3(0, 1, 0);
    const glm::vec2 uv = i < m.uvs.size() ? m.uvs[i] : glm::vec2(0.0f);
    const glm::vec4 c = i < m.colors.size() ? m.colors[i] : glm::vec4(1.0f);
    const float src[kVertexFloats] = {p.x,  p.y,  p.z, nn.x, nn.y, nn.z,
                                      uv.x, uv.y, c.r, c.g,  c.b,  c.a};
    std::memcpy(d, src, sizeof(src));
  }
  // Indices out of range would read past the buffer on some drivers: drop
  // the triangles that hold one.
  std::vector<uint32_t> idx;
  idx.reserve(m.indices.size());
  // The i + 2 bound also drops one or two leftover indices that make no whole triangle.
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    if (m.indices[i] >= n || m.indices[i + 1] >= n || m.indices[i + 2] >= n) continue;
    idx.insert(idx.end(), {m.indices[i], m.indices[i + 1], m.indices[i + 2]});
  }
  upload_interleaved(g, v, idx);
  // The bounds start inside out so that the first position sets both corners. This relies on at
  // least one position, which mesh() checks.
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (const glm::vec3& p : m.positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  g.center = (lo + hi) * 0.5f;
  // The sphere encloses the bounding box, so the radius is half the diagonal: a 2×2×2 cube gives
  // about 1.73.
  g.radius = glm::length(hi - lo) * 0.5f;
  const glm::vec3 extent = hi - lo;
  // The thickness limit scales with the mesh: a 10×0×10 plane has radius about 7.07, so its
  // thinnest side may be up to about 0.0007.
  g.flat = std::min({extent.x, extent.y, extent.z}) <= 1e-4f * std::max(g.radius, 1e-6f);
  g.has_colors = !m.colors.empty();
  g.min_alpha = 1.0f;
  for (const glm::vec4& c : m.colors) g.min_alpha = std::min(g.min_alpha, c.a);
}

}  // namespace

void upload_interleaved(GpuMesh& g, const std::vector<float>& vertices,
                        const std::vector<uint32_t>& indices) {
  if (!g.vao) {
    GenVertexArrays(1, &g.vao);
    GenBuffers(1, &g.vbo);
    GenBuffers(1, &g.ibo);
  }
  // The vertex array must be bound first, because it records the index buffer binding and the
  // attribute layout set below.
  BindVertexArray(g.vao);
  BindBuffer(GL_ARRAY_BUFFER, g.vbo);
  BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
             vertices.data(), GL_STATIC_DRAW);
  BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
             indices.data(), GL_STATIC_DRAW);
  const GLsizei stride = kVertexFloats * sizeof(float);
  // Offsets count floats, not bytes: the uv at 6 lies 24 bytes into a 48-byte vertex. Each pointer
  // captures the vertex buffer bound at the time.
  auto attr = [&](GLuint slot, int count, int offset) {
    EnableVertexAttribArray(slot);
    VertexAttribPointer(
        slot, count, GL_FLOAT, GL_FALSE, stride,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(offset * sizeof(float))));
  };
  attr(kPosition, 3, 0);
  attr(kNormal, 3, 3);
  attr(kUv, 2, 6);
  attr(kColor, 4, 8);
  BindVertexArray(0);
  g.index_count = static_cast<GLsizei>(indices.size());
}

void free_gpu_mesh(GpuMesh& g) {
  if (g.vao) DeleteVertexArrays(1, &g.vao);
  if (g.vbo) DeleteBuffers(1, &g.vbo);
  if (g.ibo) DeleteBuffers(1, &g.ibo);
  // Zeroed names make a second call harmless and let a later upload generate new ones.
  g = GpuMesh{};
}

void upload_rgba(GLuint id, int w, int h, const std::vector<uint8_t>& pixels, bool repeat,
                 bool filter, bool mipmaps) {
  BindTexture(GL_TEXTURE_2D, id);
  PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Prefilled with 255, so pixel data too short for w×h uploads as opaque white instead of being
  // read past its end.
  std::vector<uint8_t> flipped(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
  const size_t row = static_cast<size_t>(w) * 4;
  if (pixels.size() >= row * static_cast<size_t>(h))
    for (int y = 0; y < h; ++y)
      std::memcpy(&flipped[static_cast<size_t>(h - 1 - y) * row],
                  &pixels[static_cast<size_t>(y) * row], row);
  TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter ? GL_LINEAR : GL_NEAREST);
  if (mipmaps && filter) {
    GenerateMipmap(GL_TEXTURE_2D);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    // GL's default minifying filter expects mipmaps; without them the texture would be incomplete,
    // so a plain filter is set.
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter ? GL_LINEAR : GL_NEAREST);
  }
}

const GpuMesh* GpuCache::mesh(const std::shared_ptr<Mesh>& m) {
  if (!m || m->positions.empty() || m->indices.empty()) return nullptr;
  // The entry stays at its address when the map grows, so the returned pointer holds until sweep()
  // or clear() removes it.
  MeshEntry& e = meshes_[m.get()];
  // Same address, different mesh: the old one went and a new one took its place.
  if (e.source.expired() || e.source.lock() != m || e.version != m->version || !e.gpu.vao) {
    e.source = m;
    e.version = m->version;
    fill_mesh(e.gpu, *m);
  }
  return &e.gpu;
}

GLuint GpuCache::texture(const TexturePtr& t, bool* opaque) {
  // Zero means no usable texture; in that case *opaque is left unwritten.
  if (!t || t->width <= 0 || t->height <= 0 ||
      t->pixels.size() < static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4)
    return 0;
  TextureEntry& e = textures_[t.get()];
  if (e.source.expired() || e.source.lock() != t || e.version != t->version || !e.id ||
      e.width != t->width || e.height != t->height) {
    if (!e.id) GenTextures(1, &e.id);
    e.source = t;
    e.version = t->version;
    e.width = t->width;
    e.height = t->height;
    upload_rgba(e.id, t->width, t->height, t->pixels, t->repeat, t->filter, true);
    e.opaque = true;
    for (size_t i = 3; i < t->pixels.size(); i += 4)
      if (t->pixels[i] != 255) {
        e.opaque = false;
        break;
      }
  }
  if (opaque) *opaque = e.opaque;
  return e.id;
}

void GpuCache::sweep() {
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (it->second.source.expired()) {
      free_gpu_mesh(it->second.gpu);
      it = meshes_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.source.expired()) {
      if (it->second.id) DeleteTextures(1, &it->second.id);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

void GpuCache::clear() {
  // With no delete function loaded there is nothing to call, and the entries are left as they are.
  if (!DeleteBuffers) return;
  for (auto& [k, e] : meshes_) free_gpu_mesh(e.gpu);
  for (auto& [k, e] : textures_)
    if (e.id) DeleteTextures(1, &e.id);
  meshes_.clear();
  textures_.clear();
}

}  // namespace tq::gl
