// The ground as the autopilot sees it, as a player does on the screen: how
// high the top of whatever stands at each point is (the floor; the top of a
// wall, a block or the plateau; along a ramp its slope), and where there is no
// floor at all (the holes, off the edge). Read from the scene's fixed
// colliders onto a half-unit grid, made again whenever they change, so the
// many lines a frame asks about cost a walk over an array, not a ray cast each.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/physics.h"
#include "engine/time.h"
#include "tools/autopilot_parts.h"

namespace tq::tools::pilot {
namespace {

constexpr float kNoFloor = -100.0f;
constexpr float kReach = 600.0f;           // the grid covers no more than this each way
constexpr size_t kMostCells = 4u << 20;    // ... in at most this many cells
constexpr float kEdgeReach = 4.0f;          // how near a hole a cell counts as near one
constexpr int kBlockShift = 3;              // the grid's blocks are 8 by 8 cells

// A fixed box of the scene: its world frame and its extent in that frame.
struct Solid {
  glm::mat4 to_local{1.0f};
  glm::vec3 lo{0.0f}, hi{0.0f};
  glm::vec4 footprint{0.0f};  // min x, min z, max x, max z
};

// One fixed collider's share of the solids, and a fingerprint of what they
// were made from: what it is and where it stands.
struct Piece {
  const Collider* collider = nullptr;
  uint64_t print = 0;
  size_t first = 0, count = 0;  // its solids
};

// The cells a solid's footprint covers, both ends included.
struct CellRect {
  int i0 = 0, k0 = 0, i1 = -1, k1 = -1;
};

struct Grid {
  uint64_t print = 0;  // of the colliders it was made from
  bool made = false;
  float cell = 0.5f;
  float x0 = 0.0f, z0 = 0.0f;
  int nx = 0, nz = 0;
  std::vector<float> top;
  // Cells within kEdgeReach of a cell without floor: only there can a point
  // near the cell be over a hole.
  std::vector<unsigned char> near_edge;
  // Each block of cells summed up, so that most samples of a line read a small
  // array instead of the cells: its highest top; its one top if every cell of
  // it holds the very same bits, NaN otherwise; whether a cell of it is near
  // an edge.
  int bx = 0, bz = 0;
  std::vector<float> block_high, block_same;
  std::vector<unsigned char> block_near_edge;
  float per_cell = 2.0f;  // 1 / cell, exact: the cell is a power of two
  // What it was made from; and the next look's, swapped in. Both keep their memory.
  std::vector<Solid> solids, next_solids;
  std::vector<Piece> pieces, next_pieces;
  glm::vec2 lo{0.0f}, hi{0.0f};  // the extent of the solids it was sized for
};

Grid g_grid;
int g_builds = 0;  // whole grids made, for the tests

void mix(uint64_t& h, const void* data, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= b[i];
    h *= 1099511628211ull;
  }
}

// Colliders by their exact type (the class is final): cheaper than a cast.
const Collider* as_collider(const Component* c) {
  return c && typeid(*c) == typeid(Collider) ? static_cast<const Collider*>(c) : nullptr;
}

bool fixed(const Collider& c) {
  return !c.is_trigger && c.enabled() && c.game_object().active_in_hierarchy() &&
         !c.attached_rigidbody();
}

// The solids of one fixed collider, in its object's frame.
template <class Fn>
void each_box(const Collider& c, Fn&& fn) {
  switch (c.shape) {
    case ColliderShape::kBox:
      fn(c.center - 0.5f * c.size, c.center + 0.5f * c.size, true);
      break;
    case ColliderShape::kBoxes:
      if (c.boxes)
        for (const ColliderBox& b : *c.boxes) fn(b.center - 0.5f * b.size, b.center + 0.5f * b.size, true);
      break;
    default: {
      // Round or meshed: its world bounds stand in for it.
      const Bounds b = c.bounds();
      fn(b.min(), b.max(), false);
    }
  }
}

Solid solid_of(const glm::mat4& to_world, const glm::vec3& lo, const glm::vec3& hi) {
  Solid s;
  s.to_local = glm::inverse(to_world);
  s.lo = lo;
  s.hi = hi;
  glm::vec2 a(INFINITY), b(-INFINITY);
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    const glm::vec3 p = glm::vec3(to_world * glm::vec4(corner, 1.0f));
    a = glm::min(a, glm::vec2(p.x, p.z));
    b = glm::max(b, glm::vec2(p.x, p.z));
  }
  s.footprint = {a.x, a.y, b.x, b.y};
  return s;
}

