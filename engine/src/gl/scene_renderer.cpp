/*
 * Draws a frame of the 3D scene from the main camera: shadow map, opaque surfaces, sky,
 * see-through surfaces, then collider outlines if they are switched on. draw() gathers renderers,
 * lines, particles and world-space labels as Items; meshes refer to their own GPU buffers, while
 * the rest append triangles to stream_, uploaded once before the see-through draws. The Item's
 * MaterialState leads surface() to a shader variant, which is compiled at its first use and given
 * the shared frame_uniforms_ when its frame number lags behind frames_. init() has to succeed
 * before draw(), and shutdown() needs the same context still current.
 */
#include "gl/scene_renderer.h"

#include <algorithm>
#include <limits>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/log.h"
#include "engine/physics.h"
#include "engine/profile.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "gl/font.h"

namespace tq::gl {
namespace {

// The position looked up in the shadow map is moved along the unit normal by u_normal_bias world
// units, so a surface does not shadow itself; gl_Position uses the unmoved point. Texture
// coordinates are scaled before they are shifted: 0.25 with scale 2 and offset 0.5 gives 1.0.
const char* kLitVertex = R"(
in vec3 a_position;
in vec3 a_normal;
in vec2 a_uv;
in vec4 a_color;
uniform mat4 u_model;
uniform mat4 u_normal_matrix;
uniform mat4 u_view_proj;
uniform mat4 u_light_vp;
uniform vec4 u_uv_xform;  // scale xy, offset zw
uniform float u_normal_bias;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_light;
void main() {
  vec4 w = u_model * vec4(a_position, 1.0);
  vec3 n = normalize(mat3(u_normal_matrix) * a_normal);
  v_world = w.xyz;
  v_normal = n;
  v_uv = a_uv * u_uv_xform.xy + u_uv_xform.zw;
  v_color = a_color;
  v_light = u_light_vp * vec4(w.xyz + n * u_normal_bias, 1.0);
  gl_Position = u_view_proj * w;
}
)";

// One source, compiled once for each kind of surface (TQ_LIT lit, TQ_TEXT
// distance-field text, neither unlit), with TQ_SHADOWS when the shadow map is
// read and TQ_ALPHA_CUT for pixels that may be discarded: a software
// rasteriser runs every line of a shader for every pixel, so what a surface
// does not need is left out of its program rather than branched around.
const char* kLitFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_light;
uniform vec4 u_color;
uniform vec4 u_emission;
uniform sampler2D u_tex;
uniform int u_additive;
uniform float u_alpha_cut;
uniform vec3 u_to_light;
uniform vec3 u_light_color;
uniform vec3 u_fill_dir;    // a soft fill from the side away from the sun
uniform vec3 u_fill_color;
uniform vec3 u_ambient_sky;
uniform vec3 u_ambient_ground;
uniform highp sampler2DShadow u_shadow;
uniform vec3 u_camera;
uniform vec3 u_fog_color;
uniform vec2 u_fog;  // density per unit, most it covers
uniform float u_fog_end;  // where everything is horizon
out vec4 o_color;

void main() {
#ifdef TQ_TEXT
  float d = texture(u_tex, v_uv).r;
  float w = max(fwidth(d), 0.01);
  vec4 base = u_color * v_color * vec4(1.0, 1.0, 1.0, smoothstep(0.706 - w, 0.706 + w, d));
#else
  vec4 base = u_color * v_color * texture(u_tex, v_uv);
#endif
#ifdef TQ_ALPHA_CUT
  if (base.a < u_alpha_cut) discard;
#endif
  vec3 to_camera = u_camera - v_world;
  float dist = length(to_camera);
  vec3 col = base.rgb;
#ifdef TQ_LIT
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing) n = -n;
  float ndl = max(dot(n, u_to_light), 0.0);
  float lit = 1.0;
#ifdef TQ_SHADOWS
  if (ndl > 0.0) {
    vec3 p = v_light.xyz / v_light.w * 0.5 + 0.5;
    if (p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0 && p.z < 1.0) {
      // Fade out towards the edge of the shadowed region.
      vec2 e = min(p.xy, 1.0 - p.xy);
      float edge = clamp(min(e.x, e.y) * 12.0, 0.0, 1.0);
      // Faces turned nearly edge-on to the light get little of it anyway;
      // easing their shadow in keeps them free of shadow acne. One filtered
      // tap: the comparison sampler blends the four nearest texels, which
      // softens the edge by a texel; more taps cost too much on software
      // rasterisers for what they add.
      lit = mix(1.0, texture(u_shadow, p), edge * clamp(ndl * 5.0, 0.0, 1.0));
    }
  }
#endif
  vec3 ambient = mix(u_ambient_ground, u_ambient_sky, n.y * 0.5 + 0.5);
  ambient += u_fill_color * max(dot(n, u_fill_dir), 0.0);
  vec3 v = to_camera / max(dist, 1e-6);
  vec3 h = normalize(v + u_to_light);
  // The highlight's power of 40 as products: x^32 * x^8.
  float nh = max(dot(n, h), 0.0);
  float nh2 = nh * nh;
  float nh4 = nh2 * nh2;
  float nh8 = nh4 * nh4;
  float nh32 = nh8 * nh8 * nh8 * nh8;
  float spec = nh32 * nh8 * 0.22 * ndl * lit;
  // A touch of rim light keeps dark sides readable against the ground.
  float rim_base = 1.0 - max(dot(n, v), 0.0);
  float rim = rim_base * rim_base * rim_base * 0.12;
  col = base.rgb * (ambient + u_light_color * ndl * lit) + u_light_color * spec + rim * u_ambient_sky;
#endif
  col += u_emission.rgb;
  // Haze with distance, and all the way into the horizon's colour far out,
  // so the land meets the sky without a seam.
  float f = max((1.0 - exp(-dist * u_fog.x)) * u_fog.y, smoothstep(u_fog_end * 0.55, u_fog_end, dist));
  if (u_additive == 1) {
    o_color = vec4(col * (1.0 - f), base.a);
  } else {
    o_color = vec4(mix(col, u_fog_color, f), base.a);
  }
}
)";

// Reads nothing but the position, so the vertex arrays of the main pass serve here too. u_mvp
// already holds the light's matrix times the model's.
const char* kShadowVertex = R"(
in vec3 a_position;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_position, 1.0); }
)";

// The colour goes nowhere, as the shadow framebuffer has no colour attachment; the depth written
// by the rasteriser is the result.
const char* kShadowFragment = R"(
out vec4 o_color;
void main() { o_color = vec4(1.0); }
)";

