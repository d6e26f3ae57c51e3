// GPU copies of meshes and textures made in code, keyed by the shared object
// and refreshed when its version changes; copies of objects that have gone
// are freed at the next sweep.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render.h"
#include "gl/gl_api.h"

namespace tq::gl {

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei index_count = 0;
  bool has_colors = false;
  glm::vec3 center{0.0f};  // bounding sphere in the mesh's own space
  float radius = 0.0f;
  bool flat = false;       // no thickness (a ground plane): it casts no shadow
  float min_alpha = 1.0f;  // the least alpha of its vertex colours
};

class GpuCache {
 public:
  GpuCache() = default;
  GpuCache(const GpuCache&) = delete;
  GpuCache& operator=(const GpuCache&) = delete;
  ~GpuCache() = default;  // clear() while the context is current

  const GpuMesh* mesh(const std::shared_ptr<Mesh>& m);
  // opaque, when given, tells whether every pixel's alpha is whole.
  GLuint texture(const TexturePtr& t, bool* opaque = nullptr);
  // Frees the copies of meshes and textures nobody holds any more.
  void sweep();
  void clear();

 private:
  struct MeshEntry {
    std::weak_ptr<Mesh> source;
    uint32_t version = 0;
    GpuMesh gpu;
  };
  struct TextureEntry {
    std::weak_ptr<Texture> source;
    uint32_t version = 0;
    int width = 0, height = 0;
    GLuint id = 0;
    bool opaque = false;
  };
  std::unordered_map<const Mesh*, MeshEntry> meshes_;
  std::unordered_map<const Texture*, TextureEntry> textures_;
};

// Floats a vertex of a mesh's buffer: position 3, normal 3, uv 2, colour 4.
constexpr int kVertexFloats = 12;
// Puts interleaved vertices (kVertexFloats each) and their triangles into the
// mesh's buffers, made on first use, and sets its index count.
void upload_interleaved(GpuMesh& g, const std::vector<float>& vertices,
                        const std::vector<uint32_t>& indices);
// Frees the mesh's buffers and empties it.
void free_gpu_mesh(GpuMesh& g);

// Uploads RGBA8 pixels (row 0 the top of the image) so that v = 0 is the bottom.
void upload_rgba(GLuint id, int width, int height, const std::vector<uint8_t>& pixels, bool repeat,
                 bool filter, bool mipmaps);

}  // namespace tq::gl
