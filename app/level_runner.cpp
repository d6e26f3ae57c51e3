#include "app/level_runner.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/app.h"
#include "engine/log.h"
#include "engine/message.h"
#include "engine/object.h"
#include "engine/time.h"
#include "match/principal.h"
#include "match/ui_util.h"

namespace tq::app {
namespace {

// The screens of principal's machine this runner waits for.
constexpr int kHomeScreen = 1;
constexpr int kMatchRunning = 3;
constexpr int kBriefingOrResult = 6;
// The briefing stays up this long (unscaled seconds) before the start is pressed, so
// a player watching the window can read it.
constexpr double kBriefingSeconds = 1.5;
// After the result, the run goes on this long so the result panel is seen.
constexpr double kResultSeconds = 3.0;

enum class Phase { kWaitHome, kWaitBriefing, kRunning, kResult, kDone };

struct Runner {
  LevelRunnerOptions options;
  int hook = 0;
  Phase phase = Phase::kWaitHome;
  double since = 0.0;       // unscaled time the current wait began
  double next_report = 0.0;  // game time of the next progress line
  Ref<GameObject> camera;
};

std::unique_ptr<Runner> g_runner;

principal* controller(Runner& r) {
  GameObject* cam = r.camera.get();
  if (!cam || !cam->get_component<principal>()) {
    cam = find("Camera");
    r.camera = cam ? Ref<GameObject>(*cam) : Ref<GameObject>();
  }
  return cam ? cam->get_component<principal>() : nullptr;
}

std::string two(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string progress_line(const Runner& r, const principal& p) {
  return "level " + std::to_string(r.options.level) + " " + two(p.minu) + ":" + two(p.segu) +
         ": captures blue " + std::to_string(p.bazules) + ", red " + std::to_string(p.brojas) +
         " (goal " + std::to_string(p.capturas) + "), kills " + std::to_string(p.muertes) +
         " (goal " + std::to_string(p.kills) + "), coins " + std::to_string(p.coins) +
         // A level without a lives limit counts nothing down.
         (p.maxvidas > 0 ? ", lives " + std::to_string(p.vidas) : std::string()) + ", health " +
         std::to_string(p.salud);
}

void tick(Runner& r) {
  principal* p = controller(r);
  if (!p) return;
  const double now = Time::unscaled_time();
  switch (r.phase) {
    case Phase::kWaitHome:
      if (p->estoy_menu != kHomeScreen) return;
      if (r.options.report) log_info("level " + std::to_string(r.options.level) + ": starting");
      r.phase = Phase::kWaitBriefing;
      r.since = now;
      send_message(p->game_object(), "jugar", r.options.level - 1);
      return;
    case Phase::kWaitBriefing:
      // The scene reloads for the level; its controller shows the briefing.
      if (p->estoy_menu != kBriefingOrResult || p->juego_iniciado || p->resultado ||
          !ui::on_screen(p->UI_mission)) {
        r.since = now;
        return;
      }
      if (now - r.since < kBriefingSeconds) return;
      send_message(p->game_object(), "empieza");
      r.phase = Phase::kRunning;
      r.next_report = Time::time() + r.options.report_every_seconds;
      if (r.options.report) log_info(progress_line(r, *p));
      return;
    case Phase::kRunning:
      if (p->resultado) {
        r.phase = Phase::kResult;
        r.since = now;
        return;
      }
      if (r.options.report && Time::time() >= r.next_report) {
        r.next_report += r.options.report_every_seconds;
        log_info(progress_line(r, *p));
      }
      return;
    case Phase::kResult: {
      // The win and lose routines show their panel after a moment. The result panels
      // stay active when slid out, so only being on screen counts.
      const bool won = ui::on_screen(p->UI_vencio);
      if (!won && !ui::on_screen(p->UI_perdio) && now - r.since < 10.0) return;
      if (r.options.report) {
        log_info(progress_line(r, *p));
        log_info("level " + std::to_string(r.options.level) + ": " +
                 (won ? "won, " + std::to_string(p->coins) + " coins" : "lost"));
      }
      r.phase = Phase::kDone;
      r.since = now;
      return;
    }
    case Phase::kDone:
      if (r.options.quit_after_result && now - r.since >= kResultSeconds) {
        Engine::quit();
        r.options.quit_after_result = false;
      }
      return;
  }
}

}  // namespace

void install_level_runner(const LevelRunnerOptions& options) {
  remove_level_runner();
  g_runner = std::make_unique<Runner>();
  g_runner->options = options;
  g_runner->hook = Engine::add_frame_hook([] {
    if (g_runner) tick(*g_runner);
  });
}

void remove_level_runner() {
  if (!g_runner) return;
  Engine::remove_frame_hook(g_runner->hook);
  g_runner.reset();
}

void install_pause_on_focus_loss() {
  Engine::add_focus_lost_hook([] {
    GameObject* cam = find("Camera");
    principal* p = cam ? cam->get_component<principal>() : nullptr;
    if (p && p->juego_iniciado && p->estoy_menu == kMatchRunning) send_message(*cam, "go_pausa2");
  });
}

}  // namespace tq::app