// Needs no vertex buffer: vertex numbers 0, 1 and 2 become the corners (-1,-1), (3,-1) and (-1,3),
// a triangle that covers the screen. With z and w both 1 it lands at depth 1.0, the value the
// depth buffer is cleared to.
const char* kSkyVertex = R"(
uniform mat4 u_inverse_view_proj;
out vec4 v_far;
void main() {
  // One triangle over the whole screen. The point of the far plane behind each
  // corner, kept homogeneous: it varies linearly over the screen, so the
  // interpolated value is exact and pixels need not unproject.
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  v_far = u_inverse_view_proj * vec4(p, 1.0, 1.0);
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The colour follows dir.y, the sine of the angle above the horizon. Below it the ground colour is
// reached in full at -0.2; above it pow() shapes the blend, and the test on t keeps pow() from a
// negative base, for which GLSL leaves it undefined.
const char* kSkyFragment = R"(
in vec4 v_far;
uniform vec3 u_camera;
uniform vec3 u_horizon;
uniform vec3 u_zenith;
uniform vec3 u_ground;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
out vec4 o_color;
void main() {
  vec3 dir = normalize(v_far.xyz / v_far.w - u_camera);
  float t = dir.y;
  vec3 col = t > 0.0 ? mix(u_horizon, u_zenith, pow(t, 0.6)) : mix(u_horizon, u_ground, clamp(-t * 5.0, 0.0, 1.0));
  // The sun's disc, its glow and its haze: powers 900, 24 and 4, the last two
  // as products.
  float s = max(dot(dir, u_sun_dir), 0.0);
  float s2 = s * s;
  float s4 = s2 * s2;
  float s8 = s4 * s4;
  col += u_sun_color * (pow(s, 900.0) * 3.0 + s8 * s8 * s8 * 0.18 + s4 * 0.06);
  o_color = vec4(col, 1.0);
}
)";

// The map has a fixed number of texels, so a larger distance makes shadow edges coarser.
constexpr float kShadowDistance = 45.0f;  // world units of view the shadow map covers
constexpr float kCasterReach = 80.0f;     // how far towards the light casters are looked for
constexpr float kShadowReach = 16.0f;     // the longest shadow a caster throws, world units
// At 200 units the haze covers (1 - exp(-0.7)) * 0.85, about 0.43 of the surface's colour.
constexpr float kFogDensity = 0.0035f;
constexpr float kFogMost = 0.85f;
constexpr float kFogEnd = 450.0f;         // world units
constexpr float kWorldTextScale = 0.01f;  // world units per canvas unit of a world-space label

// The six planes of a view volume in world space with normals pointing inwards, for throwing out
// bounding spheres before they are drawn. Serves both camera and light matrices.
struct Frustum {
  glm::vec4 planes[6];
  explicit Frustum(const glm::mat4& m) {
    // glm stores columns, so a row has to be picked out of the four of them. A point is inside
    // when -w <= x, y, z <= w in clip space, and each of these six inequalities is the sum or
    // difference of two rows.
    auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    planes[0] = row(3) + row(0);
    planes[1] = row(3) - row(0);
    planes[2] = row(3) + row(1);
    planes[3] = row(3) - row(1);
    planes[4] = row(3) + row(2);
    planes[5] = row(3) - row(2);
    // Dividing by the normal's length turns the plane equation into a distance in world units,
    // which sphere_visible() needs to compare it with a radius.
    for (glm::vec4& p : planes) p /= glm::length(glm::vec3(p));
  }
  // Errs towards visible: a sphere outside the volume near one of its corners may pass every
  // plane, which costs a draw but drops nothing that should be seen.
  bool sphere_visible(const glm::vec3& c, float r) const {
    for (const glm::vec4& p : planes)
      if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
    return true;
  }
};

}  // namespace

// What bind_material_state() and surface() need to know to draw one Item. The defaults describe an
// opaque, lit, white surface; texture 0 means the white pixel is bound instead.
struct MaterialState {
  glm::vec4 color{1.0f};
  glm::vec4 emission{0.0f};
  GLuint texture = 0;
  glm::vec4 uv_xform{1.0f, 1.0f, 0.0f, 0.0f};
  int mode = 0;   // 0 lit, 1 unlit, 2 text
  int blend = 0;  // 0 opaque, 1 alpha, 2 additive
  // Pixels with less alpha than this are discarded. Zero means no cut, and selects the program
  // without a discard.
  float alpha_cut = 0.0f;
  bool cull = true;
  bool offset = false;          // pulled towards the camera (lines on the ground)
  // Filled in by the texture cache and read by drop_needless_cut().
  bool texture_opaque = false;  // the texture has no pixel that is not opaque
};

// One draw call in waiting. With a mesh, the indexed buffers and the matrices are used; without
// one, first and count give a run of vertices in stream_ that are already in world space.
struct SceneRenderer::Item {
  const GpuMesh* mesh = nullptr;  // or a range of the stream
  int first = 0, count = 0;
  glm::mat4 model{1.0f};
  glm::mat4 normal_matrix{1.0f};
  // The model matrix has a negative determinant, so its triangles wind the other way round on
  // screen.
  bool mirrored = false;
  bool casts = false;
  MaterialState mat;
  // Distance from the camera in world units. Opaque items are sorted by it ascending, see-through
  // ones descending.
  float depth = 0.0f;
  size_t place = 0;  // among the see-through draws, as found
};

// Constructor and destructor are defined here because the member vectors of Item need the complete
// type. The GL names held as plain integers are given back by shutdown(), not by the destructor.
SceneRenderer::SceneRenderer() = default;
SceneRenderer::~SceneRenderer() = default;

