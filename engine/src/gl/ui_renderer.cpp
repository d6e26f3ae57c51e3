/*
 * Draws the 2D interface over the bound framebuffer: the scene's canvas objects by sort order,
 * then the overlay boxes on top. Drawing calls only append vertices to one batch and cut it into
 * runs wherever the texture, the kind of shader or a clear changes; draw_runs then uploads the
 * batch once and plays the runs in order. With no depth test, that order alone decides what covers
 * what. Text layouts are cached between frames under keys made of all that shapes them. init must
 * succeed before draw, and prepare, when used, comes before the draw of the same frame.
 */
#include "gl/ui_renderer.h"

#include <algorithm>
#include <cmath>

#include "core/block_pool.h"
#include "engine/ui.h"
#include "gl/font.h"
#include "gl/overlays.h"

namespace tq::gl {
namespace {

// On a 1920 by 1080 screen, pixel (0, 0) becomes (-1, 1) and (1920, 1080) becomes (1, -1). The two
// extra attributes pass through untouched: the offset from the box's centre with its half size,
// and a set of per-quad options.
const char* kUiVertex = R"(
in vec2 a_position;
in vec2 a_uv;
in vec4 a_color;
in vec4 a_extra0;
in vec4 a_extra1;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_rect;
out vec4 v_misc;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_rect = a_extra0;
  v_misc = a_extra1;
  // Pixels with the top-left origin to clip space.
  gl_Position = vec4(a_position.x / u_screen.x * 2.0 - 1.0, 1.0 - a_position.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

// Shapes (images, plates, bars, with rounded corners) and text have programs
// of their own: a software rasteriser would run both halves of a shader that
// chose between them for every pixel.
const char* kUiShapeFragment = R"(
in vec2 v_uv;
in vec4 v_color;
in vec4 v_rect;
in vec4 v_misc;
uniform sampler2D u_tex;
out vec4 o_color;
void main() {
  vec4 c = v_color * texture(u_tex, v_uv);
  float r = v_misc.x;
  if (r > 0.0) {
    vec2 q = abs(v_rect.xy) - (v_rect.zw - vec2(r));
    float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    c.a *= clamp(0.5 - dist, 0.0, 1.0);
  }
  o_color = c;
}
)";

// The atlas value d rises towards the inside of a glyph, and fwidth makes the soft edge follow the
// size on screen. The floor of 0.004 keeps the two smoothstep edges apart where d is flat, since
// equal edges give an undefined result. The rim starts at a lower d than the fill, so it reaches
// further out, at 0.6 of the label's alpha.
const char* kUiTextFragment = R"(
in vec2 v_uv;
in vec4 v_color;
in vec4 v_rect;
in vec4 v_misc;
uniform sampler2D u_font;
out vec4 o_color;
void main() {
  float d = texture(u_font, v_uv).r;
  float w = max(fwidth(d) * 0.75, 0.004);
  float fill = smoothstep(0.706 - w, 0.706 + w, d);
  if (v_misc.z > 0.5) {
    // A thin dark rim keeps light text legible over the 3D view.
    float rim = smoothstep(0.48 - w, 0.48 + w, d);
    vec3 c = mix(vec3(0.03, 0.04, 0.06), v_color.rgb, fill);
    o_color = vec4(c, v_color.a * max(fill, rim * 0.6));
  } else {
    o_color = vec4(v_color.rgb, v_color.a * fill);
  }
}
)";

// The search starts at the object itself and passes over disabled buttons, so a disabled one
// inside an enabled one answers with the outer. Null when there is none.
const Button* owner_button(const GameObject& o) {
  for (const GameObject* p = &o; p; p = p->transform().parent())
    if (auto* b = p->get_component<Button>(); b && b->enabled()) return b;
  return nullptr;
}

// Interactable is tested first, so a disabled button never shows its pressed colour.
glm::vec4 tint_of(const Button& b) {
  if (!b.interactable) return b.disabled_color;
  return b.pressed() ? b.pressed_color : b.normal_color;
}

}  // namespace

