// Baking DejaVu Sans into a distance-field atlas, and laying text out.
#include "gl/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/log.h"
#include "engine/platform.h"

// stb_rect_pack first: stb_truetype then packs with it.
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#ifndef TQ_FONT_DIR
// default_font appends "/DejaVuSans.ttf" to this, so it needs no slash at its end.
#define TQ_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif
#ifndef TQ_FONT_ATLAS_FILE
#define TQ_FONT_ATLAS_FILE ""
#endif

namespace tq::draw {
namespace {

// The field drops by 36 per texel from 180 on the outline, so it reaches 0 five texels out, inside
// this margin.
constexpr int kPadding = 6;  // texels of distance field around each glyph
constexpr int kAtlasWidth = 1024;

// The weight sits in bit 32, above any code point: bold 'A' (0x41) gives 0x100000041. Saved files
// hold these values too, so a new layout of the bits needs a new kAtlasVersion.
uint64_t key(uint32_t cp, bool bold) {
  return (static_cast<uint64_t>(bold) << 32) | cp;
}

// An empty file counts as a failure, so callers that get true have at least one byte.
bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !out.empty();
}

// FNV-1a, 64 bits.
struct Fnv {
  uint64_t h = 14695981039346656037ull;
  void add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  }
  // Hashes the value's bytes in memory, so the result depends on the width of T. Pass types of the
  // same size on every platform, and none with padding.
  template <class T>
  void add_value(const T& v) {
    add(&v, sizeof v);
  }
};

// The cache file: a magic line, the key, the metrics, the glyphs, the texels.
constexpr char kAtlasMagic[8] = {'T', 'Q', 'S', 'D', 'F', '0', '1', '\n'};
// Not written as a field of its own: it goes into bake_key, so raising it changes the key and read
// then refuses older files.
constexpr int kAtlasVersion = 1;

// Writes the value's bytes as they lie in memory, with no type or length beside them. Each put in
// save therefore needs a take of the same type at the same place in read.
template <class T>
void put(std::string& out, const T& v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
// On failure neither pos nor v changes. pos never passes the end of the input, so the subtraction
// cannot wrap round.
template <class T>
bool take(const std::vector<uint8_t>& in, size_t& pos, T& v) {
  if (in.size() - pos < sizeof v) return false;
  std::memcpy(&v, in.data() + pos, sizeof v);
  pos += sizeof v;
  return true;
}

// Nine floats and one byte, 37 bytes in all, written field by field so that no struct padding gets
// into the file. The order must match take_glyph.
void put_glyph(std::string& out, const Glyph& g) {
  for (float f : {g.min.x, g.min.y, g.max.x, g.max.y, g.uv_min.x, g.uv_min.y, g.uv_max.x,
                  g.uv_max.y, g.advance})
    put(out, f);
  put(out, static_cast<uint8_t>(g.visible));
}
// Reads everything into locals first, so a glyph cut short by the end of the file leaves g as it
// was.
bool take_glyph(const std::vector<uint8_t>& in, size_t& pos, Glyph& g) {
  float f[9];
  uint8_t visible = 0;
  for (float& v : f)
    if (!take(in, pos, v)) return false;
  if (!take(in, pos, visible)) return false;
  g.min = {f[0], f[1]};
  g.max = {f[2], f[3]};
  g.uv_min = {f[4], f[5]};
  g.uv_max = {f[6], f[7]};
  g.advance = f[8];
  g.visible = visible != 0;
  return true;
}

// One glyph of one face between rendering and packing. The box and offsets are in pixels at
// kBakeSize, y down from the baseline, while the advance is already in em units. sdf is null for a
// glyph without an outline.
struct Baked {
  uint32_t cp;
  bool bold;
  int w, h, xoff, yoff;
  float advance;
  unsigned char* sdf;  // stb's allocation, freed after packing
};

}  // namespace