// Needs a current GL context. On failure it returns false with a message in error, and what was
// created up to then stays until shutdown() deletes it.
bool SceneRenderer::init(std::string& error) {
  // The program most of the world is drawn with, now, so a shader that does not
  // build stops the start with its message.
  if (!surface(0, true, false)) {
    error = "the lit surface shader does not build (see the log)";
    return false;
  }
  if (!shadow_.build("shadow", kShadowVertex, kShadowFragment, error)) return false;
  if (!sky_.build("sky", kSkyVertex, kSkyFragment, error)) return false;

  // Stands in for a missing texture: multiplying by white changes nothing, so untextured materials
  // need no shader of their own.
  GenTextures(1, &white_);
  upload_rgba(white_, 1, 1, {255, 255, 255, 255}, true, false, false);
  // A soft round puff for particles.
  {
    constexpr int n = 64;
    std::vector<uint8_t> px(n * n * 4);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Pixel centres mapped to -1..1 across the image: column 0 gives 0.5 / 64 * 2 - 1, about
        // -0.984.
        const float dx = (static_cast<float>(x) + 0.5f) / n * 2.0f - 1.0f;
        const float dy = (static_cast<float>(y) + 0.5f) / n * 2.0f - 1.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        // One in the middle, zero at the inscribed circle; the corners, where r exceeds 1, would
        // go negative without the clamp.
        const float a = std::clamp(1.0f - r, 0.0f, 1.0f);
        uint8_t* p = &px[static_cast<size_t>((y * n + x) * 4)];
        // White even where alpha is zero, so that filtering does not blend a dark rim into the
        // puff.
        p[0] = p[1] = p[2] = 255;
        // The smoothstep curve flattens the falloff at both ends. Halfway out, a = 0.5 stays 0.5
        // and is stored as 128.
        p[3] = static_cast<uint8_t>(std::lround(a * a * (3.0f - 2.0f * a) * 255.0f));
      }
    GenTextures(1, &blob_);
    upload_rgba(blob_, n, n, px, false, true, true);
  }

  GenTextures(1, &shadow_tex_);
  // Leaves shadow_tex_ bound, which the parameter calls below rely on.
  allocate_shadow_map();
  // Linear filtering together with the comparison mode below is what lets a single tap blend four
  // depth tests. The minifying filter must not ask for mipmaps, since just level 0 is allocated.
  TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A sampler2DShadow needs the comparison mode. The lookup then returns the share of texels whose
  // stored depth is not nearer to the light than the reference, so 1 is fully lit.
  TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  GenFramebuffers(1, &shadow_fbo_);
  BindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
  FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex_, 0);
  // With depth as the lone attachment, colour output is turned off; the setting is kept in the
  // framebuffer object, so shadow_pass() need not repeat it.
  const GLenum none = GL_NONE;
  DrawBuffers(1, &none);
  const GLenum status = CheckFramebufferStatus(GL_FRAMEBUFFER);
  BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    error = "the shadow map's framebuffer is incomplete";
    return false;
  }

  GenVertexArrays(1, &stream_vao_);
  GenBuffers(1, &stream_vbo_);
  // The vertex array records the layout along with the buffer bound at each VertexAttribPointer
  // call, so both must be bound before attr() runs. Later uploads replace the buffer's contents
  // under the same name, and the layout stays good.
  BindVertexArray(stream_vao_);
  BindBuffer(GL_ARRAY_BUFFER, stream_vbo_);
  const GLsizei stride = sizeof(StreamVertex);
  auto attr = [&](GLuint slot, int count, size_t offset) {
    EnableVertexAttribArray(slot);
    VertexAttribPointer(slot, count, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offset));
  };
  attr(kPosition, 3, offsetof(StreamVertex, position));
  attr(kNormal, 3, offsetof(StreamVertex, normal));
  attr(kUv, 2, offsetof(StreamVertex, uv));
  attr(kColor, 4, offsetof(StreamVertex, color));
  BindVertexArray(0);
  // Stays empty: the sky makes its corners from the vertex number, but a core profile context
  // still refuses to draw without a vertex array bound.
  GenVertexArrays(1, &sky_vao_);
  return true;
}

// Gives the depth texture new storage of shadow_size_ squared texels with undefined contents;
// shadow_pass() clears it before drawing. The texture is left bound to the active unit.
void SceneRenderer::allocate_shadow_map() {
  BindTexture(GL_TEXTURE_2D, shadow_tex_);
  TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadow_size_, shadow_size_, 0,
             GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
}

// The switches take effect at the next draw(). A new size replaces the storage under the same
// texture name, so the filter settings and the framebuffer's attachment carry over.
void SceneRenderer::set_quality(bool shadows, int shadow_map_size, bool effects) {
  shadows_on_ = shadows;
  effects_on_ = effects;
  if (shadow_map_size != shadow_size_ && shadow_tex_) {
    shadow_size_ = shadow_map_size;
    allocate_shadow_map();
    BindTexture(GL_TEXTURE_2D, 0);
  }
}

// Names are set to zero as they are deleted, so a second call finds nothing left of them to
// delete, and a call after a failed init() skips what was never created.
void SceneRenderer::shutdown() {
  // The GL functions are pointers; a null one means they were never loaded, so there is nothing to
  // delete and nothing to call.
  if (!DeleteTextures) return;
  static_.clear();
  cache_.clear();
  for (auto& by_mode : surfaces_)
    for (auto& by_shadows : by_mode)
      for (Surface& surf : by_shadows) {
        surf.program.release();
        // Forgetting the attempt lets surface() compile again after another init(), and frame -1
        // makes it set the frame's uniforms anew.
        surf.tried = surf.ok = false;
        surf.frame = -1;
      }
  shadow_.release();
  sky_.release();
  for (GLuint* t : {&white_, &blob_, &shadow_tex_})
    if (*t) DeleteTextures(1, t), *t = 0;
  if (shadow_fbo_) DeleteFramebuffers(1, &shadow_fbo_), shadow_fbo_ = 0;
  if (stream_vbo_) DeleteBuffers(1, &stream_vbo_), stream_vbo_ = 0;
  if (stream_vao_) DeleteVertexArrays(1, &stream_vao_), stream_vao_ = 0;
  if (sky_vao_) DeleteVertexArrays(1, &sky_vao_), sky_vao_ = 0;
}

namespace {

// Turns a material into the state a draw needs. No material at all gives a plain grey lit surface.
// Blend modes 1 and 2 send the Item to the see-through list, where alpha blends and the cut is not
// wanted.
MaterialState material_state(const Material* m, GpuCache& cache, GLuint white) {
  MaterialState s;
  if (!m) {
    s.color = glm::vec4(0.7f, 0.7f, 0.7f, 1.0f);
    s.texture = white;
    return s;
  }
  s.color = m->color;
  s.emission = m->emission;
  s.texture = white;
  if (auto it = m->textures.find("_MainTex"); it != m->textures.end()) {
    // A texture that the cache does not supply leaves the white pixel and no cut in place; the
    // scale and offset are taken either way.
    if (GLuint t = cache.texture(it->second.texture, &s.texture_opaque)) {
      s.texture = t;
      s.alpha_cut = 0.5f;
    }
    s.uv_xform = {it->second.scale, it->second.offset};
  }
  switch (m->shader) {
    case ShaderKind::kLit:
      break;
    case ShaderKind::kUnlit:
      s.mode = 1;
      break;
    // Transparent surfaces keep mode 0 and are therefore still lit, unlike additive ones.
    case ShaderKind::kTransparent:
      s.blend = 1;
      s.alpha_cut = 0.0f;
      break;
    case ShaderKind::kAdditive:
      s.mode = 1;
      s.blend = 2;
      s.alpha_cut = 0.0f;
      break;
  }
  return s;
}

// A mesh whose pixels cannot come out below the cut needs none.
void drop_needless_cut(MaterialState& s, const GpuMesh& mesh) {
  // The shader's alpha is the product of material, vertex and texture alpha. With an opaque
  // texture the smallest it can be is color.a * min_alpha: 1.0 * 0.8 clears a cut of 0.5 and the
  // discard can go, while 0.4 * 1.0 does not and keeps it.
  if (s.alpha_cut > 0.0f && s.texture_opaque && s.color.a * mesh.min_alpha >= s.alpha_cut)
    s.alpha_cut = 0.0f;
}

// The inverse transpose keeps normals perpendicular under uneven scale: stretching x by 2 must
// shrink a normal's x to half. Translation is dropped, and the result is widened to 4x4 to suit
// the matrix overload of Program::set().
glm::mat4 normal_matrix_of(const glm::mat4& model) {
  return glm::mat4(glm::transpose(glm::inverse(glm::mat3(model))));
}

}  // namespace