// The texture and buffer names held here are not deleted by this; shutdown does that.
UiRenderer::~UiRenderer() = default;

// Keeps a pointer to the cache, which must outlive the drawing. On a failed build it returns false
// before any buffer or texture is made.
bool UiRenderer::init(GpuCache& cache, std::string& error) {
  cache_ = &cache;
  if (!shapes_.build("ui shapes", kUiVertex, kUiShapeFragment, error)) return false;
  if (!text_.build("ui text", kUiVertex, kUiTextFragment, error)) return false;
  GenVertexArrays(1, &vao_);
  GenBuffers(1, &vbo_);
  BindVertexArray(vao_);
  BindBuffer(GL_ARRAY_BUFFER, vbo_);
  const GLsizei stride = sizeof(Vertex);
  auto attr = [&](GLuint slot, int count, size_t offset) {
    EnableVertexAttribArray(slot);
    // The vertex array remembers the buffer bound at this call, so vbo_ has to be bound by now,
    // and later uploads into the same buffer need no new set-up.
    VertexAttribPointer(slot, count, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offset));
  };
  attr(kPosition, 2, offsetof(Vertex, pos));
  attr(kUv, 2, offsetof(Vertex, uv));
  attr(kColor, 4, offsetof(Vertex, color));
  attr(kExtra0, 4, offsetof(Vertex, rect));
  attr(kExtra1, 4, offsetof(Vertex, misc));
  BindVertexArray(0);
  GenTextures(1, &white_);
  // One white pixel lets plain shapes go through the textured shader: their colour is multiplied
  // by 1.
  upload_rgba(white_, 1, 1, {255, 255, 255, 255}, true, false, false);
  if (const draw::Font* f = draw::default_font()) {
    GenTextures(1, &font_tex_);
    BindTexture(GL_TEXTURE_2D, font_tex_);
    // Rows of the atlas are one byte per pixel and tightly packed; with the default alignment of
    // 4, a width that is no multiple of 4 would be read skewed.
    PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    TexImage2D(GL_TEXTURE_2D, 0, GL_R8, f->atlas_width(), f->atlas_height(), 0, GL_RED,
               GL_UNSIGNED_BYTE, f->atlas().data());
    // The default minifying filter expects mipmaps, and without them the texture would be
    // incomplete.
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  return true;
}

void UiRenderer::shutdown() {
  // The GL entry points are pointers; a null one means they were never loaded, so there is nothing
  // to delete.
  if (!DeleteTextures) return;
  shapes_.release();
  text_.release();
  if (white_) DeleteTextures(1, &white_), white_ = 0;
  if (font_tex_) DeleteTextures(1, &font_tex_), font_tex_ = 0;
  if (vbo_) DeleteBuffers(1, &vbo_), vbo_ = 0;
  if (vao_) DeleteVertexArrays(1, &vao_), vao_ = 0;
}

// Zero stands for the white pixel. The pending quads are flushed before the state changes, because
// flush labels them with the state it finds. Coming from text, a flush is needed even for the same
// texture, as the program differs.
void UiRenderer::set_texture(GLuint t) {
  if (!t) t = white_;
  if (t == texture_ && !text_batch_) return;
  flush();
  texture_ = t;
  text_batch_ = false;
}

// texture_ stays as it was: text runs do not read it.
void UiRenderer::begin_text() {
  if (text_batch_) return;
  flush();
  text_batch_ = true;
}

// Closes the run of vertices added since the last one. With 12 vertices already in runs and 6 new
// ones, it records first 12, count 6. With none new it records nothing, so callers may flush
// freely.
void UiRenderer::flush() {
  if (batch_.size() == run_start_) return;
  runs_.push_back({text_batch_ ? Run::kText : Run::kShapes, texture_ ? texture_ : white_,
                   run_start_, batch_.size() - run_start_});
  run_start_ = batch_.size();
}

