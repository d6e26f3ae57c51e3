// Draws the 3D world of the current scene: the sky, the shadow map of the
// directional light, meshes with their materials, then the see-through pass
// (transparent and additive materials, lines, particles, world-space labels)
// far to near.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "gl/gpu_cache.h"
#include "gl/program.h"
#include "gl/static_batch.h"

namespace tq {
class Camera;
}

namespace tq::gl {

// The vertex the renderer streams for lines, particles and world text; the
// same layout as a mesh's.
struct StreamVertex {
  glm::vec3 position;
  glm::vec3 normal;
  glm::vec2 uv;
  glm::vec4 color;
};

class SceneRenderer {
 public:
  SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;
  ~SceneRenderer();

  bool init(std::string& error);
  void shutdown();
  // Into the bound framebuffer of w×h pixels. Without a camera the frame is
  // a plain clear. Only rows from `first_row` (counted from the bottom) up to,
  // not including, `end_row` are drawn: what lies outside them is hidden.
  void draw(int w, int h, int first_row = 0, int end_row = 1 << 30);

  GpuCache& cache() { return cache_; }
  void set_font_texture(GLuint id) { font_texture_ = id; }
  int draw_calls() const { return draw_calls_; }
  int shadow_draws() const { return shadow_draws_; }
  int shadow_map_size() const { return shadow_size_; }
  // What the graphics level asks of the 3D view: shadows and their map's
  // size, and whether particle effects are drawn.
  void set_quality(bool shadows, int shadow_map_size, bool effects);
  // Debug drawing: every collider's outline over the view (F3 in the window).
  void set_show_colliders(bool on) { show_colliders_ = on; }
  bool show_colliders() const { return show_colliders_; }

 private:
  void allocate_shadow_map();
  struct Item;
  // A frame's draws (opaque, shadow casters, see-through), and one particle
  // system's particles by distance: kept from frame to frame for their memory.
  std::vector<Item> opaque_, casters_, see_through_;
  std::vector<std::pair<float, const ParticleSystem::Particle*>> particle_order_;

  void shadow_pass(const std::vector<Item>& casters, const glm::mat4& light_vp,
                   const glm::mat4& near_view_proj, const glm::vec3& light_fwd);
  void draw_sky(const Camera& cam, const glm::mat4& view_proj, const glm::vec3& sun_dir);
  void bind_material_state(Program& p, const struct MaterialState& m);
  void draw_colliders(const glm::mat4& view_proj);

  // The surface shader's programs by what a surface needs (its mode: 0 lit,
  // 1 unlit, 2 text; the shadow map read; the alpha cut), each built when it
  // is first drawn with.
  struct Surface {
    Program program;
    bool tried = false;  // built, or failed to
    bool ok = false;
    int frame = -1;  // the frame its per-frame uniforms were set for
  };
  Program* surface(int mode, bool shadows, bool cut);
  // The light, the camera and the fog of this frame, set on each program it uses.
  struct FrameUniforms {
    glm::mat4 view_proj{1.0f}, light_vp{1.0f};
    glm::vec3 to_light{0.0f}, light_color{0.0f}, fill_dir{0.0f}, fill_color{0.0f};
    glm::vec3 ambient{0.0f}, camera{0.0f}, fog_color{0.0f};
    glm::vec2 fog{0.0f};
    float fog_end = 0.0f;
  };
  void set_frame_uniforms(Surface& s);

  Surface surfaces_[3][2][2];
  FrameUniforms frame_uniforms_;
  Program shadow_, sky_;
  GpuCache cache_;
  StaticBatches static_;
  GLuint white_ = 0, blob_ = 0, font_texture_ = 0;
  GLuint shadow_fbo_ = 0, shadow_tex_ = 0;
  GLuint stream_vao_ = 0, stream_vbo_ = 0, sky_vao_ = 0;
  std::vector<StreamVertex> stream_;
  bool show_colliders_ = false;
  bool shadows_on_ = true;
  bool effects_on_ = true;
  int shadow_size_ = 2048;
  int draw_calls_ = 0;
  int shadow_draws_ = 0;
  int frames_ = 0;
};

}  // namespace tq::gl
