// What is drawn: meshes with shared materials, lines, the camera, a light,
// animations of local transforms and simple particle effects. These are data;
// the null backend ignores them and the OpenGL backend draws them.
#pragma once

#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/reflect.h"

namespace tq {

// How much a window spends on drawing a frame of the 3D view: its shadows, its
// resolution (the UI keeps the window's) and its particle effects. The player
// picks a level; at kAuto the window starts high and steps down while frames
// come slower than a 60 Hz display shows them. Headless runs draw nothing and
// are not affected.
namespace graphics {
enum Level : int { kAuto = 0, kLow = 1, kMedium = 2, kHigh = 3 };
// Out-of-range values read as kAuto.
void set_level(int level);
int level();
// What frames are drawn at: the chosen level, or where the automatic choice has come to.
int effective_level();
}  // namespace graphics

// RGBA8 pixels made in code. Row 0 is the top of the image; texture
// coordinates have v = 0 at the bottom (the last row).
struct Texture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4
  bool repeat = true;           // wrap mode
  bool filter = true;           // linear filtering
  uint32_t version = 0;         // bump after changing pixels
};
using TexturePtr = std::shared_ptr<Texture>;

struct Mesh {
  std::string name;
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<glm::vec4> colors;  // optional, per vertex
  std::vector<uint32_t> indices;  // triangles
  uint32_t version = 0;
};

struct TextureSlot {
  TexturePtr texture;
  glm::vec2 offset{0.0f};
  glm::vec2 scale{1.0f};
};

enum class ShaderKind { kLit, kUnlit, kTransparent, kAdditive };

// Shared between renderers: changing it changes every renderer using it.
class Material {
 public:
  std::string name;
  glm::vec4 color{1.0f};
  glm::vec4 emission{0.0f};
  ShaderKind shader = ShaderKind::kLit;
  std::map<std::string, TextureSlot, std::less<>> textures;  // "_MainTex" is the main texture

  void set_texture(std::string_view prop, TexturePtr t);
  TexturePtr texture(std::string_view prop = "_MainTex") const;
  void set_texture_offset(std::string_view prop, const glm::vec2& o);
  glm::vec2 texture_offset(std::string_view prop) const;
  void set_texture_scale(std::string_view prop, const glm::vec2& s);
  glm::vec2 texture_scale(std::string_view prop) const;
};
using MaterialPtr = std::shared_ptr<Material>;

class MeshRenderer final : public Component {
  TQ_COMPONENT(MeshRenderer)
 public:
  MeshRenderer() = default;
  MeshRenderer(const MeshRenderer& other);
  ~MeshRenderer() override;
  std::shared_ptr<Mesh> mesh;
  std::vector<MaterialPtr> materials;  // one per submesh; entry 0 the shared material
  bool cast_shadows = true;

  MaterialPtr shared_material() const { return materials.empty() ? nullptr : materials[0]; }
  void set_shared_material(MaterialPtr m);
};

class LineRenderer : public Component {
  TQ_COMPONENT(LineRenderer)
 public:
  LineRenderer() = default;
  LineRenderer(const LineRenderer&) = default;
  std::vector<glm::vec3> positions;  // world space
  glm::vec4 start_color{1.0f};
  glm::vec4 end_color{1.0f};
  float width = 1.0f;
  MaterialPtr material;
  // The texture is stretched along the whole line: u runs 0..1 from the first
  // point to the last (the material's texture scale repeats it).
  bool lie_flat = true;  // ribbon facing up (on the ground) rather than the camera

  void set_position_count(int n) { positions.resize(n > 0 ? n : 0); }
  void set_position(int i, const glm::vec3& p);
};

// What a camera sees one unit in front of it, in its own frame (x right, y
// up): half the width and half the height of that window, and the height of
// the window's centre above the line of sight.
struct ViewWindow {
  float half_width = 1.0f;
  float half_height = 1.0f;
  float centre_y = 0.0f;
};

// The window of a view of `field_of_view` degrees on a screen `aspect` (width
// over height) wide. The field spans the screen's height, centred on the line
// of sight; with `tall_spans_width`, a screen taller than wide spans it across
// its width instead and shows above the line of sight what a square screen
// shows there, its extra height going below. A chase view so framed shows a
// phone held upright the ground and the tank at the size a wide screen shows
// them, under no more sky, rather than a narrow slice of the wide view.
ViewWindow view_window(float field_of_view, float aspect, bool tall_spans_width = false);

class Camera : public Component {
  TQ_COMPONENT(Camera)
 public:
  Camera() = default;
  Camera(const Camera&) = default;
  float field_of_view = 60.0f;     // degrees, spanning the screen's height (view_window)
  bool tall_spans_width = false;  // a screen taller than wide spans it across its width
  float near_clip = 0.1f;
  float far_clip = 1000.0f;
  glm::vec4 clear_color{0.45f, 0.62f, 0.85f, 1.0f};
  bool is_main = false;