// Plays the frame and empties the lists. The caller must have bound the vertex array and put the
// font on texture unit 1. A frame may hold clears alone, so the runs are played even when there is
// nothing to upload.
void UiRenderer::draw_runs() {
  flush();
  if (!batch_.empty()) {
    // The frame's quads go up in one upload: each upload costs the driver a
    // buffer of its own, where the draws only read from this one.
    BindBuffer(GL_ARRAY_BUFFER, vbo_);
    BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_.size() * sizeof(Vertex)),
               batch_.data(), GL_STREAM_DRAW);
  }
  for (const Run& r : runs_) {
    switch (r.kind) {
      case Run::kText:
        text_.use();
        DrawArrays(GL_TRIANGLES, static_cast<GLint>(r.first), static_cast<GLsizei>(r.count));
        break;
      case Run::kShapes:
        shapes_.use();
        ActiveTexture(GL_TEXTURE0);
        BindTexture(GL_TEXTURE_2D, r.texture);
        DrawArrays(GL_TRIANGLES, static_cast<GLint>(r.first), static_cast<GLsizei>(r.count));
        break;
      case Run::kClear:
        // A clear ignores the viewport but obeys the scissor box, which confines it to this
        // rectangle.
        Enable(GL_SCISSOR_TEST);
        Scissor(r.clear.x, r.clear.y, r.clear.z, r.clear.w);
        ClearColor(r.color.r, r.color.g, r.color.b, 1.0f);
        Clear(GL_COLOR_BUFFER_BIT);
        Disable(GL_SCISSOR_TEST);
        break;
    }
  }
  runs_.clear();
  batch_.clear();
  run_start_ = 0;
}

// Center, size and radius are in canvas units with y up; uv holds the corners (u0, v0, u1, v1).
// Invisible and empty boxes add nothing.
void UiRenderer::rect(const glm::vec2& center, const glm::vec2& size, const glm::vec4& color,
                      float radius, GLuint texture, const glm::vec4& uv) {
  if (color.a <= 0.0f || size.x == 0.0f || size.y == 0.0f) return;
  const glm::vec2 c = Canvas::canvas_to_screen(center, screen_);
  const glm::vec2 h = glm::abs(size) * 0.5f * scale_;
  // The radius stops at half the shorter side: 34 on a box 40 high becomes 20, a half-round end.
  const float r = std::min({radius * scale_, h.x, h.y});
  // Only a box with full alpha, square corners and no picture qualifies, since a clear neither
  // blends nor samples.
  if (color.a >= 1.0f && r <= 0.0f && (texture == white_ || texture == 0)) {
    // An opaque plain box (the banner's strip) is a clear of its pixels, which
    // a software rasteriser does far faster than it shades and blends them.
    // The pixels are those whose centres the box covers, as a drawn quad's.
    const int x0 = static_cast<int>(std::ceil(c.x - h.x - 0.5f));
    // Edges at 10.2 and 20.6 give x0 = 10 and x1 = 21: pixels 10 to 20, with centres from 10.5 to
    // 20.5.
    const int x1 = static_cast<int>(std::ceil(c.x + h.x - 0.5f));
    // Scissor rows count from the bottom, so the box's lower edge gives y0. On a screen 1080 high,
    // edges at 900 and 1000 from the top become rows 80 up to 180.
    const int y0 = static_cast<int>(std::ceil(screen_.y - (c.y + h.y) - 0.5f));
    const int y1 = static_cast<int>(std::ceil(screen_.y - (c.y - h.y) - 0.5f));
    if (x1 <= x0 || y1 <= y0) return;
    // Quads added so far must be drawn before the clear, or they would end up over it.
    flush();
    Run clear{Run::kClear, 0, 0, 0};
    clear.clear = {x0, y0, x1 - x0, y1 - y0};
    clear.color = color;
    runs_.push_back(clear);
    return;
  }
  set_texture(texture);
  // The shader cuts the corners by distance to the rounded outline. For half size (50, 20) and r =
  // 10, the corner (50, 20) gives q = (10, 10) and a distance of about 4.1, so alpha 0; the middle
  // of the side (50, 0) gives distance 0, so half alpha. With r = 0 the test is skipped.
  const glm::vec4 misc(r, 0.0f, 0.0f, 0.0f);
  // Corners in pixels (y down): bottom-left of the box takes (u0, v0).
  const Vertex bl{{c.x - h.x, c.y + h.y}, {uv.x, uv.y}, color, {-h.x, -h.y, h.x, h.y}, misc};
  const Vertex br{{c.x + h.x, c.y + h.y}, {uv.z, uv.y}, color, {h.x, -h.y, h.x, h.y}, misc};
  const Vertex tr{{c.x + h.x, c.y - h.y}, {uv.z, uv.w}, color, {h.x, h.y, h.x, h.y}, misc};
  const Vertex tl{{c.x - h.x, c.y - h.y}, {uv.x, uv.w}, color, {-h.x, h.y, h.x, h.y}, misc};
  batch_.insert(batch_.end(), {bl, br, tr, bl, tr, tl});
}

