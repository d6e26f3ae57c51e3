// The autopilot's pieces, shared by its source files: what it sees of the
// match (autopilot_world.cpp), the way over the waypoints (autopilot_route.cpp),
// where it wants to go (autopilot_goals.cpp) and how it fights and keeps out
// of the robots' line of fire (autopilot_combat.cpp).
#pragma once

#include <cmath>
#include <vector>

#include <glm/glm.hpp>

#include "engine/object.h"

namespace tq {
class MoveTank;
class principal;
}  // namespace tq

namespace tq::tools::pilot {

// A tank as a player sees it on the screen: where it is, where its nose
// points, how it moves and turns.
struct TankView {
  MoveTank* tank = nullptr;
  glm::vec3 pos{0.0f};
  glm::vec3 fwd{0.0f, 0.0f, 1.0f};  // flat, unit
  glm::vec3 vel{0.0f};              // flat
  float yaw_rate = 0.0f;            // radians per second, towards its right positive
  float half_width = 1.3f;
  bool carries_flag = false;  // the flag on its back shows
  bool sees_me = false;       // a straight line from it to the player's tank is clear
};

// A missile in flight.
struct ShotView {
  glm::vec3 pos{0.0f};
  glm::vec3 vel{0.0f};
};

struct World {
  principal* p = nullptr;
  MoveTank* me = nullptr;
  double now = 0.0;
  glm::vec3 pos{0.0f};
  glm::vec3 fwd{0.0f, 0.0f, 1.0f};  // flat, unit
  glm::vec3 muzzle{0.0f};
  float speed = 0.0f;         // signed forward speed the throttle has built up
  float ground_speed = 0.0f;  // how fast it really goes forward (nothing, against a wall)
  double looked_at = -1.0;    // the last look: when, and where the tank was
  glm::vec3 looked_from{0.0f};
  float turn_rate = 1.5f;     // radians per second at full steering
  float half_width = 1.3f;
  float half_length = 2.0f;
  int hits_left = 2;  // missile hits the tank still takes
  std::vector<TankView> enemies, allies;
  std::vector<ShotView> shots;
  std::vector<GameObject*> found;  // scratch for the scene searches
};

// The two keyboard axes a frame holds.
struct Command {
  float steer = 0.0f;
  float throttle = 0.0f;
};

// --- autopilot_world.cpp ---
// Fills `w` (its lists keep their memory from one frame to the next).
void look(principal& p, MoveTank& me, World& w);
inline glm::vec3 flat(const glm::vec3& v) {
  return glm::vec3(v.x, 0.0f, v.z);
}
inline float flat_distance(const glm::vec3& a, const glm::vec3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}
// Whether flat_distance(a, b) < limit (limit > 0), without its square root
// where the squares already settle it.
inline bool flat_nearer(const glm::vec3& a, const glm::vec3& b, float limit) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  const float d2 = dx * dx + dz * dz;
  // The squares are within a few parts in 10^7 of the true ones: a margin of
  // a percent each way leaves only the close calls to hypot.
  if (d2 > limit * limit * 1.02f) return false;
  if (d2 < limit * limit * 0.98f) return true;
  return flat_distance(a, b) < limit;
}
// --- autopilot_ground.cpp ---
// Reads the scene's fixed colliders again if they may have changed: in another
// scene, or a second after the last look (called once a frame and at each plan).
void see_ground();
// The map's own ground: the height of the top of what stands at `p` (x, z):
// 0 on open ground, a wall's or block's top, a ramp's slope; far below 0
// where there is no floor (a hole, off the map).
float top_at(const glm::vec3& p);
bool floor_at(const glm::vec3& p);
constexpr float kStepUp = 0.6f;    // a rise a tank drives up (a ramp's cell is 0.1)
constexpr float kStepDown = 1.0f;  // ... and a drop it drives down without a jump
// Nothing of the map higher than the straight line between the points.
bool sight_clear(const glm::vec3& a, const glm::vec3& b);
// The ground along the straight way from `a` to `b` rises and falls no more
// than a tank drives: no wall, block, ledge or hole on it.
bool drivable(const glm::vec3& a, const glm::vec3& b);
// Whether there is no floor at `p` or within `margin` of it (x, z): a hole, off
// the map.
bool in_hole(const glm::vec3& p, float margin);
// For the tests: how many times the whole grid was made, and whether the grid
// is the very one a fresh build from the same colliders gives.
int ground_builds();
bool ground_as_built_afresh();
// For the tests: whether the grid's cells near a hole are those that marking
// the reach round every cell without floor, one by one, gives.
bool ground_edges_as_marked_one_by_one();

// Nothing solid between the two points (tanks and triggers do not count).
bool clear_line(const glm::vec3& from, const glm::vec3& to);
// Room for a tank `half_width` each side of the straight line between the points.
bool clear_path(const glm::vec3& from, const glm::vec3& to, float half_width);
// Degrees off the tank's nose of a point, to the right positive.
float bearing(const World& w, const glm::vec3& p);
// The stick and throttle that drive at a point: full steering past 25 degrees,
// the throttle closing as the bearing grows, `cruise` the speed wanted.
Command drive_at(const World& w, const glm::vec3& p, float cruise);

// --- autopilot_route.cpp ---
// The point to steer at on the shortest way to `target` over the waypoints,
// keeping away from the `enemies` where another way allows. `kept`, the point
// the last plan steered at, stays while its way is nearly as short.
glm::vec3 plan(const MoveTank& tank, const glm::vec3& target,
               const std::vector<glm::vec3>& enemies, const glm::vec3& kept);

// --- autopilot_goals.cpp ---
struct Goal {
  Ref<GameObject> object;          // where to go
  const TankView* prey = nullptr;  // a tank to hunt, if the goal is one
  bool careful = false;            // keep out of the fight (low health, waiting)
  const char* why = "";
  bool use_spot = false;  // go to `spot` (cover near the object) instead
  glm::vec3 spot{0.0f};
  glm::vec3 where() const;
};
Goal choose_goal(const World& w);
// The goal of hunting `prey`: at it from behind, or round to a point behind it
// when the tank is in front of it (a robot fires only along its nose).
Goal hunt(const World& w, const TankView& prey, bool careful, const char* why);

// --- autopilot_combat.cpp ---
// Where to aim to hit `t` with a missile fired now.
glm::vec3 lead(const World& w, const TankView& t);
// The enemy worth turning to fight, if any (the goal's prey comes first).
const TankView* pick_fight(const World& w, const Goal& goal);
// Whether a missile fired now hits an enemy and no team mate.
bool shot_lines_up(const World& w);
// The command nearest `wanted` that keeps out of the robots' line of fire and
// away from missiles in flight; `aim` is where `wanted` steers.
Command keep_safe(const World& w, Command wanted, const glm::vec3& aim, bool careful);
// Whether holding `c` for a second and a half keeps the tank off the holes.
bool keeps_off_holes(const World& w, Command c);

}  // namespace tq::tools::pilot
