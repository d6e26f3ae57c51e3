#include "app/level_runner.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/ads_sdk.h"
#include "engine/app.h"
#include "engine/log.h"
#include "engine/message.h"
#include "engine/object.h"
#include "engine/time.h"
#include "match/principal.h"
#include "match/ui_util.h"
#include "tanks/move_tank.h"

namespace tq::app {
namespace {

// The screens of principal's machine this runner waits for.
constexpr int kHomeScreen = 1;
constexpr int kGarage = 2;
constexpr int kMatchRunning = 3;
constexpr int kLevelSelect = 5;
constexpr int kBriefingOrResult = 6;
constexpr int kTanks = 5;
// A screen that has not come up after this long (unscaled seconds) is not coming.
constexpr double kScreenSeconds = 10.0;
// How long the garage waits for a rewarded video to pay, and how long after a press that
// put nothing on screen (no advertisement ready yet) the video button is pressed again.
constexpr double kRewardSeconds = 30.0;
constexpr double kVideoAgainSeconds = 2.0;
// The briefing stays up this long (unscaled seconds) before the start is pressed, so
// a player watching the window can read it.
constexpr double kBriefingSeconds = 1.5;
// After the result, the run goes on this long so the result panel is seen.
constexpr double kResultSeconds = 3.0;

enum class Phase {
  kWaitHome,
  kGarageOpening,  // the garage's fade, up to its screen
  kGarageArrows,   // one arrow a frame to the tank asked for
  kGarageGetTank,  // owned, bought, or the video pressed
  kWaitReward,
  kGarageBack,     // no tank had: the arrows back to the one selected before
  kWaitLevelSelect,
  kWaitBriefing,
  kRunning,
  kResult,
  kDone
};

struct Runner {
  LevelRunnerOptions options;
  int hook = 0;
  Phase phase = Phase::kWaitHome;
  double since = 0.0;       // unscaled time the current wait began
  double pressed = 0.0;     // unscaled time the video button was last pressed, or an ad was up
  int arrows = 0;           // arrow presses in this walk (five go round once)
  int tank_before = 0;      // the tank selected when the garage opened
  bool ad_seen = false;     // an advertisement came on screen for the video button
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

std::string level_tag(const Runner& r) { return "level " + std::to_string(r.options.level); }

std::string tank_tag(const principal& p, int tank) {
  std::string name = tank >= 0 && tank < static_cast<int>(p.names.size()) ? p.names[tank] : "";
  return "tank " + std::to_string(tank) + (name.empty() ? "" : " (" + name + ")");
}

// 12000 → "12,000" (prices are never negative): log lines read the same in every language.
std::string thousands(int n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, 1, ',');
  return digits;
}

// The tank type the match gave the player: the template its tank was copied from.
int match_tank(const principal& p) {
  const MoveTank* player = p.player_tank();
  if (!player) return -1;
  const std::string& copy = player->game_object().name;
  for (int k = 0; k < static_cast<int>(p.tanques.size()); ++k)
    if (const GameObject* tpl = p.tanques[k].get())
      if (copy == tpl->name + "(Clone)") return k;
  return -1;
}

// What the garage shows the player: the play button for an owned tank, the buy controls
// (price and video button) for one that is not.
bool shown_owned(const principal& p) { return ui::is_shown(p.UI_selec_play); }

void to_level_select(Runner& r, principal& p, double now) {
  send_message(p.game_object(), "go_levels");
  r.phase = Phase::kWaitLevelSelect;
  r.since = now;
}

void start_level(Runner& r, principal& p, double now) {
  r.phase = Phase::kWaitBriefing;
  r.since = now;
  send_message(p.game_object(), "jugar", r.options.level - 1);
}

// The tank asked for could not be had: the one selected before is played, and the log
// says so.
void give_up_tank(Runner& r, principal& p, double now, const std::string& why) {
  if (r.options.report)
    log_info(level_tag(r) + ": " + tank_tag(p, r.options.tank) + " not had (" + why +
             "); playing " + tank_tag(p, r.tank_before));
  r.phase = Phase::kGarageBack;
  r.arrows = 0;
  r.since = now;
}

void tick(Runner& r) {
  principal* p = controller(r);
  if (!p) return;
  const double now = Time::unscaled_time();
  switch (r.phase) {
    case Phase::kWaitHome:
      if (p->estoy_menu != kHomeScreen) return;
      if (r.options.report) log_info(level_tag(r) + ": starting");
      if (r.options.tank < 0 || r.options.tank >= kTanks) {
        start_level(r, *p, now);
        return;
      }
      r.phase = Phase::kGarageOpening;
      r.since = now;
      send_message(p->game_object(), "go_sel_tanques");
      return;
    case Phase::kGarageOpening:
      if (p->estoy_menu == kGarage && ui::on_screen(p->UI_Tanques)) {
        r.tank_before = p->current_tank;
        r.phase = Phase::kGarageArrows;
        r.arrows = 0;
        return;
      }
      if (now - r.since < kScreenSeconds) return;
      if (r.options.report)
        log_info(level_tag(r) + ": the garage did not open; playing the tank selected");
      start_level(r, *p, now);
      return;
    case Phase::kGarageArrows:
      if (p->current_tank != r.options.tank && r.arrows < kTanks) {
        send_message(p->game_object(), "go_selt_derecha");
        ++r.arrows;
        return;
      }
      r.phase = Phase::kGarageGetTank;
      return;
    case Phase::kGarageGetTank: {
      const std::string tank = tank_tag(*p, r.options.tank);
      if (p->current_tank != r.options.tank) {
        give_up_tank(r, *p, now, "the garage's arrows never showed it");
        return;
      }
      if (shown_owned(*p)) {
        if (r.options.report) log_info(level_tag(r) + ": " + tank + " already owned");
        to_level_select(r, *p, now);
        return;
      }
      // The coins and the price are on the screen: a player who can pay, pays.
      if (p->mycoins >= p->current_price) {
        const int price = p->current_price;
        send_message(p->game_object(), "go_confirma_buy");
        if (ui::is_shown(p->UI_confirma)) send_message(p->game_object(), "compra_tankes");
        if (shown_owned(*p)) {
          if (r.options.report)
            log_info(level_tag(r) + ": " + tank + " bought for " + thousands(price) + " coins");
          to_level_select(r, *p, now);
          return;
        }
      }
      send_message(p->game_object(), "go_video");
      r.phase = Phase::kWaitReward;
      r.since = r.pressed = now;
      r.ad_seen = false;
      return;
    }
    case Phase::kWaitReward:
      if (shown_owned(*p)) {
        if (r.options.report)
          log_info(level_tag(r) + ": " + tank_tag(*p, r.options.tank) +
                   " unlocked by a rewarded video");
        to_level_select(r, *p, now);
        return;
      }
      if (now - r.since >= kRewardSeconds) {
        give_up_tank(r, *p, now,
                     std::string(r.ad_seen ? "the video shown paid no reward"
                                           : "no video came on screen") +
                         " within " + std::to_string(static_cast<int>(kRewardSeconds)) + " s");
        return;
      }
      // An advertisement on screen is being watched; with none, the one asked for was not
      // ready yet, and a player presses again a moment later.
      if (ads::current_overlay()) {
        r.pressed = now;
        r.ad_seen = true;
      } else if (now - r.pressed >= kVideoAgainSeconds) {
        send_message(p->game_object(), "go_video");
        r.pressed = now;
      }
      return;
    case Phase::kGarageBack:
      if (p->current_tank != r.tank_before && r.arrows < kTanks) {
        send_message(p->game_object(), "go_selt_derecha");
        ++r.arrows;
        return;
      }
      to_level_select(r, *p, now);
      return;
    case Phase::kWaitLevelSelect:
      if (p->estoy_menu == kLevelSelect || now - r.since >= kScreenSeconds) start_level(r, *p, now);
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
      if (r.options.report) {
        log_info(level_tag(r) + ": the player drives " + tank_tag(*p, match_tank(*p)));
        log_info(progress_line(r, *p));
      }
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
