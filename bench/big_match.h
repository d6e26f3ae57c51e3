// The benchmarks' big match: the shipped data with the last level made a long
// 10-a-side fight (no result comes to end it while frames are counted), booted
// and played into its match with the player's tank on autopilot.
#pragma once

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "app/level_runner.h"
#include "content/content.h"
#include "engine/app.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "match/principal.h"
#include "tools/autopilot.h"

namespace tq::bench {

constexpr double kDt = 1.0 / 60.0;
constexpr int kLevel = 30;

inline principal* controller() {
  GameObject* cam = find("Camera");
  return cam ? cam->get_component<principal>() : nullptr;
}

// A copy of the data files under the temporary directory (`tag` names it) with
// the last level made the big match, `per_side` tanks a side.
inline std::string big_match_data_dir(const std::string& tag, int per_side = 10) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / (tag + "_data");
  std::filesystem::remove_all(dir);
  std::filesystem::copy(content::default_data_dir(), dir, std::filesystem::copy_options::recursive);
  std::ifstream in(dir / "levels.toml");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  const auto last = text.rfind("[[level]]");
  std::string tail = text.substr(last);
  tail = std::regex_replace(tail, std::regex("num_enemigos = \\d+"),
                            "num_enemigos = " + std::to_string(per_side));
  tail = std::regex_replace(tail, std::regex("capturas = \\d+"), "capturas = 99");
  tail = std::regex_replace(tail, std::regex("vidas = \\d+"), "vidas = 0");
  tail = std::regex_replace(tail, std::regex("tiempo = -?\\d+"), "tiempo = 20");
  std::ofstream(dir / "levels.toml") << text.substr(0, last) << tail;
  return dir.string();
}

// On a started engine: a fresh settings store, the game booted and played into
// the big match, then `settle_frames` more frames. False if the match never starts.
inline bool enter_big_match(const std::string& tag, int settle_frames, int per_side = 10) {
  const std::filesystem::path prefs = std::filesystem::temp_directory_path() / tag;
  std::filesystem::remove_all(prefs);
  std::filesystem::create_directories(prefs);
  if (Prefs::is_open()) Prefs::close();
  Prefs::open(prefs.string());
  std::string err;
  if (!content::load(big_match_data_dir(tag, per_side), err)) return false;
  Scenes::clear_registry();
  content::register_scenes();
  app::LevelRunnerOptions lr;
  lr.level = kLevel;
  lr.report = false;
  lr.quit_after_result = false;
  app::install_level_runner(lr);
  tools::enable_autopilot();
  Scenes::load_now(content::first_scene());
  for (int i = 0; i < 60 * 60; ++i) {
    Engine::frame(kDt);
    if (principal* p = controller(); p && p->juego_iniciado) {
      for (int k = 0; k < settle_frames; ++k) Engine::frame(kDt);
      return true;
    }
  }
  return false;
}

}  // namespace tq::bench
