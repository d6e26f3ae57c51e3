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

// Marks the cells of `r` (with the reach round it) near a cell without floor.
void mark_edges(Grid& g, const CellRect& r) {
  const int reach = static_cast<int>(std::ceil(kEdgeReach / g.cell));
  const int i0 = std::max(0, r.i0 - reach), i1 = std::min(g.nx - 1, r.i1 + reach);
  const int k0 = std::max(0, r.k0 - reach), k1 = std::min(g.nz - 1, r.k1 + reach);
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
  g.near_edge.assign(g.top.size(), 0);
  const int reach = static_cast<int>(std::ceil(kEdgeReach / g.cell));
  for (int k = 0; k < g.nz; ++k)
    for (int i = 0; i < g.nx; ++i) {
      if (g.top[static_cast<size_t>(k) * g.nx + i] > kNoFloor + 1.0f) continue;
      for (int dk = std::max(0, k - reach); dk <= std::min(g.nz - 1, k + reach); ++dk)
        for (int di = std::max(0, i - reach); di <= std::min(g.nx - 1, i + reach); ++di)
          g.near_edge[static_cast<size_t>(dk) * g.nx + di] = 1;
    }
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
    }
  }
  return true;
}

const Grid& grid() {
  if (!g_grid.made) see_ground();
  return g_grid;
}

// The cell under (x, z), or -1 off the grid.
ptrdiff_t cell_at(const Grid& g, float x, float z) {
  const int i = static_cast<int>(std::floor((x - g.x0) / g.cell));
  const int k = static_cast<int>(std::floor((z - g.z0) / g.cell));
  if (i < 0 || k < 0 || i >= g.nx || k >= g.nz) return -1;
  return static_cast<ptrdiff_t>(k) * g.nx + i;
}

float top_in(const Grid& g, float x, float z) {
  const ptrdiff_t c = cell_at(g, x, z);
  return c < 0 ? kNoFloor : g.top[static_cast<size_t>(c)];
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
  // A fingerprint of the fixed colliders: what they are and where they stand.
  uint64_t h = 1469598103934665603ull;
  for (GameObject* o : scene_objects()) {
    for (const auto& comp : o->components()) {
      const Collider* c = as_collider(comp.get());
      if (!c || !fixed(*c)) continue;
      const void* id = c;
      const uint64_t own = print_of(*c);
      mix(h, &id, sizeof id);
      mix(h, &own, sizeof own);
    }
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

int ground_builds() {
  return g_builds;
}

bool ground_as_built_afresh() {
  Grid fresh;
  fresh.solids = g_grid.solids;
  build(fresh);
  return fresh.nx == g_grid.nx && fresh.nz == g_grid.nz && fresh.cell == g_grid.cell &&
         fresh.x0 == g_grid.x0 && fresh.z0 == g_grid.z0 && fresh.near_edge == g_grid.near_edge &&
         std::memcmp(fresh.top.data(), g_grid.top.data(), fresh.top.size() * sizeof(float)) == 0;
}

float top_at(const glm::vec3& p) {
  return top_in(grid(), p.x, p.z);
}

bool floor_at(const glm::vec3& p) {
  return top_at(p) > kNoFloor + 1.0f;
}

bool sight_clear(const glm::vec3& a, const glm::vec3& b) {
  const Grid& g = grid();
  const float len = flat_distance(a, b);
  if (len < 2.0f) return true;
  const int n = static_cast<int>(len / g.cell);
  // A point just beside a wall may sample inside it: the ends are left out.
  const int end = static_cast<int>(std::ceil(1.0f / (len / static_cast<float>(n))));
  for (int s = end; s <= n - end; ++s) {
    const float u = static_cast<float>(s) / static_cast<float>(n);
    const glm::vec3 p = a + (b - a) * u;
    if (top_in(g, p.x, p.z) > p.y) return false;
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
  for (int s = 1; s <= n; ++s) {
    const float u = static_cast<float>(s) / static_cast<float>(n);
    const float h = top_in(g, a.x + (b.x - a.x) * u, a.z + (b.z - a.z) * u);
    if (inside && h > a.y + 0.3f) continue;
    if (inside) {
      inside = false;
      was = std::min(was, h);
    }
    if (h > was + kStepUp || h < was - kStepDown) return false;
    was = h;
  }
  return true;
}

bool in_hole(const glm::vec3& p, float margin) {
  const Grid& g = grid();
  if (margin + g.cell < kEdgeReach) {
    const ptrdiff_t c = cell_at(g, p.x, p.z);
    if (c >= 0 && !g.near_edge[static_cast<size_t>(c)]) return false;
  }
  for (const glm::vec3& d : {glm::vec3(0.0f), glm::vec3(margin, 0.0f, 0.0f), glm::vec3(-margin, 0.0f, 0.0f),
                             glm::vec3(0.0f, 0.0f, margin), glm::vec3(0.0f, 0.0f, -margin)})
    if (!floor_at(p + d)) return true;
  return false;
}

}  // namespace tq::tools::pilot