// Uniform calls write to the program in use, so p must be in use before this is called. Blending
// and depth writes are left to the caller.
void SceneRenderer::bind_material_state(Program& p, const MaterialState& m) {
  p.set("u_color", m.color);
  p.set("u_emission", m.emission);
  p.set("u_uv_xform", m.uv_xform);
  // Tells the shader to fade with distance towards black instead of the fog colour: haze added on
  // top of the scene would brighten it.
  p.set("u_additive", m.blend == 2 ? 1 : 0);
  p.set("u_alpha_cut", m.alpha_cut);
  ActiveTexture(GL_TEXTURE0);
  BindTexture(GL_TEXTURE_2D, m.texture ? m.texture : white_);
  if (m.cull)
    Enable(GL_CULL_FACE);
  else
    Disable(GL_CULL_FACE);
  if (m.offset) {
    Enable(GL_POLYGON_OFFSET_FILL);
    // Negative values bring the depth nearer, so a line lying on the ground wins the depth test
    // against it.
    PolygonOffset(-1.0f, -4.0f);
  } else {
    Disable(GL_POLYGON_OFFSET_FILL);
  }
}

// Returns the program for a kind of surface, ready with this frame's uniforms, or null if it does
// not build; callers then skip the draw. It may switch the program in use as a side effect, so
// callers call use() themselves afterwards.
Program* SceneRenderer::surface(int mode, bool shadows, bool cut) {
  mode = std::clamp(mode, 0, 2);
  // Shadows matter to lit surfaces alone. Folding the flag away for the other modes keeps them
  // from compiling the same source twice.
  shadows = shadows && mode == 0;
  Surface& s = surfaces_[mode][shadows ? 1 : 0][cut ? 1 : 0];
  // Marked before building, so a shader that fails is logged once and not compiled again at every
  // draw.
  if (!s.tried) {
    s.tried = true;
    std::string defines = mode == 0 ? "#define TQ_LIT\n" : mode == 2 ? "#define TQ_TEXT\n" : "";
    if (shadows) defines += "#define TQ_SHADOWS\n";
    if (cut) defines += "#define TQ_ALPHA_CUT\n";
    const std::string source = defines + kLitFragment;
    std::string error;
    s.ok = s.program.build("surface", kLitVertex, source.c_str(), error);
    if (!s.ok) log_error("a surface shader does not build: " + error);
  }
  if (!s.ok) return nullptr;
  // frames_ goes up at the start of draw(), so a program is refreshed at its first use in a frame
  // and left alone for the rest of it.
  if (s.frame != frames_) set_frame_uniforms(s);
  return &s.program;
}

// Reads frame_uniforms_, which draw() must have filled before its first call to surface().
// Uniforms that a variant compiles out have no location, and GL ignores values set at location -1.
void SceneRenderer::set_frame_uniforms(Surface& s) {
  const FrameUniforms& f = frame_uniforms_;
  Program& p = s.program;
  p.use();
  p.set("u_view_proj", f.view_proj);
  p.set("u_light_vp", f.light_vp);
  p.set("u_to_light", f.to_light);
  p.set("u_light_color", f.light_color);
  p.set("u_fill_dir", f.fill_dir);
  p.set("u_fill_color", f.fill_color);
  p.set("u_ambient_sky", f.ambient);
  // The light from below is a darker, warmer share of the sky's: the default ambient (0.35, 0.38,
  // 0.45) gives about (0.217, 0.220, 0.225).
  p.set("u_ambient_ground", f.ambient * glm::vec3(0.62f, 0.58f, 0.5f));
  p.set("u_camera", f.camera);
  p.set("u_fog_color", f.fog_color);
  p.set("u_fog", f.fog);
  p.set("u_fog_end", f.fog_end);
  // Texture unit numbers, not texture names: bind_material_state() binds to unit 0 and draw() puts
  // the shadow map on unit 1.
  p.set("u_tex", 0);
  p.set("u_shadow", 1);
  s.frame = frames_;
}

// Fills the shadow map with the depths of the casters seen from the light. Each caster must have a
// mesh, which is read without a check. The shadow framebuffer and its viewport stay set
// afterwards; draw() puts its own back.
void SceneRenderer::shadow_pass(const std::vector<Item>& casters, const glm::mat4& light_vp,
                                const glm::mat4& near_view_proj, const glm::vec3& light_fwd) {
  BindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
  Viewport(0, 0, shadow_size_, shadow_size_);
  // Clear obeys the depth mask, which draw_sky() turns off, so it has to be on first.
  DepthMask(GL_TRUE);
  Clear(GL_DEPTH_BUFFER_BIT);
  Enable(GL_DEPTH_TEST);
  // Both sides are drawn, so mirrored models and open meshes cast without regard to their winding.
  Disable(GL_CULL_FACE);
  Disable(GL_BLEND);
  Enable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depth away from the light, so that rounding does not make a lit surface
  // shadow itself.
  PolygonOffset(2.0f, 4.0f);
  shadow_.use();
  const Frustum light_frustum(light_vp);
  // The camera's view cut off at the shadow distance. A caster of radius 1 is tested against it as
  // a sphere of radius 9 centred 8 units down the light, which takes in the caster and the 16
  // units its shadow may reach.
  const Frustum near_view(near_view_proj);
  for (const Item& it : casters) {
    const glm::vec3 c(it.model * glm::vec4(it.mesh->center, 1.0f));
    // The longest axis of the model matrix bounds how far the sphere can grow: scale (1, 3, 2)
    // turns a radius of 0.5 into 1.5.
    const float s =
        std::max({glm::length(glm::vec3(it.model[0])), glm::length(glm::vec3(it.model[1])),
                  glm::length(glm::vec3(it.model[2]))});
    const float r = it.mesh->radius * s;
    if (!light_frustum.sphere_visible(c, r)) continue;
    // Only what can throw a shadow into the shadowed part of the view: the
    // caster with its shadow (a stretch along the light) must meet it.
    if (!near_view.sphere_visible(c + light_fwd * (kShadowReach * 0.5f), r + kShadowReach * 0.5f))
      continue;
    ++shadow_draws_;
    shadow_.set("u_mvp", light_vp * it.model);
    BindVertexArray(it.mesh->vao);
    DrawElements(GL_TRIANGLES, it.mesh->index_count, GL_UNSIGNED_INT, nullptr);
    ++draw_calls_;
  }
  Disable(GL_POLYGON_OFFSET_FILL);
}