// Quads are placed in canvas units around center. An icon goes through rect, which ends the text
// run, so begin_text is called for each glyph rather than once: a line with an icon in the middle
// makes three runs.
void UiRenderer::text(const draw::TextLayout& layout, const glm::vec2& center,
                      const glm::vec4& color, float scale) {
  if (color.a <= 0.0f) return;
  // The weighted brightness decides on the dark rim: yellow (1, 0.8, 0.15) comes to about 0.79 and
  // gets one, pure red at 0.3 does not.
  const float luma = 0.3f * color.r + 0.59f * color.g + 0.11f * color.b;
  const glm::vec4 misc(0.0f, 1.0f, luma > 0.55f ? 1.0f : 0.0f, 0.0f);
  for (const draw::TextQuad& q : layout.quads) {
    const glm::vec2 lo = center + q.min * scale, hi = center + q.max * scale;
    if (q.icon) {
      // Icons keep their own colours; only the label's alpha fades them.
      const TexturePtr atlas = icon_atlas();
      rect((lo + hi) * 0.5f, hi - lo, glm::vec4(1.0f, 1.0f, 1.0f, color.a), 0.0f,
           cache_->texture(atlas), {q.uv_min.x, q.uv_min.y, q.uv_max.x, q.uv_max.y});
      continue;
    }
    begin_text();
    const glm::vec2 a = Canvas::canvas_to_screen(lo, screen_),
                    b = Canvas::canvas_to_screen(hi, screen_);
    // a is the bottom-left in pixels (larger y), b the top-right; the atlas's
    // rows run downwards, so the glyph's top takes uv_min.y.
    const Vertex bl{{a.x, a.y}, {q.uv_min.x, q.uv_max.y}, color, glm::vec4(0.0f), misc};
    const Vertex br{{b.x, a.y}, {q.uv_max.x, q.uv_max.y}, color, glm::vec4(0.0f), misc};
    const Vertex tr{{b.x, b.y}, {q.uv_max.x, q.uv_min.y}, color, glm::vec4(0.0f), misc};
    const Vertex tl{{a.x, b.y}, {q.uv_min.x, q.uv_min.y}, color, glm::vec4(0.0f), misc};
    batch_.insert(batch_.end(), {bl, br, tr, bl, tr, tl});
  }
}