// Where a vertical line at (x, z) enters the solid from above, or NaN.
float top_of(const Solid& s, float x, float z) {
  constexpr float kHigh = 1000.0f;
  const glm::vec3 a = glm::vec3(s.to_local * glm::vec4(x, kHigh, z, 1.0f));
  const glm::vec3 d = glm::vec3(s.to_local * glm::vec4(x, -kHigh, z, 1.0f)) - a;
  float t0 = 0.0f, t1 = 1.0f;
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(d[k]) < 1e-9f) {
      if (a[k] < s.lo[k] || a[k] > s.hi[k]) return NAN;
      continue;
    }
    float u = (s.lo[k] - a[k]) / d[k], v = (s.hi[k] - a[k]) / d[k];
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return NAN;
  }
  return kHigh - 2.0f * kHigh * t0;
}

// A fingerprint of one fixed collider: what it is and where it stands.
uint64_t print_of(const Collider& c) {
  uint64_t h = 1469598103934665603ull;
  const Transform& t = c.game_object().transform();
  const glm::vec3 at = t.position();
  const glm::quat turn = t.rotation();
  const glm::vec3 scale = t.lossy_scale();
  mix(h, &at, sizeof at);
  mix(h, &turn, sizeof turn);
  mix(h, &scale, sizeof scale);
  mix(h, &c.center, sizeof c.center);
  mix(h, &c.size, sizeof c.size);
  mix(h, &c.radius, sizeof c.radius);
  const int shape = static_cast<int>(c.shape);
  mix(h, &shape, sizeof shape);
  const void* more = c.boxes ? static_cast<const void*>(c.boxes.get())
                             : static_cast<const void*>(c.mesh_vertices.get());
  mix(h, &more, sizeof more);
  return h;
}

// Every fixed collider of the scene, into pieces and their solids.
void gather(std::vector<Piece>& pieces, std::vector<Solid>& solids) {
  pieces.clear();
  solids.clear();
  for (GameObject* o : scene_objects()) {
    for (const auto& comp : o->components()) {
      const Collider* c = as_collider(comp.get());
      if (!c || !fixed(*c)) continue;
      Piece& piece = pieces.emplace_back();
      piece.collider = c;
      piece.print = print_of(*c);
      piece.first = solids.size();
      const glm::mat4 m = o->transform().local_to_world();
      each_box(*c, [&](const glm::vec3& lo, const glm::vec3& hi, bool local) {
        solids.push_back(solid_of(local ? m : glm::mat4(1.0f), lo, hi));
      });
      piece.count = solids.size() - piece.first;
    }
  }
}

// The extent the grid covers for these solids: theirs and 2 units round it.
void extent_of(const std::vector<Solid>& solids, glm::vec2& a, glm::vec2& b) {
  a = glm::vec2(INFINITY);
  b = glm::vec2(-INFINITY);
  for (const Solid& s : solids) {
    a = glm::min(a, glm::vec2(s.footprint.x, s.footprint.y));
    b = glm::max(b, glm::vec2(s.footprint.z, s.footprint.w));
  }
  if (solids.empty()) a = b = glm::vec2(0.0f);
  a = glm::max(a - 2.0f, glm::vec2(-kReach));
  b = glm::min(b + 2.0f, glm::vec2(kReach));
}

CellRect cells_of(const Grid& g, const Solid& s) {
  return {std::max(0, static_cast<int>(std::floor((s.footprint.x - g.x0) / g.cell))),
          std::max(0, static_cast<int>(std::floor((s.footprint.y - g.z0) / g.cell))),
          std::min(g.nx - 1, static_cast<int>(std::floor((s.footprint.z - g.x0) / g.cell))),
          std::min(g.nz - 1, static_cast<int>(std::floor((s.footprint.w - g.z0) / g.cell)))};
}

