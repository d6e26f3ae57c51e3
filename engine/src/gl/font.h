// Label text: DejaVu Sans (regular and bold) baked into one signed-distance
// atlas, and the layout of a label's runs (text and inline icons) inside its
// rectangle. Nothing here needs a device; the UI renderer uploads the atlas
// and draws the quads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/ui.h"

namespace tq::draw {

// One glyph: its box from the pen on the baseline in em units (y up), its
// place in the atlas (texels) and how far the pen moves.
struct Glyph {
  glm::vec2 min{0.0f}, max{0.0f};
  glm::vec2 uv_min{0.0f}, uv_max{0.0f};  // 0..1, v down the atlas rows
  float advance = 0.0f;
  bool visible = false;  // space-like glyphs have no box
};

class Font {
 public:
  // Bakes both faces; false with a message if a file is missing or broken.
  bool load(const std::string& regular_path, const std::string& bold_path, std::string& error);
  bool loaded() const { return !atlas_.empty(); }

  // A baked atlas kept in a file, so that a start need not bake it again. The
  // key names what was baked (both font files and the baking settings, see
  // bake_key): a file made from other fonts or other settings is not read.
  bool save(const std::string& path, uint64_t key) const;
  bool read(const std::string& path, uint64_t key);
  // The key of a bake of these two font files' bytes; 0 if one cannot be read.
  static uint64_t bake_key(const std::string& regular_path, const std::string& bold_path);

  // The glyph of a code point; one the font lacks comes out as '?'.
  const Glyph& glyph(uint32_t codepoint, bool bold) const;
  bool has_glyph(uint32_t codepoint, bool bold) const;

  float ascent() const { return ascent_; }    // em units above the baseline
  float descent() const { return descent_; }  // em units below (positive)
  float line_height() const { return line_height_; }

  // One byte per texel: 0.5 + distance to the outline, scaled (see kSdfEdge).
  int atlas_width() const { return atlas_w_; }
  int atlas_height() const { return atlas_h_; }
  const std::vector<uint8_t>& atlas() const { return atlas_; }
  // The texel value on the outline, and texels of distance per atlas unit.
  static constexpr int kSdfEdge = 180;
  static constexpr float kSdfPixelsPerTexelValue = 1.0f / 36.0f;
  static constexpr float kBakeSize = 40.0f;  // atlas pixels per em

  // Every code point baked: ASCII, Latin-1 (all of Spanish: ñ á é í ó ú ü ¡ ¿),
  // and the signs a game shows (€ – — ’ “ ” … • ★ ✓ ← → ► ■ ● ↻ ♪ ×).
  static std::vector<uint32_t> charset();

 private:
  std::unordered_map<uint64_t, Glyph> glyphs_;  // (bold << 32) | code point
  Glyph fallback_;
  float ascent_ = 0.8f, descent_ = 0.2f, line_height_ = 1.16f;
  int atlas_w_ = 0, atlas_h_ = 0;
  std::vector<uint8_t> atlas_;
};

// The process-wide font from TQ_FONT_DIR: read from the atlas the build baked
// (fonts/font_atlas.bin of an installed game, else TQ_FONT_ATLAS_FILE) or from the copy in the data directory when either was
// made from the same fonts, else baked on first use and kept in the data
// directory for the next start. Null (and an error line, once) if the font
// files are missing.
const Font* default_font();
// The name of the data directory's copy of the atlas.
inline constexpr const char* kFontAtlasCacheName = "font_atlas.bin";

// Decodes UTF-8; a broken sequence gives U+FFFD and moves on by one byte.
std::vector<uint32_t> decode_utf8(std::string_view text);
// The same into `out` (emptied first), which keeps its memory.
void decode_utf8(std::string_view text, std::vector<uint32_t>& out);

// A laid-out quad, in the label's frame: canvas units from the centre of its
// rectangle, y up.
struct TextQuad {
  glm::vec2 min{0.0f}, max{0.0f};
  glm::vec2 uv_min{0.0f}, uv_max{0.0f};
  bool icon = false;  // from the icon atlas (uv as Image::uv_rect, v up)
  int line = 0;
};

struct TextLayout {
  std::vector<TextQuad> quads;
  glm::vec2 size{0.0f};  // the text block
  int lines = 0;
};

// How big an inline icon is for a label of `font_size`: a positive size is
// in canvas units; a negative one (the markup's size=-70) scales with the
// font, -70 giving an icon well taller than the capitals.
float icon_height(float icon_size, float font_size);

// Lays the runs out in a box of `box` canvas units: lines break at '\n' and,
// when `wrap`, between words that would overflow; the block is centred
// vertically and each line aligned as asked.
TextLayout layout_text(const Font& font, const std::vector<TextRun>& runs, float font_size,
                       bool bold, TextAlign align, const glm::vec2& box, bool wrap = true);
// The same into `out`, whose quads keep their memory: a text laid out again
// takes none once its list has held as many.
void layout_text(const Font& font, const std::vector<TextRun>& runs, float font_size, bool bold,
                 TextAlign align, const glm::vec2& box, TextLayout& out, bool wrap = true);

}  // namespace tq::draw