// Layers go from back to front: focus ring, image or button plate, slider, label. Without a
// RectTransform the object takes the whole canvas as its box.
void UiRenderer::draw_object(GameObject& o) {
  const RectTransform* rt = o.get_component<RectTransform>();
  const glm::vec2 canvas = Canvas::canvas_size_for(screen_);
  glm::vec2 center = rt ? rt->canvas_center() : glm::vec2(0.0f);
  glm::vec2 size = rt ? rt->canvas_size() : canvas;

  // The state of the button this object belongs to: its own colours, a
  // slight shrink while pressed, and the disabled colour on its insides.
  glm::vec4 tint(1.0f);
  const Button* own = o.get_component<Button>();
  // A disabled button counts as absent here, so it gets no plate, though an enabled one further up
  // may still tint this object.
  if (own && !own->enabled()) own = nullptr;
  if (const Button* b = owner_button(o)) {
    const glm::vec4 t = tint_of(*b);
    if (b == own) {
      tint = t;
    } else if (!b->interactable) {
      tint = t;
    }
    if (b->pressed() && b->interactable) {
      // Scaling about the button's own centre keeps its insides together: a child 100 units to the
      // right moves to 95.
      const RectTransform* brt = b->game_object().get_component<RectTransform>();
      const glm::vec2 bc = brt ? brt->canvas_center() : center;
      center = bc + (center - bc) * 0.95f;
      size *= 0.95f;
    }
  }

  if (&o == focused_) {
    // The ring of the control Tab chose.
    rect(center, size + glm::vec2(36.0f), glm::vec4(1.0f, 0.8f, 0.15f, 1.0f), 34.0f, white_);
    rect(center, size + glm::vec2(10.0f), glm::vec4(0.05f, 0.06f, 0.09f, 0.9f), 26.0f, white_);
  }

  const Image* img = o.get_component<Image>();
  if (img && img->enabled()) {
    const GLuint tex = img->texture ? cache_->texture(img->texture) : white_;
    // uv_rect is a corner and a size, while rect wants two corners: (0.25, 0, 0.5, 1) becomes
    // (0.25, 0, 0.75, 1).
    const glm::vec4& r = img->uv_rect;
    rect(center, size, img->color * tint, img->corner_radius, tex,
         {r.x, r.y, r.x + r.z, r.y + r.w});
  } else if (own) {
    // A button without an image of its own gets a plain plate.
    rect(center + glm::vec2(0, -6), size, glm::vec4(0.02f, 0.05f, 0.12f, 0.35f * tint.a), 22.0f,
         white_);
    rect(center, size, glm::vec4(0.16f, 0.44f, 0.82f, 1.0f) * tint, 22.0f, white_);
  }

  if (const Slider* s = o.get_component<Slider>(); s && s->enabled()) {
    // A control that is switched off is dimmed; a read-only bar (no handle) is not.
    const glm::vec4 dim =
        s->interactable || !s->show_handle ? glm::vec4(1.0f) : glm::vec4(0.6f, 0.6f, 0.6f, 0.7f);
    const float track_h = std::max(8.0f, size.y * 0.4f);
    rect(center, {size.x, track_h}, s->background_color * dim, track_h * 0.5f, white_);
    // The fill grows from the left edge: at t = 0.25 a track 200 wide from -100 gets a fill 50
    // wide centred on -75, ending at -50.
    const float t = s->normalized_value();
    const float left = center.x - size.x * 0.5f;
    if (t > 0.0f)
      rect({left + size.x * t * 0.5f, center.y}, {size.x * t, track_h}, s->fill_color * dim,
           track_h * 0.5f, white_);
    if (s->show_handle) {
      // The handle stays wider than the track even on a thin slider: a height of 10 gives a track
      // of 8 and a handle of 12.8.
      const float d = std::max(size.y, track_h * 1.6f);
      const glm::vec2 hc(left + size.x * t, center.y);
      rect(hc + glm::vec2(0, -3), {d, d}, glm::vec4(0, 0, 0, 0.3f * dim.a), d * 0.5f, white_);
      rect(hc, {d, d}, glm::vec4(0.97f, 0.98f, 1.0f, 1.0f) * dim, d * 0.5f, white_);
    }
  }

  if (const Label* l = o.get_component<Label>();
      l && l->enabled() && !l->world_space && !l->text.empty()) {
    const draw::Font* font = draw::default_font();
    if (font) {
      // While the button is pressed the box is the shrunk one, so the label looks up a second
      // layout.
      const draw::TextLayout& lay = layout(*font, *l, size);
      // A label on the button's own object keeps its colour in each state; one on a child object
      // takes the disabled tint.
      text(lay, center, l->color * (own ? glm::vec4(1.0f) : tint));
    }
  }
}

