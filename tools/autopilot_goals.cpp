// Where the autopilot wants to go: the flags first (its own flag back from
// the enemy, then the enemy flag home), coins near its way, and what the level
// still asks for once the flag run leaves time for it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/render.h"
#include "match/principal.h"
#include "tanks/bandera.h"
#include "tanks/move_tank.h"
#include "tools/autopilot_parts.h"

namespace tq::tools::pilot {
namespace {

constexpr float kCoinDetour = 22.0f;    // a coin in sight this near is picked up on the way
constexpr float kCoinDetourDegrees = 60.0f;  // ... when it lies this near the nose's line
constexpr float kNearCarrier = 60.0f;   // an enemy carrying our flag this near is chased
constexpr float kPinnedRadius = 35.0f;  // enemies in sight this near pin the tank down
constexpr float kBehind = 14.0f;        // how far behind and aside a hunted robot is gone round to
constexpr float kBehindCos = -0.2f;     // ... when the tank is not already behind it

// Coins the tank stood next to for a while without collecting (on a ledge,
// under a wreck, inside a wall's corner) are left alone for a time, so the tank
// does not circle one for the rest of the match.
struct CoinTry {
  const GameObject* coin = nullptr;
  double since = 0.0;  // the tank has been near it since
};
struct Shunned {
  const GameObject* coin;
  double until;
};
CoinTry g_coin_try;
std::vector<Shunned> g_shunned;

constexpr float kCoinNear = 6.0f;          // this near, a coin is as good as reached
constexpr double kCoinTrySeconds = 2.5;    // ... and still there after this long: shunned
constexpr double kShunSeconds = 25.0;
constexpr size_t kShunnedRoom = 64;

bool shunned(const World& w, const GameObject* c) {
  // A clock that went back (a new match in the same run) ends every shunning.
  for (const Shunned& s : g_shunned)
    if (s.coin == c && w.now < s.until && s.until - w.now <= kShunSeconds) return true;
  return false;
}

// Keeps track of the coin being gone for: one that stays out of reach is shunned.
void note_coin_goal(const World& w, const GameObject* coin) {
  if (!coin || flat_distance(w.pos, coin->transform().position()) > kCoinNear) {
    g_coin_try = {};
    return;
  }
  if (g_coin_try.coin != coin || w.now < g_coin_try.since) {
    g_coin_try = {coin, w.now};
    return;
  }
  if (w.now - g_coin_try.since > kCoinTrySeconds) {
    std::erase_if(g_shunned, [&](const Shunned& s) { return w.now >= s.until; });
    // Room for every coin of a map at once, so the list takes memory only once.
    if (g_shunned.capacity() < kShunnedRoom) g_shunned.reserve(kShunnedRoom);
    g_shunned.push_back({coin, w.now + kShunSeconds});
    g_coin_try = {};
  }
}

// A coin still to be collected, nearest first, away from enemy tanks; within a
// finite `reach` it must be in plain sight and ahead of the nose (a detour on
// the way, not a turn back).
GameObject* nearest_coin(const World& w, float reach) {
  GameObject* best = nullptr;
  float best_d = reach;
  static std::vector<GameObject*> coins;  // kept: a search allocates nothing
  find_with_tag("coin", coins);
  for (GameObject* c : coins) {
    if (c->is_being_destroyed() || shunned(w, c)) continue;
    const MeshRenderer* r = c->get_component<MeshRenderer>();
    if (!r) r = c->get_component_in_children<MeshRenderer>();
    if (r && !r->enabled()) continue;  // collected, going when the tank leaves it
    const glm::vec3 at = c->transform().position();
    if (at.y < -0.5f || at.y > 1000.0f) continue;
    float d = flat_distance(w.pos, at);
    // An enemy next to the coin makes it dearer.
    for (const TankView& e : w.enemies)
      if (flat_distance(e.pos, at) < 15.0f) d += 25.0f;
    if (d >= best_d) continue;
    if (std::isfinite(reach)) {
      if (d > kCoinNear && std::fabs(bearing(w, at)) > kCoinDetourDegrees) continue;
      if (!clear_line(w.pos, at)) continue;
    }
    best = c;
    best_d = d;
  }
  return best;
}

// The enemy to hunt for a kill: near, and best not looking at us.
const TankView* nearest_prey(const World& w) {
  const TankView* best = nullptr;
  float best_d = std::numeric_limits<float>::infinity();
  for (const TankView& e : w.enemies) {
    float d = flat_distance(w.pos, e.pos);
    const glm::vec3 to_me = flat(w.pos - e.pos);
    const float len = glm::length(to_me);
    if (len > 1e-3f && glm::dot(e.fwd, to_me / len) > 0.8f) d += 30.0f;  // facing us
    if (d < best_d) {
      best = &e;
      best_d = d;
    }
  }
  return best;
}

const TankView* carrier_of_own_flag(const World& w) {
  for (const TankView& e : w.enemies)
    if (e.carries_flag) return &e;
  return nullptr;
}

}  // namespace

glm::vec3 Goal::where() const {
  return use_spot || !object ? spot : object->transform().position();
}

// The nearest an enemy comes to the straight way from `a` to `b`.
float nearest_to_way(const World& w, const glm::vec3& a, const glm::vec3& b) {
  float nearest = std::numeric_limits<float>::infinity();
  const glm::vec3 d = flat(b - a);
  const float len2 = glm::dot(d, d);
  for (const TankView& e : w.enemies) {
    const float u = len2 > 1e-4f ? std::clamp(glm::dot(flat(e.pos - a), d) / len2, 0.0f, 1.0f) : 0.0f;
    nearest = std::min(nearest, flat_distance(e.pos, a + d * u));
  }
  return nearest;
}

// Level ground a tank fits on at `p` (x, z): no wall, block or hole there.
bool room_for_a_tank(const glm::vec3& p) {
  constexpr float kRoomAround = 1.8f;
  if (in_hole(p, 2.0f * kRoomAround)) return false;
  const float level = top_at(p);
  for (const glm::vec3& d : {glm::vec3(kRoomAround, 0.0f, 0.0f), glm::vec3(-kRoomAround, 0.0f, 0.0f),
                             glm::vec3(0.0f, 0.0f, kRoomAround), glm::vec3(0.0f, 0.0f, -kRoomAround)})
    if (std::fabs(top_at(p + d) - level) > kStepUp) return false;
  return true;
}

// A spot near `centre` that no enemy tank can see and none is near, reached
// without driving past one; chosen again twice a second. Most hits a tank
// takes come from robots within 25 units: away from them is the first cover.
glm::vec3 cover_near(const World& w, const glm::vec3& centre) {
  static glm::vec3 kept{0.0f};
  static glm::vec3 kept_centre{1e9f};
  static double kept_at = -1e9;
  if (w.now >= kept_at && w.now - kept_at < 0.5 && flat_distance(kept_centre, centre) < 2.0f)
    return kept;
  glm::vec3 best = centre;
  float best_score = std::numeric_limits<float>::infinity();
  for (float r : {0.0f, 10.0f, 18.0f, 28.0f, 38.0f}) {
    const int n = r == 0.0f ? 1 : 16;
    for (int i = 0; i < n; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
      const glm::vec3 p(centre.x + r * std::cos(a), 0.0f, centre.z + r * std::sin(a));
      if (std::fabs(p.x) > 92.0f || std::fabs(p.z) > 92.0f) continue;
      if (!room_for_a_tank(p)) continue;
      float score = 0.25f * flat_distance(w.pos, p) + 0.3f * r;
      for (const TankView& e : w.enemies) {
        const float d = flat_distance(e.pos, p);
        score += 2.0f * std::max(0.0f, 30.0f - d);
        if (clear_line(e.pos, p)) score += 40.0f + std::max(0.0f, 60.0f - d);
      }
      // The way there: driving past a robot is what cover is meant to spare.
      if (!w.enemies.empty())
        score += 3.0f * std::max(0.0f, 15.0f - nearest_to_way(w, w.pos, p));
      if (score < best_score) {
        best_score = score;
        best = p;
      }
    }
  }
  kept = best;
  kept_centre = centre;
  kept_at = w.now;
  return best;
}

// A robot fires only along its nose: it is hunted from behind. In front of
// it, the way goes round to a point behind it; behind it, straight at it.
Goal hunt(const World& w, const TankView& prey, bool careful, const char* why) {
  Goal g{&prey.tank->game_object(), &prey, careful, why};
  const glm::vec3 from_it = flat(w.pos - prey.pos);
  const float d = glm::length(from_it);
  if (d > 1e-3f && glm::dot(prey.fwd, from_it / d) > kBehindCos) {
    // Round by the side the tank is already on.
    const glm::vec3 side(prey.fwd.z, 0.0f, -prey.fwd.x);
    const float on = glm::dot(side, from_it) >= 0.0f ? 1.0f : -1.0f;
    g.use_spot = true;
    g.spot = prey.pos - prey.fwd * kBehind + side * (on * kBehind);
  }
  return g;
}

Goal coin_goal(const World& w, GameObject* coin, bool careful) {
  note_coin_goal(w, coin);
  return {coin, nullptr, careful, "coin"};
}

Goal choose_goal(const World& w) {
  const MoveTank& me = *w.me;
  const principal& p = *w.p;
  GameObject* own = (me.Soy_azul ? me.bandera_azul : me.bandera_roja).get();
  GameObject* enemy = (me.Soy_azul ? me.bandera_roja : me.bandera_azul).get();
  GameObject* home = (me.Soy_azul ? me.base_azul : me.base_roja).get();
  const bandera* own_state = own ? own->get_component<bandera>() : nullptr;
  const bandera* enemy_state = enemy ? enemy->get_component<bandera>() : nullptr;
  const bool own_carried = own_state && own_state->cogida;
  const bool own_dropped = own_state && !own_state->en_base && !own_state->cogida;
  const TankView* carrier = own_carried ? carrier_of_own_flag(w) : nullptr;

  const int mine = me.Soy_azul ? p.bazules : p.brojas;
  const bool captures_done = mine >= p.capturas;
  const bool coins_needed = p.maxcoins >= 1 && p.coins < p.maxcoins;
  const bool kills_needed = p.kills >= 1 && p.muertes < p.kills;
  // One hit from death, or on the last life, of a level that counts lives.
  // Where lives are not counted a destruction costs a few seconds and a
  // carried flag, never the match: hiding for minutes costs more.
  const bool lives_count = p.maxvidas >= 1;
  const bool careful = lives_count && (w.hits_left <= 1 || p.vidas <= 1);

  const bool enemy_free = enemy_state && !enemy_state->cogida;
  // Chase our carrier only near and alone: its escorts kill more than it.
  // But when its capture would win them the match, it is chased wherever it
  // is and whoever is with it.
  const int theirs = me.Soy_azul ? p.brojas : p.bazules;
  bool carrier_open = false;
  if (carrier && theirs + 1 >= p.capturas) {
    carrier_open = true;
  } else if (carrier && flat_distance(w.pos, carrier->pos) < kNearCarrier) {
    carrier_open = true;
    for (const TankView& e : w.enemies)
      if (&e != carrier && flat_distance(e.pos, carrier->pos) < 25.0f) carrier_open = false;
  }
  auto hide_near = [&](GameObject* where, const char* why) {
    Goal g{where, nullptr, true, why};
    g.use_spot = true;
    g.spot = cover_near(w, where->transform().position());
    return g;
  };
  // One hit from destruction with a robot in sight nearby, on a level that
  // counts lives: back off into cover first. Backing off whenever two robots
  // saw it, or all through a last life, cost more than it saved: a tank
  // backing off is slow and mostly still in their sights, and the way on is
  // often the way out of them.
  int threats = 0;
  for (const TankView& e : w.enemies)
    if (e.sees_me && flat_distance(e.pos, w.pos) < kPinnedRadius) ++threats;
  // (Health comes back only with a new life, so once one hit from destruction
  // the tank keeps backing off while a robot sees it: the goal does not go to
  // and fro with it.)
  if (lives_count && w.hits_left <= 1 && threats >= 1) {
    Goal g{&me.game_object(), nullptr, true, "backing off into cover"};
    g.use_spot = true;
    g.spot = cover_near(w, w.pos);
    return g;
  }
  if (me.tengo_bandera) {
    if (own_dropped) return {own, nullptr, careful, "returning our flag"};
    if (carrier_open)
      return hunt(w, *carrier, careful, "hunting our flag's carrier");
    if (own_carried && home) return hide_near(home, "home with the flag, waiting for ours");
    return {own, nullptr, careful, "home with the flag"};
  }
  if (own_dropped) return {own, nullptr, careful, "returning our flag"};
  if (carrier_open)
    return hunt(w, *carrier, careful, "hunting our flag's carrier");

  if (coins_needed)
    if (GameObject* coin =
            nearest_coin(w, captures_done ? std::numeric_limits<float>::infinity() : kCoinDetour))
      return coin_goal(w, coin, careful);
  if (!captures_done) {
    if (enemy_state && enemy_state->cogida) {
      // A team mate carries it: clear the way home for it.
      if (kills_needed || !careful)
        if (const TankView* prey = nearest_prey(w))
          return hunt(w, *prey, careful, "hunting");
      if (home) return hide_near(home, "guarding home");
    }
    if (enemy_free) return {enemy, nullptr, careful, "enemy flag"};
  }
  if (kills_needed)
    if (const TankView* prey = nearest_prey(w))
      return hunt(w, *prey, careful, "hunting");
  if (coins_needed)
    if (GameObject* coin = nearest_coin(w, std::numeric_limits<float>::infinity()))
      return coin_goal(w, coin, careful);
  if (home) return hide_near(home, "guarding home");
  return {own, nullptr, true, "guarding home"};
}

}  // namespace tq::tools::pilot