// The order matters as well as the contents: bake_key hashes the code points in this sequence, so
// any edit here makes saved atlases out of date.
std::vector<uint32_t> Font::charset() {
  std::vector<uint32_t> cps;
  for (uint32_t c = 32; c < 127; ++c) cps.push_back(c);
  for (uint32_t c = 160; c < 256; ++c) cps.push_back(c);
  // Signs a game shows: dashes and quotes, the euro, arrows, shapes (play
  // ►, stop ■, circles), stars, check marks, music notes, the replay arrows.
  for (uint32_t c :
       {0x00D7u, 0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u,
        0x20ACu, 0x21BAu, 0x21BBu, 0x2605u, 0x2606u, 0x2713u, 0x2714u, 0x2715u, 0x2716u,
        0x2717u, 0x2718u, 0x266Au, 0x266Bu, 0x2699u, 0x2630u, 0x2665u, 0x2764u})
    cps.push_back(c);
  for (uint32_t c = 0x2190; c <= 0x2199; ++c) cps.push_back(c);
  for (uint32_t c = 0x25A0; c <= 0x25CF; ++c) cps.push_back(c);
  return cps;
}

bool Font::load(const std::string& regular_path, const std::string& bold_path, std::string& error) {
  // stbtt_fontinfo keeps pointers into these bytes, so both buffers must stay alive and unmoved
  // until the last glyph is rendered.
  std::vector<uint8_t> files[2];
  const std::string paths[2] = {regular_path, bold_path};
  stbtt_fontinfo info[2];
  for (int f = 0; f < 2; ++f) {
    if (!read_file(paths[f], files[f])) {
      error = "cannot read the font " + paths[f];
      return false;
    }
    if (!stbtt_InitFont(&info[f], files[f].data(),
                        stbtt_GetFontOffsetForIndex(files[f].data(), 0))) {
      error = "not a font stb_truetype can read: " + paths[f];
      return false;
    }
  }
  {
    // The line metrics come from the regular face and serve the bold one too. Font files give the
    // descent as a negative number, hence the sign changes: with 2048 units per em, -480 becomes a
    // descent of about 0.234.
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&info[0], &asc, &desc, &gap);
    const float em = stbtt_ScaleForMappingEmToPixels(&info[0], 1.0f);
    ascent_ = static_cast<float>(asc) * em;
    descent_ = static_cast<float>(-desc) * em;
    line_height_ = static_cast<float>(asc - desc + gap) * em;
  }

  std::vector<Baked> baked;
  for (int f = 0; f < 2; ++f) {
    const float px = stbtt_ScaleForMappingEmToPixels(&info[f], kBakeSize);
    const float em = stbtt_ScaleForMappingEmToPixels(&info[f], 1.0f);
    for (uint32_t cp : charset()) {
      // Index 0 is the font's own missing-glyph box. Leaving the code point out instead lets
      // glyph() fall back to the regular face or to '?'.
      if (stbtt_FindGlyphIndex(&info[f], static_cast<int>(cp)) == 0) continue;
      int adv = 0, lsb = 0;
      stbtt_GetCodepointHMetrics(&info[f], static_cast<int>(cp), &adv, &lsb);
      Baked b{cp, f == 1, 0, 0, 0, 0, static_cast<float>(adv) * em, nullptr};
      // stb returns null when there is no outline to draw, as for a space; the box then stays 0 by
      // 0 and only the advance counts. The scale argument is the field's change per pixel, the
      // inverse of the constant: 36.
      b.sdf = stbtt_GetCodepointSDF(&info[f], px, static_cast<int>(cp), kPadding, kSdfEdge,
                                    1.0f / kSdfPixelsPerTexelValue, &b.w, &b.h, &b.xoff, &b.yoff);
      baked.push_back(b);
    }
  }

  // Pack the boxes (one texel apart) into rows of a fixed width, growing the
  // height until everything fits.
  std::vector<stbrp_rect> rects;
  // The id leads back from a packed rectangle to its entry in baked, since glyphs without a field
  // are left out and the two lists do not line up.
  for (size_t i = 0; i < baked.size(); ++i) {
    if (!baked[i].sdf) continue;
    stbrp_rect r{};
    r.id = static_cast<int>(i);
    r.w = baked[i].w + 1;
    r.h = baked[i].h + 1;
    rects.push_back(r);
  }
  // Tries 256, 512 and so on up to 8192, starting the packer afresh each time. At 8192 the loop
  // ends whether or not everything fitted, and the was_packed checks below decide. read refuses
  // anything larger, so the two limits belong together.
  int height = 256;
  for (;; height *= 2) {
    std::vector<stbrp_node> nodes(kAtlasWidth);
    stbrp_context ctx;
    stbrp_init_target(&ctx, kAtlasWidth, height, nodes.data(), static_cast<int>(nodes.size()));
    if (stbrp_pack_rects(&ctx, rects.data(), static_cast<int>(rects.size())) || height >= 8192)
      break;
  }
  atlas_w_ = kAtlasWidth;
  atlas_h_ = height;
  // Zero is the value far outside an outline, so the gaps between boxes stay blank.
  atlas_.assign(static_cast<size_t>(atlas_w_) * static_cast<size_t>(atlas_h_), 0);
  glyphs_.clear();
  bool ok = true;
  for (const stbrp_rect& r : rects) {
    const Baked& b = baked[static_cast<size_t>(r.id)];
    // Carries on instead of returning, because the fields are freed only in the loop further down.
    if (!r.was_packed) {
      ok = false;
      continue;
    }
    // Copies b.w texels and not r.w: the extra column and row stay 0 and keep neighbouring glyphs
    // apart.
    for (int y = 0; y < b.h; ++y)
      std::copy_n(b.sdf + y * b.w, b.w,
                  atlas_.begin() + static_cast<std::ptrdiff_t>((r.y + y) * atlas_w_ + r.x));
    Glyph g;
    g.visible = true;
    g.advance = b.advance;
    // Turns stb's y down into y up, which swaps top and bottom. With yoff -35 and height 47, the
    // box runs from -(−35 + 47) / 40 = -0.3 to 35 / 40 = 0.875 em.
    g.min = {static_cast<float>(b.xoff) / kBakeSize, -static_cast<float>(b.yoff + b.h) / kBakeSize};
    g.max = {static_cast<float>(b.xoff + b.w) / kBakeSize, -static_cast<float>(b.yoff) / kBakeSize};
    g.uv_min = {static_cast<float>(r.x) / static_cast<float>(atlas_w_),
                static_cast<float>(r.y) / static_cast<float>(atlas_h_)};
    g.uv_max = {static_cast<float>(r.x + b.w) / static_cast<float>(atlas_w_),
                static_cast<float>(r.y + b.h) / static_cast<float>(atlas_h_)};
    // A code point listed twice in the charset, such as 0xD7, is packed twice and the later box is
    // the one kept.
    glyphs_[key(b.cp, b.bold)] = g;
  }
  // Glyphs without a field still need an entry, or a space would come out as '?' instead of just
  // moving the pen. This loop also frees every field, so no return may come between the rendering
  // and here.
  for (Baked& b : baked) {
    if (!b.sdf) {
      Glyph g;
      g.advance = b.advance;
      glyphs_[key(b.cp, b.bold)] = g;
    }
    stbtt_FreeSDF(b.sdf, nullptr);
  }
  // The regular '?' is required because glyph() ends at it when all else is lacking. Clearing the
  // atlas makes loaded() false, which also keeps save from writing a half-made bake.
  if (!ok || !glyphs_.count(key('?', false))) {
    error = "the font atlas could not hold every glyph";
    atlas_.clear();
    return false;
  }
  fallback_ = glyphs_[key('?', false)];
  return true;
}