void SceneRenderer::draw_sky(const Camera& cam, const glm::mat4& view_proj,
                             const glm::vec3& sun_dir) {
  const glm::vec3 clear(cam.clear_color);
  sky_.use();
  sky_.set("u_inverse_view_proj", glm::inverse(view_proj));
  sky_.set("u_camera", cam.transform().position());
  // The same mix as the fog colour set in draw(); the two must stay equal, or distant land would
  // show an edge against the sky.
  sky_.set("u_horizon", glm::mix(clear, glm::vec3(1.0f), 0.35f));
  sky_.set("u_zenith", clear * glm::vec3(0.62f, 0.72f, 0.9f));
  sky_.set("u_ground", glm::mix(clear, glm::vec3(0.45f, 0.42f, 0.36f), 0.6f));
  sky_.set("u_sun_dir", sun_dir);
  sky_.set("u_sun_color", glm::vec3(1.0f, 0.92f, 0.75f));
  // Drawn after the opaque world, on the far plane: only pixels nothing
  // covers pay for the sky.
  Enable(GL_DEPTH_TEST);
  // The sky's depth equals the cleared value of 1.0, so a strict less-than would reject it
  // everywhere.
  DepthFunc(GL_LEQUAL);
  DepthMask(GL_FALSE);
  Disable(GL_CULL_FACE);
  Disable(GL_BLEND);
  Disable(GL_POLYGON_OFFSET_FILL);
  BindVertexArray(sky_vao_);
  DrawArrays(GL_TRIANGLES, 0, 3);
  ++draw_calls_;
}

// Draws collider outlines as lines in one call. It refills stream_vbo_, so it has to come after
// the see-through draws that read their vertices from there.
void SceneRenderer::draw_colliders(const glm::mat4& view_proj) {
  // Box colliders as their own boxes, the rest as their world bounds; cyan
  // for solid ones, yellow for triggers. Drawn through walls.
  std::vector<StreamVertex> v;
  auto box = [&](const glm::mat4& m, const glm::vec3& c, const glm::vec3& half,
                 const glm::vec4& col) {
    glm::vec3 p[8];
    for (int i = 0; i < 8; ++i) {
      // The three low bits of i choose the side on x, y and z: corner 5 is (+, -, +).
      const glm::vec3 s((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
      p[i] = glm::vec3(m * glm::vec4(c + s * half, 1.0f));
    }
    // Two corners share an edge when their numbers differ in one bit: four pairs along x, then
    // four along y, then four along z.
    const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                              {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : edges) {
      v.push_back({p[e[0]], glm::vec3(0, 1, 0), glm::vec2(0.0f), col});
      v.push_back({p[e[1]], glm::vec3(0, 1, 0), glm::vec2(0.0f), col});
    }
  };
  for (GameObject* o : scene_objects()) {
    if (!o->active_in_hierarchy()) continue;
    for (Collider* c : o->get_components<Collider>()) {
      const glm::vec4 col =
          c->is_trigger ? glm::vec4(1.0f, 0.85f, 0.1f, 1.0f) : glm::vec4(0.2f, 1.0f, 1.0f, 1.0f);
      if (c->shape == ColliderShape::kBox) {
        box(o->transform().local_to_world(), c->center, c->size * 0.5f, col);
      } else {
        // These bounds are already in world space, hence the identity matrix.
        const Bounds b = c->bounds();
        box(glm::mat4(1.0f), b.center, b.extents, col);
      }
    }
  }
  if (v.empty()) return;
  BindBuffer(GL_ARRAY_BUFFER, stream_vbo_);
  BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(StreamVertex)), v.data(),
             GL_STREAM_DRAW);
  Program* unlit = surface(1, false, false);
  if (!unlit) return;
  unlit->use();
  unlit->set("u_view_proj", view_proj);
  MaterialState m;
  m.mode = 1;
  m.cull = false;
  bind_material_state(*unlit, m);
  unlit->set("u_model", glm::mat4(1.0f));
  unlit->set("u_normal_matrix", glm::mat4(1.0f));
  // No haze at all, and a horizon too far away to matter, so the outlines keep their colours at a
  // distance.
  unlit->set("u_fog", glm::vec2(0.0f));
  unlit->set("u_fog_end", 1e9f);
  // Its fog is this drawing's own: the next use sets the frame's again.
  surfaces_[1][0][0].frame = -1;
  Disable(GL_DEPTH_TEST);
  Disable(GL_BLEND);
  BindVertexArray(stream_vao_);
  DrawArrays(GL_LINES, 0, static_cast<GLsizei>(v.size()));
  ++draw_calls_;
  Enable(GL_DEPTH_TEST);
}

