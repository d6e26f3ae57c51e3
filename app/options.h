// The tanqueta command line: what a run is asked to do, parsed and checked before anything
// starts, so a bad flag or value refuses to start with one clear line (exit status 2).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tq::app {

// Exit statuses of the program.
constexpr int kExitOk = 0;
constexpr int kExitStartFailed = 1;  // the window (or the engine) could not start
constexpr int kExitBadInput = 2;     // bad command line or bad data files
constexpr int kExitScriptErrors = 3;  // the scenario script had malformed lines or unknown objects

struct Options {
  bool headless = false;
  std::string script;      // --script FILE
  bool autoplay = false;   // the player's tank drives itself
  bool camera_check = false;  // log the frames in which the follow camera loses the tank
  int level = 0;           // --level N, 1-based; 0 when not given
  // --tank N: before the level starts, the garage selects tank N (0 to 4), bought or unlocked
  // by a rewarded video when it is not owned; -1 when not given. --tank level: the tank the
  // level's robots drive.
  int tank = -1;
  bool tank_of_level = false;
  std::optional<uint64_t> seed;
  std::string lang;        // "en", "es" or "" (the locale decides)
  std::string data_dir;    // saves, log, consent file; "" for the per-user default
  std::string data_files;  // --data DIR: where map/levels/tanks/game.toml are read; "" default
  std::string dump_state;  // --dump-state FILE, written when the run ends
  std::string ads;         // --ads KEY=VALUE,... as given (already checked)
  bool validate = false;
  double dt = 1.0 / 60.0;  // seconds per frame of a headless or scripted run
  std::optional<int64_t> frames;   // --frames N
  std::optional<double> seconds;   // --seconds S
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  bool help = false;
  bool version = false;
};

struct ParseResult {
  Options options;
  std::string error;  // one line naming the flag; empty when the command line is good
  bool ok() const { return error.empty(); }
};

// `args` are the arguments after the program name. Flags take their value as the next
// argument or after '=' (--level 3, --level=3).
ParseResult parse_options(const std::vector<std::string>& args);

// The usage text (--help prints it on stdout; a bad command line on stderr).
std::string usage_text();
std::string version_text();

// The level this run was asked to start with (--level N, 1-based), or 0 when the run starts
// at the boot scene as usual. The game scene reads it to go straight into that level's match.
int requested_level();
// Set by the program once the command line is parsed (tests set it too).
void set_requested_level(int level);

}  // namespace tq::app
