// match_sampler: plays one match headless and samples every tank once a second of game
// time, to see how the robots fare: how long they stand pinned (moved under 1.5 units in
// 10 s while in play), lie overturned (tilted over 50 degrees), and whether any falls off
// the map (out over the outer wall rather than into one of its holes).
//
//   match_sampler [--robots-only] [--verbose] [--flips] [--trace N] [--sample-seconds S]
//                 TANQUETA-OPTIONS...
//
// The tanqueta options are the game's own (--headless --level N --seed N ...). With
// --robots-only the player's tank is driven by the robots' own navigation and the match
// does not end (no clock, no lives limit, captures out of reach), so every tank is in play
// for the whole sample; otherwise the match ends as it would (use --autoplay to have the
// player's tank drive itself). The run stops after S seconds of game time (default 180)
// and prints one summary line, beginning "sample:"; --verbose also prints every sample of
// a pinned or overturned tank; --flips prints every time a tank tips over 50 degrees, with
// what was near (a missile bursting within the last 0.6 s, the nearest tank) and how long it
// took to come back on its tracks; --trace N prints what tank N of the match (0 is the
// player's) does every tenth of a second: where it is and faces, its tilt, speed, steering
// and drive, its reflexes and stuck-check state, the point and route point it aims at, its
// spin (radians per second about the world axes) and its climb (upward speed).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/tanqueta_app.h"
#include "content/content.h"
#include "content/game_data.h"
#include "engine/app.h"
#include "engine/object.h"
#include "engine/time.h"
#include "match/principal.h"
#include "tanks/move_tank.h"

namespace {

using namespace tq;

constexpr double kPinnedWindow = 10.0;   // seconds
constexpr float kPinnedDistance = 1.5f;  // units moved in the window
constexpr float kOverturnedDegrees = 50.0f;

struct Sample {
  double time = 0.0;
  glm::vec3 position{0.0f};
  bool in_play = false;
};

struct TankTrack {
  Ref<MoveTank> tank;
  bool robot = false;
  std::vector<Sample> samples;
  glm::vec3 last_on_map{0.0f};  // last position seen above the fall height
  bool falling = false;
  bool tipped = false;  // over 50 degrees at the last frame
  double tipped_at = 0.0;
};

// Where missiles burst lately: a missile in flight one frame and gone the next burst where
// it was last seen.
struct Missiles {
  std::vector<std::pair<Ref<GameObject>, glm::vec3>> flying;
  std::vector<std::pair<glm::vec3, double>> bursts;
  void watch(double now) {
    for (auto it = flying.begin(); it != flying.end();) {
      GameObject* m = it->first.get();
      if (!m || m->is_being_destroyed()) {
        bursts.emplace_back(it->second, now);
        it = flying.erase(it);
      } else {
        it->second = m->transform().position();
        ++it;
      }
    }
    for (GameObject* m : find_all("misil(Clone)")) {
      const bool known = std::any_of(flying.begin(), flying.end(),
                                     [&](const auto& f) { return f.first.get() == m; });
      if (!known && !m->is_being_destroyed())
        flying.emplace_back(Ref<GameObject>(*m), m->transform().position());
    }
    std::erase_if(bursts, [&](const auto& b) { return now - b.second > 0.6; });
  }
  float nearest_burst(const glm::vec3& p) const {
    float best = INFINITY;
    for (const auto& b : bursts) best = std::min(best, glm::distance(b.first, p));
    return best;
  }
};

struct Sampler {
  bool robots_only = false;
  bool verbose = false;
  bool flips = false;
  int trace = -1;  // index of the traced tank, or none
  double next_trace = 0.0;
  double sample_seconds = 180.0;
  content::MapData map;
  bool have_map = false;

  Missiles missiles;
  Ref<principal> match;
  double start = 0.0;
  double next_sample = 0.0;
  std::vector<TankTrack> tanks;

