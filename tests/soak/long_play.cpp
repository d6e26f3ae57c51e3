// One process, many matches: the real game (tanqueta's own start-up, headless,
// the player's tank on autopilot) plays level after level across all 30, each
// match started from the previous one's result panel as a player would, and
// every start reloads the game scene. At each briefing the scene's object
// count must equal what the same level had the first time it was played
// (nothing left behind by a reload), and resident memory after the first lap
// over the levels may grow by less than the allowed amount to the end.
//
//   long_play [--matches 300] [--levels 30] [--max-growth-mb 2] [--data-dir DIR]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/tanqueta_app.h"
#include "core/object_store.h"
#include "engine/app.h"
#include "engine/log.h"
#include "engine/message.h"
#include "engine/object.h"
#include "engine/time.h"
#include "match/principal.h"
#include "match/ui_util.h"

namespace {

namespace fs = std::filesystem;

constexpr int kHomeScreen = 1;
constexpr int kBriefingOrResult = 6;
// Unscaled seconds the briefing and the result panel stay before the next press.
constexpr double kPause = 0.5;
// A match with no result after this much game time has stuck.
constexpr double kMatchLimitSeconds = 1200.0;
// A level start that shows no briefing after this many unscaled seconds has stuck.
constexpr double kBriefingLimitSeconds = 60.0;

long resident_kb() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Soak {
  int matches = 300;
  int levels = 30;
  double max_growth_mb = 2.0;

  enum class Phase { kWaitHome, kWaitBriefing, kRunning, kWaitPanel, kDone } phase = Phase::kWaitHome;
  int played = 0;
  int won = 0;
  int level = 1;  // of the match being played, 1-based
  double since = 0.0;
  double match_began = 0.0;
  // The controller of the match last started: a handle, since a reloaded
  // scene's controller may sit at the old one's address.
  tq::Ref<tq::principal> last_controller;
  std::map<int, size_t> objects_at_briefing;  // level -> count on its first visit
  int object_mismatches = 0;
  int stuck = 0;
  long rss_first_match_kb = 0;
  long rss_after_lap_kb = 0;
  long rss_end_kb = 0;
  long rss_peak_kb = 0;

  tq::principal* controller() {
    tq::GameObject* cam = tq::find("Camera");
    return cam ? cam->get_component<tq::principal>() : nullptr;
  }

  void start_next(tq::principal& p) {
    level = played % levels + 1;
    phase = Phase::kWaitBriefing;
    since = tq::Time::unscaled_time();
    last_controller = p;
    tq::send_message(p.game_object(), "jugar", level - 1);
  }

  void tick() {
    // The game's own log lines go to its log file, not among this tool's lines.
    if (played == 0 && phase == Phase::kWaitHome) tq::set_log_to_stdout(false);
    tq::principal* p = controller();
    if (!p) return;
    const double now = tq::Time::unscaled_time();
    switch (phase) {
      case Phase::kWaitHome:
        if (p->estoy_menu == kHomeScreen) start_next(*p);
        return;
      case Phase::kWaitBriefing: {
        // The scene has reloaded when the controller is a new one on its briefing.
        const bool reloaded = last_controller.get() != p;
        if (!reloaded || p->estoy_menu != kBriefingOrResult || p->juego_iniciado ||
            p->resultado || !tq::ui::on_screen(p->UI_mission)) {
          if (now - since > kBriefingLimitSeconds) {
            ++stuck;
            std::printf("long_play: match %d, level %d: no briefing after %.0f s\n", played + 1,
                        level, kBriefingLimitSeconds);
            phase = Phase::kDone;
            tq::Engine::quit();
          }
          return;
        }
        if (now - since < kPause) return;
        last_controller = *p;
        const size_t objects = tq::ObjectStore::get().object_count();
        const auto [first, inserted] = objects_at_briefing.emplace(level, objects);
        if (!inserted && first->second != objects) {
          ++object_mismatches;
          std::printf("long_play: match %d, level %d: %zu objects at the briefing, %zu the first "
                      "time\n",
                      played + 1, level, objects, first->second);
        }
        tq::send_message(p->game_object(), "empieza");
        match_began = tq::Time::time();
        phase = Phase::kRunning;
        return;
      }
      case Phase::kRunning:
        if (p->resultado) {
          phase = Phase::kWaitPanel;
          since = now;
        } else if (tq::Time::time() - match_began > kMatchLimitSeconds) {
          ++stuck;
          std::printf("long_play: match %d, level %d: no result after %.0f s\n", played + 1,
                      level, kMatchLimitSeconds);
          finish_match(*p, false);
        }
        return;
      case Phase::kWaitPanel: {
        const bool win = tq::ui::on_screen(p->UI_vencio);
        if (!win && !tq::ui::on_screen(p->UI_perdio) && now - since < 10.0) return;
        if (now - since < kPause) return;
        finish_match(*p, win);
        return;
      }
      case Phase::kDone:
        return;
    }
  }

  void finish_match(tq::principal& p, bool win) {
    ++played;
    if (win) ++won;
    const long rss = resident_kb();
    rss_peak_kb = std::max(rss_peak_kb, rss);
    if (played == 1) rss_first_match_kb = rss;
    if (played == std::min(levels, matches)) rss_after_lap_kb = rss;
    rss_end_kb = rss;
    if (played % 10 == 0 || played == matches) {
      std::printf("long_play: %d matches (%d won), resident %ld kB\n", played, won, rss);
      std::fflush(stdout);
    }
    if (played >= matches) {
      phase = Phase::kDone;
      tq::Engine::quit();
      return;
    }
    start_next(p);
  }
};

Soak g_soak;

}  // namespace