// The key is the text, a zero byte, the raw bits of three floats and the tail, so sizes must match
// exactly. The font is not part of it: callers have to pass the same one throughout. A hit stamps
// the entry with this frame; a miss returns null and leaves the key in layout_key_ for new_layout.
const draw::TextLayout* UiRenderer::find_layout(std::string_view text, float font_size,
                                                const glm::vec2& box, std::string_view tail) {
  std::string& key = layout_key_;
  key.assign(text);
  key.push_back('\0');
  for (float f : {font_size, box.x, box.y})
    key.append(reinterpret_cast<const char*>(&f), sizeof f);
  key.append(tail);
  auto it = layouts_.find(key);
  if (it == layouts_.end()) return nullptr;
  it->second.used = frame_;
  return &it->second.layout;
}

// Call this right after a miss in find_layout, whose key it uses, and fill the result at once,
// since a reused entry may hold old quads.
draw::TextLayout& UiRenderer::new_layout() {
  // Layouts used this frame are spared, so the map may grow past the limit when one frame needs
  // more.
  if (layouts_.size() >= kMaxLayouts) forget_layouts(frame_);
  const auto it = detail::insert_from_spares(layouts_, spare_layouts_, layout_key_);
  it->second.used = frame_;
  return it->second.layout;
}

void UiRenderer::forget_layouts(uint64_t used_before) {
  for (auto it = layouts_.begin(); it != layouts_.end();) {
    const auto next = std::next(it);
    if (it->second.used < used_before) {
      // Spares are kept up to a limit for their memory; beyond it they are freed.
      if (spare_layouts_.size() < kMaxSpareLayouts)
        spare_layouts_.push_back(layouts_.extract(it));
      else
        layouts_.erase(it);
    }
    it = next;
  }
}

const draw::TextLayout& UiRenderer::layout(const draw::Font& font, const Label& l,
                                           const glm::vec2& box) {
  // A layout depends only on these, so labels showing the same text share it
  // and a label that stays the same is laid out once.
  const char flags = static_cast<char>((l.bold ? 1 : 0) | (l.rich_text ? 2 : 0) |
                                       (static_cast<int>(l.align) << 2));
  if (const draw::TextLayout* kept = find_layout(l.text, l.font_size, box, {&flags, 1}))
    return *kept;
  draw::TextLayout& lay = new_layout();
  // The label's runs are asked for only on a miss, so unchanged text costs a lookup.
  draw::layout_text(font, l.runs(), l.font_size, l.bold, l.align, box, lay);
  return lay;
}

const draw::TextLayout& UiRenderer::box_layout(const draw::Font& font, const draw::OverlayBox& b) {
  // Overlays are drawn every frame they are up (a banner all through a match):
  // their texts are laid out once, kept beside the labels' under keys of their
  // own (the last byte, 0xFF, is no label's).
  const glm::vec2 room = b.size - glm::vec2(20.0f, 0.0f);
  const char tail[2] = {b.bold ? '\1' : '\0', '\xFF'};
  if (const draw::TextLayout* kept = find_layout(b.text, b.font_size, room, {tail, 2}))
    return *kept;
  box_runs_.resize(1);
  // The single run is reused from box to box, so its fields are set anew each time.
  box_runs_[0].is_icon = false;
  box_runs_[0].text.assign(b.text);
  draw::TextLayout& lay = new_layout();
  draw::layout_text(font, box_runs_, b.font_size, b.bold, TextAlign::kCenter, room, lay);
  return lay;
}