// Raises the cell (i, k) to the top of `s` there.
void raise(Grid& g, const Solid& s, int i, int k) {
  const float t = top_of(s, g.x0 + (static_cast<float>(i) + 0.5f) * g.cell,
                         g.z0 + (static_cast<float>(k) + 0.5f) * g.cell);
  float& cell = g.top[static_cast<size_t>(k) * g.nx + i];
  if (!std::isnan(t)) cell = std::max(cell, t);
}

// `r` and the cells within kEdgeReach of it.
CellRect with_reach(const Grid& g, const CellRect& r) {
  const int reach = static_cast<int>(std::ceil(kEdgeReach / g.cell));
  return {std::max(0, r.i0 - reach), std::max(0, r.k0 - reach), std::min(g.nx - 1, r.i1 + reach),
          std::min(g.nz - 1, r.k1 + reach)};
}

// Marks the cells of `r` (with the reach round it) near a cell without floor.
void mark_edges(Grid& g, const CellRect& r) {
  const int reach = static_cast<int>(std::ceil(kEdgeReach / g.cell));
  const CellRect near_r = with_reach(g, r);
  const int i0 = near_r.i0, i1 = near_r.i1, k0 = near_r.k0, k1 = near_r.k1;
  for (int k = k0; k <= k1; ++k)
    for (int i = i0; i <= i1; ++i) {
      unsigned char near = 0;
      for (int dk = std::max(0, k - reach); dk <= std::min(g.nz - 1, k + reach) && !near; ++dk)
        for (int di = std::max(0, i - reach); di <= std::min(g.nx - 1, i + reach); ++di)
          if (g.top[static_cast<size_t>(dk) * g.nx + di] <= kNoFloor + 1.0f) {
            near = 1;
            break;
          }
      g.near_edge[static_cast<size_t>(k) * g.nx + i] = near;
    }
}

// Sums up again the blocks that hold a cell of `r`.
void sum_blocks(Grid& g, const CellRect& r) {
  const int b_i0 = std::max(0, r.i0) >> kBlockShift, b_i1 = std::min(g.nx - 1, r.i1) >> kBlockShift;
  const int b_k0 = std::max(0, r.k0) >> kBlockShift, b_k1 = std::min(g.nz - 1, r.k1) >> kBlockShift;
  for (int bk = b_k0; bk <= b_k1; ++bk)
    for (int bi = b_i0; bi <= b_i1; ++bi) {
      const int i0 = bi << kBlockShift, i1 = std::min(g.nx - 1, i0 + (1 << kBlockShift) - 1);
      const int k0 = bk << kBlockShift, k1 = std::min(g.nz - 1, k0 + (1 << kBlockShift) - 1);
      const float first = g.top[static_cast<size_t>(k0) * g.nx + i0];
      float high = first;
      bool same = true;
      unsigned char near = 0;
      for (int k = k0; k <= k1; ++k)
        for (int i = i0; i <= i1; ++i) {
          const size_t c = static_cast<size_t>(k) * g.nx + i;
          high = std::max(high, g.top[c]);
          same = same && std::memcmp(&g.top[c], &first, sizeof first) == 0;
          near |= g.near_edge[c];
        }
      const size_t b = static_cast<size_t>(bk) * g.bx + bi;
      g.block_high[b] = high;
      g.block_same[b] = same ? first : NAN;
      g.block_near_edge[b] = near;
    }
}