int main(int argc, char** argv) {
  std::string data_dir = (fs::temp_directory_path() / ("tq_long_play_" + std::to_string(getpid()))).string();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--matches") g_soak.matches = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--levels") g_soak.levels = std::max(1, std::min(30, std::atoi(value.c_str())));
    else if (flag == "--max-growth-mb") g_soak.max_growth_mb = std::atof(value.c_str());
    else if (flag == "--data-dir") data_dir = value;
    else {
      std::fprintf(stderr,
                   "usage: long_play [--matches N] [--levels N] [--max-growth-mb MB] "
                   "[--data-dir DIR]\n");
      return 2;
    }
  }
  fs::remove_all(data_dir);
  // The hook outlives nothing: the engine's shutdown at the end of the run drops it.
  tq::Engine::add_frame_hook([] { g_soak.tick(); });
  std::vector<std::string> args = {"tanqueta", "--headless", "--autoplay", "--data-dir",
                                   data_dir,   "--frames",   "1000000000"};
  std::vector<char*> run_argv;
  for (auto& a : args) run_argv.push_back(a.data());
  const int rc = tq::app::run(static_cast<int>(run_argv.size()), run_argv.data());
  fs::remove_all(data_dir);

  const double growth_mb = (g_soak.rss_end_kb - g_soak.rss_after_lap_kb) / 1024.0;
  std::printf("long_play: %d matches in one process (%d won), %zu levels; resident memory %ld kB "
              "after the first match, %ld kB after the first lap, %ld kB at the end (growth "
              "%.2f MB since the first lap, %.2f MB since the first match; peak %ld kB); %d "
              "object count mismatches at reloads; %d stuck matches\n",
              g_soak.played, g_soak.won, g_soak.objects_at_briefing.size(),
              g_soak.rss_first_match_kb, g_soak.rss_after_lap_kb, g_soak.rss_end_kb, growth_mb,
              (g_soak.rss_end_kb - g_soak.rss_first_match_kb) / 1024.0, g_soak.rss_peak_kb,
              g_soak.object_mismatches, g_soak.stuck);
  const bool ok = rc == 0 && g_soak.played == g_soak.matches && g_soak.object_mismatches == 0 &&
                  g_soak.stuck == 0 && growth_mb < g_soak.max_growth_mb;
  std::printf("long_play: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
