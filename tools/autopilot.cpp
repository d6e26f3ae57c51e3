// The autopilot: plays the player's side of a running match through the
// inputs a player has: it holds the keyboard axes "Horizontal" and "Vertical"
// and taps "Jump" (the tank's fire button). It never writes the game's rules
// or the tank's fields. Getting into a match (level and start buttons) and
// ending the run are the level runner's (app/).
//
// Each frame it looks at the match (autopilot_world.cpp), picks where to go
// (autopilot_goals.cpp) and the way there over the waypoints
// (autopilot_route.cpp), turns to fight an enemy worth it and keeps out of
// the robots' line of fire (autopilot_combat.cpp). Stuck against something,
// it backs out.
#include "tools/autopilot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/time.h"
#include "match/principal.h"
#include "tanks/move_tank.h"
#include "tools/autopilot_parts.h"

namespace tq::tools {
namespace {

using pilot::Command;

constexpr double kPlanEvery = 0.25;   // seconds between re-rankings of the waypoints
constexpr double kStuckWindow = 1.5;  // seconds of (almost) no progress
constexpr float kStuckDistance = 1.0f;
constexpr double kBackUpSeconds = 0.7;  // of driving out, once the speed has turned
constexpr double kBlockedWindow = 0.12;  // seconds pushing against something before backing out
constexpr double kFireEvery = 0.25;    // a quick thumb on the fire button
constexpr float kOverturnedUp = 0.7f;  // the tank's up axis this low: on its side (45 degrees)

// What the autopilot keeps about the match it is playing.
struct Match {
  double start = 0.0;
  glm::vec3 aim{0.0f};
  double planned_at = -1e9;
  Ref<GameObject> goal;
  glm::vec3 goal_at{0.0f};
  glm::vec3 progress_pos{0.0f};
  double progress_at = 0.0;
  double backing_until = -1.0;
  float backing_side = 1.0f;
  float backing_throttle = -1.0f;
  double free_at = 0.0;  // last time the tank was not pushing against something
  double last_shot = -1e9;
  bool was_carrying = false;
  bool was_dead = false;
  int last_blue = 0, last_red = 0, last_muertes = 0;
  int last_health = 100;
  const char* why = "";     // the goal's reason, for the trace
  double sampled_at = -1e9;  // the trace's last sample
};

struct Pilot {
  bool enabled = false;
  bool trace = false;
  int hook = 0;
  Ref<principal> started;   // the controller whose match was started
  Ref<principal> finished;  // the controller whose result was reported
  Match m;
  AutopilotStats stats;
} g;

principal* controller() {
  // The scene has one camera: the one found last serves while it is still in
  // play under that name (a scene load makes another), without a search of
  // every object each frame.
  static Ref<GameObject> last;
  GameObject* cam = last.get();
  if (!cam || cam->is_being_destroyed() || cam->name != "Camera" || !cam->active_in_hierarchy()) {
    cam = find("Camera");
    last = cam ? Ref<GameObject>(*cam) : Ref<GameObject>();
  }
  return cam ? cam->get_component<principal>() : nullptr;
}

std::string clock_text(double seconds) {
  const int s = static_cast<int>(seconds);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

void say(std::string_view what) {
  static std::string line;  // kept: a line allocates only while it grows past the longest yet
  line.assign("autopilot: ");
  line.append(what);
  log_info(line);
}

// With TQ_AUTOPILOT_TRACE set, the autopilot also says what it is about: each
// change of goal, each missile hit with the robots that saw it, and four times
// a second where it is and what it holds. For finding out why a level is lost.
void trace(const std::string& what) {
  say("trace: " + what);  // only with the trace on: it may allocate
}

std::string where(const glm::vec3& p) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "(%.0f, %.0f)", p.x, p.z);
  return buf;
}

std::string two_places(float v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// --- one frame of the match ---------------------------------------------------

void hold(Command c) {
  // With both axes at 0 the tank would keep its last values: a hair of
  // steering makes the keyboard's 0 throttle count.
  if (c.steer == 0.0f && c.throttle == 0.0f) c.steer = 1e-4f;
  InputFeed::hold_axis("Horizontal", c.steer);
  InputFeed::hold_axis("Vertical", c.throttle);
}

void release() {
  InputFeed::hold_axis("Horizontal", NAN);
  InputFeed::hold_axis("Vertical", NAN);
}

void trace_sample(const pilot::World& w, const MoveTank& tank, Command held,
                  const glm::vec3& toward, const char* doing) {
  if (!g.trace || w.now - g.m.sampled_at < 0.25) return;
  g.m.sampled_at = w.now;
  trace(clock_text(w.now - g.m.start) + " at " + where(w.pos) + ", speed " +
        std::to_string(std::lround(w.speed)) + " (ground " + std::to_string(std::lround(w.ground_speed)) +
        "), steer " + two_places(held.steer) + ", throttle " + two_places(held.throttle) +
        ", toward " + where(toward) + ", " + doing + ", health " + std::to_string(tank.salud));
}

// What the autopilot saw at its last look. The trace reads it too: a look of
// its own would ask the physics about the world at other moments than the
// autopilot does, and a traced match must go as an untraced one.
pilot::World g_world;

void drive(principal& p, MoveTank& tank) {
  const double now = Time::time();
  pilot::World& w = g_world;
  pilot::look(p, tank, w);
  const pilot::Goal goal = pilot::choose_goal(w);
  if (g.trace && std::string_view(g.m.why) != goal.why)
    trace("goal: " + std::string(goal.why) + " at " + clock_text(now - g.m.start) + ", at " +
          where(w.pos) + ", health " + std::to_string(tank.salud));
  g.m.why = goal.why;
  if (!goal.object) {
    hold({});
    return;
  }

  if (tank.tengo_bandera != g.m.was_carrying) {
    char line[64];
    std::snprintf(line, sizeof line, "%s at %s",
                  tank.tengo_bandera ? "took the enemy flag" : "no longer carrying the flag",
                  clock_text(now - g.m.start).c_str());
    say(line);
    g.m.was_carrying = tank.tengo_bandera;
    g.m.planned_at = -1e9;
  }
  if (goal.object != g.m.goal || pilot::flat_distance(goal.where(), g.m.goal_at) > 4.0f) {
    g.m.goal = goal.object;
    g.m.goal_at = goal.where();
    g.m.planned_at = -1e9;
  }
  if (now - g.m.planned_at >= kPlanEvery) {
    static std::vector<glm::vec3> enemies;
    enemies.clear();
    for (const pilot::TankView& e : w.enemies)
      if (!goal.prey || e.tank != goal.prey->tank) enemies.push_back(e.pos);
    g.m.aim = pilot::plan(tank, goal.where(), enemies, g.m.aim);
    g.m.planned_at = now;
  }

  // Stuck: pushing against a wall or a tank (the throttle's speed built up
  // while the ground speed stays near 0), or no progress for a while. A tank
  // that sits there is the easiest target, so it drives out the other way at
  // once, for as long as it takes to turn its way round and get going.
  const bool blocked = std::fabs(w.speed) > 5.0f && std::fabs(w.ground_speed) < 1.5f;
  if (!blocked) g.m.free_at = now;
  if (glm::distance(w.pos, g.m.progress_pos) > kStuckDistance) {
    g.m.progress_pos = w.pos;
    g.m.progress_at = now;
  }
  if (now > g.m.backing_until &&
      (now - g.m.free_at > kBlockedWindow || now - g.m.progress_at > kStuckWindow)) {
    // Out the way it was not going: forward from a wall behind, back from one ahead.
    float way = w.speed > 1.0f ? -1.0f : w.speed < -1.0f ? 1.0f : -g.m.backing_throttle;
    const float rate = way < 0.0f ? 2.0f * tank.acceleration : tank.acceleration;
    g.m.backing_until = now + std::fabs(w.speed) / rate + kBackUpSeconds;
    g.m.backing_side = -g.m.backing_side;
    g.m.backing_throttle = way;
    // Not out into a hole: the other turn, else the other way.
    for (int k = 0; k < 4; ++k) {
      if (pilot::keeps_off_holes(w, {g.m.backing_side, g.m.backing_throttle})) break;
      if (k % 2 == 0) g.m.backing_side = -g.m.backing_side;
      else g.m.backing_throttle = -g.m.backing_throttle;
    }
    g.m.progress_at = now;
    g.m.free_at = now;
    ++g.stats.back_ups;
  }
  if (now < g.m.backing_until) {
    hold({g.m.backing_side, g.m.backing_throttle});
    trace_sample(w, tank, {g.m.backing_side, g.m.backing_throttle}, w.pos, "backing out");
  } else {
    glm::vec3 toward = g.m.aim;
    pilot::Command wanted;
    if (const pilot::TankView* foe = pilot::pick_fight(w, goal)) {
      toward = pilot::lead(w, *foe);
      // Close in, but not so near that it rams or turns its nose on us.
      const float d = pilot::flat_distance(w.pos, foe->pos);
      const float cruise = tank.maxSpeed * (d < 15.0f ? 0.6f : 0.8f);
      wanted = pilot::drive_at(w, toward, cruise);
    } else {
      wanted = pilot::drive_at(w, g.m.aim, tank.maxSpeed);
    }
    const Command safe = pilot::keep_safe(w, wanted, toward, goal.careful);
    hold(safe);
    trace_sample(w, tank, safe, toward, goal.why);
  }

  if (now - g.m.last_shot >= kFireEvery && pilot::shot_lines_up(w)) {
    InputFeed::button_tap("Jump");
    g.m.last_shot = now;
    ++g.stats.shots;
  }
}

void report_progress(principal& p, const MoveTank* tank) {
  const double t = Time::time() - g.m.start;
  // The lines of the match's events are made without the heap: they come in
  // steady play, where a frame allocates nothing.
  char line[96];
  if (p.bazules != g.m.last_blue || p.brojas != g.m.last_red) {
    std::snprintf(line, sizeof line, "capture at %s: blue %d, red %d", clock_text(t).c_str(),
                  p.bazules, p.brojas);
    say(line);
    g.m.last_blue = p.bazules;
    g.m.last_red = p.brojas;
  }
  if (p.muertes != g.m.last_muertes) {
    std::snprintf(line, sizeof line, "enemy tank destroyed at %s (%d)", clock_text(t).c_str(),
                  p.muertes);
    say(line);
    g.m.last_muertes = p.muertes;
  }
  if (tank && g.trace && tank->salud != g.m.last_health) {
    // A missile's hit, not a knock: where the tank was and the robots that saw
    // it, at the last look (the frame before).
    if (g.m.last_health - tank->salud > 5) {
      const pilot::World& w = g_world;
      std::string seen;
      for (const pilot::TankView& e : w.enemies) {
        if (!e.sees_me || tank->muerto) continue;  // a destroyed tank is lifted out of play
        char buf[16];
        std::snprintf(buf, sizeof buf, " %.0f", pilot::flat_distance(e.pos, w.pos));
        seen += buf;
      }
      trace("hit at " + clock_text(t) + ": health " + std::to_string(g.m.last_health) + " to " +
            std::to_string(tank->salud) + ", at " + where(w.pos) + ", ground speed " +
            std::to_string(std::lround(w.ground_speed)) + ", goal " + g.m.why +
            ", seen by robots at" + (seen.empty() ? std::string(" none") : seen));
    }
    else if (tank->salud < g.m.last_health && !tank->muerto) {
      // A knock: a collision begun at over 12 units a second.
      const glm::vec3 at = tank->transform().position();
      glm::vec3 v(0.0f);
      if (const Rigidbody* rb = tank->game_object().get_component<Rigidbody>()) v = rb->velocity();
      char buf[96];
      std::snprintf(buf, sizeof buf, ", height %.1f, velocity (%.0f, %.0f, %.0f), goal ", at.y, v.x,
                    v.y, v.z);
      trace("knock at " + clock_text(t) + ": health " + std::to_string(g.m.last_health) + " to " +
            std::to_string(tank->salud) + ", at " + where(at) + buf + g.m.why);
    }
    g.m.last_health = tank->salud;
  }
  const bool dead = tank && tank->muerto;
  if (dead && !g.m.was_dead) {
    std::snprintf(line, sizeof line, "the player's tank was destroyed at %s", clock_text(t).c_str());
    say(line);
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
    const int theirs = p->Soy_azul ? p->brojas : p->bazules;
    say(std::string("result: ") + (won ? "won" : "lost") + " at " + clock_text(t) + ", captures " +
        std::to_string(mine) + " to " + std::to_string(theirs) + ", kills " +
        std::to_string(p->muertes) + ", coins " + std::to_string(p->coins) + ", deaths " +
        std::to_string(g.stats.deaths) + ", shots " + std::to_string(g.stats.shots));
    g.finished = pr;
    return;
  }

  // On its side or roof no input moves the tank, and any would keep it from
  // lying still long enough for the game to put it back on the road.
  const bool overturned = tank->transform().up().y < kOverturnedUp;
  if (!p->juego_iniciado || tank->fin || tank->muerto || overturned || Time::time_scale() == 0.0f) {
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
  g.trace = std::getenv("TQ_AUTOPILOT_TRACE") != nullptr;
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
