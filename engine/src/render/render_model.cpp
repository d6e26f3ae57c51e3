// The render data model: materials, renderers, the camera's projection and
// rays, local-transform animations and CPU particles. Nothing here touches a
// device; the GL backend reads these objects each frame.
#include <algorithm>
#include <cassert>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "core/block_pool.h"
#include "engine/render.h"
#include "engine/time.h"

namespace tq {

// --- type tables ----------------------------------------------------------

TQ_TYPE(MeshRenderer) {
  return TypeBuilder<MeshRenderer>("MeshRenderer")
      .field("mesh", &MeshRenderer::mesh)
      .field("materials", &MeshRenderer::materials)
      .field("cast_shadows", &MeshRenderer::cast_shadows);
}

TQ_TYPE(LineRenderer) {
  return TypeBuilder<LineRenderer>("LineRenderer")
      .field("positions", &LineRenderer::positions)
      .field("start_color", &LineRenderer::start_color)
      .field("end_color", &LineRenderer::end_color)
      .field("width", &LineRenderer::width)
      .field("material", &LineRenderer::material)
      .field("lie_flat", &LineRenderer::lie_flat)
      .message("set_position_count", &LineRenderer::set_position_count);
}

TQ_TYPE(Camera) {
  return TypeBuilder<Camera>("Camera")
      .field("field_of_view", &Camera::field_of_view)
      .field("tall_spans_width", &Camera::tall_spans_width)
      .field("near_clip", &Camera::near_clip)
      .field("far_clip", &Camera::far_clip)
      .field("clear_color", &Camera::clear_color)
      .field("is_main", &Camera::is_main);
}

TQ_TYPE(Light) {
  return TypeBuilder<Light>("Light")
      .field("color", &Light::color)
      .field("intensity", &Light::intensity)
      .field("ambient", &Light::ambient)
      .field("shadows", &Light::shadows);
}

TQ_TYPE(Animation) {
  return TypeBuilder<Animation>("Animation")
      .field("clip", &Animation::clip)
      .field("play_automatically", &Animation::play_automatically)
      .message("play", &Animation::play)
      .message("stop", &Animation::stop);
}

TQ_TYPE(ParticleSystem) {
  return TypeBuilder<ParticleSystem>("ParticleSystem")
      .field("emission_rate", &ParticleSystem::emission_rate)
      .field("burst_count", &ParticleSystem::burst_count)
      .field("lifetime", &ParticleSystem::lifetime)
      .field("start_speed", &ParticleSystem::start_speed)
      .field("spread", &ParticleSystem::spread)
      .field("start_size", &ParticleSystem::start_size)
      .field("end_size", &ParticleSystem::end_size)
      .field("start_color", &ParticleSystem::start_color)
      .field("end_color", &ParticleSystem::end_color)
      .field("gravity", &ParticleSystem::gravity)
      .field("play_on_awake", &ParticleSystem::play_on_awake)
      .field("world_space", &ParticleSystem::world_space)
      .field("max_particles", &ParticleSystem::max_particles)
      .field("additive", &ParticleSystem::additive)
      .message("play", &ParticleSystem::play)
      .message("stop", &ParticleSystem::stop);
}

// --- materials and renderers ------------------------------------------------

void Material::set_texture(std::string_view prop, TexturePtr t) {
  auto it = textures.find(prop);
  if (it == textures.end()) it = textures.emplace(std::string(prop), TextureSlot{}).first;
  it->second.texture = std::move(t);
}

TexturePtr Material::texture(std::string_view prop) const {
  auto it = textures.find(prop);
  return it == textures.end() ? nullptr : it->second.texture;
}

void Material::set_texture_offset(std::string_view prop, const glm::vec2& o) {
  auto it = textures.find(prop);
  if (it == textures.end()) it = textures.emplace(std::string(prop), TextureSlot{}).first;
  it->second.offset = o;
}

glm::vec2 Material::texture_offset(std::string_view prop) const {
  auto it = textures.find(prop);
  return it == textures.end() ? glm::vec2(0.0f) : it->second.offset;
}

void Material::set_texture_scale(std::string_view prop, const glm::vec2& s) {
  auto it = textures.find(prop);
  if (it == textures.end()) it = textures.emplace(std::string(prop), TextureSlot{}).first;
  it->second.scale = s;
}

glm::vec2 Material::texture_scale(std::string_view prop) const {
  auto it = textures.find(prop);
  return it == textures.end() ? glm::vec2(1.0f) : it->second.scale;
}

// Missiles and effects bring renderers with every copy: the material lists
// of removed ones serve the next.
MeshRenderer::MeshRenderer(const MeshRenderer& other)
    : Component(other), mesh(other.mesh), cast_shadows(other.cast_shadows) {
  detail::SpareLists<std::vector<MaterialPtr>>::reserve(materials, other.materials.size());
  materials.assign(other.materials.begin(), other.materials.end());
}

MeshRenderer::~MeshRenderer() { detail::SpareLists<std::vector<MaterialPtr>>::give(materials); }

void MeshRenderer::set_shared_material(MaterialPtr m) {
  if (materials.empty()) {
    materials.push_back(std::move(m));
  } else {
    materials[0] = std::move(m);
  }
}

void LineRenderer::set_position(int i, const glm::vec3& p) {
  assert(i >= 0 && i < static_cast<int>(positions.size()) && "line point index out of range");
  if (i < 0 || i >= static_cast<int>(positions.size())) return;
  positions[static_cast<size_t>(i)] = p;
}

// --- camera -------------------------------------------------------------------

ViewWindow view_window(float field_of_view, float aspect, bool tall_spans_width) {
  const float a = aspect > 0.0f ? aspect : 1.0f;
  const float t = std::tan(glm::radians(field_of_view) * 0.5f);
  ViewWindow v;
  if (a >= 1.0f || !tall_spans_width) {
    v.half_width = t * a;
    v.half_height = t;
    return v;
  }
  // The top edge stays t above the line of sight, as on a square screen.
  v.half_width = t;
  v.half_height = t / a;
  v.centre_y = t - v.half_height;
  return v;
}

namespace {

ViewWindow window_of(const Camera& cam, const glm::vec2& screen) {
  return view_window(cam.field_of_view, screen.y > 0.0f ? screen.x / screen.y : 1.0f,
                     cam.tall_spans_width);
}

}  // namespace

Camera* Camera::main() {
  Camera* first = nullptr;
  for (GameObject* o : scene_objects()) {
    if (!o->active_in_hierarchy()) continue;
    // The object's own list, not a copy: the sound asks every frame.
    for (const auto& component : o->components()) {
      Camera* c = GameObject::component_as<Camera>(component.get());
      if (!c || !c->enabled()) continue;
      if (c->is_main) return c;
      if (!first) first = c;
    }
  }
  return first;
}

glm::mat4 Camera::view_matrix() const {
  // The inverse of the camera's rigid pose (scale plays no part in a view).
  const glm::mat3 r = glm::mat3_cast(transform().rotation());
  const glm::mat3 rt = glm::transpose(r);
  const glm::vec3 t = -(rt * transform().position());
  glm::mat4 v(rt);
  v[3] = glm::vec4(t, 1.0f);
  return v;
}

glm::mat4 Camera::projection_matrix(float aspect) const {
  return projection_matrix(aspect, far_clip);
}

glm::mat4 Camera::projection_matrix(float aspect, float far_distance) const {
  // View space looks along +z; clip space keeps y up, depth -1 (near) .. 1 (far).
  const float a = aspect > 0.0f ? aspect : 1.0f;
  glm::mat4 m = glm::perspectiveLH_NO(glm::radians(field_of_view), a, near_clip, far_distance);
  if (a >= 1.0f || !tall_spans_width) return m;
  // The window of view_window, whose centre lies below the line of sight:
  // clip y = (y - centre_y z) / half_height, with clip w = z.
  const ViewWindow v = view_window(field_of_view, a, true);
  m[0][0] = 1.0f / v.half_width;
  m[1][1] = 1.0f / v.half_height;
  m[2][1] = -v.centre_y / v.half_height;
  return m;
}

void Camera::screen_point_to_ray(const glm::vec2& pixel, const glm::vec2& screen_size,
                                 glm::vec3& origin, glm::vec3& direction) const {
  const glm::vec2 w(std::max(screen_size.x, 1.0f), std::max(screen_size.y, 1.0f));
  const glm::vec2 ndc(2.0f * pixel.x / w.x - 1.0f, 1.0f - 2.0f * pixel.y / w.y);
  const ViewWindow v = window_of(*this, w);
  const glm::vec3 local(ndc.x * v.half_width, v.centre_y + ndc.y * v.half_height, 1.0f);
  const glm::quat r = transform().rotation();
  direction = glm::normalize(r * local);
  // The ray starts on the near plane, as the drawn view does.
  origin = transform().position() + r * (local * near_clip);
}

glm::vec3 Camera::world_to_screen_point(const glm::vec3& world,
                                        const glm::vec2& screen_size) const {
  const glm::vec2 w(std::max(screen_size.x, 1.0f), std::max(screen_size.y, 1.0f));
  const glm::vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
  float z = local.z;
  if (std::abs(z) < 1e-6f) z = z < 0.0f ? -1e-6f : 1e-6f;
  const ViewWindow v = window_of(*this, w);
  const glm::vec2 ndc(local.x / (z * v.half_width),
                      (local.y - v.centre_y * z) / (z * v.half_height));
  // Pixels with the top-left origin, as screen_point_to_ray takes them; z is
  // the depth along the camera's forward in world units.
  return {(ndc.x + 1.0f) * 0.5f * w.x, (1.0f - ndc.y) * 0.5f * w.y, local.z};
}

// --- animation ---------------------------------------------------------------

namespace {

float clip_length(const AnimationClip& c) {
  if (c.length > 0.0f) return c.length;
  return c.keys.empty() ? 0.0f : c.keys.back().time;
}

// Poses the object at `t` seconds into the clip (keys in time order).
void sample_clip(Transform& tr, const AnimationClip& c, float t) {
  if (c.keys.empty()) return;
  const AnimationKey* a = &c.keys.front();
  const AnimationKey* b = a;
  if (t >= c.keys.back().time) {
    a = b = &c.keys.back();
  } else if (t > a->time) {
    for (size_t i = 1; i < c.keys.size(); ++i) {
      if (c.keys[i].time > t) {
        a = &c.keys[i - 1];
        b = &c.keys[i];
        break;
      }
    }
  }
  const float span = b->time - a->time;
  const float f = span > 0.0f ? std::clamp((t - a->time) / span, 0.0f, 1.0f) : 0.0f;
  tr.set_local_position(glm::mix(a->position, b->position, f));
  tr.set_local_rotation(quat_from_euler(glm::mix(a->euler, b->euler, f)));
  tr.set_local_scale(glm::mix(a->scale, b->scale, f));
}

}  // namespace

void Animation::play() {
  if (!clip) {
    playing_ = false;
    return;
  }
  playing_ = true;
  t_ = 0.0f;
  if (has_owner()) sample_clip(transform(), *clip, 0.0f);
}

void Animation::stop() { playing_ = false; }

void Animation::start() {
  if (play_automatically) play();
}

void Animation::update() {
  if (!playing_ || !clip) return;
  const float length = clip_length(*clip);
  t_ += Time::delta_time();
  if (t_ >= length) {
    if (clip->loop && length > 0.0f) {
      t_ = std::fmod(t_, length);
    } else {
      t_ = length;
      playing_ = false;
    }
  }
  sample_clip(transform(), *clip, t_);
}

// --- particles ---------------------------------------------------------------

float ParticleSystem::next_random() {
  const uint64_t serial = has_owner() ? game_object().creation_serial() : 0;
  if (rng_state_ == 0 || rng_serial_ != serial) {
    rng_serial_ = serial;
    // splitmix-style scramble of the serial; xorshift needs a non-zero state.
    uint64_t z = serial * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z ^= z >> 31;
    rng_state_ = static_cast<uint32_t>(z) | 1u;
  }
  uint32_t x = rng_state_;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  rng_state_ = x;
  return static_cast<float>(x >> 8) / static_cast<float>(1 << 24);
}

// Effects come and go with every shot: a removed system's buffer serves the next.
ParticleSystem::~ParticleSystem() { detail::SpareLists<std::vector<Particle>>::give(particles_); }

void ParticleSystem::emit(int count) {
  const int room = std::max(0, max_particles - static_cast<int>(particles_.size()));
  count = std::min(count, room);
  if (count <= 0) return;
  // The whole room at once: an effect's particles then never move in memory.
  detail::SpareLists<std::vector<Particle>>::reserve(particles_, static_cast<size_t>(max_particles));
  const glm::vec3 origin = world_space && has_owner() ? transform().position() : glm::vec3(0.0f);
  const glm::quat rot = world_space && has_owner() ? transform().rotation() : glm::quat(1, 0, 0, 0);
  const float s = std::clamp(spread, 0.0f, 1.0f);
  for (int i = 0; i < count; ++i) {
    // A direction of the hemisphere in front of the emitter (z forward),
    // uniform over its surface, blended toward forward by (1 - spread).
    const float z = next_random();
    const float phi = next_random() * 6.28318530718f;
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    const glm::vec3 hemi(r * std::cos(phi), r * std::sin(phi), z);
    glm::vec3 dir = glm::mix(glm::vec3(0, 0, 1), hemi, s);
    const float len = glm::length(dir);
    dir = len > 1e-6f ? dir / len : glm::vec3(0, 0, 1);
    particles_.push_back(Particle{origin, rot * dir * start_speed, 0.0f, std::max(lifetime, 1e-3f),
                                  start_size, frames_});
  }
}

void ParticleSystem::play() {
  playing_ = true;
  emit_accum_ = 0.0f;
  emit(burst_count);
}

void ParticleSystem::stop() { playing_ = false; }

void ParticleSystem::awake() {
  if (play_on_awake) play();
}

void ParticleSystem::settle() const {
  for (Particle& p : particles_) {
    if (p.moved < frames_) {
      for (uint32_t f = p.moved; f < frames_; ++f) {
        p.velocity.y -= frame_[f].gravity * frame_[f].dt;
        p.position += p.velocity * frame_[f].dt;
      }
      // The size follows the age alone, as the last frame set it.
      p.size = glm::mix(settle_start_size_, settle_end_size_, p.age / p.lifetime);
    }
    p.moved = 0;  // the frames kept start again from the first
  }
  frames_ = 0;
}

void ParticleSystem::update() {
  const float dt = Time::delta_time();
  if (frames_ == kFramesKept) settle();
  if (!particles_.empty()) {
    frame_[frames_++] = Frame{dt, gravity};
    settle_start_size_ = start_size;
    settle_end_size_ = end_size;
  }
  size_t kept = 0;
  for (size_t i = 0, n = particles_.size(); i < n; ++i) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) continue;
    if (kept != i) particles_[kept] = p;  // down over one that has gone
    ++kept;
  }
  particles_.resize(kept);
  if (particles_.empty()) frames_ = 0;
  if (!playing_) return;
  if (emission_rate > 0.0f) {
    emit_accum_ += emission_rate * dt;
    const int n = static_cast<int>(emit_accum_);
    emit_accum_ -= static_cast<float>(n);
    emit(n);
  } else if (particles_.empty()) {
    // A burst-only effect is over once its last particle has gone.
    playing_ = false;
  }
}

}  // namespace tq
