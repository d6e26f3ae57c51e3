// The autopilot: plays the player's side of a running match through the
// inputs a player has: it holds the keyboard axes "Horizontal" and "Vertical"
// and taps "Jump" (the tank's fire button). It never writes the game's rules
// or the tank's fields. Getting into a match (level and start buttons) and
// ending the run are the level runner's (app/).
//
// Driving: towards the enemy flag, or home while carrying it, along the
// waypoint network; coins in sight near its way, and once the captures are
// made, the coins and kills the level still asks for. Every few frames it
// ranks the waypoints it can see by (distance to it, less an arrival radius)
// + (shortest way from it to the goal), and steers at the best one, or at the
// goal itself once that is the nearer way. Stuck against something, it backs
// out. It fires whenever an enemy tank is straight ahead, but never turns off
// its way to fight: duels in the lanes lost more matches than they won in
// trials.
#include "tools/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <functional>
#include <utility>
#include <vector>

#include "engine/app.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/time.h"
#include "match/principal.h"
#include "tanks/adonde.h"
#include "tanks/bandera.h"
#include "tanks/move_tank.h"

namespace tq::tools {
namespace {

constexpr double kPlanEvery = 0.25;        // seconds between re-rankings of the waypoints
constexpr float kArrival = 4.0f;           // a waypoint this near counts as reached
constexpr float kFullTurnDegrees = 25.0f;  // bearing at which the stick is fully over
constexpr float kSlowTurnDegrees = 55.0f;  // bearing at which the throttle is closed
constexpr double kStuckWindow = 1.5;       // seconds of (almost) no progress
constexpr float kStuckDistance = 1.0f;
constexpr double kBackUpSeconds = 1.2;
constexpr double kFireEvery = 0.5;
constexpr float kCoinDetour = 20.0f;  // a coin in sight this near is picked up

struct Node {
  GameObject* obj;
  std::vector<int> out;  // edges by index
};

// What the autopilot keeps about the match it is playing.
struct Match {
  double start = 0.0;
  glm::vec3 aim{0.0f};
  bool has_aim = false;
  double planned_at = -1e9;
  Ref<GameObject> goal;
  glm::vec3 progress_pos{0.0f};
  double progress_at = 0.0;
  double backing_until = -1.0;
  float backing_side = 1.0f;
  double last_shot = -1e9;
  bool was_carrying = false;
  bool was_dead = false;
  int last_blue = 0, last_red = 0, last_muertes = 0;
};

struct Pilot {
  bool enabled = false;
  int hook = 0;
  Ref<principal> started;   // the controller whose match was started
  Ref<principal> finished;  // the controller whose result was reported
  Match m;
  AutopilotStats stats;
} g;

principal* controller() {
  GameObject* cam = find("Camera");
  return cam ? cam->get_component<principal>() : nullptr;
}

std::string clock_text(double seconds) {
  const int s = static_cast<int>(seconds);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

void say(const std::string& what) {
  log_info("autopilot: " + what);
}

// --- the waypoint network --------------------------------------------------

// The lists a plan works in, kept from one plan to the next so that planning
// in the middle of a match allocates nothing.
struct PlanScratch {
  std::vector<Node> nodes;
  int used = 0;  // nodes in this plan; the rest keep their memory for later
  std::vector<std::pair<const GameObject*, int>> index;  // sorted by object
  std::vector<float> cost;
  std::vector<bool> done;
  std::vector<GameObject*> coins;
} scratch;

void collect(GameObject& obj, PlanScratch& s) {
  for (GameObject* c : obj.transform().children()) {
    if (!c->active_in_hierarchy()) continue;
    if (c->get_component<adonde>()) {
      if (s.used == static_cast<int>(s.nodes.size())) s.nodes.push_back({});
      Node& n = s.nodes[static_cast<size_t>(s.used)];
      n.obj = c;
      n.out.clear();
      s.index.emplace_back(c, s.used);
      ++s.used;
    }
    collect(*c, s);
  }
}

int node_index(const PlanScratch& s, const GameObject* obj) {
  auto it = std::lower_bound(s.index.begin(), s.index.end(), obj, [](const auto& e, const GameObject* o) {
    return std::less<const GameObject*>()(e.first, o);
  });
  return it != s.index.end() && it->first == obj ? it->second : -1;
}

float flat_distance(const glm::vec3& a, const glm::vec3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// Nothing solid between the two points (triggers and bodies do not count: a
// tank in the way moves, a flag is no wall).
bool clear_line(const glm::vec3& from, const glm::vec3& to) {
  const glm::vec3 lift(0.0f, 0.8f, 0.0f);
  const glm::vec3 a = from + lift, b = to + lift;
  const glm::vec3 d = b - a;
  const float len = glm::length(d);
  if (len < 1e-3f) return true;
  RaycastHit hit;
  if (!raycast(a, d / len, len, kDefaultRaycastLayers, hit, false)) return true;
  return hit.rigidbody.get() != nullptr;
}

// Re-ranks the waypoints: the point to steer at on the shortest way to `target`.
bool plan(const MoveTank& tank, const glm::vec3& target, glm::vec3& aim) {
  const glm::vec3 here = tank.transform().position();
  if (clear_line(here, target) && flat_distance(here, target) < 30.0f) {
    aim = target;
    return true;
  }
  GameObject* container = tank.waypointContainer.get();
  if (!container) {
    aim = target;
    return true;
  }
  PlanScratch& s = scratch;
  s.used = 0;
  s.index.clear();
  collect(*container, s);
  if (s.used == 0) {
    aim = target;
    return true;
  }
  std::sort(s.index.begin(), s.index.end(), [](const auto& a, const auto& b) {
    return std::less<const GameObject*>()(a.first, b.first);
  });
  const int count = s.used;
  std::vector<Node>& nodes = s.nodes;
  for (int i = 0; i < count; ++i) {
    Node& n = nodes[static_cast<size_t>(i)];
    for (const Ref<GameObject>& t : n.obj->get_component<adonde>()->target)
      if (const int k = node_index(s, t.get()); k >= 0) n.out.push_back(k);
  }
  // The goal: the waypoint nearest to the target that sees it.
  int goal = -1;
  float best = std::numeric_limits<float>::infinity();
  for (int i = 0; i < count; ++i) {
    const float d = flat_distance(nodes[i].obj->transform().position(), target);
    if (d < best && clear_line(nodes[i].obj->transform().position(), target)) {
      best = d;
      goal = i;
    }
  }
  if (goal < 0) {
    aim = target;
    return true;
  }
  // Shortest way from every node to the goal (edges walked backwards).
  std::vector<float>& cost = s.cost;
  std::vector<bool>& done = s.done;
  cost.assign(static_cast<size_t>(count), std::numeric_limits<float>::infinity());
  done.assign(static_cast<size_t>(count), false);
  cost[static_cast<size_t>(goal)] = best;
  for (int round = 0; round < count; ++round) {
    int u = -1;
    for (int i = 0; i < count; ++i)
      if (!done[static_cast<size_t>(i)] &&
          (u < 0 || cost[static_cast<size_t>(i)] < cost[static_cast<size_t>(u)]))
        u = i;
    if (u < 0 || std::isinf(cost[static_cast<size_t>(u)])) break;
    done[static_cast<size_t>(u)] = true;
    for (int v = 0; v < count; ++v) {
      const auto& out = nodes[static_cast<size_t>(v)].out;
      if (std::find(out.begin(), out.end(), u) == out.end()) continue;
      const float c = cost[static_cast<size_t>(u)] +
                      glm::distance(nodes[static_cast<size_t>(v)].obj->transform().position(),
                                    nodes[static_cast<size_t>(u)].obj->transform().position());
      if (c < cost[static_cast<size_t>(v)]) cost[static_cast<size_t>(v)] = c;
    }
  }
  // The best waypoint in sight; the flag itself when that is the shorter way.
  float best_score = clear_line(here, target) ? flat_distance(here, target)
                                              : std::numeric_limits<float>::infinity();
  aim = target;
  for (int i = 0; i < count; ++i) {
    if (std::isinf(cost[static_cast<size_t>(i)])) continue;
    const glm::vec3 p = nodes[static_cast<size_t>(i)].obj->transform().position();
    const float score =
        std::max(0.0f, flat_distance(here, p) - kArrival) + cost[static_cast<size_t>(i)];
    if (score < best_score && clear_line(here, p)) {
      best_score = score;
      aim = p;
    }
  }
  return true;
}

// --- one frame of the match ---------------------------------------------------

void hold(float h, float v) {
  // With both axes at 0 the tank would keep its last values: a hair of
  // steering makes the keyboard's 0 throttle count.
  if (h == 0.0f && v == 0.0f) h = 1e-4f;
  InputFeed::hold_axis("Horizontal", h);
  InputFeed::hold_axis("Vertical", v);
}

void release() {
  InputFeed::hold_axis("Horizontal", NAN);
  InputFeed::hold_axis("Vertical", NAN);
}

bool enemy_ahead(const MoveTank& tank) {
  RaycastHit hit;
  if (!raycast(tank.transform().position(), tank.transform().forward(), INFINITY,
               kDefaultRaycastLayers, hit))
    return false;
  GameObject* seen = hit.transform_object();
  return seen && !tank.enemigo.empty() && seen->tag == tank.enemigo;
}

// Degrees off the tank's nose, to the right positive, of a point (flat).
float bearing_to(const MoveTank& tank, const glm::vec3& p) {
  const glm::vec3 here = tank.transform().position();
  const glm::vec3 v = tank.transform().inverse_transform_point(glm::vec3(p.x, here.y, p.z));
  return glm::degrees(std::atan2(v.x, v.z));
}

// The nearest enemy tank still in play.
MoveTank* nearest_enemy(const principal& p, const MoveTank& tank) {
  MoveTank* best = nullptr;
  float best_d = std::numeric_limits<float>::infinity();
  const glm::vec3 here = tank.transform().position();
  for (const Ref<MoveTank>& r : p.ftank) {
    MoveTank* t = r.get();
    if (!t || t == &tank || t->muerto || t->Soy_azul == tank.Soy_azul) continue;
    const float d = glm::distance(here, t->transform().position());
    if (d >= best_d) continue;
    best = t;
    best_d = d;
  }
  return best;
}

// A coin still to be collected, nearest first; within a finite `reach` it
// must be in plain sight.
GameObject* nearest_coin(const MoveTank& tank, float reach) {
  GameObject* best = nullptr;
  float best_d = reach;
  const glm::vec3 here = tank.transform().position();
  find_with_tag("coin", scratch.coins);
  for (GameObject* c : scratch.coins) {
    if (c->is_being_destroyed()) continue;
    const MeshRenderer* r = c->get_component<MeshRenderer>();
    if (!r) r = c->get_component_in_children<MeshRenderer>();
    if (r && !r->enabled()) continue;  // collected, going when the tank leaves it
    const float d = flat_distance(here, c->transform().position());
    if (d >= best_d) continue;
    if (std::isfinite(reach) && !clear_line(here, c->transform().position())) continue;
    best = c;
    best_d = d;
  }
  return best;
}

// The flag run first: the enemy flag, or home with it (a dropped own flag is
// returned on the way, a carried one hunted); the own flag while a team mate
// has the enemy's. Coins near the way, and once the captures are made, the
// coins and kills the level still asks for.
GameObject* choose_target(const principal& p, const MoveTank& tank) {
  GameObject* own = (tank.Soy_azul ? tank.bandera_azul : tank.bandera_roja).get();
  GameObject* enemy = (tank.Soy_azul ? tank.bandera_roja : tank.bandera_azul).get();
  bandera* enemy_state = enemy ? enemy->get_component<bandera>() : nullptr;
  GameObject* flag = tank.tengo_bandera ? own : enemy;
  if (!tank.tengo_bandera && enemy_state && enemy_state->cogida) flag = own;
  if (tank.tengo_bandera) return flag;

  const int mine = tank.Soy_azul ? p.bazules : p.brojas;
  const bool captures_done = mine >= p.capturas;
  constexpr float kAnywhere = std::numeric_limits<float>::infinity();
  if (p.maxcoins >= 1 && p.coins < p.maxcoins)
    if (GameObject* coin = nearest_coin(tank, captures_done ? kAnywhere : kCoinDetour)) return coin;
  if (captures_done && p.kills >= 1 && p.muertes < p.kills)
    if (MoveTank* foe = nearest_enemy(p, tank)) return &foe->game_object();
  return flag;
}

void drive(const principal& p, MoveTank& tank) {
  const double now = Time::time();
  const glm::vec3 here = tank.transform().position();

  GameObject* target = choose_target(p, tank);
  if (!target) {
    hold(0.0f, 0.0f);
    return;
  }

  if (tank.tengo_bandera != g.m.was_carrying) {
    say(tank.tengo_bandera ? "took the enemy flag at " + clock_text(now - g.m.start)
                           : "no longer carrying the flag at " + clock_text(now - g.m.start));
    g.m.was_carrying = tank.tengo_bandera;
    g.m.planned_at = -1e9;
  }
  if (Ref<GameObject>(target) != g.m.goal) {
    g.m.goal = target;
    g.m.planned_at = -1e9;
  }
  if (now - g.m.planned_at >= kPlanEvery) {
    g.m.has_aim = plan(tank, target->transform().position(), g.m.aim);
    g.m.planned_at = now;
  }
  if (!g.m.has_aim) {
    hold(0.0f, 0.0f);
    return;
  }

  // Progress: stuck against something, back out for a moment.
  if (glm::distance(here, g.m.progress_pos) > kStuckDistance) {
    g.m.progress_pos = here;
    g.m.progress_at = now;
  } else if (now - g.m.progress_at > kStuckWindow && now > g.m.backing_until) {
    g.m.backing_until = now + kBackUpSeconds;
    g.m.backing_side = -g.m.backing_side;
    g.m.progress_at = now;
    ++g.stats.back_ups;
  }
  if (now < g.m.backing_until) {
    hold(g.m.backing_side, -1.0f);
    return;
  }

  const float bearing = bearing_to(tank, g.m.aim);
  const float steer = std::clamp(bearing / kFullTurnDegrees, -1.0f, 1.0f);
  const float open = std::clamp(1.0f - std::fabs(bearing) / kSlowTurnDegrees, 0.0f, 1.0f);
  const float wanted = tank.maxSpeed * open;
  const float throttle = std::clamp((wanted - tank.currentVelocity) / 3.0f, -1.0f, 1.0f);
  hold(steer, throttle);

  if (now - g.m.last_shot >= kFireEvery && enemy_ahead(tank)) {
    InputFeed::button_tap("Jump");
    g.m.last_shot = now;
    ++g.stats.shots;
  }
}

void report_progress(principal& p, const MoveTank* tank) {
  const double t = Time::time() - g.m.start;
  if (p.bazules != g.m.last_blue || p.brojas != g.m.last_red) {
    say("capture at " + clock_text(t) + ": blue " + std::to_string(p.bazules) + ", red " +
        std::to_string(p.brojas));
    g.m.last_blue = p.bazules;
    g.m.last_red = p.brojas;
  }
  if (p.muertes != g.m.last_muertes) {
    say("enemy tank destroyed at " + clock_text(t) + " (" + std::to_string(p.muertes) + ")");
    g.m.last_muertes = p.muertes;
  }
  const bool dead = tank && tank->muerto;
  if (dead && !g.m.was_dead) {
    say("the player's tank was destroyed at " + clock_text(t));
    ++g.stats.deaths;
  }
  g.m.was_dead = dead;
}

void frame() {
  principal* p = controller();
  if (!p) return;
  const Ref<principal> pr(p);

  if (g.finished == pr) {
    release();
    return;
  }

  MoveTank* tank = p->player_tank();
  if (!tank) return;

  // A new match: its start button was pressed (by the player, a script or
  // the level runner).
  if (p->juego_iniciado && g.started != pr) {
    g.m = Match{};
    g.started = pr;
    g.m.start = Time::time();
    g.m.progress_at = Time::time();
    g.stats.matches += 1;
    g.stats.result = 0;
    say("driving the " + std::string(tank->Soy_azul ? "blue" : "red") + " player's tank");
  }
  if (g.started != pr) return;

  report_progress(*p, tank);

  if (p->resultado) {
    release();
    const double t = Time::time() - g.m.start;
    // The win routine's own test: every goal of the level met.
    const int mine = p->Soy_azul ? p->bazules : p->brojas;
    const bool won = mine >= p->capturas && (p->maxcoins < 1 || p->coins >= p->maxcoins) &&
                     (p->kills < 1 || p->muertes >= p->kills);
    g.stats.result = won ? 1 : -1;
    g.stats.seconds = t;
    say(std::string("result: ") + (won ? "won" : "lost") + " at " + clock_text(t) + ", blue " +
        std::to_string(p->bazules) + ", red " + std::to_string(p->brojas) + ", kills " +
        std::to_string(p->muertes) + ", coins " + std::to_string(p->coins) + ", shots " +
        std::to_string(g.stats.shots));
    g.finished = pr;
    return;
  }

  if (!p->juego_iniciado || tank->fin || tank->muerto || Time::time_scale() == 0.0f) {
    release();
    g.m.progress_at = Time::time();
    return;
  }
  drive(*p, *tank);
}

}  // namespace

void enable_autopilot() {
  // Hook ids are never reused: a hook of an engine since shut down is simply gone.
  if (g.enabled) Engine::remove_frame_hook(g.hook);
  g = Pilot{};
  g.enabled = true;
  g.hook = Engine::add_frame_hook(frame);
}

void disable_autopilot() {
  if (!g.enabled) return;
  Engine::remove_frame_hook(g.hook);
  release();
  g = Pilot{};
}

bool autopilot_enabled() {
  return g.enabled;
}

const AutopilotStats& autopilot_stats() {
  return g.stats;
}

}  // namespace tq::tools
