// Draws the canvases over the 3D view: images (rounded, textured, tinted by
// their button's state), buttons, sliders and labels with inline icons, in
// scene order within each canvas and canvases by sort order; then the
// advertising overlay or banner on top of everything.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "gl/font.h"
#include "gl/gpu_cache.h"
#include "gl/overlays.h"
#include "gl/program.h"

namespace tq {
class Button;
class Label;
class GameObject;
namespace draw {
class Font;
struct OverlayBox;
}  // namespace draw
}  // namespace tq

namespace tq::gl {

class UiRenderer {
 public:
  UiRenderer() = default;
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;
  ~UiRenderer();

  bool init(GpuCache& cache, std::string& error);
  void shutdown();
  // Before the frame's 3D view: the rows of a w×h frame that the UI will hide
  // wholly this frame (the advertising banner's strip).
  draw::HiddenRows prepare(int w, int h);
  // The UI over the frame; the overlay is the one prepare() found, when it
  // was called for this frame.
  void draw(int w, int h);
  GLuint font_texture() const { return font_tex_; }

 private:
  struct Vertex {
    glm::vec2 pos;
    glm::vec2 uv;
    glm::vec4 color;
    glm::vec4 rect;  // pixel offset from the box centre, half size in pixels
    glm::vec4 misc;  // corner radius (pixels), text (1), outline (1)
  };
  // A box in canvas units; uv as (u0, v0, u1, v1) with v up.
  void rect(const glm::vec2& center, const glm::vec2& size, const glm::vec4& color, float radius,
            GLuint texture, const glm::vec4& uv = {0, 0, 1, 1});
  void text(const draw::TextLayout& layout, const glm::vec2& center, const glm::vec4& color,
            float scale = 1.0f);
  void draw_object(GameObject& obj);
  const draw::TextLayout& layout(const draw::Font& font, const Label& label, const glm::vec2& box);
  const draw::TextLayout& box_layout(const draw::Font& font, const draw::OverlayBox& box);
  // The kept layout of `text` at this size in this box, `tail` the rest of
  // what it depends on; the key stays in layout_key_ for keep_layout.
  const draw::TextLayout* find_layout(std::string_view text, float font_size,
                                      const glm::vec2& box, std::string_view tail);
  const draw::TextLayout& keep_layout(draw::TextLayout layout);  // under the key just looked up
  void draw_boxes(const std::vector<draw::OverlayBox>& boxes);
  // The next quads are shapes with this texture, or text.
  void set_texture(GLuint t);
  void begin_text();
  void flush();

  Program shapes_, text_;
  GpuCache* cache_ = nullptr;
  GLuint vao_ = 0, vbo_ = 0, white_ = 0, font_tex_ = 0;
  GLuint texture_ = 0;
  bool text_batch_ = false;  // the batch is text, drawn with the font
  std::vector<Vertex> batch_;
  glm::vec2 screen_{1.0f};
  float scale_ = 1.0f;                   // pixels per canvas unit
  const GameObject* focused_ = nullptr;  // chosen with Tab, this frame
  std::unordered_map<std::string, draw::TextLayout> layouts_;
  std::string layout_key_;  // the key being looked up, kept for its memory
  std::vector<draw::OverlayBox> boxes_;  // the overlay of this frame
  bool prepared_ = false;
  // This frame's UI objects with their canvas's sort order and their place in
  // the scene, kept from frame to frame for their memory.
  struct Entry {
    int order;
    size_t place;
    GameObject* obj;
  };
  std::vector<Entry> entries_;
};

}  // namespace tq::gl
