// Draws the canvases over the 3D view: images (rounded, textured, tinted by
// their button's state), buttons, sliders and labels with inline icons, in
// scene order within each canvas and canvases by sort order; then the
// advertising overlay or banner on top of everything.
#pragma once

#include <cstdint>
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
  // A layout to be made under the key just looked up, with the memory of a
  // forgotten one when there is one.
  draw::TextLayout& new_layout();
  // Moves the layouts last used before that frame to the spares.
  void forget_layouts(uint64_t used_before);
  void draw_boxes(const std::vector<draw::OverlayBox>& boxes);
  // The next quads are shapes with this texture, or text.
  void set_texture(GLuint t);
  void begin_text();
  // Ends the run of quads being gathered; draw_runs() uploads every quad of the
  // frame at once and draws the runs (and the clears between them) in order.
  void flush();
  void draw_runs();

  Program shapes_, text_;
  GpuCache* cache_ = nullptr;
  GLuint vao_ = 0, vbo_ = 0, white_ = 0, font_tex_ = 0;
  GLuint texture_ = 0;
  bool text_batch_ = false;  // the batch is text, drawn with the font
  std::vector<Vertex> batch_;  // the frame's quads
  struct Run {
    enum Kind { kShapes, kText, kClear } kind;
    GLuint texture;  // of shapes
    size_t first, count;  // of batch_'s vertices
    glm::ivec4 clear{0};  // a clear's pixels: x, y, width, height (y up)
    glm::vec4 color{0.0f};
  };
  std::vector<Run> runs_;  // the frame's draws in order, kept for the memory
  size_t run_start_ = 0;   // the first vertex of the run being gathered
  glm::vec2 screen_{1.0f};
  float scale_ = 1.0f;                   // pixels per canvas unit
  const GameObject* focused_ = nullptr;  // chosen with Tab, this frame
  // Laid-out texts by what they depend on, each with the last frame it was
  // drawn; the texts a changing label showed (a clock) are forgotten after a
  // while and their entries serve the next texts.
  struct KeptLayout {
    draw::TextLayout layout;
    uint64_t used = 0;
  };
  static constexpr uint64_t kForgetFrames = 120;
  static constexpr size_t kMaxLayouts = 2048;
  static constexpr size_t kMaxSpareLayouts = 256;
  std::unordered_map<std::string, KeptLayout> layouts_;
  std::vector<decltype(layouts_)::node_type> spare_layouts_;
  uint64_t frame_ = 0;  // UI frames drawn
  std::vector<TextRun> box_runs_;  // an overlay box's text as runs, kept for the memory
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
