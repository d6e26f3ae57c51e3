#include "app/tanqueta_app.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/level_runner.h"
#include "app/options.h"
#include "app/camera_check.h"
#include "app/script_runner.h"
#include "app/state_dump.h"
#include "content/content.h"
#include "content/game_data.h"
#include "engine/ads_sdk.h"
#include "engine/app.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "tools/autopilot.h"

namespace tq::app {
namespace {

#ifdef __EMSCRIPTEN__
constexpr bool kInBrowser = true;
#else
constexpr bool kInBrowser = false;
#endif

// A headless run without a script or a length stops here at the latest (in frame time), so
// a game that never quits cannot hold a machine for ever.
constexpr double kHeadlessLimitSeconds = 30 * 60;

void print_error(const std::string& message) {
  std::fprintf(stderr, "tanqueta: %s\n", message.c_str());
}

std::string data_files_dir(const Options& o) {
  return o.data_files.empty() ? content::default_data_dir() : o.data_files;
}

// Reads the data files and judges them, printing every problem one a line and then their
// count on `out`. --validate and every start run this same check, so a start refuses exactly
// what --validate refuses, with the same lines. True when the data can be played.
bool load_and_check_data(const std::string& dir, std::FILE* out) {
  std::string error;
  if (!content::load(dir, error)) {
    print_error(error);
    return false;
  }
  const std::vector<std::string> problems = content::validate();
  for (const std::string& p : problems) std::fprintf(out, "%s\n", p.c_str());
  if (!problems.empty()) {
    std::fprintf(out, "%zu problem%s in the data files\n", problems.size(),
                 problems.size() == 1 ? "" : "s");
  }
  std::fflush(out);
  return problems.empty();
}

int validate_data(const Options& o) {
  EngineOptions eo;
  eo.headless = true;
  std::string error;
  if (!Engine::init(eo, error)) {
    print_error(error);
    return kExitStartFailed;
  }
  const std::string dir = data_files_dir(o);
  const bool sound = load_and_check_data(dir, stdout);
  if (sound) std::printf("data files in %s: no problems\n", dir.c_str());
  std::fflush(stdout);
  Engine::shutdown();
  return sound ? kExitOk : kExitBadInput;
}

// The simulated advertising network: defaults, then game.toml's [ads] table, then --ads.
bool configure_ads(const Options& o, const content::GameData& data, const std::string& data_dir,
                   std::string& error) {
  ads::Config config;
  for (const auto& [key, value] : data.settings.ads) {
    std::string e;
    if (!ads::apply_ads_option(key, value, config, e)) {
      error = (std::filesystem::path(data.dir) / "game.toml").string() + ": [ads] " + e;
      return false;
    }
  }
  if (!ads::parse_ads_options(o.ads, config, error)) {
    error = "--ads: " + error;
    return false;
  }
  // A script drives the run on its own: the simulated viewer closes the ads, in a window too.
  config.interactive = !o.headless && o.script.empty();
  config.data_dir = data_dir;
  ads::configure(config);
  return true;
}

uint64_t run_seed(const Options& o) {
  if (o.seed) return *o.seed;
  // Headless runs repeat by default; a player's game differs from launch to launch.
  if (o.headless) return 1;
  return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

// Everything a run holds, closed in reverse order whatever way the run ends.
struct Session {
  bool engine = false;
  bool stays_open = false;  // a browser's loop goes on after play() returns
  ~Session() {
    if (stays_open) return;
    remove_level_runner();
    if (engine) Engine::shutdown();
    if (Prefs::is_open()) Prefs::close();
    set_log_file("");
    set_log_to_stdout(false);
  }
};

int play(const Options& o) {
  // Read before anything starts: a script that is not there is a bad command line.
  ScriptRunner runner(o.dt, [&o] { Engine::frame(o.dt); }, print_line_to_stdout);
  if (!o.script.empty()) {
    std::string error;
    if (!runner.load_file(o.script, error)) {
      print_error("--script: " + error);
      return kExitBadInput;
    }
  }
  if (!o.dump_state.empty()) {
    std::ofstream probe(o.dump_state, std::ios::app);
    if (!probe) {
      print_error("--dump-state: cannot write " + o.dump_state);
      return kExitBadInput;
    }
  }
  // Data files the game cannot play refuse the start before anything is opened or written.
  const std::string files = data_files_dir(o);
  if (!load_and_check_data(files, stderr)) return kExitBadInput;

  Session session;
  if (!o.data_dir.empty()) set_data_directory(o.data_dir);
  const std::string data_dir = data_directory();
  // Log lines keep their place among a script's output, in a window too. In a browser
  // they go to the page's console.
  if (o.headless || !o.script.empty() || kInBrowser) set_log_to_stdout(true);
  set_log_file((std::filesystem::path(data_dir) / "tanqueta.log").string());
  if (!o.lang.empty()) set_language_override(o.lang);
  set_requested_level(o.level);
  Prefs::open(data_dir);

  EngineOptions eo;
  eo.headless = o.headless;
  eo.width = o.width;
  eo.height = o.height;
  eo.fullscreen = o.fullscreen;
  eo.seed = run_seed(o);
  std::string error;
  if (!Engine::init(eo, error)) {
    print_error((o.headless ? "cannot start the engine: " : "cannot open the window: ") + error);
    return kExitStartFailed;
  }
  session.engine = true;

  const content::LoadResult data = content::load_game_data(files);
  if (!data.ok()) {
    print_error(data.error);
    return kExitBadInput;
  }
  if (o.level > static_cast<int>(data.data.levels.size())) {
    print_error("--level " + std::to_string(o.level) + ": the game has " +
                std::to_string(data.data.levels.size()) + " levels");
    return kExitBadInput;
  }
  // Where the platform has no machine id, the consent debug panel's device is game.toml's.
  if (!data.data.settings.device_id.empty()) set_device_id_fallback(data.data.settings.device_id);
  if (!configure_ads(o, data.data, data_dir, error)) {
    print_error(error);
    return kExitBadInput;
  }
  if (o.autoplay) tools::enable_autopilot();
  if (o.camera_check) install_camera_check();
  if (o.level > 0) {
    LevelRunnerOptions lr;
    lr.level = o.level;
    lr.tank = o.tank_of_level ? data.data.levels[o.level - 1].enemigo : o.tank;
    lr.report = o.headless || kInBrowser;
    // A headless match ends the run with its result; a script or a window decides for itself.
    lr.quit_after_result = o.headless && o.script.empty() && !o.frames && !o.seconds;
    install_level_runner(lr);
  }
  if (!o.headless) install_pause_on_focus_loss();
  content::register_scenes();
  Scenes::load_now(content::first_scene());

  int rc = kExitOk;
  if (!o.script.empty()) {
    runner.run();
    if (runner.errors() > 0) {
      print_error(std::to_string(runner.errors()) + " error" + (runner.errors() == 1 ? "" : "s") +
                  " in the script");
      rc = kExitScriptErrors;
    }
  } else if (o.headless || o.frames || o.seconds) {
    int64_t frames = 0;
    if (o.frames) frames = *o.frames;
    else if (o.seconds) frames = std::llround(*o.seconds / o.dt);
    else frames = std::llround(kHeadlessLimitSeconds / o.dt);
    int64_t ran = 0;
    while (ran < frames && !Engine::quit_requested()) {
      Engine::frame(o.dt);
      ++ran;
    }
    if (!o.frames && !o.seconds && !Engine::quit_requested())
      log_info("headless run: stopped at the limit of " + std::to_string(ran) + " frames");
  } else {
    Engine::run_window_loop();
    // In a browser the loop has only begun: the page calls each frame from here on.
    if (kInBrowser) {
      session.stays_open = true;
      return kExitOk;
    }
  }

  if (!o.dump_state.empty()) {
    if (!write_state_dump(o.dump_state, error)) {
      log_error("--dump-state: " + error);
      if (rc == kExitOk) rc = kExitStartFailed;
    }
  }
  return rc;
}

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const ParseResult parsed = parse_options(args);
  if (!parsed.ok()) {
    std::fprintf(stderr, "tanqueta: %s\n\n%s", parsed.error.c_str(), usage_text().c_str());
    return kExitBadInput;
  }
  const Options& o = parsed.options;
  if (o.help) {
    std::fputs(usage_text().c_str(), stdout);
    return kExitOk;
  }
  if (o.version) {
    std::fputs(version_text().c_str(), stdout);
    return kExitOk;
  }
  try {
    return o.validate ? validate_data(o) : play(o);
  } catch (const std::exception& e) {
    // Nothing should get here (the frame loop logs and goes on); if start-up code throws,
    // say so rather than die without a word.
    print_error(std::string("stopped by an error: ") + e.what());
    return kExitStartFailed;
  }
}

}  // namespace tq::app