// Marks every cell within kEdgeReach (a square of cells each way) of a cell
// without floor: a row's cells from the count of such cells in the window
// round each along the row, then a column's from the rows' marks the same way
// (a cell is near one when a row within reach has one within reach along it).
void mark_all_edges(Grid& g) {
  const int reach = static_cast<int>(std::ceil(kEdgeReach / g.cell));
  const size_t nx = static_cast<size_t>(g.nx), nz = static_cast<size_t>(g.nz);
  std::vector<unsigned char> along_rows(g.top.size(), 0);
  std::vector<int> count(std::max(nx, nz) + 1);  // count[j]: how many of the first j
  for (size_t k = 0; k < nz; ++k) {
    const float* row = &g.top[k * nx];
    count[0] = 0;
    for (size_t i = 0; i < nx; ++i) count[i + 1] = count[i] + (row[i] > kNoFloor + 1.0f ? 0 : 1);
    for (size_t i = 0; i < nx; ++i) {
      const size_t lo = i > static_cast<size_t>(reach) ? i - reach : 0;
      const size_t hi = std::min(nx - 1, i + reach);
      along_rows[k * nx + i] = count[hi + 1] - count[lo] > 0;
    }
  }
  g.near_edge.assign(g.top.size(), 0);
  for (size_t i = 0; i < nx; ++i) {
    count[0] = 0;
    for (size_t k = 0; k < nz; ++k) count[k + 1] = count[k] + along_rows[k * nx + i];
    for (size_t k = 0; k < nz; ++k) {
      const size_t lo = k > static_cast<size_t>(reach) ? k - reach : 0;
      const size_t hi = std::min(nz - 1, k + reach);
      g.near_edge[k * nx + i] = count[hi + 1] - count[lo] > 0;
    }
  }
}

// The whole grid afresh from `g.solids`.
void build(Grid& g) {
  glm::vec2 a, b;
  extent_of(g.solids, a, b);
  g.lo = a;
  g.hi = b;
  g.cell = 0.5f;
  while (static_cast<size_t>((b.x - a.x) / g.cell + 1) * static_cast<size_t>((b.y - a.y) / g.cell + 1) >
         kMostCells)
    g.cell *= 2.0f;
  g.per_cell = 1.0f / g.cell;
  g.x0 = a.x;
  g.z0 = a.y;
  g.nx = static_cast<int>((b.x - a.x) / g.cell) + 1;
  g.nz = static_cast<int>((b.y - a.y) / g.cell) + 1;
  g.top.assign(static_cast<size_t>(g.nx) * static_cast<size_t>(g.nz), kNoFloor);
  for (const Solid& s : g.solids) {
    const CellRect r = cells_of(g, s);
    for (int k = r.k0; k <= r.k1; ++k)
      for (int i = r.i0; i <= r.i1; ++i) raise(g, s, i, k);
  }
  mark_all_edges(g);
  g.bx = ((g.nx - 1) >> kBlockShift) + 1;
  g.bz = ((g.nz - 1) >> kBlockShift) + 1;
  const size_t blocks = static_cast<size_t>(g.bx) * static_cast<size_t>(g.bz);
  g.block_high.assign(blocks, kNoFloor);
  g.block_same.assign(blocks, NAN);
  g.block_near_edge.assign(blocks, 0);
  sum_blocks(g, {0, 0, g.nx - 1, g.nz - 1});
  g.made = true;
}

bool same_piece(const Piece& a, const Piece& b) {
  return a.collider == b.collider && a.print == b.print && a.count == b.count;
}

