// Fighting and staying alive. A robot fires whenever its nose points at a
// tank of the other team with nothing in between, and never aims; so the
// autopilot keeps out of the robots' forward lines (or crosses them fast),
// steps aside from missiles in flight, and fights a robot from its side or
// its back, leading it by the missile's flight time.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tanks/move_tank.h"
#include "tools/autopilot_parts.h"

namespace tq::tools::pilot {
namespace {

constexpr float kMissileSpeed = 60.0f;
constexpr float kFightRange = 70.0f;  // an enemy farther off is left alone
constexpr float kHuntRange = 110.0f;  // ... unless it is the one being hunted
constexpr float kHorizon = 1.6f;      // seconds a command is rolled forward
constexpr float kStep = 0.1f;
constexpr float kStandOff = 45.0f;  // robots nearer than this are too near
constexpr float kNearWeight = 60.0f;  // ... and cost this much a second at no distance
constexpr float kClipSpeed = 8.0f;   // faster than this, a wall met anywhere round the tank stops it
constexpr float kClipMargin = 0.3f;  // ... this near its sides

glm::vec3 heading(float yaw) {
  return glm::vec3(std::sin(yaw), 0.0f, std::cos(yaw));
}

float yaw_of(const glm::vec3& f) {
  return std::atan2(f.x, f.z);
}

// Sideways distance of `p` from the line from `from` along `dir` (unit, flat),
// and how far along it p lies.
void line_offset(const glm::vec3& from, const glm::vec3& dir, const glm::vec3& p, float& along,
                 float& side) {
  const glm::vec3 r = flat(p - from);
  along = glm::dot(r, dir);
  side = std::fabs(r.x * dir.z - r.z * dir.x);
}

// Where the tank is over the horizon under a held command.
struct Path {
  glm::vec3 at[17];
  glm::vec3 dir[17];  // where the nose points at each step
  float v[17];        // and the speed, forward positive
  glm::vec3 end_fwd;
  float end_speed = 0.0f;
  int steps = 0;
};

Path roll(const World& w, Command c) {
  const MoveTank& me = *w.me;
  Path path;
  float yaw = yaw_of(w.fwd);
  // Against a wall the throttle's speed goes nowhere: roll from the real one.
  float v = std::fabs(w.ground_speed - w.speed) > 3.0f ? w.ground_speed : w.speed;
  glm::vec3 p = w.pos;
  path.at[0] = p;
  path.dir[0] = w.fwd;
  path.v[0] = v;
  const int n = static_cast<int>(kHorizon / kStep);
  for (int i = 1; i <= n; ++i) {
    if (c.throttle > 0.0f) {
      if (v <= me.maxSpeed) v += me.acceleration * kStep * c.throttle;
    } else if (c.throttle < 0.0f) {
      if (v >= -0.5f * me.maxSpeed) v += 2.0f * me.acceleration * kStep * c.throttle;
    } else {
      v -= std::copysign(std::min(std::fabs(v), me.acceleration * kStep), v);
    }
    yaw += w.turn_rate * c.steer * kStep;
    p += heading(yaw) * v * kStep;
    path.at[i] = p;
    path.dir[i] = heading(yaw);
    path.v[i] = v;
  }
  path.steps = n;
  path.end_fwd = heading(yaw);
  path.end_speed = v;
  return path;
}

// Where a robot that sees the player's tank is at each step of the horizon
// and where its nose points then: the same for every path of a frame.
struct Sights {
  const TankView* tank = nullptr;
  glm::vec3 at[17];
  glm::vec3 nose[17];
  float gap = 0.0f;  // how near its places over the horizon come to the tank's place (flat)
};

// The sights of every enemy that sees the player's tank, worked out once a
// frame; the list keeps its memory.
const std::vector<Sights>& sights_of(const World& w) {
  static std::vector<Sights> out;
  out.clear();
  const int n = static_cast<int>(kHorizon / kStep);
  for (const TankView& e : w.enemies) {
    if (!e.sees_me) continue;
    Sights& s = out.emplace_back();
    s.tank = &e;
    const float yaw0 = yaw_of(e.fwd);
    const float turn = std::clamp(e.yaw_rate, -2.0f, 2.0f);
    s.gap = std::numeric_limits<float>::infinity();
    for (int i = 1; i <= n; ++i) {
      const float t = static_cast<float>(i) * kStep;
      s.at[i] = e.pos + e.vel * t;
      s.nose[i] = heading(yaw0 + turn * t);
      const float dx = s.at[i].x - w.pos.x, dz = s.at[i].z - w.pos.z;
      s.gap = std::min(s.gap, dx * dx + dz * dz);  // squared until the last
    }
    s.gap = std::sqrt(s.gap);
  }
  return out;
}

// How near each missile in flight comes to the tank's place over the horizon
// (flat), worked out once a frame: a path that keeps farther from the tank's
// place than that, less the missile's reach, cannot meet it. Indexed as
// w.shots; the list keeps its memory.
const std::vector<float>& shot_gaps(const World& w) {
  static std::vector<float> out;
  out.clear();
  const float horizon = static_cast<float>(static_cast<int>(kHorizon / kStep)) * kStep;
  for (const ShotView& s : w.shots) {
    const glm::vec3 a = flat(s.pos - w.pos);
    const glm::vec3 d = flat(s.vel) * horizon;
    const float len2 = glm::dot(d, d);
    const float u = len2 > 1e-6f ? std::clamp(-glm::dot(a, d) / len2, 0.0f, 1.0f) : 0.0f;
    out.push_back(glm::length(a + d * u));
  }
  return out;
}

// When a path has lost to the best one so far: its cost is the caution times
// its risk, less its progress and bonus. Every part of the risk is at least
// 0, so a risk summed part way that loses already loses in the end.
struct Cutoff {
  float caution, gain, bonus, best;
  bool lost(float risk) const { return !(caution * risk - gain - bonus < best); }
};

// Whether the path comes within `margin` of a hole.
bool meets_a_hole(const Path& path, float margin) {
  for (int i = 1; i <= path.steps; ++i)
    if (in_hole(path.at[i], margin)) return true;
  return false;
}

// Tanks in the way: a knock at over 12 units a second costs health, and so
// does the landing after a shove; the harder the knock, the dearer.
float bump_risk(const World& w, const Path& path) {
  float risk = 0.0f;
  auto bump = [&](const TankView& o) {
    for (int i = 1; i <= path.steps; ++i) {
      const float t = static_cast<float>(i) * kStep;
      const glm::vec3 there = o.pos + o.vel * t;
      if (flat_nearer(there, path.at[i], w.half_width + o.half_width + 1.0f)) {
        const glm::vec3 apart = flat(there - path.at[i]);
        const float len = glm::length(apart);
        const glm::vec3 mine = path.dir[i] * path.v[i];
        const float closing = len > 1e-3f ? glm::dot(mine - o.vel, apart / len) : 0.0f;
        risk += 8.0f + 3.0f * std::max(0.0f, closing - 6.0f);
        return;
      }
    }
  };
  for (const TankView& e : w.enemies) bump(e);
  for (const TankView& a : w.allies) bump(a);
  return risk;
}

// What a path risks short of the walls and the tanks in the way: holes,
// missiles that pass through it, time spent in a robot's sights (`sights`,
// from sights_of). With a cutoff it may stop early with a risk that has lost
// already. `gaps` (from shot_gaps) lets it pass over the missiles that stay
// clear of the whole path.
float open_risk(const World& w, const Path& path, const std::vector<Sights>& sights,
                const std::vector<float>& gaps, const Cutoff* cut = nullptr) {
  float risk = 0.0f;
  // A hole in the ground is the surest way to lose a life.
  if (meets_a_hole(path, w.half_width + 1.5f)) risk += 1000.0f;
  if (cut && cut->lost(risk)) return risk;
  const float hit_radius = w.half_width + 0.5f;
  // Every point the path's steps sweep lies within `reach` of the tank's place
  // (the steps are straight between points that do; the squares' rounding is
  // far inside the margins below).
  float reach2 = 0.0f;
  for (int i = 1; i <= path.steps; ++i) {
    const float dx = path.at[i].x - w.pos.x, dz = path.at[i].z - w.pos.z;
    reach2 = std::max(reach2, dx * dx + dz * dz);
  }
  const float reach = std::sqrt(reach2);
  // A missile whose line stays farther than this from the tank's place adds
  // nothing (the unit over covers the rounding of both many times over), and
  // a risk left as it was cannot lose where it did not already.
  const float clear_of = reach + hit_radius + 1.5f + 1.0f;
  for (size_t k = 0; k < w.shots.size(); ++k) {
    const ShotView& s = w.shots[k];
    if (std::isfinite(clear_of) && gaps[k] > clear_of && std::isfinite(gaps[k])) continue;
    // A missile covers 6 units a step: the closest approach is taken over
    // each step's segment, not only at its ends.
    float closest = std::numeric_limits<float>::infinity();
    for (int i = 0; i < path.steps; ++i) {
      const float t = static_cast<float>(i) * kStep;
      const glm::vec3 m0 = s.pos + s.vel * t;
      if (std::fabs(m0.y - path.at[i].y) > 3.0f) continue;
      const glm::vec3 r0 = flat(m0 - path.at[i]);
      const glm::vec3 r1 = flat(m0 + s.vel * kStep - path.at[i + 1]);
      const glm::vec3 dr = r1 - r0;
      const float len2 = glm::dot(dr, dr);
      const float u = len2 > 1e-6f ? std::clamp(-glm::dot(r0, dr) / len2, 0.0f, 1.0f) : 0.0f;
      closest = std::min(closest, glm::length(r0 + dr * u));
    }
    if (closest < hit_radius)
      risk += 400.0f;
    else if (closest < hit_radius + 1.5f)
      risk += 100.0f * (hit_radius + 1.5f - closest);
    if (cut && cut->lost(risk)) return risk;
  }
  // A robot adds to the risk along the path only where the path comes within
  // `in_sights` of it: ahead of its nose no farther than 150 and no wider than
  // its cone or the tank's width, or near it. One that keeps farther from every
  // point the path reaches (with a unit over for the rounding) adds nothing
  // there.
  const float in_sights = std::hypot(150.0f, std::max(0.589f * 150.0f, w.half_width + 1.5f));
  const float out_of_sights = reach + in_sights + 1.0f;
  for (const Sights& s : sights) {
    const TankView& e = *s.tank;
    const bool far = std::isfinite(out_of_sights) && std::isfinite(s.gap) && s.gap > out_of_sights;
    for (int i = 1; i <= path.steps && !far; ++i) {
      const glm::vec3& pe = s.at[i];
      float along, side;
      line_offset(pe, s.nose[i], path.at[i], along, side);
      if (along < 1.0f || along > 150.0f) continue;
      // In its sights: a shot now, and it hits unless the tank is across the
      // line before the missile gets there.
      const float margin = w.half_width + 1.5f - side;
      if (margin > 0.0f) risk += kStep * 12.0f * (1.0f + margin);
      // In front of it and near: a small turn of its own puts it on us. (Past
      // tan 30.5 degrees the angle is over 30 for certain.)
      if (side < 0.589f * along) {
        const float off = glm::degrees(std::atan2(side, along));
        if (off < 30.0f)
          risk += kStep * 10.0f * (1.0f - off / 30.0f) * std::clamp(30.0f / along, 0.3f, 3.0f);
      }
      // Close by, any robot is deadly: it needs no more than a twitch. Most
      // hits come from a robot within 30 units, and a tank outruns a robot
      // more than twice over: distance is worth a detour.
      if (flat_nearer(pe, path.at[i], kStandOff)) {
        const float d = flat_distance(pe, path.at[i]);
        risk += kStep * kNearWeight * (kStandOff - d) / kStandOff;
      }
    }
    // Near robots a slow tank is a sitting one.
    if (flat_distance(e.pos, w.pos) < 45.0f) risk += 0.6f * std::max(0.0f, 13.0f - path.end_speed);
    if (cut && cut->lost(risk)) return risk;
  }
  return risk;
}

// What a wall in the way adds to the path's risk: the sooner and the faster
// it is met, the more (a knock over 12 units a second costs health, and a
// tank pressed against a wall rides up it and knocks again and again).
// Driving off a ledge costs a hard landing.
float wall_risk(const World& w, const Path& path) {
  float was = std::min(top_at(w.pos), w.pos.y);
  for (int i = 1; i <= path.steps; ++i) {
    const glm::vec3& d = path.dir[i];
    const float lead = path.v[i] >= 0.0f ? w.half_length : -w.half_length;
    const glm::vec3 end = path.at[i] + d * lead;
    const glm::vec3 side = glm::vec3(d.z, 0.0f, -d.x) * (0.9f * w.half_width);
    float high = -1e9f, low = 1e9f;
    for (const glm::vec3& q : {end, end + side, end - side}) {
      const float h = top_at(q);
      high = std::max(high, h);
      low = std::min(low, h);
    }
    // At speed, the whole of the tank and a margin round it: in a turn its
    // flanks and its tail swing into corners its nose went past.
    if (std::fabs(path.v[i]) > kClipSpeed) {
      const glm::vec3 ahead = d * (w.half_length + kClipMargin);
      const glm::vec3 aside = glm::vec3(d.z, 0.0f, -d.x) * (w.half_width + kClipMargin);
      const glm::vec3& at = path.at[i];
      for (const glm::vec3& q : {at + ahead, at + ahead + aside, at + ahead - aside, at - ahead + aside,
                                 at - ahead - aside, at + aside, at - aside, at - ahead})
        high = std::max(high, top_at(q));
    }
    if (high > was + kStepUp) {
      const float soon = i <= path.steps / 2 ? 60.0f : 30.0f;
      return soon + 6.0f * std::max(0.0f, std::fabs(path.v[i]) - 10.0f);
    }
    if (low < was - kStepDown && floor_at(end)) return 20.0f;
    was = std::min(top_at(path.at[i]), was + kStepUp);
  }
  return 0.0f;
}


// How well a path serves the way to `aim`: the distance it closes, and the
// nose turned towards the aim at its end.
float progress(const World& w, const Path& path, const glm::vec3& aim) {
  const glm::vec3 end = path.at[path.steps];
  const float closed = flat_distance(w.pos, aim) - flat_distance(end, aim);
  const glm::vec3 to = flat(aim - end);
  const float len = glm::length(to);
  float off = 0.0f;
  if (len > 1e-3f)
    off = glm::degrees(std::acos(std::clamp(glm::dot(to / len, path.end_fwd), -1.0f, 1.0f)));
  return closed - 0.05f * off;
}

}  // namespace

bool keeps_off_holes(const World& w, Command c) {
  return !meets_a_hole(roll(w, c), w.half_width + 1.0f);
}

glm::vec3 lead(const World& w, const TankView& t) {
  float time = flat_distance(w.muzzle, t.pos) / kMissileSpeed;
  glm::vec3 at = t.pos;
  for (int i = 0; i < 4; ++i) {
    at = t.pos + t.vel * time;
    time = flat_distance(w.muzzle, at) / kMissileSpeed;
  }
  return at;
}

const TankView* pick_fight(const World& w, const Goal& goal) {
  if (goal.prey && goal.prey->sees_me && flat_distance(w.pos, goal.prey->pos) < kHuntRange)
    return goal.prey;
  const TankView* best = nullptr;
  float best_score = std::numeric_limits<float>::infinity();
  const float reach = goal.careful ? 10.0f : 40.0f;  // degrees the autopilot turns for a fight
  for (const TankView& e : w.enemies) {
    if (!e.sees_me) continue;
    const float d = flat_distance(w.pos, e.pos);
    if (d > kFightRange) continue;
    // Nose to nose a robot shoots as soon as we do, and most take more hits:
    // leave that one to the dodging.
    float along, side;
    line_offset(e.pos, e.fwd, w.pos, along, side);
    if (along > 0.0f && glm::degrees(std::atan2(side, along)) < 30.0f) continue;
    const float b = std::fabs(bearing(w, lead(w, e)));
    if (b > reach) continue;
    const float score = b + d * 0.5f;
    if (score < best_score) {
      best = &e;
      best_score = score;
    }
  }
  return best;
}

bool shot_lines_up(const World& w) {
  float enemy_at = std::numeric_limits<float>::infinity();
  for (const TankView& e : w.enemies) {
    float along, side;
    line_offset(w.muzzle, w.fwd, e.pos, along, side);
    if (along < 0.0f || along > kHuntRange) continue;
    const glm::vec3 then = e.pos + e.vel * (along / kMissileSpeed);
    line_offset(w.muzzle, w.fwd, then, along, side);
    if (along < 0.0f || side > e.half_width * 0.9f) continue;
    if (!clear_line(w.muzzle, then)) continue;
    enemy_at = std::min(enemy_at, along);
  }
  if (std::isinf(enemy_at)) return false;
  for (const TankView& a : w.allies) {
    float along, side;
    line_offset(w.muzzle, w.fwd, a.pos, along, side);
    if (along > 0.0f && along < enemy_at + 3.0f && side < a.half_width + 1.0f) return false;
  }
  return true;
}

Command keep_safe(const World& w, Command wanted, const glm::vec3& aim, bool careful) {
  // The evasive command last chosen, kept while it still serves: a tank that
  // changes its mind every frame goes nowhere and stays in the line of fire.
  static Command last{0.0f, 0.0f};
  static double last_at = -1e9;
  const float caution = careful ? 2.5f : 1.0f;
  const std::vector<Sights>& sights = sights_of(w);
  const std::vector<float>& gaps = shot_gaps(w);
  const Path first = roll(w, wanted);
  const float first_bump = bump_risk(w, first);
  const float first_wall = wall_risk(w, first);
  const float first_risk = open_risk(w, first, sights, gaps) + first_bump + first_wall;
  if (first_risk < 0.05f) return wanted;
  Command best = wanted;
  float best_cost = caution * first_risk - progress(w, first, aim) - 0.5f;
  auto consider = [&](Command c, float bonus) {
    const Path path = roll(w, c);
    const float gain = progress(w, path, aim);
    const Cutoff cut{caution, gain, bonus, best_cost};
    // A path that loses without the walls loses with them: its rays need not
    // be cast (nor the rest of its risk summed, once it has lost).
    float open = open_risk(w, path, sights, gaps, &cut);
    if (cut.lost(open)) return;
    open += bump_risk(w, path);
    if (cut.lost(open)) return;
    const float cost = caution * (open + wall_risk(w, path)) - gain - bonus;
    if (cost < best_cost) {
      best_cost = cost;
      best = c;
    }
  };
  if (w.now - last_at < 0.1) consider(last, 4.0f);
  // A wall or a tank ahead: slowing down is an answer too.
  const bool slow_down = first_wall > 0.0f || first_bump > 0.0f;
  // Way on is what takes a tank across a line of fire: no braking unless it
  // is nearly at rest already (backing out of a corner) or something is in
  // the way. Not for a missile in flight either: there nearly always is one,
  // and a turn at speed steps aside from it as well as a stop does.
  for (float steer : {-1.0f, -0.6f, -0.3f, 0.0f, 0.3f, 0.6f, 1.0f}) {
    for (float throttle : {1.0f, 0.4f}) consider({steer, throttle}, 0.0f);
    if (std::fabs(w.speed) < 3.0f || slow_down) {
      consider({steer, 0.0f}, 0.0f);
      consider({steer, -1.0f}, 0.0f);
    }
  }
  last = best;
  last_at = w.now;
  return best;
}

}  // namespace tq::tools::pilot
