// The icon atlas, drawn in code: 8×8 cells of 64 texels, each icon a few
// distance-field shapes with a dark outline so it reads on any background.
// The five cells the briefing's markup names sit where it expects them:
// captures (0.875, 0.875), kills (0.75, 0.875), coins (0.875, 0.75), time
// (0.75, 0.75) and lives (0.875, 0.625).
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "engine/ui.h"

namespace tq {
namespace {

// The atlas is 8 × 64 = 512 texels on a side. Columns and rows in art() must stay within 0 to 7,
// since the texel index is computed from them without a check.
constexpr int kCells = 8;
constexpr int kCell = 64;
constexpr int kSize = kCells * kCell;
constexpr float kPi = 3.14159265358979f;

using V = glm::vec2;
using Sdf = std::function<float(V)>;  // texels; negative inside

// The distance is negative inside, zero on the edge and positive outside, in texels. The shapes
// below keep this convention, so min joins two of them, max keeps their overlap, and max with a
// negated shape cuts a hole.
float circle(V p, V c, float r) {
  return glm::length(p - c) - r;
}
// The width w is split evenly about r: radius 19 with width 5 covers distances 16.5 to 21.5 from
// the centre.
float ring(V p, V c, float r, float w) {
  return std::abs(glm::length(p - c) - r) - w * 0.5f;
}
float box(V p, V lo, V hi, float radius = 0.0f) {
  const V c = (lo + hi) * 0.5f;
  // The half size is shrunk by the corner radius, which the return takes off again, so rounding
  // the corners leaves the outer size unchanged.
  const V h = (hi - lo) * 0.5f - V(radius);
  const V q = glm::abs(p - c) - h;
  // The first term measures outside the shrunken box, the second inside it. For the box from (17,
  // 8) to (47, 36) with radius 4, the centre gives -10 - 4 = -14, the distance to the top edge.
  return glm::length(glm::max(q, V(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}
// A line with round ends: h is the nearest point's place along a to b, clamped to the ends, so the
// shape reaches w / 2 past each one. The two points must differ, or the division is zero by zero.
float segment(V p, V a, V b, float w) {
  const V pa = p - a, ba = b - a;
  const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - w * 0.5f;
}
// A convex or concave polygon (even-odd inside test, exact edge distance).
float polygon(V p, const std::vector<V>& v) {
  // Distances stay squared until the return, so one square root serves all edges. The list must
  // hold at least one point, as v[0] is read unconditionally.
  float d = glm::dot(p - v[0], p - v[0]);
  bool inside = false;
  // j trails i by one and starts at the last point, which closes the outline without repeating the
  // first point.
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    const V e = v[j] - v[i], w = p - v[i];
    const V b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
    d = std::min(d, glm::dot(b, b));
    // An edge counts only when its ends lie on different sides of p.y. That skips horizontal
    // edges, which would divide by zero, and counts a corner shared by two edges consistently.
    // Each crossing to the right of p flips the inside flag.
    if ((v[i].y > p.y) != (v[j].y > p.y) &&
        p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
      inside = !inside;
  }
  return (inside ? -1.0f : 1.0f) * std::sqrt(d);
}
// Ten points 36 degrees apart, alternating outer and inner radius, starting straight up: centre
// (32, 32) with outer 28 begins at (32, 60).
std::vector<V> star_points(V c, float outer, float inner) {
  std::vector<V> pts;
  for (int i = 0; i < 10; ++i) {
    const float a = kPi * 0.5f + static_cast<float>(i) * kPi / 5.0f;
    const float r = i % 2 == 0 ? outer : inner;
    pts.emplace_back(c.x + r * std::cos(a), c.y + r * std::sin(a));
  }
  return pts;
}

// Layers are painted in list order, so a later one covers an earlier one where they overlap.
struct Layer {
  Sdf shape;
  glm::vec4 color;
};

const glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const glm::vec4 kRed{0.92f, 0.22f, 0.2f, 1.0f};
const glm::vec4 kGold{1.0f, 0.78f, 0.16f, 1.0f};
const glm::vec4 kDarkGold{0.8f, 0.52f, 0.05f, 1.0f};
const glm::vec4 kGreen{0.3f, 0.78f, 0.3f, 1.0f};
const glm::vec4 kBlue{0.25f, 0.55f, 0.95f, 1.0f};
const glm::vec4 kDark{0.12f, 0.13f, 0.16f, 1.0f};
const glm::vec4 kGrey{0.6f, 0.63f, 0.68f, 1.0f};
const glm::vec4 kOutline{0.06f, 0.07f, 0.1f, 0.9f};

struct IconArt {
  Icon icon;
  int col, row;  // row counted from the bottom, as uv y is
  std::vector<Layer> layers;
};

// Shapes use texel coordinates inside their own cell, 0 to 64 with y upwards. Lambdas that need
// the centre capture it by value because they outlive this call. The whole list is built anew on
// each call.
std::vector<IconArt> art() {
  const V c(32, 32);
  std::vector<IconArt> a;
  // Column 7 and row 7 give uv 7 / 8 = 0.875 on both axes, one of the positions the markup relies
  // on, so this cell must not move.
  a.push_back({Icon::kFlag,
               7,
               7,
               {{[](V p) {
                   return segment(p, {18, 8}, {18, 57}, 5);
                 },
                 kGrey},
                {[](V p) {
                   return polygon(p, {{20, 57}, {36, 53}, {50, 56}, {50, 36}, {36, 34}, {20, 37}});
                 },
                 kRed}}});
  a.push_back(
      {Icon::kTarget,
       6,
       7,
       {{[c](V p) { return ring(p, c, 19, 5); }, kRed},
        {[c](V p) { return circle(p, c, 5); }, kRed},
        {[](V p) {
           return std::min(
               std::min(segment(p, {32, 4}, {32, 18}, 4), segment(p, {32, 46}, {32, 60}, 4)),
               std::min(segment(p, {4, 32}, {18, 32}, 4), segment(p, {46, 32}, {60, 32}, 4)));
         },
         kWhite}}});
  a.push_back({Icon::kCoin,
               7,
               6,
               {{[c](V p) { return circle(p, c, 24); }, kDarkGold},
                {[c](V p) { return circle(p, c, 19); }, kGold},
                {[c](V p) { return polygon(p, star_points(c, 11, 4.5f)); }, kDarkGold}}});
  a.push_back({Icon::kClock,
               6,
               6,
               {{[c](V p) { return circle(p, c, 25); }, kBlue},
                {[c](V p) { return circle(p, c, 20); }, kWhite},
                {[c](V p) {
                   return std::min(segment(p, c, {32, 47}, 4), segment(p, c, {43, 32}, 4));
                 },
                 kDark}}});
  a.push_back({Icon::kHeart,
               7,
               5,
               {{[](V p) {
                   // Two round lobes joined to a triangle pointing down at (32, 10). As one shape
                   // they share a single edge, with no seam between the parts.
                   return std::min(std::min(circle(p, {22, 40}, 12), circle(p, {42, 40}, 12)),
                                   polygon(p, {{11, 36}, {53, 36}, {32, 10}}));
                 },
                 kRed}}});
  a.push_back(
      {Icon::kStar, 0, 0, {{[c](V p) { return polygon(p, star_points(c, 28, 12)); }, kGold}}});
  a.push_back(
      {Icon::kStarEmpty, 1, 0, {{[c](V p) { return polygon(p, star_points(c, 28, 12)); }, kDark}}});
  a.push_back({Icon::kLock,
               2,
               0,
               {{[](V p) {
                   // The max with 34 - p.y keeps only the part of the ring above y = 34. The body
                   // painted next reaches up to 36 and hides the cut ends.
                   return std::max(ring(p, {32, 38}, 11, 5), 34.0f - p.y);
                 },
                 kGrey},
                {[](V p) {
                   return box(p, {17, 8}, {47, 36}, 4);
                 },
                 kGold},
                {[](V p) {
                   return std::min(circle(p, {32, 25}, 4), segment(p, {32, 24}, {32, 15}, 3));
                 },
                 kDarkGold}}});
  a.push_back({Icon::kTank,
               3,
               0,
               {{[](V p) {
                   return box(p, {8, 10}, {56, 20}, 5);
                 },
                 kDark},
                {[](V p) {
                   // Hull, turret and barrel overlap in the same green and merge; the outline is
                   // drawn around all layers together, so no dark line runs between them.
                   return box(p, {12, 18}, {52, 31}, 3);
                 },
                 kGreen},
                {[](V p) {
                   return box(p, {21, 29}, {40, 41}, 4);
                 },
                 kGreen},
                {[](V p) {
                   return segment(p, {38, 36}, {58, 36}, 4);
                 },
                 kGreen}}});
  a.push_back({Icon::kPlay,
               4,
               0,
               {{[](V p) {
                   return polygon(p, {{21, 12}, {21, 52}, {52, 32}});
                 },
                 kWhite}}});
  a.push_back({Icon::kPause,
               5,
               0,
               {{[](V p) {
                   return std::min(box(p, {16, 12}, {28, 52}, 2), box(p, {36, 12}, {48, 52}, 2));
                 },
                 kWhite}}});
  a.push_back({Icon::kHome,
               6,
               0,
               {{[](V p) {
                   return polygon(p, {{8, 32}, {56, 32}, {32, 55}});
                 },
                 kWhite},
                {[](V p) {
                   return box(p, {16, 9}, {48, 34});
                 },
                 kWhite},
                {[](V p) {
                   // The door is a dark layer painted over the white wall rather than a hole, so
                   // it stays dark on any background.
                   return box(p, {27, 9}, {37, 25});
                 },
                 kDark}}});
  a.push_back({Icon::kGear,
               7,
               0,
               {{[c](V p) {
                   // A disc joined with eight round-ended teeth, 45 degrees apart. Each tooth's
                   // line ends 23 from the centre and its half width adds 4.5, so the gear reaches
                   // 27.5.
                   float d = circle(p, c, 17);
                   for (int i = 0; i < 8; ++i) {
                     const float t = static_cast<float>(i) * kPi / 4.0f;
                     const V dir(std::cos(t), std::sin(t));
                     d = std::min(d, segment(p, c + dir * 14.0f, c + dir * 23.0f, 9));
                   }
                   // Negating the circle turns its inside out, so max removes a hub hole of radius
                   // 7.
                   return std::max(d, -circle(p, c, 7));
                 },
                 kGrey}}});
  // Shared by the sound and muted icons, so the two look alike apart from their second layer.
  const auto speaker = [](V p) {
    return polygon(p, {{10, 25}, {20, 25}, {32, 14}, {32, 50}, {20, 39}, {10, 39}});
  };
  a.push_back({Icon::kSound,
               0,
               1,
               {{speaker, kWhite},
                {[](V p) {
                   // Two rings about the same centre, kept only where x is at least 36, leave arcs
                   // to the right of the speaker.
                   return std::max(std::min(ring(p, {30, 32}, 13, 4), ring(p, {30, 32}, 22, 4)),
                                   36.0f - p.x);
                 },
                 kWhite}}});
  a.push_back(
      {Icon::kSoundOff,
       1,
       1,
       {{speaker, kWhite},
        {[](V p) {
           return std::min(segment(p, {40, 22}, {56, 42}, 5), segment(p, {40, 42}, {56, 22}, 5));
         },
         kRed}}});
  a.push_back({Icon::kMusic,
               2,
               1,
               {{[](V p) {
                   return std::min(
                       std::min(circle(p, {22, 17}, 8), segment(p, {28, 18}, {28, 52}, 5)),
                       segment(p, {28, 51}, {45, 42}, 6));
                 },
                 kWhite}}});
  a.push_back({Icon::kArrowLeft,
               3,
               1,
               {{[](V p) {
                   return std::min(polygon(p, {{8, 32}, {30, 12}, {30, 52}}),
                                   box(p, {28, 24}, {56, 40}, 2));
                 },
                 kWhite}}});
  a.push_back({Icon::kArrowRight,
               4,
               1,
               {{[](V p) {
                   return std::min(polygon(p, {{56, 32}, {34, 52}, {34, 12}}),
                                   box(p, {8, 24}, {36, 40}, 2));
                 },
                 kWhite}}});
  a.push_back(
      {Icon::kCheck,
       5,
       1,
       {{[](V p) {
           return std::min(segment(p, {12, 32}, {26, 17}, 8), segment(p, {26, 17}, {52, 48}, 8));
         },
         kGreen}}});
  a.push_back(
      {Icon::kCross,
       6,
       1,
       {{[](V p) {
           return std::min(segment(p, {14, 14}, {50, 50}, 8), segment(p, {14, 50}, {50, 14}, 8));
         },
         kRed}}});
  a.push_back({Icon::kVideo,
               7,
               1,
               {{[](V p) {
                   return box(p, {6, 16}, {42, 48}, 5);
                 },
                 kWhite},
                {[](V p) {
                   return polygon(p, {{40, 32}, {58, 18}, {58, 46}});
                 },
                 kWhite}}});
  // The min is positive only above and to the right of the centre, so the max removes that quarter
  // and leaves three quarters of the ring.
  a.push_back(
      {Icon::kReplay,
       0,
       2,
       {{[c](V p) { return std::max(ring(p, c, 19, 6), std::min(p.x - 32.0f, p.y - 32.0f)); },
         kWhite},
        {[](V p) {
           // The arrowhead's base stands at x = 32, where the ring is cut, and is centred on y =
           // 51, the ring's middle line there (32 + 19).
           return polygon(p, {{32, 60}, {32, 42}, {46, 51}});
         },
         kWhite}}});
  a.push_back({Icon::kNext,
               1,
               2,
               {{[](V p) {
                   return std::min(std::min(polygon(p, {{10, 14}, {10, 50}, {32, 32}}),
                                            polygon(p, {{30, 14}, {30, 50}, {52, 32}})),
                                   box(p, {50, 14}, {56, 50}));
                 },
                 kWhite}}});
  a.push_back({Icon::kShield,
               2,
               2,
               {{[](V p) {
                   return polygon(p, {{12, 52}, {32, 58}, {52, 52}, {50, 26}, {32, 6}, {14, 26}});
                 },
                 kBlue}}});
  a.push_back({Icon::kMissile,
               3,
               2,
               {{[](V p) {
                   return segment(p, {12, 20}, {44, 44}, 10);
                 },
                 kGrey},
                {[](V p) {
                   return polygon(p, {{40, 50}, {54, 54}, {50, 40}});
                 },
                 kRed},
                {[](V p) {
                   return polygon(p, {{8, 28}, {14, 14}, {20, 20}});
                 },
                 kRed}}});
  a.push_back({Icon::kCircle, 4, 2, {{[c](V p) { return circle(p, c, 24); }, kWhite}}});
  a.push_back({Icon::kSquare, 5, 2, {{[](V p) { return box(p, {10, 10}, {54, 54}, 3); }, kWhite}}});
  a.push_back({Icon::kTriangle,
               6,
               2,
               {{[](V p) {
                   return polygon(p, {{8, 10}, {56, 10}, {32, 55}});
                 },
                 kWhite}}});
  a.push_back({Icon::kDiamond,
               7,
               2,
               {{[](V p) {
                   return polygon(p, {{32, 6}, {58, 32}, {32, 58}, {6, 32}});
                 },
                 kWhite}}});
  a.push_back(
      {Icon::kTrophy,
       0,
       3,
       {{[](V p) {
           // The first max keeps the lower half of a disc as the bowl, and the box, overlapping it
           // from y = 44, forms the rim above.
           const float cup = std::min(std::max(circle(p, {32, 46}, 15), p.y - 46.0f),
                                      box(p, {17, 44}, {47, 56}, 2));
           return std::min(cup, std::min(box(p, {29, 16}, {35, 34}), box(p, {20, 8}, {44, 16}, 2)));
         },
         kGold}}});
  return a;
}

// Blends a colour over one RGBA8 texel with alpha kept unmultiplied. Half-covered opaque white
// over opaque black gives 0.5 × 255 = 127.5, stored as 128, and the alpha stays 255.
void over(uint8_t* px, const glm::vec4& c, float coverage) {
  const float a = c.a * coverage;
  if (a <= 0.0f) return;
  const float da = static_cast<float>(px[3]) / 255.0f;
  const float out_a = a + da * (1.0f - a);
  for (int k = 0; k < 3; ++k) {
    const float dc = static_cast<float>(px[k]) / 255.0f;
    // Each colour is weighted by its share of the alpha and divided by the result, so a soft edge
    // over an empty texel keeps its full colour instead of darkening.
    const float oc = out_a > 0.0f ? (c[k] * a + dc * da * (1.0f - a)) / out_a : 0.0f;
    px[k] = static_cast<uint8_t>(std::lround(std::clamp(oc, 0.0f, 1.0f) * 255.0f));
  }
  px[3] = static_cast<uint8_t>(std::lround(std::clamp(out_a, 0.0f, 1.0f) * 255.0f));
}

TexturePtr make_atlas() {
  auto t = std::make_shared<Texture>();
  t->name = "icons";
  t->width = kSize;
  t->height = kSize;
  t->repeat = false;
  // Texels start fully transparent, and those no shape or outline reaches stay so.
  t->pixels.assign(static_cast<size_t>(kSize * kSize * 4), 0);
  for (const IconArt& icon : art()) {
    // Pixel rows run from the top while icon rows count from the bottom: row 7 starts at pixel row
    // 0 and row 0 at 448.
    const int top = (kCells - 1 - icon.row) * kCell;
    for (int y = 0; y < kCell; ++y) {
      for (int x = 0; x < kCell; ++x) {
        // Texel centres, y up inside the cell.
        const V p(static_cast<float>(x) + 0.5f, static_cast<float>(kCell - 1 - y) + 0.5f);
        uint8_t* px =
            &t->pixels[static_cast<size_t>(((top + y) * kSize + icon.col * kCell + x) * 4)];
        // The nearest distance over all layers is the distance to the icon as a whole, which the
        // outline follows.
        float all = 1e9f;
        for (const Layer& l : icon.layers) all = std::min(all, l.shape(p));
        // Full strength up to 2.5 texels outside the shape, fading to nothing at 3.5. It also
        // fills the inside, so it must go down before the layers. Only this cell's texels are
        // written, so an outline that would reach past the border is cut there.
        over(px, kOutline, std::clamp(3.5f - all, 0.0f, 1.0f));
        // Coverage is half exactly on the edge and runs from full to none over one texel, which
        // smooths the outline of each layer.
        for (const Layer& l : icon.layers)
          over(px, l.color, std::clamp(0.5f - l.shape(p), 0.0f, 1.0f));
      }
    }
  }
  return t;
}

std::pair<int, int> cell_of(Icon icon) {
  // Taking cells from art() keeps lookup and drawing in step. The table is built once, on the
  // first call.
  static const auto table = [] {
    std::vector<std::pair<Icon, std::pair<int, int>>> out;
    for (const IconArt& a : art()) out.push_back({a.icon, {a.col, a.row}});
    return out;
  }();
  for (const auto& [i, cell] : table)
    if (i == icon) return cell;
  // An icon absent from art() falls back to cell (0, 0), which holds the star.
  return {0, 0};
}

}  // namespace

TexturePtr icon_atlas() {
  // Drawn on the first call only; later calls return the same shared texture.
  static TexturePtr atlas = make_atlas();
  return atlas;
}

// Returns the lower left corner, then width and height, in uv units: the coin at column 7, row 6
// gives (0.875, 0.75, 0.125, 0.125).
glm::vec4 icon_uv(Icon icon) {
  const auto [col, row] = cell_of(icon);
  const float s = 1.0f / static_cast<float>(kCells);
  return {static_cast<float>(col) * s, static_cast<float>(row) * s, s, s};
}

}  // namespace tq