// Brings the grid from `g.solids` to `g.next_solids` by the cells of the pieces
// that came or went, when the extent stays the same (a wreck, a short-lived
// block); false when only a fresh build will do. A cell's top is the highest
// of the solids over it, so the cells come out exactly as a fresh build's.
bool update(Grid& g) {
  glm::vec2 a, b;
  extent_of(g.next_solids, a, b);
  if (a != g.lo || b != g.hi) return false;
  auto find = [](const std::vector<Piece>& in, const Piece& p) {
    for (const Piece& q : in)
      if (same_piece(p, q)) return true;
    return false;
  };
  // What went: its cells are made again from every solid now over them.
  for (const Piece& gone : g.pieces) {
    if (find(g.next_pieces, gone)) continue;
    for (size_t n = gone.first; n < gone.first + gone.count; ++n) {
      const CellRect r = cells_of(g, g.solids[n]);
      for (int k = r.k0; k <= r.k1; ++k)
        for (int i = r.i0; i <= r.i1; ++i) g.top[static_cast<size_t>(k) * g.nx + i] = kNoFloor;
      for (const Solid& s : g.next_solids) {
        const CellRect over = cells_of(g, s);
        const int i0 = std::max(r.i0, over.i0), i1 = std::min(r.i1, over.i1);
        const int k0 = std::max(r.k0, over.k0), k1 = std::min(r.k1, over.k1);
        for (int k = k0; k <= k1; ++k)
          for (int i = i0; i <= i1; ++i) raise(g, s, i, k);
      }
      mark_edges(g, r);
      sum_blocks(g, with_reach(g, r));
    }
  }
  // What came: its cells rise to it.
  for (const Piece& came : g.next_pieces) {
    if (find(g.pieces, came)) continue;
    for (size_t n = came.first; n < came.first + came.count; ++n) {
      const Solid& s = g.next_solids[n];
      const CellRect r = cells_of(g, s);
      for (int k = r.k0; k <= r.k1; ++k)
        for (int i = r.i0; i <= r.i1; ++i) raise(g, s, i, k);
      mark_edges(g, r);
      sum_blocks(g, with_reach(g, r));
    }
  }
  return true;
}

const Grid& grid() {
  if (!g_grid.made) see_ground();
  return g_grid;
}

// The cell under (x, z) by its column and row; false off the grid.
bool cell_of(const Grid& g, float x, float z, int& i, int& k) {
  // On the grid the place in cells is at least 0, where truncating is the
  // floor; NaN is off the grid.
  const float u = (x - g.x0) * g.per_cell, v = (z - g.z0) * g.per_cell;
  if (!(u >= 0.0f && v >= 0.0f && u < static_cast<float>(g.nx) && v < static_cast<float>(g.nz)))
    return false;
  i = static_cast<int>(u);
  k = static_cast<int>(v);
  return true;
}

size_t block_of(const Grid& g, int i, int k) {
  return static_cast<size_t>(k >> kBlockShift) * g.bx + static_cast<size_t>(i >> kBlockShift);
}

float top_in(const Grid& g, float x, float z) {
  int i, k;
  if (!cell_of(g, x, z, i, k)) return kNoFloor;
  const float same = g.block_same[block_of(g, i, k)];
  if (!std::isnan(same)) return same;
  return g.top[static_cast<size_t>(k) * g.nx + i];
}

// Whether the top at (x, z) is higher than y.
bool above(const Grid& g, float x, float z, float y) {
  int i, k;
  if (!cell_of(g, x, z, i, k)) return kNoFloor > y;
  if (!(g.block_high[block_of(g, i, k)] > y)) return false;
  return g.top[static_cast<size_t>(k) * g.nx + i] > y;
}

// The blocks over the cells from the one under p to the one under q (x, z),
// both on the grid, each passed to `fn` until it answers false; false if an
// end is off the grid or `fn` answered false.
template <class Fn>
bool every_block_between(const Grid& g, const glm::vec3& p, const glm::vec3& q, Fn&& fn) {
  int i0, k0, i1, k1;
  if (!cell_of(g, p.x, p.z, i0, k0) || !cell_of(g, q.x, q.z, i1, k1)) return false;
  if (i0 > i1) std::swap(i0, i1);
  if (k0 > k1) std::swap(k0, k1);
  for (int bk = k0 >> kBlockShift; bk <= k1 >> kBlockShift; ++bk)
    for (int bi = i0 >> kBlockShift; bi <= i1 >> kBlockShift; ++bi)
      if (!fn(static_cast<size_t>(bk) * g.bx + static_cast<size_t>(bi))) return false;
  return true;
}

// No top over the cells between p and q higher than y.
bool all_at_most(const Grid& g, const glm::vec3& p, const glm::vec3& q, float y) {
  return every_block_between(g, p, q, [&](size_t b) { return g.block_high[b] <= y; });
}