// Hashes the fonts' contents and not their paths, so the same files in another directory give the
// same key. Each length goes in before its bytes, which fixes where one file ends and the next
// begins.
uint64_t Font::bake_key(const std::string& regular_path, const std::string& bold_path) {
  Fnv h;
  for (const std::string& path : {regular_path, bold_path}) {
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes)) return 0;
    // Eight bytes on every platform: the atlas baked on the desktop must match in a browser,
    // whose size_t has four.
    h.add_value(static_cast<uint64_t>(bytes.size()));
    h.add(bytes.data(), bytes.size());
  }
  // Every setting that shapes the texels or the glyph boxes belongs in this list; one left out
  // would let an atlas made with its old value be read as current.
  h.add_value(kAtlasVersion);
  h.add_value(kPadding);
  h.add_value(kAtlasWidth);
  h.add_value(kSdfEdge);
  h.add_value(kSdfPixelsPerTexelValue);
  h.add_value(kBakeSize);
  for (uint32_t cp : charset()) h.add_value(cp);
  // 0 is kept for fonts that cannot be read, so a hash that happens to be 0 becomes 1.
  return h.h != 0 ? h.h : 1;
}

bool Font::save(const std::string& path, uint64_t key) const {
  if (!loaded()) return false;
  // The magic has no terminating zero, so its length must be given.
  std::string out(kAtlasMagic, sizeof kAtlasMagic);
  // From here to the texels the order and the types are the file format, and read takes them back
  // in the same sequence.
  put(out, key);
  put(out, ascent_);
  put(out, descent_);
  put(out, line_height_);
  put(out, static_cast<int32_t>(atlas_w_));
  put(out, static_cast<int32_t>(atlas_h_));
  put_glyph(out, fallback_);
  // Sorted, so that the same bake always writes the same bytes.
  std::vector<uint64_t> keys;
  for (const auto& [k, g] : glyphs_) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  put(out, static_cast<uint32_t>(keys.size()));
  for (uint64_t k : keys) {
    put(out, k);
    put_glyph(out, glyphs_.at(k));
  }
  out.append(reinterpret_cast<const char*>(atlas_.data()), atlas_.size());
  // Written aside and renamed into place: a reader sees the old file or the new, whole.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Closed before the test, because buffered bytes may reach the disk only now and a full disk
    // would show up here.
    f.close();
    if (!f) {
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  // The temporary file lies beside the target, so the rename stays within one directory. If it
  // fails, the temporary is removed and any older atlas stays in place.
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp, ec);
  return !ec;
}