void UiRenderer::draw_boxes(const std::vector<draw::OverlayBox>& boxes) {
  const draw::Font* font = draw::default_font();
  for (const draw::OverlayBox& b : boxes) {
    if (b.focused)
      rect(b.center, b.size + glm::vec2(24.0f), glm::vec4(1.0f, 0.78f, 0.15f, 1.0f),
           b.radius + 12.0f, white_);
    rect(b.center, b.size, b.color, b.radius, white_);
    if (!b.text.empty() && font) text(box_layout(*font, b), b.center, b.text_color);
  }
}

// Gathers the overlay boxes early to learn which rows they hide. The next draw uses these same
// boxes instead of asking again, so it should get the same w and h. Sizes below 1 are raised to 1,
// which keeps the scaling from dividing by zero.
draw::HiddenRows UiRenderer::prepare(int w, int h) {
  const glm::vec2 screen(static_cast<float>(std::max(w, 1)), static_cast<float>(std::max(h, 1)));
  draw::current_boxes(Canvas::canvas_size_for(screen), boxes_);
  prepared_ = true;
  return draw::hidden_rows(boxes_, screen);
}

void UiRenderer::draw(int w, int h) {
  screen_ = glm::vec2(static_cast<float>(std::max(w, 1)), static_cast<float>(std::max(h, 1)));
  scale_ = Canvas::scale_for(screen_);
  // Layouts no text has used for two seconds of frames make room for new ones.
  if (++frame_ % kForgetFrames == 0) forget_layouts(frame_ - kForgetFrames);
  Viewport(0, 0, w, h);
  Disable(GL_DEPTH_TEST);
  DepthMask(GL_FALSE);
  Disable(GL_CULL_FACE);
  Enable(GL_BLEND);
  // Alpha adds up as coverage: half over half gives 0.5 + 0.5 * 0.5 = 0.75, where the colour's
  // factors would give 0.5.
  BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (Program* p : {&text_, &shapes_}) {
    p->use();
    p->set("u_screen", screen_);
    p->set("u_tex", 0);
    p->set("u_font", 1);
  }
  ActiveTexture(GL_TEXTURE1);
  BindTexture(GL_TEXTURE_2D, font_tex_ ? font_tex_ : white_);
  // Back to unit 0, so that a texture bound while the objects are walked does not replace the font
  // on unit 1.
  ActiveTexture(GL_TEXTURE0);
  BindVertexArray(vao_);
  texture_ = white_;
  text_batch_ = false;
  focused_ = UiFocus::focused();

  // Canvases by sort order; within one, scene order.
  std::vector<Entry>& entries = entries_;
  entries.clear();
  for (GameObject* o : scene_objects()) {
    if (!o->active_in_hierarchy()) continue;
    const bool has_rect = o->get_component<RectTransform>() != nullptr;
    const Label* l = o->get_component<Label>();
    // Objects with neither a rectangle nor a screen label have no place on a canvas.
    if (!has_rect && !(l && !l->world_space)) continue;
    const Canvas* c = o->get_component_in_parent<Canvas>();
    // Objects under no canvas sort as order 0; the list's size before the push records the scene
    // order.
    entries.push_back({c ? c->sort_order : 0, entries.size(), o});
  }
  // The place breaks ties, so the sort needs no buffer of its own.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.order != b.order ? a.order < b.order : a.place < b.place;
  });
  for (const Entry& e : entries) draw_object(*e.obj);
  entries.clear();

  // Without a prepare for this frame the boxes are fetched now; the flag is dropped so that the
  // next frame cannot reuse them.
  if (!prepared_) draw::current_boxes(Canvas::canvas_size_for(screen_), boxes_);
  prepared_ = false;
  draw_boxes(boxes_);
  draw_runs();
  BindVertexArray(0);
  Disable(GL_BLEND);
  // A depth clear obeys this mask, so leaving it off would keep later clears from resetting the
  // depth buffer. The depth test and face culling stay off for the next pass to set.
  DepthMask(GL_TRUE);
}

}  // namespace tq::gl