// Every cell between p and q holds the very bits of `top`.
bool all_the_same(const Grid& g, const glm::vec3& p, const glm::vec3& q, float top) {
  return every_block_between(g, p, q, [&](size_t b) {
    return std::memcmp(&g.block_same[b], &top, sizeof top) == 0;
  });
}

}  // namespace

void see_ground() {
  // The map's fixed colliders stand still through a match: they are looked
  // at again once a second, and at once in another scene or when the clock
  // started again, not every frame.
  static double seen_at = -1.0;
  static const GameObject* seen_first = nullptr;
  static uint64_t seen_serial = 0;
  const double now = Time::time();
  // The scene's first object stands for the scene: another one, another scene.
  const std::vector<GameObject*>& all = scene_objects();
  const GameObject* first = all.empty() ? nullptr : all.front();
  const uint64_t serial = first ? first->creation_serial() : 0;
  if (g_grid.made && now >= seen_at && now - seen_at < 1.0 && first == seen_first &&
      serial == seen_serial)
    return;
  seen_at = now;
  seen_first = first;
  seen_serial = serial;
  // The scene's colliders in scene order, looked for again only when objects
  // or components came or went.
  static std::vector<const Collider*> colliders;
  static uint64_t colliders_epoch = 0;
  static bool colliders_found = false;
  if (!colliders_found || scene_layout_epoch() != colliders_epoch) {
    colliders.clear();
    for (GameObject* o : all)
      for (const auto& comp : o->components())
        if (const Collider* c = as_collider(comp.get())) colliders.push_back(c);
    colliders_epoch = scene_layout_epoch();
    colliders_found = true;
  }
  // A fingerprint of the fixed colliders: what they are and where they stand.
  uint64_t h = 1469598103934665603ull;
  for (const Collider* c : colliders) {
    if (!fixed(*c)) continue;
    const void* id = c;
    const uint64_t own = print_of(*c);
    mix(h, &id, sizeof id);
    mix(h, &own, sizeof own);
  }
  if (g_grid.made && g_grid.print == h) return;
  gather(g_grid.next_pieces, g_grid.next_solids);
  const bool updated = g_grid.made && update(g_grid);
  std::swap(g_grid.solids, g_grid.next_solids);
  std::swap(g_grid.pieces, g_grid.next_pieces);
  if (!updated) {
    build(g_grid);
    ++g_builds;
  }
  g_grid.print = h;
}

bool ground_edges_as_marked_one_by_one() {
  const Grid& g = grid();
  const int reach = static_cast<int>(std::ceil(kEdgeReach / g.cell));
  std::vector<unsigned char> want(g.top.size(), 0);
  for (int k = 0; k < g.nz; ++k)
    for (int i = 0; i < g.nx; ++i) {
      if (g.top[static_cast<size_t>(k) * g.nx + i] > kNoFloor + 1.0f) continue;
      for (int dk = std::max(0, k - reach); dk <= std::min(g.nz - 1, k + reach); ++dk)
        for (int di = std::max(0, i - reach); di <= std::min(g.nx - 1, i + reach); ++di)
          want[static_cast<size_t>(dk) * g.nx + di] = 1;
    }
  return want == g.near_edge;
}

int ground_builds() {
  return g_builds;
}

bool ground_as_built_afresh() {
  Grid fresh;
  fresh.solids = g_grid.solids;
  build(fresh);
  return fresh.nx == g_grid.nx && fresh.nz == g_grid.nz && fresh.cell == g_grid.cell &&
         fresh.x0 == g_grid.x0 && fresh.z0 == g_grid.z0 && fresh.near_edge == g_grid.near_edge &&
         std::memcmp(fresh.top.data(), g_grid.top.data(), fresh.top.size() * sizeof(float)) == 0 &&
         fresh.block_high == g_grid.block_high && fresh.block_near_edge == g_grid.block_near_edge &&
         std::memcmp(fresh.block_same.data(), g_grid.block_same.data(),
                     fresh.block_same.size() * sizeof(float)) == 0;
}

float top_at(const glm::vec3& p) {
  return top_in(grid(), p.x, p.z);
}

bool floor_at(const glm::vec3& p) {
  return top_at(p) > kNoFloor + 1.0f;
}

