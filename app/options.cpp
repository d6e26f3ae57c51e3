/*
 * Turns the command line into an Options value or one error message that names the offending flag.
 * parse_options walks the arguments once, looking each up first in a table of switches, then in a
 * table of flags with values, whose setters check the text and store it. The first failure ends
 * the walk, and checks across flags run only after every argument was accepted. The help and
 * version texts are built here but printed by the caller. The requested level is separate
 * process-wide state that parsing does not touch.
 */
#include "app/options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>

#include "engine/ads_sdk.h"

#ifndef TQ_VERSION
// A build may define this itself; it has to expand to quoted text, because version_text joins it
// to a string.
#define TQ_VERSION "0"
#endif

namespace tq::app {
namespace {

// Starts at 0, which no accepted --level can give, since that flag begins at 1.
int g_requested_level = 0;

// The whole text has to be the number: from_chars stops at the x of "12x", so ptr falls short of
// end and the result is false, though out already holds 12. Callers must therefore ignore out on
// failure. Blanks in front and a leading '+' are refused too, and a value beyond 64 bits fails
// through ec.
bool parse_int(std::string_view text, int64_t& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

bool parse_uint(std::string_view text, uint64_t& out) {
  if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

bool parse_double(std::string_view text, double& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // from_chars also reads "inf" and "nan"; without the isfinite test a NaN would pass the setters'
  // range checks, as it compares false with both bounds.
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// A flag that takes a value: reads it into the options or returns the error.
using ValueSetter = std::function<std::string(std::string_view value, Options& o)>;

// Both bounds are allowed. Out is written even when the number lies outside them, so a setter
// copies it into the options only when the returned error is empty: --width 10 leaves n at 10 but
// o.width as it was.
std::string int_in_range(std::string_view flag, std::string_view value, int64_t lo, int64_t hi,
                         int64_t& out) {
  if (!parse_int(value, out) || out < lo || out > hi)
    return std::string(flag) + ": expected a whole number from " + std::to_string(lo) + " to " +
           std::to_string(hi) + ", got '" + std::string(value) + "'";
  return "";
}

struct ValueFlag {
  std::string_view name;
  ValueSetter set;
};

const std::vector<ValueFlag>& value_flags() {
  // Built on the first call and kept for the rest of the run. The names are views of string
  // literals, so they stay valid as long.
  static const std::vector<ValueFlag> flags = {
      {"--script",
       [](std::string_view v, Options& o) {
         // Each return is spelled as a std::string because a lambda without a declared return type
         // needs all its returns to agree.
         if (v.empty()) return std::string("--script: expected a file name");
         o.script = v;
         return std::string();
       }},
      {"--level",
       [](std::string_view v, Options& o) {
         int64_t n = 0;
         std::string e = int_in_range("--level", v, 1, 999, n);
         // The narrowing cast loses nothing, as the range check has already limited n to 999.
         if (e.empty()) o.level = static_cast<int>(n);
         return e;
       }},
      {"--tank",
       [](std::string_view v, Options& o) {
         if (v == "level") {
           o.tank_of_level = true;
           // The two forms of --tank cancel each other, so the last one given wins: "--tank 2
           // --tank level" ends with tank -1 and tank_of_level true, the reverse order with tank 2
           // and false.
           o.tank = -1;
           return std::string();
         }
         int64_t n = 0;
         if (!parse_int(v, n) || n < 0 || n > 4)
           return "--tank: expected a tank number from 0 to 4 or 'level', got '" +
                  std::string(v) + "'";
         o.tank = static_cast<int>(n);
         o.tank_of_level = false;
         return std::string();
       }},
      {"--seed",
       [](std::string_view v, Options& o) {
         uint64_t n = 0;
         // The full unsigned 64-bit range is open, up to 18446744073709551615; one more overflows
         // and is reported as an error instead of wrapping.
         if (!parse_uint(v, n))
           return "--seed: expected a whole number of 0 or more, got '" + std::string(v) + "'";
         o.seed = n;
         return std::string();
       }},
      {"--lang",
       [](std::string_view v, Options& o) {
         if (v != "en" && v != "es")
           return std::string("--lang: expected en or es, got '").append(v).append("'");
         // A new string moved in: GCC 12 takes copying a view into the string
         // for an overlapping copy and warns (-Wrestrict) where there is none.
         o.lang = std::string(v);
         return std::string();
       }},
      {"--data-dir",
       [](std::string_view v, Options& o) {
         if (v.empty()) return std::string("--data-dir: expected a directory");
         o.data_dir = v;
         return std::string();
       }},
      {"--data",
       [](std::string_view v, Options& o) {
         if (v.empty()) return std::string("--data: expected a directory");
         o.data_files = v;
         return std::string();
       }},
      {"--dump-state",
       [](std::string_view v, Options& o) {
         if (v.empty()) return std::string("--dump-state: expected a file name");
         o.dump_state = v;
         return std::string();
       }},
      {"--ads",
       [](std::string_view v, Options& o) {
         // Checked now with the network's own parser, so a bad key refuses to start; the
         // text is applied over game.toml's [ads] settings once the data files are read.
         ads::Config scratch;
         std::string error;
         if (!ads::parse_ads_options(v, scratch, error)) return "--ads: " + error;
         o.ads = v;
         return std::string();
       }},
      {"--dt",
       [](std::string_view v, Options& o) {
         // Above 0.1 s a frame would need more physics steps than a frame runs, and the
         // game would silently lose time; below 0.1 ms a frame is so short that a run of
         // any length takes millions of them, and one far shorter (1e-300) is no time at all
         // to the game's clocks.
         double d = 0;
         if (!parse_double(v, d) || d < 0.0001 || d > 0.1)
           return "--dt: expected seconds from 0.0001 to 0.1, got '" + std::string(v) + "'";
         o.dt = d;
         return std::string();
       }},
      {"--frames",
       [](std::string_view v, Options& o) {
         int64_t n = 0;
         std::string e = int_in_range("--frames", v, 0, 1'000'000'000, n);
         if (e.empty()) o.frames = n;
         return e;
       }},
      {"--seconds",
       [](std::string_view v, Options& o) {
         double d = 0;
         if (!parse_double(v, d) || d < 0 || d > 1e7)
           return "--seconds: expected seconds of 0 or more, got '" + std::string(v) + "'";
         o.seconds = d;
         return std::string();
       }},
      {"--width",
       [](std::string_view v, Options& o) {
         int64_t n = 0;
         std::string e = int_in_range("--width", v, 64, 16384, n);
         if (e.empty()) o.width = static_cast<int>(n);
         return e;
       }},
      {"--height",
       [](std::string_view v, Options& o) {
         int64_t n = 0;
         std::string e = int_in_range("--height", v, 64, 16384, n);
         if (e.empty()) o.height = static_cast<int>(n);
         return e;
       }},
  };
  return flags;
}

struct SwitchFlag {
  std::string_view name;
  // A pointer to the bool in Options that the switch turns on, so a new switch needs just a row in
  // the table. No switch can turn its bool off again.
  bool Options::*member;
};
constexpr SwitchFlag kSwitches[] = {
    {"--headless", &Options::headless}, {"--autoplay", &Options::autoplay},
    {"--validate", &Options::validate}, {"--fullscreen", &Options::fullscreen},
    {"--help", &Options::help},         {"--version", &Options::version},
    {"--camera-check", &Options::camera_check},
};

}  // namespace

// On an error, the options hold whatever the earlier arguments had set, so they should be used
// only when the result is ok.
ParseResult parse_options(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "-h") arg = "--help";
    std::string_view name = arg;
    // Kept optional to tell "--script=" from "--script": the first carries an empty value, which
    // the setter refuses, while the second takes the next argument.
    std::optional<std::string_view> inline_value;
    if (arg.starts_with("--")) {
      // Only the first '=' splits, so "--ads=KEY=VALUE" gives the name --ads and the value
      // KEY=VALUE.
      if (size_t eq = arg.find('='); eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        inline_value = arg.substr(eq + 1);
      }
    }
    bool known = false;
    for (const SwitchFlag& s : kSwitches) {
      if (s.name != name) continue;
      if (inline_value) {
        r.error = std::string(name) + ": takes no value";
        return r;
      }
      o.*(s.member) = true;
      known = true;
      break;
    }
    if (known) continue;
    for (const ValueFlag& f : value_flags()) {
      // Names must match in full, which keeps --data and --data-dir apart whatever their order in
      // the table.
      if (f.name != name) continue;
      std::string_view value;
      if (inline_value) {
        value = *inline_value;
      } else if (i + 1 < args.size()) {
        // Advancing i consumes the value, so the loop does not read it again as a flag. It is
        // taken even with a dash in front: "--tank -1" reaches the setter and gets its range
        // message.
        value = args[++i];
      } else {
        r.error = std::string(name) + ": missing its value";
        return r;
      }
      r.error = f.set(value, o);
      if (!r.ok()) return r;
      known = true;
      break;
    }
    if (!known) {
      r.error = arg.starts_with("-") ? "unknown option " + std::string(arg)
                                     : "unexpected argument '" + std::string(arg) + "'";
      return r;
    }
  }
  // Help and version skip the checks across flags, so "--help --tank 2" is accepted without a
  // level; a malformed argument anywhere has still failed above.
  if (o.help || o.version) return r;
  // Tested after the loop so that the order of flags does not matter: --tank may come before its
  // --level. Only the first conflict found is reported.
  if (o.frames && o.seconds) {
    r.error = "--frames and --seconds: give one run length, not both";
  } else if ((o.tank >= 0 || o.tank_of_level) && o.level == 0) {
    r.error = "--tank: the garage is visited on the way into a level; give --level N too";
  } else if ((o.frames || o.seconds) && !o.script.empty()) {
    r.error = "--frames/--seconds: a run with --script lasts as long as its script";
  }
  return r;
}

// The ranges quoted here, such as 0 to 4 for --tank and 0.0001 to 0.1 for --dt, are typed by hand
// and have to change together with the setters' checks.
std::string usage_text() {
  return "usage: tanqueta [options]\n"
         "\n"
         "Runs the game in a window; with --headless, without window or sound, at a fixed\n"
         "frame time, as fast as the machine goes.\n"
         "\n"
         "  --headless            no window, no sound device\n"
         "  --script FILE         run a scenario script (one command a line), then exit\n"
         "  --autoplay            the player's tank drives itself\n"
         "  --camera-check        log each stretch of frames in which the follow camera\n"
         "                        does not show the player's tank\n"
         "  --level N             start straight into level N (1-based)\n"
         "  --tank N|level        with --level: choose tank N (0 to 4) in the garage first,\n"
         "                        bought or unlocked by a rewarded video if need be; level:\n"
         "                        the tank the level's robots drive\n"
         "  --seed N              seed of the game's random numbers (headless default 1)\n"
         "  --lang en|es          language of the texts (default: the locale)\n"
         "  --data-dir DIR        where saves, the log and the consent file live\n"
         "                        (default ~/.local/share/tanqueta/)\n"
         "  --data DIR            where the data files (map, levels, tanks, game) are read\n"
         "  --dump-state FILE     write the final state as JSON when the run ends\n"
         "  --ads KEY=VALUE,...   settings of the simulated advertising network and consent\n"
         "                        platform (over game.toml's [ads] table)\n"
         "  --validate            check the data files, print every problem and exit\n"
         "  --dt SECONDS          frame time of headless and scripted runs, 0.0001 to 0.1\n"
         "                        (default 1/60)\n"
         "  --frames N            length of a run without a script, in frames\n"
         "  --seconds S           length of a run without a script, in seconds of frames\n"
         "  --width W, --height H window size (default 1280x720)\n"
         "  --fullscreen          start in full screen\n"
         "  --help                this text\n"
         "  --version             the program's version\n"
         "\n"
         "Exit status: 0 done, 1 the window could not start, 2 bad command line or data\n"
         "files, 3 errors in the script.\n";
}

std::string version_text() { return std::string("tanqueta ") + TQ_VERSION + "\n"; }

int requested_level() { return g_requested_level; }
// Stores the number unchecked; the 1 to 999 limit applies only to a level that came through
// --level.
void set_requested_level(int level) { g_requested_level = level; }

}  // namespace tq::app