// Draws into whatever framebuffer the caller has bound. The rows from first_row up to but not
// including end_row, counted from the bottom as Scissor counts them, are the ones touched; the
// viewport remains the full w by h, so the picture does not shift.
void SceneRenderer::draw(int w, int h, int first_row, int end_row) {
  draw_calls_ = 0;
  shadow_draws_ = 0;
  // The count also marks the uniforms of the previous frame as stale for surface(), so it must go
  // up before anything is drawn.
  if (++frames_ % 120 == 0) cache_.sweep();
  // Kept because the shadow pass binds its own framebuffer, and the target need not be framebuffer
  // 0.
  GLint target = 0;
  GetIntegerv(GL_FRAMEBUFFER_BINDING, &target);

  Camera* cam = Camera::main();
  if (!cam) {
    ClearColor(0.08f, 0.09f, 0.11f, 1.0f);
    DepthMask(GL_TRUE);
    Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  const float aspect = h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
  const glm::mat4 view = cam->view_matrix();
  const glm::mat4 view_proj = cam->projection_matrix(aspect) * view;
  const Frustum frustum(view_proj);
  const glm::vec3 cam_pos = cam->transform().position();
  const glm::quat cam_rot = cam->transform().rotation();

  // The light: the first shown one, else a sun from the upper left.
  const Light* light = nullptr;
  // The direction in which the light travels, so a negative y shines downwards. The shaders want
  // the opposite, to_light.
  glm::vec3 light_fwd = glm::normalize(glm::vec3(0.45f, -0.8f, 0.35f));
  for (GameObject* o : scene_objects()) {
    if (!o->active_in_hierarchy()) continue;
    if (auto* l = o->get_component<Light>(); l && l->enabled()) {
      light = l;
      light_fwd = o->transform().forward();
      break;
    }
  }
  const glm::vec3 to_light = -glm::normalize(light_fwd);
  const glm::vec3 light_color =
      light ? glm::vec3(light->color) * light->intensity : glm::vec3(1.0f, 0.97f, 0.9f);
  const glm::vec3 ambient = light ? glm::vec3(light->ambient) : glm::vec3(0.35f, 0.38f, 0.45f);
  const bool shadows = shadows_on_ && (!light || light->shadows);

  // Collect what is drawn.
  std::vector<Item>& opaque = opaque_;
  // The lists are members so that their memory is kept from frame to frame; they are emptied here,
  // not freed.
  std::vector<Item>& casters = casters_;
  std::vector<Item>& see_through = see_through_;
  opaque.clear();
  casters.clear();
  see_through.clear();
  stream_.clear();
  // begin_frame() comes before the first offer() and end_frame() after the last one; draws() and
  // shadows() are read after that.
  static_.begin_frame();
  const glm::vec3 cam_right = cam_rot * glm::vec3(1, 0, 0);
  const glm::vec3 cam_up = cam_rot * glm::vec3(0, 1, 0);
  const draw::Font* font = draw::default_font();
  for (GameObject* o : scene_objects()) {
    if (!o->active_in_hierarchy()) continue;
    for (const auto& comp : o->components()) {
      Component* c = comp.get();
      if (!c->enabled()) continue;
      if (auto* r = dynamic_cast<MeshRenderer*>(c)) {
        const GpuMesh* gm = cache_.mesh(r->mesh);
        if (!gm) continue;
        const glm::mat4& model = o->transform().local_to_world();
        // Opaque level geometry that has stayed put is drawn from the merged buffers.
        if (const Material* m = r->shared_material().get();
            m && (m->shader == ShaderKind::kLit || m->shader == ShaderKind::kUnlit) &&
            static_.offer(r, *gm, model, r->cast_shadows && !gm->flat))
          continue;
        Item it;
        it.mesh = gm;
        it.model = model;
        it.normal_matrix = normal_matrix_of(it.model);
        it.mirrored = glm::determinant(glm::mat3(it.model)) < 0.0f;
        it.mat = material_state(r->shared_material().get(), cache_, white_);
        drop_needless_cut(it.mat, *gm);
        it.casts = r->cast_shadows && it.mat.blend == 0 && !gm->flat;
        // Added before the view test below, since an object out of sight can still throw its
        // shadow into view.
        if (it.casts && shadows) casters.push_back(it);
        const glm::vec3 centre(it.model * glm::vec4(gm->center, 1.0f));
        const float s =
            std::max({glm::length(glm::vec3(it.model[0])), glm::length(glm::vec3(it.model[1])),
                      glm::length(glm::vec3(it.model[2]))});
        if (!frustum.sphere_visible(centre, gm->radius * s)) continue;
        it.depth = glm::length(centre - cam_pos);
        (it.mat.blend == 0 ? opaque : see_through).push_back(it);
      } else if (auto* line = dynamic_cast<LineRenderer*>(c)) {
        if (line->positions.size() < 2) continue;
        Item it;
        it.first = static_cast<int>(stream_.size());
        it.mat = material_state(line->material.get(), cache_, white_);
        // Lines are markings (the route arrow): drawn at their own colours, unlit.
        it.mat.mode = 1;
        if (!line->material) it.mat.color = glm::vec4(1.0f);
        // Lines are forced to blend, which puts them among the see-through draws, the ones for
        // which stream_ is uploaded.
        if (it.mat.blend == 0) it.mat.blend = 1;
        it.mat.alpha_cut = 0.0f;
        it.mat.cull = false;
        it.mat.offset = true;
        const auto& pts = line->positions;
        float total = 0.0f;
        // The whole length is needed first, so that colours and u run evenly by distance and not
        // by point: on segments of 1 and 3 units the middle point gets t = 0.25.
        for (size_t i = 1; i < pts.size(); ++i) total += glm::length(pts[i] - pts[i - 1]);
        const float half = std::max(line->width, 1e-4f) * 0.5f;
        float along = 0.0f;
        glm::vec3 prev_l{}, prev_r{};
        glm::vec4 prev_c{};
        float prev_u = 0.0f;
        for (size_t i = 0; i < pts.size(); ++i) {
          // The ribbon's direction at a joint is the mean of the incoming and outgoing directions,
          // so both segments share the same two edge points and leave no gap. The ends have one
          // neighbour and use that segment alone; segments without length are passed over.
          const glm::vec3 d_in = i > 0 ? pts[i] - pts[i - 1] : pts[1] - pts[0];
          const glm::vec3 d_out = i + 1 < pts.size() ? pts[i + 1] - pts[i] : d_in;
          glm::vec3 dir = glm::length(d_in) > 1e-6f ? glm::normalize(d_in) : glm::vec3(0, 0, 1);
          if (glm::length(d_out) > 1e-6f) dir = glm::normalize(dir + glm::normalize(d_out));
          const glm::vec3 facing =
              line->lie_flat ? glm::vec3(0, 1, 0) : glm::normalize(cam_pos - pts[i]);
          glm::vec3 side = glm::cross(facing, dir);
          // Facing and direction run parallel when a line points straight at the viewer or, lying
          // flat, straight up. The cross product is then zero and cannot be normalised, so world x
          // takes its place.
          side = glm::length(side) > 1e-6f ? glm::normalize(side) * half : glm::vec3(half, 0, 0);
          if (i > 0) along += glm::length(pts[i] - pts[i - 1]);
          const float t = total > 0.0f ? along / total : 0.0f;
          const glm::vec4 col = glm::mix(line->start_color, line->end_color, t);
          const float u = t;
          const glm::vec3 l = pts[i] - side, rr = pts[i] + side;
          // From the second point on, each one closes a quad of two triangles with the point
          // before it, so n points give 6 * (n - 1) vertices.
          if (i > 0) {
            const glm::vec3 n = facing;
            stream_.push_back({prev_l, n, {prev_u, 0.0f}, prev_c});
            stream_.push_back({prev_r, n, {prev_u, 1.0f}, prev_c});
            stream_.push_back({rr, n, {u, 1.0f}, col});
            stream_.push_back({prev_l, n, {prev_u, 0.0f}, prev_c});
            stream_.push_back({rr, n, {u, 1.0f}, col});
            stream_.push_back({l, n, {u, 0.0f}, col});
          }
          prev_l = l;
          prev_r = rr;
          prev_c = col;
          prev_u = u;
        }
        it.count = static_cast<int>(stream_.size()) - it.first;
        glm::vec3 mid(0.0f);
        for (const glm::vec3& p : pts) mid += p;
        it.depth = glm::length(mid / static_cast<float>(pts.size()) - cam_pos);
        see_through.push_back(it);
      } else if (auto* ps = dynamic_cast<ParticleSystem*>(c)) {
        const auto& parts = ps->particles();
        if (parts.empty() || !effects_on_) continue;
        Item it;
        it.first = static_cast<int>(stream_.size());
        it.mat.mode = 1;
        it.mat.blend = ps->additive ? 2 : 1;
        it.mat.texture = blob_;
        it.mat.cull = false;
        const glm::mat4 to_world =
            ps->world_space ? glm::mat4(1.0f) : o->transform().local_to_world();
        auto& order = particle_order_;
        order.clear();
        order.reserve(parts.size());
        for (const auto& p : parts) {
          const glm::vec3 wp(to_world * glm::vec4(p.position, 1.0f));
          // Squared distance is enough for sorting and saves a root. The pointers into the
          // particle list are used up before the next component is looked at.
          order.emplace_back(glm::dot(wp - cam_pos, wp - cam_pos), &p);
        }
        // Adding light gives the same sum in any order, so additive particles skip the sort.
        if (!ps->additive)
          std::sort(order.begin(), order.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [dist, p] : order) {
          const glm::vec3 wp(to_world * glm::vec4(p->position, 1.0f));
          // A particle without a lifetime counts as finished, which avoids dividing by zero.
          const float t = p->lifetime > 0.0f ? std::clamp(p->age / p->lifetime, 0.0f, 1.0f) : 1.0f;
          const glm::vec4 col = glm::mix(ps->start_color, ps->end_color, t);
          // The quad is spanned by the camera's own axes, so it is parallel to the screen wherever
          // the particle is.
          const glm::vec3 rx = cam_right * (p->size * 0.5f), uy = cam_up * (p->size * 0.5f);
          const glm::vec3 n = -glm::normalize(cam_rot * glm::vec3(0, 0, 1));
          const StreamVertex a{wp - rx - uy, n, {0, 0}, col}, b{wp + rx - uy, n, {1, 0}, col},
              cc{wp + rx + uy, n, {1, 1}, col}, d{wp - rx + uy, n, {0, 1}, col};
          stream_.insert(stream_.end(), {a, b, cc, a, cc, d});
        }
        it.count = static_cast<int>(stream_.size()) - it.first;
        // The system is sorted against other see-through items as one, by its object's position,
        // not particle by particle.
        it.depth = glm::length(o->transform().position() - cam_pos);
        see_through.push_back(it);
      } else if (auto* label = dynamic_cast<Label*>(c);
                 label && label->world_space && font && font_texture_) {
        const RectTransform* rt = o->get_component<RectTransform>();
        // Without a RectTransform the box is made so large that it sets no practical limit, and
        // the last argument tells the layout that there is none.
        const glm::vec2 box = rt ? rt->size : glm::vec2(1e6f);
        const draw::TextLayout lay = draw::layout_text(
            *font, label->runs(), label->font_size, label->bold, label->align, box, rt != nullptr);
        if (lay.quads.empty()) continue;
        Item it;
        it.first = static_cast<int>(stream_.size());
        it.mat.mode = 2;
        it.mat.blend = 1;
        it.mat.texture = font_texture_;
        it.mat.color = label->color;
        it.mat.cull = false;
        const glm::mat4 m = o->transform().local_to_world();
        // The label's normal is its local -z. The w of 0 keeps the object's position out of the
        // result.
        const glm::vec3 n = glm::normalize(glm::vec3(m * glm::vec4(0, 0, -1, 0)));
        for (const draw::TextQuad& q : lay.quads) {
          if (q.icon) continue;
          auto at = [&](float x, float y) {
            return glm::vec3(m * glm::vec4(x * kWorldTextScale, y * kWorldTextScale, 0, 1));
          };
          // The atlas's v runs down its rows; the quad's top takes uv_min.y.
          const StreamVertex a{at(q.min.x, q.min.y), n, {q.uv_min.x, q.uv_max.y}, glm::vec4(1.0f)};
          const StreamVertex b{at(q.max.x, q.min.y), n, {q.uv_max.x, q.uv_max.y}, glm::vec4(1.0f)};
          const StreamVertex cc{at(q.max.x, q.max.y), n, {q.uv_max.x, q.uv_min.y}, glm::vec4(1.0f)};
          const StreamVertex d{at(q.min.x, q.max.y), n, {q.uv_min.x, q.uv_min.y}, glm::vec4(1.0f)};
          stream_.insert(stream_.end(), {a, b, cc, a, cc, d});
        }
        it.count = static_cast<int>(stream_.size()) - it.first;
        it.depth = glm::length(o->transform().position() - cam_pos);
        see_through.push_back(it);
      }
    }
  }

  static_.end_frame();
  for (const StaticBatches::Batch* b : static_.draws()) {
    // Batch bounds are tested without a model matrix because the merged vertices are already in
    // world space; the Item keeps its identity matrices for the same reason.
    if (!frustum.sphere_visible(b->gpu.center, b->gpu.radius)) continue;
    Item it;
    it.mesh = &b->gpu;
    it.mat = material_state(b->material.get(), cache_, white_);
    drop_needless_cut(it.mat, b->gpu);
    it.depth = glm::length(b->gpu.center - cam_pos);
    opaque.push_back(it);
  }
  if (shadows)
    for (const StaticBatches::Batch* b : static_.shadows()) {
      // These skip the camera's view test for the same reason as the single casters; shadow_pass()
      // does its own culling. The depth pass reads no material, so none is filled in.
      Item it;
      it.mesh = &b->gpu;
      it.casts = true;
      casters.push_back(it);
    }

  // The shadow map covers a sphere around the near part of the view, in
  // steps of whole texels so shadow edges do not crawl as the camera moves.
  glm::mat4 light_vp(1.0f);
  if (shadows && !casters.empty()) {
    // The near part of the view as eight corners. The window's half sizes are per unit of
    // distance, so multiplying by d gives its extent at that depth.
    const float near_d = cam->near_clip;
    const float far_d = std::min(cam->far_clip, kShadowDistance);
    const ViewWindow v = view_window(cam->field_of_view, aspect, cam->tall_spans_width);
    glm::vec3 corners[8];
    int k = 0;
    for (float d : {near_d, far_d})
      for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
          corners[k++] = cam_pos + cam_rot * glm::vec3(sx * v.half_width * d,
                                                       (v.centre_y + sy * v.half_height) * d, d);
    glm::vec3 centre(0.0f);
    for (const glm::vec3& p : corners) centre += p / 8.0f;
    // A sphere has the same size whichever way the camera turns, so the map's scale does not
    // change with rotation. Rounding the radius up keeps tiny float differences from changing the
    // texel size.
    float radius = 0.0f;
    for (const glm::vec3& p : corners) radius = std::max(radius, glm::length(p - centre));
    radius = std::ceil(radius);
    // lookAt needs an up vector that is not parallel to the view direction, so a nearly vertical
    // light uses z.
    const glm::vec3 up = std::abs(light_fwd.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // Looks from the world's origin and not from the camera, so the grid of texels stays fixed in
    // the world while the light does not turn.
    const glm::mat4 light_view = glm::lookAtLH(glm::vec3(0.0f), light_fwd, up);
    glm::vec3 c = glm::vec3(light_view * glm::vec4(centre, 1.0f));
    // World units per texel. With radius 32 and a map of 1024 this is 0.0625, and a centre at 10.1
    // snaps down to 10.0625.
    const float texel = 2.0f * radius / static_cast<float>(shadow_size_);
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    // The near side is pulled back towards the light so that casters outside the sphere are still
    // recorded. Depth comes out as -1..1, which the lit shader's * 0.5 + 0.5 depends on.
    const glm::mat4 proj = glm::orthoLH_NO(c.x - radius, c.x + radius, c.y - radius, c.y + radius,
                                           c.z - radius - kCasterReach, c.z + radius);
    light_vp = proj * light_view;
    const glm::mat4 near_proj = cam->projection_matrix(aspect, far_d);
    TQ_PROFILE_SCOPE("render.shadows");
    shadow_pass(casters, light_vp, near_proj * view, light_fwd);
    // Handed to the rasteriser now, before the view's framebuffer is bound.
    if (profile::kEnabled) Finish(); else Flush();
  }

  BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
  Viewport(0, 0, w, h);
  first_row = std::clamp(first_row, 0, h);
  // Bounded below by first_row so that the scissor height cannot be negative, which GL rejects.
  end_row = std::clamp(end_row, first_row, h);
  const bool clipped = first_row > 0 || end_row < h;
  if (clipped) {
    // The rows hidden under the UI are neither cleared nor shaded.
    Enable(GL_SCISSOR_TEST);
    Scissor(0, first_row, w, end_row - first_row);
  }
  DepthMask(GL_TRUE);
  ClearColor(cam->clear_color.r, cam->clear_color.g, cam->clear_color.b, 1.0f);
  Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // The lights and the fog, set once a frame on each program that draws.
  const bool shadow_map = shadows && !casters.empty();
  FrameUniforms& fu = frame_uniforms_;
  fu.view_proj = view_proj;
  fu.light_vp = light_vp;
  fu.to_light = to_light;
  fu.light_color = light_color;
  // The sun's direction turned round horizontally and tilted up. The constant upward part keeps
  // the vector from being zero when the sun is straight overhead.
  fu.fill_dir =
      glm::normalize(glm::vec3(-to_light.x, 0.35f, -to_light.z) + glm::vec3(0.0f, 0.001f, 0.0f));
  fu.fill_color = light_color * 0.22f;
  fu.ambient = ambient;
  fu.camera = cam_pos;
  fu.fog_color = glm::mix(glm::vec3(cam->clear_color), glm::vec3(1.0f), 0.35f);
  fu.fog = glm::vec2(kFogDensity, kFogMost);
  // Stopping at the far clip makes the land take on the horizon's colour before the far plane cuts
  // it off.
  fu.fog_end = std::min(cam->far_clip, kFogEnd);
  ActiveTexture(GL_TEXTURE1);
  BindTexture(GL_TEXTURE_2D, shadow_tex_);
  ActiveTexture(GL_TEXTURE0);

  Enable(GL_DEPTH_TEST);
  DepthFunc(GL_LEQUAL);
  DepthMask(GL_TRUE);
  Disable(GL_BLEND);
  CullFace(GL_BACK);
  // Only what may lose pixels to its alpha pays for the program that can: a
  // shader that discards keeps the rasteriser from testing depth before it
  // shades, so every hidden pixel of it would be shaded too.
  Program* current = nullptr;
  // Draws one Item, opaque or see-through; blending and depth writes are set by the loop that
  // calls it. Tracking the current program saves switching when neighbours in the list share one.
  auto draw_item = [&](const Item& it) {
    Program* program = surface(it.mat.mode, shadow_map, it.mat.alpha_cut > 0.0f);
    if (!program) return;
    Program& lit = *program;
    if (&lit != current) {
      lit.use();
      current = &lit;
    }
    bind_material_state(lit, it.mat);
    if (it.mesh) {
      lit.set("u_model", it.model);
      lit.set("u_normal_matrix", it.normal_matrix);
      // The meshes wind clockwise seen from outside; a mirroring transform flips that.
      FrontFace(it.mirrored ? GL_CCW : GL_CW);
      // In world units. Streamed geometry below gets none, as it is drawn unlit or as text and
      // reads no shadow map.
      lit.set("u_normal_bias", 0.06f);
      BindVertexArray(it.mesh->vao);
      DrawElements(GL_TRIANGLES, it.mesh->index_count, GL_UNSIGNED_INT, nullptr);
    } else {
      lit.set("u_model", glm::mat4(1.0f));
      lit.set("u_normal_matrix", glm::mat4(1.0f));
      FrontFace(GL_CW);
      lit.set("u_normal_bias", 0.0f);
      BindVertexArray(stream_vao_);
      DrawArrays(GL_TRIANGLES, it.first, it.count);
    }
    ++draw_calls_;
  };
  // Front to back: the depth test then skips hidden pixels early.
  std::sort(opaque.begin(), opaque.end(),
            [](const Item& a, const Item& b) { return a.depth < b.depth; });
  {
    TQ_PROFILE_SCOPE("render.opaque");
    for (const Item& it : opaque) draw_item(it);
    if (profile::kEnabled) Finish();
  }
  {
    TQ_PROFILE_SCOPE("render.sky");
    draw_sky(*cam, view_proj, to_light);
    if (profile::kEnabled) Finish();
  }
  // draw_sky() put its own program in use, so the next draw_item() must not assume that its last
  // one still is.
  current = nullptr;

  if (!see_through.empty()) {
    TQ_PROFILE_SCOPE("render.see_through");
    if (!stream_.empty()) {
      BindBuffer(GL_ARRAY_BUFFER, stream_vbo_);
      // Uploads the vertices of lines, particles and labels together; first and count of each Item
      // index into this one buffer.
      BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream_.size() * sizeof(StreamVertex)),
                 stream_.data(), GL_STREAM_DRAW);
    }
    // Back to front; at equal depth in the order they were found, the place
    // breaking ties so that the sort needs no buffer of its own (a depth that
    // is not a number counts as farthest, which keeps the order a true one).
    for (size_t i = 0; i < see_through.size(); ++i) {
      see_through[i].place = i;
      if (std::isnan(see_through[i].depth))
        see_through[i].depth = std::numeric_limits<float>::infinity();
    }
    std::sort(see_through.begin(), see_through.end(), [](const Item& a, const Item& b) {
      return a.depth != b.depth ? a.depth > b.depth : a.place < b.place;
    });
    Enable(GL_BLEND);
    // The depth test stays on, so walls still hide these surfaces, but they write no depth and so
    // do not cut away one another.
    DepthMask(GL_FALSE);
    for (const Item& it : see_through) {
      if (it.mat.blend == 2) {
        // Adds the colour weighted by its alpha and leaves the target's alpha alone: 0.8 at alpha
        // 0.5 over 0.3 gives 0.7.
        BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      } else {
        // Alpha has its own factors so that an opaque target stays opaque: 0.5 over 1.0 gives 0.5
        // + 1.0 * 0.5 = 1.0. With the colour's factors it would drop to 0.75.
        BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      }
      draw_item(it);
    }
    DepthMask(GL_TRUE);
    Disable(GL_BLEND);
    if (profile::kEnabled) Finish();
  }
  if (show_colliders_) draw_colliders(view_proj);
  // Offset, culling and winding go back to GL's defaults, so that later drawing does not inherit
  // the clockwise front faces used here.
  Disable(GL_POLYGON_OFFSET_FILL);
  Disable(GL_CULL_FACE);
  FrontFace(GL_CCW);
  BindVertexArray(0);
  if (clipped) Disable(GL_SCISSOR_TEST);
}

}  // namespace tq::gl