// Parses into locals and sets the members only once the whole file has passed. A refused file
// leaves the font unchanged, so default_font can try the next source on the same object.
bool Font::read(const std::string& path, uint64_t key) {
  std::vector<uint8_t> in;
  // Key 0 means the fonts could not be read, so there is nothing to match a file against.
  if (key == 0 || !read_file(path, in)) return false;
  size_t pos = 0;
  if (in.size() < sizeof kAtlasMagic || std::memcmp(in.data(), kAtlasMagic, sizeof kAtlasMagic) != 0)
    return false;
  pos = sizeof kAtlasMagic;
  uint64_t file_key = 0;
  float ascent = 0, descent = 0, line_height = 0;
  int32_t w = 0, h = 0;
  Glyph fallback;
  uint32_t count = 0;
  if (!take(in, pos, file_key) || file_key != key) return false;
  if (!take(in, pos, ascent) || !take(in, pos, descent) || !take(in, pos, line_height) ||
      !take(in, pos, w) || !take(in, pos, h) || !take_glyph(in, pos, fallback) ||
      !take(in, pos, count))
    return false;
  // Rules out negative sizes before the casts below and bounds the product to 8192 * 8192 =
  // 67108864 texels.
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return false;
  std::unordered_map<uint64_t, Glyph> glyphs;
  // The count needs no check of its own: one that is too large runs out of input and take fails.
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t k = 0;
    Glyph g;
    if (!take(in, pos, k) || !take_glyph(in, pos, g)) return false;
    glyphs[k] = g;
  }
  const size_t texels = static_cast<size_t>(w) * static_cast<size_t>(h);
  // The rest of the file must be exactly the texels; a cut file and one with extra bytes are both
  // refused.
  if (in.size() - pos != texels) return false;
  ascent_ = ascent;
  descent_ = descent;
  line_height_ = line_height;
  atlas_w_ = w;
  atlas_h_ = h;
  fallback_ = fallback;
  glyphs_ = std::move(glyphs);
  atlas_.assign(in.begin() + static_cast<std::ptrdiff_t>(pos), in.end());
  return true;
}