  static Camera* main();  // the first active camera flagged main, else the first active
  // View and projection for a screen of this size (pixels).
  glm::mat4 view_matrix() const;  // engine axes (left-handed)
  glm::mat4 projection_matrix(float aspect) const;
  glm::mat4 projection_matrix(float aspect, float far_distance) const;
  // Ray through a screen pixel (origin at the top-left, y down).
  void screen_point_to_ray(const glm::vec2& pixel, const glm::vec2& screen_size,
                           glm::vec3& origin, glm::vec3& direction) const;
  glm::vec3 world_to_screen_point(const glm::vec3& world, const glm::vec2& screen_size) const;
};

class Light : public Component {
  TQ_COMPONENT(Light)
 public:
  Light() = default;
  Light(const Light&) = default;
  glm::vec4 color{1.0f, 0.97f, 0.9f, 1.0f};
  float intensity = 1.0f;
  glm::vec4 ambient{0.35f, 0.38f, 0.45f, 1.0f};
  bool shadows = true;
  // Direction is the object's forward.
};

struct AnimationKey {
  float time = 0.0f;
  glm::vec3 position{0.0f};
  glm::vec3 euler{0.0f};
  glm::vec3 scale{1.0f};
};
struct AnimationClip {
  std::string name;
  float length = 0.0f;
  bool loop = false;
  // Keys of the object itself (the animation's object's local transform).
  std::vector<AnimationKey> keys;
};

class Animation : public Behaviour {
  TQ_COMPONENT(Animation)
 public:
  Animation() = default;
  Animation(const Animation&) = default;
  std::shared_ptr<AnimationClip> clip;  // the default clip
  bool play_automatically = false;

  void play();  // from the start
  void stop();
  bool is_playing() const { return playing_; }

  void start() override;
  void update() override;

 private:
  bool playing_ = false;
  float t_ = 0.0f;
};

// CPU particles: bursts and a steady emission, drawn as camera-facing quads.
class ParticleSystem : public Behaviour {
  TQ_COMPONENT(ParticleSystem)
 public:
  ParticleSystem() = default;
  ParticleSystem(const ParticleSystem&) = default;
  ~ParticleSystem() override;

  struct Particle {
    glm::vec3 position;
    glm::vec3 velocity;
    float age;
    float lifetime;
    float size;
    uint32_t moved = 0;  // the system's frames of motion already applied to it
  };

  float emission_rate = 0.0f;  // per second
  int burst_count = 0;         // emitted when the system starts playing
  float lifetime = 1.0f;
  float start_speed = 2.0f;
  float spread = 1.0f;  // 0: along forward; 1: any direction of the upper hemisphere
  float start_size = 0.5f;
  float end_size = 1.0f;
  glm::vec4 start_color{1.0f};
  glm::vec4 end_color{1.0f, 1.0f, 1.0f, 0.0f};
  float gravity = 0.0f;  // units/s² downwards
  bool play_on_awake = true;
  bool world_space = true;
  int max_particles = 256;
  bool additive = false;

  void play();
  void stop();
  bool is_playing() const { return playing_; }
  // Brought up to date first: see settle().
  const std::vector<Particle>& particles() const {
    if (frames_ > 0) settle();
    return particles_;
  }

  void awake() override;
  void update() override;

 private:
  void emit(int count);
  float next_random();  // 0..1 from the system's own generator
  // A particle ages every frame (its age says when it goes), but its motion
  // and size are worked out only when someone looks at the particles or the
  // frames kept run out: most particles go before anyone looks (nothing does
  // without a window), and one that is looked at is moved by the very frames,
  // in order, with the same sums as frame by frame.
  void settle() const;

  struct Frame {
    float dt;
    float gravity;
  };
  static constexpr uint32_t kFramesKept = 64;
  mutable Frame frame_[kFramesKept];
  mutable uint32_t frames_ = 0;  // frames kept, not yet applied to every particle
  // The sizes the last frame grew the particles between.
  mutable float settle_start_size_ = 0.0f, settle_end_size_ = 0.0f;
  mutable std::vector<Particle> particles_;
  bool playing_ = false;
  float emit_accum_ = 0.0f;
  // Seeded from the object's creation serial, so particles never draw from
  // the game's random sequence.
  uint32_t rng_state_ = 0;
  uint64_t rng_serial_ = 0;
};

// Procedural shapes (unit sizes; scale with the transform).
namespace meshes {
std::shared_ptr<Mesh> box(const glm::vec3& size = glm::vec3(1.0f), const glm::vec4& color = glm::vec4(1.0f));
std::shared_ptr<Mesh> cylinder(float radius, float height, int segments = 16);
std::shared_ptr<Mesh> sphere(float radius, int rings = 8, int segments = 12);
std::shared_ptr<Mesh> cone(float radius, float height, int segments = 16);
std::shared_ptr<Mesh> plane(float size_x, float size_z, float uv_repeat = 1.0f);
// Appends `part` to `into`, transformed.
void append(Mesh& into, const Mesh& part, const glm::mat4& transform);
}  // namespace meshes

}  // namespace tq