  // Totals over robot tanks, in samples (one a second).
  long in_play = 0, pinned_checked = 0, pinned = 0, overturned = 0;
  int falls_into_holes = 0, falls_off_map = 0;
  int player_samples = 0, player_pinned = 0, player_checked = 0, player_overturned = 0;
  bool done = false;
} g;

float tilt_degrees(const Transform& t) {
  const float c = std::clamp(glm::normalize(t.up()).y, -1.0f, 1.0f);
  return glm::degrees(std::acos(c));
}

bool in_play(const MoveTank& t) {
  return !t.muerto && !t.fin && t.escaneo;
}

void begin_match(principal& p) {
  g.match = Ref<principal>(p);
  g.start = Time::time();
  g.next_sample = g.start + 1.0;
  g.tanks.clear();
  for (const Ref<MoveTank>& r : p.ftank) {
    TankTrack track;
    track.tank = r;
    track.robot = r.get() && r->Es_Robot;
    g.tanks.push_back(track);
  }
  if (!g.robots_only) return;
  // The match runs for the whole sample.
  p.btiempo = false;
  p.maxvidas = 0;
  p.capturas = 1000000;
  p.kills = 0;
  p.maxcoins = 0;
  if (MoveTank* player = p.player_tank()) {
    player->Es_Robot = true;
    g.tanks.front().robot = true;
    if (player->Es_captura) player->start_routine(player->busca_camino());
  }
}

// A tank below the fall height: over the ground's outline it fell into a hole, outside it
// it left the map.
void note_fall(TankTrack& track, const glm::vec3& where) {
  if (!track.robot) return;
  const glm::vec2 half = g.map.ground.size * 0.5f;
  const bool inside = std::fabs(where.x) <= half.x && std::fabs(where.z) <= half.y;
  if (inside || !g.have_map)
    ++g.falls_into_holes;
  else
    ++g.falls_off_map;
  std::printf("sample: a tank fell %s at (%.1f, %.1f)\n", inside ? "into a hole" : "off the map",
              where.x, where.z);
}

void watch_falls() {
  for (TankTrack& track : g.tanks) {
    MoveTank* t = track.tank.get();
    if (!t || t->muerto) {
      track.falling = false;
      continue;
    }
    const glm::vec3 p = t->transform().position();
    if (p.y >= -1.0f) {
      track.last_on_map = p;
      track.falling = false;
    } else if (!track.falling) {
      track.falling = true;
      note_fall(track, track.last_on_map);
    }
  }
}

float nearest_tank(const TankTrack& self, const glm::vec3& p) {
  float best = INFINITY;
  for (const TankTrack& other : g.tanks) {
    const MoveTank* o = other.tank.get();
    if (&other == &self || !o || o->muerto) continue;
    best = std::min(best, glm::distance(p, o->transform().position()));
  }
  return best;
}

void watch_flips(double now) {
  g.missiles.watch(now);
  for (TankTrack& track : g.tanks) {
    MoveTank* t = track.tank.get();
    const bool tipped = t && !t->muerto && tilt_degrees(t->transform()) > kOverturnedDegrees;
    if (tipped && !track.tipped) {
      track.tipped_at = now;
      const glm::vec3 p = t->transform().position();
      const auto* rb = t->game_object().get_component<Rigidbody>();
      const glm::vec3 v = rb ? rb->velocity() : glm::vec3(0.0f);
      std::printf("sample: %6.2f s tank %s tipped over at (%.1f, %.1f, %.1f) moving (%.1f, %.1f, "
                  "%.1f); burst %.1f away, nearest tank %.1f away\n",
                  now - g.start, t->game_object().name.c_str(), p.x, p.y, p.z, v.x, v.y, v.z,
                  g.missiles.nearest_burst(p), nearest_tank(track, p));
    } else if (!tipped && track.tipped) {
      std::printf("sample: %6.2f s tank %s back on its tracks after %.2f s%s\n", now - g.start,
                  t ? t->game_object().name.c_str() : "?", now - track.tipped_at,
                  t && t->muerto ? " (destroyed)" : "");
    }
    track.tipped = tipped;
  }
}

void trace_tank(double now) {
  if (g.trace < 0 || g.trace >= static_cast<int>(g.tanks.size()) || now < g.next_trace) return;
  g.next_trace = now + 0.1;
  MoveTank* t = g.tanks[static_cast<size_t>(g.trace)].tank.get();
  if (!t) return;
  const Transform& tr = t->transform();
  const glm::vec3 p = tr.position();
  const glm::vec3 f = tr.forward();
  const auto* rb = t->game_object().get_component<Rigidbody>();
  const glm::vec3 v = rb ? rb->velocity() : glm::vec3(0.0f);
  const glm::vec3 w = rb ? rb->angular_velocity() : glm::vec3(0.0f);
  GameObject* at = t->inicio.get();
  std::printf("trace: %7.2f (%6.1f %5.1f %6.1f) heading %4.0f tilt %3.0f speed %5.1f steer %5.2f "
              "drive %5.1f%s%s%s%s retro %d aim (%5.1f %5.1f) point %d/%zu %s%s%s spin (%5.2f %5.2f "
              "%5.2f) climb %5.2f\n",
              now - g.start, p.x, p.y, p.z, glm::degrees(std::atan2(f.x, f.z)),
              tilt_degrees(tr), glm::length(glm::vec2(v.x, v.z)), t->inputSteer, t->inputTorque,
              t->bol_girando ? " turning" : "", t->retrocede ? " backing" : "",
              t->bol_reset ? " armed" : "", t->enelpiso ? "" : " airborne", t->num_retro,
              t->punto.x, t->punto.z, t->currentWaypoint, t->puntos.size(),
              at ? at->name.c_str() : "none", t->veo_que_persigo ? " straight" : "",
              t->muerto ? " destroyed" : "", w.x, w.y, w.z, v.y);
}

void take_sample(double now) {
  for (TankTrack& track : g.tanks) {
    MoveTank* t = track.tank.get();
    Sample s;
    s.time = now;
    s.in_play = t && in_play(*t);
    if (t) s.position = t->transform().position();
    track.samples.push_back(s);
    if (!s.in_play) continue;

    const bool over = tilt_degrees(t->transform()) > kOverturnedDegrees;
    // Pinned: in play for the whole window and hardly moved.
    bool checked = false, is_pinned = false;
    const size_t n = track.samples.size();
    const size_t back = static_cast<size_t>(kPinnedWindow);
    if (n > back) {
      checked = true;
      for (size_t i = n - 1 - back; i < n; ++i) checked = checked && track.samples[i].in_play;
      if (checked)
        is_pinned = glm::distance(track.samples[n - 1 - back].position, s.position) <
                    kPinnedDistance;
    }
    if (g.verbose && (over || is_pinned))
      std::printf("sample: %5.0f s tank %zu %s %s%s at (%.1f, %.1f, %.1f) tilt %.0f\n",
                  now - g.start, static_cast<size_t>(&track - g.tanks.data()),
                  t->game_object().name.c_str(), over ? "overturned" : "",
                  is_pinned ? " pinned" : "", s.position.x, s.position.y, s.position.z,
                  tilt_degrees(t->transform()));
    if (g.verbose && is_pinned) {
      GameObject* at = t->inicio.get();
      std::printf("sample:        aiming at (%.1f, %.1f, %.1f)%s, route point %d of %zu (%s), steer %.2f "
                  "drive %.1f%s%s\n",
                  t->punto.x, t->punto.y, t->punto.z, t->veo_que_persigo ? " straight" : "",
                  t->currentWaypoint, t->puntos.size(), at ? at->name.c_str() : "none",
                  t->inputSteer, t->inputTorque, t->bol_girando ? " turning" : "",
                  t->retrocede ? " backing" : "");
    }
    if (track.robot) {
      ++g.in_play;
      g.overturned += over;
      g.pinned_checked += checked;
      g.pinned += is_pinned;
    } else {
      ++g.player_samples;
      g.player_overturned += over;
      g.player_checked += checked;
      g.player_pinned += is_pinned;
    }
  }
}

double percent(long part, long whole) {
  return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

void report() {
  std::printf(
      "sample: %.0f s, robot seconds in play %ld, pinned %.1f%% (%ld of %ld), overturned %.1f%% "
      "(%ld of %ld), falls into holes %d, falls off the map %d",
      Time::time() - g.start, g.in_play, percent(g.pinned, g.pinned_checked), g.pinned,
      g.pinned_checked, percent(g.overturned, g.in_play), g.overturned, g.in_play,
      g.falls_into_holes, g.falls_off_map);
  if (g.player_samples > 0)
    std::printf("; player pinned %.1f%%, overturned %.1f%%",
                percent(g.player_pinned, g.player_checked),
                percent(g.player_overturned, g.player_samples));
  std::printf("\n");
  std::fflush(stdout);
}

void frame() {
  if (g.done) return;
  GameObject* cam = find("Camera");
  principal* p = cam ? cam->get_component<principal>() : nullptr;
  if (!p) return;
  if (p->juego_iniciado && g.match != Ref<principal>(*p)) begin_match(*p);
  if (g.match != Ref<principal>(*p)) return;

  const double now = Time::time();
  watch_falls();
  if (g.flips) watch_flips(now);
  trace_tank(now);
  if (now >= g.next_sample) {
    g.next_sample += 1.0;
    take_sample(now);
  }
  if (now - g.start >= g.sample_seconds || p->resultado) {
    report();
    g.done = true;
    Engine::quit();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args{argv[0]};
  std::string data_dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--robots-only") == 0) {
      g.robots_only = true;
    } else if (std::strcmp(argv[i], "--verbose") == 0) {
      g.verbose = true;
    } else if (std::strcmp(argv[i], "--flips") == 0) {
      g.flips = true;
    } else if (std::strcmp(argv[i], "--trace") == 0 && i + 1 < argc) {
      g.trace = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--sample-seconds") == 0 && i + 1 < argc) {
      g.sample_seconds = std::atof(argv[++i]);
    } else {
      if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) data_dir = argv[i + 1];
      args.push_back(argv[i]);
    }
  }
  const content::LoadResult data =
      content::load_game_data(data_dir.empty() ? content::default_data_dir() : data_dir);
  if (data.ok()) {
    g.map = data.data.map;
    g.have_map = true;
  }
  Engine::add_frame_hook(frame);
  const int rc = tq::app::run(static_cast<int>(args.size()), args.data());
  if (!g.done) report();
  return rc;
}