// Tries the asked weight, then the regular face, then '?' in the asked weight, and last the stored
// fallback. The reference points into this font, so it must not be kept across a load or read.
const Glyph& Font::glyph(uint32_t cp, bool bold) const {
  if (auto it = glyphs_.find(key(cp, bold)); it != glyphs_.end()) return it->second;
  if (auto it = glyphs_.find(key(cp, false)); it != glyphs_.end()) return it->second;
  if (auto it = glyphs_.find(key('?', bold)); it != glyphs_.end()) return it->second;
  return fallback_;
}

bool Font::has_glyph(uint32_t cp, bool bold) const {
  return glyphs_.count(key(cp, bold)) > 0;
}

const Font* default_font() {
  static std::unique_ptr<Font> font;
  static bool tried = false;
  if (!tried) {
    // Set before the work, so a failure is neither tried nor logged again.
    tried = true;
    auto f = std::make_unique<Font>();
    const std::string regular = std::string(TQ_FONT_DIR) + "/DejaVuSans.ttf";
    const std::string bold = std::string(TQ_FONT_DIR) + "/DejaVuSans-Bold.ttf";
    // The key needs the font files even when a baked atlas is at hand. If either is unreadable the
    // key is 0, both reads refuse, and load then supplies the error text.
    const uint64_t key = Font::bake_key(regular, bold);
    const std::string cached =
        data_directory().empty()
            ? std::string()
            : (std::filesystem::path(data_directory()) / kFontAtlasCacheName).string();
    std::string error;
    const std::string shipped = installed_or_build_path("fonts/font_atlas.bin", TQ_FONT_ATLAS_FILE);
    if (f->read(shipped, key) || (!cached.empty() && f->read(cached, key))) {
      font = std::move(f);
    } else if (f->load(regular, bold, error)) {
      // The result is ignored: a copy that could not be written only means baking again at the
      // next start.
      if (!cached.empty() && key != 0) f->save(cached, key);
      font = std::move(f);
    } else {
      log_error("labels are not drawn: " + error);
    }
  }
  return font.get();
}

std::vector<uint32_t> decode_utf8(std::string_view s) {
  std::vector<uint32_t> out;
  decode_utf8(s, out);
  return out;
}

void decode_utf8(std::string_view s, std::vector<uint32_t>& out) {
  out.clear();
  // A code point takes at least one byte, so the byte count is always enough.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The length comes from the top bits of the first byte; a continuation byte or 0xF8 and above
    // gives 0, which is broken. For E2 82 AC the length is 3 and cp goes 0x2, 0x82, 0x20AC, the
    // euro sign.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    // Checked before the loop, which would otherwise read past the end of a sequence that was cut
    // off.
    bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc >> 6) != 0x2) ok = false;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    // Overlong forms and surrogates are as broken as a cut sequence.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF))
      ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // Moving on by one byte lets the next good character be found at once. A lone E2 82
      // therefore gives two U+FFFD, one for each byte.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(len);
  }
}

// Zero takes the font size itself. A negative size is in fiftieths of the font size: -70 at font
// size 40 gives 40 * 70 / 50 = 56.
float icon_height(float icon_size, float font_size) {
  if (icon_size > 0.0f) return icon_size;
  if (icon_size < 0.0f) return font_size * (-icon_size) / 50.0f;
  return font_size;
}