// The samples of a line go in runs of this many: where the blocks a run
// passes over settle it, its cells are not read.
constexpr int kRun = 8;

bool sight_clear(const glm::vec3& a, const glm::vec3& b) {
  const Grid& g = grid();
  const float len = flat_distance(a, b);
  if (len < 2.0f) return true;
  const int n = static_cast<int>(len / g.cell);
  // A point just beside a wall may sample inside it: the ends are left out.
  const int end = static_cast<int>(std::ceil(1.0f / (len / static_cast<float>(n))));
  auto sample = [&](int s) {
    const float u = static_cast<float>(s) / static_cast<float>(n);
    return a + (b - a) * u;
  };
  for (int s = end; s <= n - end;) {
    // The samples between two go monotonically in x, y and z: none of a run
    // is under anything if nothing the blocks between its ends hold is
    // higher than the lower end. A long run first; where it is not settled
    // so, short ones over it.
    const int far = std::min(s + 4 * kRun - 1, n - end);
    if (far - s >= kRun) {
      const glm::vec3 p = sample(s), q = sample(far);
      if (all_at_most(g, p, q, std::min(p.y, q.y))) {
        s = far + 1;
        continue;
      }
    }
    while (s <= far) {
      const int last = std::min(s + kRun - 1, far);
      const glm::vec3 p = sample(s), q = sample(last);
      if (last > s && all_at_most(g, p, q, std::min(p.y, q.y))) {
        s = last + 1;
        continue;
      }
      if (above(g, p.x, p.z, p.y)) return false;
      for (++s; s <= last; ++s) {
        const glm::vec3 at = sample(s);
        if (above(g, at.x, at.z, at.y)) return false;
      }
    }
  }
  return true;
}

bool drivable(const glm::vec3& a, const glm::vec3& b) {
  const Grid& g = grid();
  const float len = flat_distance(a, b);
  const int n = std::max(1, static_cast<int>(len / (0.5f * g.cell)));
  // `a` is a tank's place or a waypoint: its height is that of what it stands
  // on, give or take the body. Starting inside something (a side of the tank
  // along a wall) the line counts from where it comes out.
  float was = top_in(g, a.x, a.z);
  bool inside = was > a.y + 0.3f;
  if (inside) was = a.y;
  auto sample = [&](int s) {
    const float u = static_cast<float>(s) / static_cast<float>(n);
    return glm::vec3(a.x + (b.x - a.x) * u, 0.0f, a.z + (b.z - a.z) * u);
  };
  for (int s = 1; s <= n; ++s) {
    const glm::vec3 p = sample(s);
    const float h = top_in(g, p.x, p.z);
    // Samples after this one with the very same top leave everything as this
    // one does: where the blocks up to a later one all hold that top alone,
    // they are passed over.
    const int last = std::min(s + kRun, n);
    const bool same_ahead = last > s && all_the_same(g, p, sample(last), h);
    if (inside && h > a.y + 0.3f) {
      if (same_ahead) s = last;
      continue;
    }
    if (inside) {
      inside = false;
      was = std::min(was, h);
    }
    if (h > was + kStepUp || h < was - kStepDown) return false;
    was = h;
    if (same_ahead) s = last;
  }
  return true;
}

bool in_hole(const glm::vec3& p, float margin) {
  const Grid& g = grid();
  if (margin + g.cell < kEdgeReach) {
    int i, k;
    if (cell_of(g, p.x, p.z, i, k) && (!g.block_near_edge[block_of(g, i, k)] ||
                                       !g.near_edge[static_cast<size_t>(k) * g.nx + i]))
      return false;
  }
  for (const glm::vec3& d : {glm::vec3(0.0f), glm::vec3(margin, 0.0f, 0.0f), glm::vec3(-margin, 0.0f, 0.0f),
                             glm::vec3(0.0f, 0.0f, margin), glm::vec3(0.0f, 0.0f, -margin)})
    if (!floor_at(p + d)) return true;
  return false;
}

}  // namespace tq::tools::pilot