namespace {

// One unit of the text flow. The width is how far it moves the pen, in canvas units. The icon
// points into the caller's runs, so they must outlive the layout call.
struct Item {
  enum Kind { kGlyph, kIcon, kSpace, kNewline } kind;
  uint32_t cp = 0;
  float width = 0.0f;
  const TextRun* icon = nullptr;
  float icon_h = 0.0f;
};

struct Line {
  std::vector<std::pair<size_t, float>> placed;  // item, pen x
  float width = 0.0f;
  float height = 0.0f;
};

// A layout's working lists, kept from one layout to the next for their
// memory (layouts are made on the frame's thread, one at a time).
struct Scratch {
  std::vector<Item> items;
  std::vector<uint32_t> code_points;
  std::vector<Line> lines;  // the first `used` are this layout's
  size_t used = 0;
  // Clears a line left from an earlier layout but keeps its list's memory. Growing the vector
  // moves the lines, so references taken before this call may no longer hold.
  Line& new_line() {
    if (used == lines.size()) lines.emplace_back();
    Line& l = lines[used++];
    l.placed.clear();
    l.width = 0.0f;
    l.height = 0.0f;
    return l;
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

}  // namespace

TextLayout layout_text(const Font& font, const std::vector<TextRun>& runs, float fs, bool bold,
                       TextAlign align, const glm::vec2& box, bool wrap) {
  TextLayout out;
  layout_text(font, runs, fs, bold, align, box, out, wrap);
  return out;
}

void layout_text(const Font& font, const std::vector<TextRun>& runs, float fs, bool bold,
                 TextAlign align, const glm::vec2& box, TextLayout& out, bool wrap) {
  Scratch& scratch_lists = scratch();
  // Works in three passes: the runs become one flat list of items, the items are broken into lines
  // with a pen position each, and the lines become quads once the height of the whole block is
  // known.
  std::vector<Item>& items = scratch_lists.items;
  items.clear();
  for (const TextRun& r : runs) {
    if (r.is_icon) {
      const float h = icon_height(r.icon_size, fs);
      // An icon without a height is taken as square, which avoids dividing by zero.
      const float aspect = r.icon_h > 0.0f ? r.icon_w / r.icon_h : 1.0f;
      items.push_back({Item::kIcon, 0, h * aspect, &r, h});
      continue;
    }
    decode_utf8(r.text, scratch_lists.code_points);
    for (uint32_t cp : scratch_lists.code_points) {
      // Dropped so that "\r\n" makes one line break.
      if (cp == '\r') continue;
      if (cp == '\n') {
        items.push_back({Item::kNewline});
        continue;
      }
      if (cp == '\t') cp = ' ';
      const Glyph& g = font.glyph(cp, bold);
      // Only the plain space, and a tab turned into one, separates words. A no-break space
      // (U+00A0) is stored as a glyph and so holds its word together.
      items.push_back({cp == ' ' ? Item::kSpace : Item::kGlyph, cp, g.advance * fs});
    }
  }

  const float text_line = font.line_height() * fs;
  scratch_lists.used = 0;
  // There is at least one line from the start, so back() has something to return and an empty text
  // still measures one line high.
  scratch_lists.new_line();
  // The lines in use, as a list would give them.
  struct Lines {
    Scratch& s;
    Line& back() { return s.lines[s.used - 1]; }
    void emplace_back() { s.new_line(); }
    size_t size() const { return s.used; }
    Line& operator[](size_t i) { return s.lines[i]; }
    Line* begin() { return s.lines.data(); }
    Line* end() { return s.lines.data() + s.used; }
  } lines{scratch_lists};
  auto line_height_of = [&](const Item& it) {
    // A tall icon stretches its line with a tenth to spare: 56 units high asks for 61.6.
    return it.kind == Item::kIcon ? std::max(text_line, it.icon_h * 1.1f) : text_line;
  };
  size_t i = 0;
  while (i < items.size()) {
    const Item& it = items[i];
    if (it.kind == Item::kNewline) {
      lines.emplace_back();
      ++i;
      continue;
    }
    // A word: the non-space items up to the next space or line end.
    size_t end = i;
    float word = 0.0f;
    if (it.kind == Item::kSpace) {
      end = i + 1;
      word = it.width;
    } else {
      // Icons count as part of a word, so one that touches a letter is never parted from it by
      // wrapping.
      while (end < items.size() &&
             (items[end].kind == Item::kGlyph || items[end].kind == Item::kIcon)) {
        word += items[end].width;
        ++end;
      }
    }
    Line* line = &lines.back();
    // A word on an empty line is placed even if it is wider than the box, since a new line would
    // give it no more room. Spaces cause no break and may run past the edge. The 0.01 absorbs
    // rounding in the summed widths.
    if (it.kind != Item::kSpace && wrap && !line->placed.empty() &&
        line->width + word > box.x + 0.01f) {
      // Break before the word; the spaces that led to it are dropped.
      while (!line->placed.empty() && items[line->placed.back().first].kind == Item::kSpace) {
        // Going back to the pen position of the dropped space takes its advance off again, so
        // centred and right-aligned lines are measured without it.
        line->width = line->placed.back().second;
        line->placed.pop_back();
      }
      lines.emplace_back();
      // Taken again because adding a line may have moved them all.
      line = &lines.back();
    }
    if (it.kind == Item::kSpace && line->placed.empty() && lines.size() > 1 && wrap &&
        items[i - 1].kind != Item::kNewline) {
      ++i;  // a wrapped line does not start with the space it broke at
      continue;
    }
    for (size_t k = i; k < end; ++k) {
      // The width so far is the pen position of the next item, so it is stored before it grows.
      line->placed.emplace_back(k, line->width);
      line->width += items[k].width;
      line->height = std::max(line->height, line_height_of(items[k]));
    }
    i = end;
  }

  out.quads.clear();
  float block_h = 0.0f, block_w = 0.0f;
  for (Line& l : lines) {
    // Lines without items, as between two '\n', still take up a full text line.
    l.height = std::max(l.height, text_line);
    block_h += l.height;
    block_w = std::max(block_w, l.width);
  }
  out.size = {block_w, block_h};
  out.lines = static_cast<int>(lines.size());
  // The space above the first baseline within a text line.
  const float gap = std::max(0.0f, font.line_height() - font.ascent() - font.descent());
  // y points up and 0 is the middle of the box, so the first line starts half the block's height
  // above it.
  float top = block_h * 0.5f;
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    // What an icon adds to the line's height is shared equally above and below the text. With
    // ascent 0.8, descent 0.2, line height 1.16 and size 40, a single line has its top at 23.2 and
    // its baseline at 23.2 - 0.88 * 40 = -12.
    const float baseline = top - (l.height - text_line) * 0.5f - (font.ascent() + gap * 0.5f) * fs;
    // Centred unless asked otherwise, which needs no box width; the other two measure from the
    // box's edges.
    float x0 = -l.width * 0.5f;
    if (align == TextAlign::kLeft) x0 = -box.x * 0.5f;
    if (align == TextAlign::kRight) x0 = box.x * 0.5f - l.width;
    for (const auto& [idx, pen] : l.placed) {
      const Item& it = items[idx];
      const float x = x0 + pen;
      if (it.kind == Item::kGlyph) {
        const Glyph& g = font.glyph(it.cp, bold);
        // The pen positions were fixed while breaking lines, so skipping a glyph without a box
        // leaves its gap in place.
        if (!g.visible) continue;
        TextQuad q;
        q.min = {x + g.min.x * fs, baseline + g.min.y * fs};
        q.max = {x + g.max.x * fs, baseline + g.max.y * fs};
        q.uv_min = g.uv_min;
        q.uv_max = g.uv_max;
        q.line = static_cast<int>(li);
        out.quads.push_back(q);
      } else if (it.kind == Item::kIcon) {
        // Centred on the middle of the capitals.
        const float mid = baseline + 0.36f * fs;
        TextQuad q;
        q.icon = true;
        q.min = {x, mid - it.icon_h * 0.5f};
        q.max = {x + it.width, mid + it.icon_h * 0.5f};
        q.uv_min = {it.icon->icon_x, it.icon->icon_y};
        q.uv_max = {it.icon->icon_x + it.icon->icon_w, it.icon->icon_y + it.icon->icon_h};
        q.line = static_cast<int>(li);
        out.quads.push_back(q);
      }
    }
    top -= l.height;
  }
}

}  // namespace tq::draw
