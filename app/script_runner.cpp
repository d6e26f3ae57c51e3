/*
 * Turns each script line into calls on the engine. run walks the loaded lines; run_line strips the
 * comment, splits the rest into tokens and hands them to execute, which checks the name and the
 * argument count against one table before a chain of branches does the work. Frames pass only
 * inside run_frames, so a line that feeds input needs a later frames or wait line before a frame
 * runs with it. A bad line is counted and logged through error and the next one still runs, while
 * a quit line or an engine quit request sets stopped_, after which no line runs.
 */
#include "app/script_runner.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "app/expressions.h"
#include "app/state_dump.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/message.h"
#include "engine/prefs.h"
#include "engine/reflect.h"
#include "engine/ui.h"

namespace tq::app {
namespace {

// The argument counts leave out the command name itself. An error line quotes usage when the count
// is out of range.
struct CommandSpec {
  std::string_view name;
  size_t min_args;
  size_t max_args;
  std::string_view usage;
};

// A name listed here needs its own branch in execute: the last step there is quit with no test of
// the name, so a listed command without a branch would end the run. SIZE_MAX lets set and print
// take text with blanks in it, which they read from the raw line instead of from single tokens.
constexpr CommandSpec kCommands[] = {
    {"frames", 1, 1, "frames N"},
    {"wait", 1, 1, "wait SECONDS"},
    {"key", 1, 1, "key NAME"},
    {"keydown", 1, 1, "keydown NAME"},
    {"keyup", 1, 1, "keyup NAME"},
    {"axis", 2, 2, "axis Horizontal|Vertical VALUE"},
    {"button", 1, 1, "button NAME"},
    {"pad", 2, 2, "pad N B"},
    {"touch", 4, 4, "touch began|moved|stationary|ended|canceled ID X Y"},
    {"click", 1, 1, "click OBJ"},
    {"slide", 2, 2, "slide OBJ VALUE"},
    {"send", 2, 3, "send OBJ MESSAGE [ARG]"},
    {"set", 2, SIZE_MAX, "set OBJ.Component.field VALUE"},
    {"move", 2, 4, "move OBJ X Y Z, or move OBJ OTHER"},
    {"print", 1, SIZE_MAX, "print EXPR, or print prefs KEY"},
    {"dump", 1, 1, "dump FILE"},
    {"screenshot", 1, 1, "screenshot FILE"},
    {"layout", 0, 0, "layout"},
    {"quit", 0, 0, "quit"},
};

// Farthest a `move` may put an object and a `touch` a finger: well inside what a float
// holds, so a script cannot turn a position into an infinity.
constexpr double kMaxCoordinate = 1'000'000;
constexpr double kMaxPixel = 100'000;

// The match is exact, upper and lower case included. The pointer leads into the static table, so
// it stays valid for the whole run.
const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

// The line without its comment: '#' at the start or after a blank, outside quotes.
std::string_view strip_comment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // Steps over the character after a backslash, so an escaped quote does not close the string
      // and a later '#' still counts as quoted.
      if (c == '\\') ++i;
      else if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

// Splits at blanks and tabs outside quotes and keeps each token's offset, so that callers can go
// back to the raw text. Quotes and backslashes stay in the token: `send Tank Say "a b"` gives four
// tokens, the last one still quoted and starting at offset 14.
bool tokenize(std::string_view line, std::vector<std::pair<std::string, size_t>>& out,
              std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    size_t start = i;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      // An escape takes two characters. A backslash at the very end moves i one past the line, but
      // quoted is still true then, so the check after the loop returns before substr is reached.
      if (quoted && line[i] == '\\') {
        ++i;
      } else if (line[i] == '"') {
        quoted = !quoted;
      }
      ++i;
    }
    if (quoted) return error = "unterminated quote", false;
    out.emplace_back(std::string(line.substr(start, i - start)), start);
  }
  return true;
}

// A message argument: an int, a float or a "string".
bool parse_message_arg(std::string_view text, MessageArg& out, std::string& error) {
  if (!text.empty() && text.front() == '"') {
    std::string s;
    // A lone quote character is both the first and the last one, so the length has to be tested as
    // well.
    if (text.size() < 2 || text.back() != '"' || !unquote(text, s))
      return error = "bad string " + std::string(text), false;
    out = s;
    return true;
  }
  // Tried before the float reading, so that 3 goes out as an int; text that parse_int turns down
  // falls through to parse_number.
  int64_t i = 0;
  if (parse_int(text, i)) {
    // A whole number too big for an int is an error and does not fall through to become a float:
    // 5000000000 stops here.
    if (i < INT32_MIN || i > INT32_MAX) return error = "integer out of range: " + std::string(text), false;
    out = static_cast<int>(i);
    return true;
  }
  double d = 0;
  if (parse_number(text, d)) {
    // Tested before the cast, because converting a double beyond the float range is undefined:
    // 1e39 is refused.
    if (std::abs(d) > std::numeric_limits<float>::max())
      return error = "float out of range: " + std::string(text), false;
    out = static_cast<float>(d);
    return true;
  }
  error = "expected an int, a float or a \"string\" as the argument, got " + std::string(text);
  return false;
}

// Accepts both spellings of canceled. On false, out is left unset.
bool parse_phase(std::string_view s, TouchPhase& out) {
  if (s == "began") out = TouchPhase::kBegan;
  else if (s == "moved") out = TouchPhase::kMoved;
  else if (s == "stationary") out = TouchPhase::kStationary;
  else if (s == "ended") out = TouchPhase::kEnded;
  else if (s == "canceled" || s == "cancelled") out = TouchPhase::kCanceled;
  else return false;
  return true;
}

// Nothing when the settings file could not be read (the store logged why).
std::optional<std::string> prefs_value(std::string_view key) {
  if (!Prefs::is_open()) return "0";
  const Prefs::KeyState state = Prefs::key_state(key);
  if (state == Prefs::KeyState::kUnreadable) return std::nullopt;
  if (state == Prefs::KeyState::kAbsent) return "0";
  // A key holds an int or a float; the other reading gives 0.
  const float f = Prefs::get_float(key);
  // An int key of 5 reads as 0 here and goes on to get_int, which gives 5. A stored float of 0
  // takes the same way and also prints 0.
  if (f != 0.0f) return format_float(f);
  return std::to_string(Prefs::get_int(key));
}

}  // namespace

// Writes by length, because a string_view need not end in a zero byte.
void print_line_to_stdout(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Cuts the raw text at the token's offset, so the spacing between tokens survives: for `move A 1
// 2 3`, rest(2) is `1  2 3`. The view is valid only as long as the text the line points to.
std::string_view ScriptRunner::Line::rest(size_t i) const {
  if (i >= tokens.size()) return {};
  return trim(text.substr(tokens[i].start));
}

// dt must be above zero, since wait divides by it, and frame must be callable, since run_frames
// calls it without a test. An empty output falls back to stdout.
ScriptRunner::ScriptRunner(double dt, Frame frame, Output output)
    : dt_(dt), frame_(std::move(frame)), output_(std::move(output)) {
  if (!output_) output_ = print_line_to_stdout;
}

bool ScriptRunner::load_file(const std::string& path, std::string& error) {
  std::error_code ec;
  // Asked first because on some platforms a directory opens like a file and fails only when read.
  // With ec the call reports trouble without throwing, and a missing path goes on to the open
  // below.
  if (std::filesystem::is_directory(path, ec)) {
    error = path + " is a directory, expected a script file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read script " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // An empty file sets the fail state of ss, not of in, so it passes and loads as a script with no
  // lines.
  if (in.bad()) {
    error = "cannot read script " + path;
    return false;
  }
  load_text(ss.str());
  return true;
}

// Replaces the lines loaded before. Blank lines are kept so that index plus one is the line number
// in messages: "a\n\nb" gives three entries. "a\n" gives one, because start then equals the size
// and nothing is added.
void ScriptRunner::load_text(std::string_view text) {
  lines_.clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      if (start < text.size()) lines_.emplace_back(text.substr(start));
      break;
    }
    lines_.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// Starts at the first line on each call, but stopped_ and the counters carry over, so a run after
// a stop does nothing.
void ScriptRunner::run() {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (!run_line(lines_[i], static_cast<int>(i + 1))) break;
  }
}

// The one place that raises errors_. A failing command must come here exactly once, so that the
// count equals the number of bad lines.
void ScriptRunner::error(const Line& line, std::string_view message) {
  ++errors_;
  log_error("script line " + std::to_string(line.number) + ": " + std::string(message));
}

// The quit request is tested before each frame: if the third of ten frames asks to quit,
// frames_run_ grows by 3 and the rest are dropped.
void ScriptRunner::run_frames(int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    if (Engine::quit_requested()) break;
    frame_();
    ++frames_run_;
  }
  // Also catches a request made in the last frame, when the loop ends by its count.
  if (Engine::quit_requested()) stopped_ = true;
}

bool ScriptRunner::run_line(std::string_view raw, int number) {
  if (stopped_) return false;
  if (Engine::quit_requested()) {
    stopped_ = true;
    return false;
  }
  Line line;
  line.number = number;
  line.text = trim(strip_comment(raw));
  if (line.text.empty()) return true;
  std::vector<std::pair<std::string, size_t>> toks;
  std::string err;
  if (!tokenize(line.text, toks, err)) {
    error(line, err + ": " + std::string(line.text));
    // Returns true because false means the end of the run, not a bad line.
    return true;
  }
  for (auto& [t, s] : toks) line.tokens.push_back(Token{std::move(t), s});
  // The result is not needed: a failure has already been counted, and stopped_ alone decides
  // whether the run goes on.
  execute(line);
  return !stopped_;
}

// The line must hold at least one token, which run_line ensures by returning early on empty text.
// False means that the line was counted as an error.
bool ScriptRunner::execute(const Line& line) {
  const std::string& name = line.tokens[0].text;
  const CommandSpec* spec = find_command(name);
  if (!spec) {
    error(line, "unknown command " + name);
    return false;
  }
  const size_t nargs = line.tokens.size() - 1;
  if (nargs < spec->min_args || nargs > spec->max_args) {
    error(line, "usage: " + std::string(spec->usage));
    return false;
  }
  // Arguments count from 0 after the name, while line.rest counts tokens with the name, so rest(2)
  // starts at arg(1).
  auto arg = [&](size_t i) -> const std::string& { return line.tokens[i + 1].text; };
  auto fail = [&](std::string_view message) {
    error(line, message);
    return false;
  };
  // Logs its own error, as key does below, so a caller just returns false; calling fail too would
  // count the line twice.
  auto object = [&](size_t i) -> GameObject* {
    std::string e;
    GameObject* o = resolve_object(arg(i), e);
    if (!o) error(line, name + " " + arg(i) + ": " + e);
    return o;
  };
  auto key = [&](size_t i, Key& k) {
    k = key_from_name(arg(i));
    if (k == Key::kUnknown) {
      fail("unknown key " + arg(i) +
           " (Escape, Return, Space, Backspace, Tab, Left, Right, Up, Down, A..Z, 0..9, F1..F12)");
      return false;
    }
    return true;
  };

  if (name == "frames" || name == "wait") {
    int64_t frames = 0;
    if (name == "frames") {
      if (!parse_int(arg(0), frames) || frames < 0 || frames > 100'000'000)
        return fail("frames: expected a whole number of frames, got " + arg(0));
    } else {
      double seconds = 0;
      if (!parse_number(arg(0), seconds) || seconds < 0 || seconds > 1e6)
        return fail("wait: expected seconds, got " + arg(0));
      // Rounds to the nearest frame: at 1/60 s, wait 0.5 is 30 frames, wait 0.01 is 0.6 and runs
      // one, and wait 0.005 is 0.3 and runs none.
      frames = std::llround(seconds / dt_);
    }
    run_frames(frames);
    return true;
  }
  if (name == "key" || name == "keydown" || name == "keyup") {
    Key k;
    if (!key(0, k)) return false;
    if (name == "key") InputFeed::key_tap(k);
    else InputFeed::key(k, name == "keydown");
    return true;
  }
  if (name == "axis") {
    if (arg(0) != "Horizontal" && arg(0) != "Vertical")
      return fail("axis: expected Horizontal or Vertical, got " + arg(0));
    // Tested before the number parse, which expects a value from -1 to 1. NAN is passed in place
    // of a held value.
    if (arg(1) == "release") {
      InputFeed::hold_axis(arg(0), NAN);
      return true;
    }
    double v = 0;
    if (!parse_number(arg(1), v) || v < -1 || v > 1)
      return fail("axis: expected a value from -1 to 1 or release, got " + arg(1));
    InputFeed::hold_axis(arg(0), static_cast<float>(v));
    return true;
  }
  if (name == "button") {
    if (arg(0) != "Jump") return fail("button: expected Jump, got " + arg(0));
    InputFeed::button_tap(arg(0));
    return true;
  }
  if (name == "pad") {
    int64_t pad = 0, b = 0;
    // Gamepads count from 1 and buttons from 0, so this range includes its maximum and the next
    // one stops one short of the count.
    if (!parse_int(arg(0), pad) || pad < 1 || pad > kMaxGamepads)
      return fail("pad: expected a gamepad from 1 to " + std::to_string(kMaxGamepads) + ", got " +
                  arg(0));
    if (!parse_int(arg(1), b) || b < 0 || b >= kGamepadButtonCount)
      return fail("pad: expected a button from 0 to " + std::to_string(kGamepadButtonCount - 1) +
                  ", got " + arg(1));
    InputFeed::gamepad_tap(static_cast<int>(pad), static_cast<int>(b));
    return true;
  }
  if (name == "touch") {
    TouchPhase phase;
    if (!parse_phase(arg(0), phase))
      return fail("touch: expected began, moved, stationary, ended or canceled, got " + arg(0));
    int64_t id = 0;
    double x = 0, y = 0;
    if (!parse_int(arg(1), id) || id < 0 || id > 63)
      return fail("touch: expected a finger id from 0 to 63, got " + arg(1));
    if (!parse_number(arg(2), x) || !parse_number(arg(3), y) || std::abs(x) > kMaxPixel ||
        std::abs(y) > kMaxPixel)
      return fail("touch: expected X Y in screen pixels (each from -100000 to 100000), got " +
                  arg(2) + " " + arg(3));
    // A finger as the device gives one: to the input model and to the interface's pointer.
    const glm::vec2 at(static_cast<float>(x), static_cast<float>(y));
    InputFeed::touch(static_cast<int>(id), phase, at);
    // Five phases map to three pointer calls: stationary is a move, and canceled lifts the pointer
    // as ended does.
    switch (phase) {
      case TouchPhase::kBegan: UiSystem::pointer_down(static_cast<int>(id), at); break;
      case TouchPhase::kMoved:
      case TouchPhase::kStationary: UiSystem::pointer_move(static_cast<int>(id), at); break;
      case TouchPhase::kEnded:
      case TouchPhase::kCanceled: UiSystem::pointer_up(static_cast<int>(id), at); break;
    }
    return true;
  }
  if (name == "click") {
    GameObject* o = object(0);
    if (!o) return false;
    auto* b = o->get_component<Button>();
    if (!b) return fail("click " + arg(0) + ": no Button on " + o->name);
    // Tested before the click, so that a false from click() can be reported as the Button not
    // being on screen.
    if (!b->interactable) return fail("click " + arg(0) + ": the Button is not interactable");
    if (!b->click()) return fail("click " + arg(0) + ": the Button is not on screen");
    return true;
  }
  if (name == "slide") {
    GameObject* o = object(0);
    if (!o) return false;
    auto* s = o->get_component<Slider>();
    if (!s) return fail("slide " + arg(0) + ": no Slider on " + o->name);
    double v = 0;
    if (!parse_number(arg(1), v) || std::abs(v) > std::numeric_limits<float>::max())
      return fail("slide: expected a number, got " + arg(1));
    s->set_value(static_cast<float>(v));
    return true;
  }
  if (name == "send") {
    GameObject* o = object(0);
    if (!o) return false;
    MessageArg a;
    std::string e;
    // Parsed before the log sink is added, so this early return cannot leave the sink behind.
    // Without a third argument, a keeps its default value.
    if (nargs == 3 && !parse_message_arg(arg(2), a, e)) return fail("send: " + e);
    // A message nobody answers, or one its receiver turns down with an error line (a level
    // that does not exist), is a mistake of the script: in a scenario it must not pass unseen.
    int refused = 0;
    // The sink holds a reference to a local, so it must be removed before any return. That also
    // keeps the error lines written by fail below out of refused.
    const int sink = add_log_sink([&refused](LogLevel level, std::string_view) {
      if (level == LogLevel::kError) ++refused;
    });
    // Copied before the call, because the message below needs the name even if a handler destroys
    // the object.
    const std::string target = o->name;
    const int ran = send_message(*o, arg(1), a, SendOptions::kDontRequireReceiver);
    remove_log_sink(sink);
    // No handler and no logged error means nobody knows the message. Any logged error counts as a
    // refusal, even when a handler ran: ran 2 with refused 1 fails at the second test.
    if (ran == 0 && refused == 0)
      return fail("send " + arg(0) + " " + arg(1) + ": no component of " + target +
                  " has a handler " + arg(1));
    if (ran == 0 || refused > 0)
      return fail("send " + arg(0) + " " + arg(1) + ": the receiver refused it (see above)");
    return true;
  }
  if (name == "set") {
    Resolved r;
    std::string e;
    if (!resolve(arg(0), true, r, e)) return fail("set " + arg(0) + ": " + e);
    if (r.kind == Resolved::Kind::kObject)
      return fail("set " + arg(0) + ": expected OBJ.Component.field, OBJ.active or OBJ.position");
    // Takes all the text after the target, so a value with blanks arrives in one piece.
    if (!assign(r, line.rest(2), e)) return fail("set " + arg(0) + ": " + e);
    return true;
  }
  if (name == "move") {
    // The table allows 2 to 4 arguments, but 3 fits neither form.
    if (nargs == 3) return fail("usage: " + std::string(spec->usage));
    GameObject* o = object(0);
    if (!o) return false;
    glm::vec3 p;
    if (nargs == 4) {
      double v[3];
      for (int i = 0; i < 3; ++i)
        if (!parse_number(arg(1 + i), v[i]) || std::abs(v[i]) > kMaxCoordinate)
          return fail("move: expected X Y Z, each from -1000000 to 1000000, got " +
                      std::string(line.rest(2)));
      p = glm::vec3(v[0], v[1], v[2]);
    } else {
      GameObject* other = object(1);
      if (!other) return false;
      p = other->transform().position();
    }
    o->transform().set_position(p);
    return true;
  }
  if (name == "print") {
    // Needs exactly two arguments; `print prefs` alone is evaluated as an expression.
    if (arg(0) == "prefs" && nargs == 2) {
      const std::optional<std::string> value = prefs_value(arg(1));
      if (!value) return fail("print prefs " + arg(1) + ": the settings file could not be read");
      output_("prefs " + arg(1) + " = " + *value);
      return true;
    }
    std::string_view expr = line.rest(1);
    Value v;
    std::string e;
    if (!evaluate(expr, v, e)) return fail("print " + std::string(expr) + ": " + e);
    output_(std::string(expr) + " = " + format_value(v));
    return true;
  }
  if (name == "dump") {
    std::string path, e;
    // The table allows one argument, so a file name with blanks has to be quoted to stay a single
    // token.
    if (!unquote(arg(0), path)) return fail("dump: bad file name " + arg(0));
    if (!write_state_dump(path, e)) return fail("dump: " + e);
    return true;
  }
  if (name == "screenshot") {
    std::string path;
    if (!unquote(arg(0), path)) return fail("screenshot: bad file name " + arg(0));
    if (Engine::headless()) return fail("screenshot " + path + ": needs a window (this run is headless)");
    if (!Engine::screenshot(path)) return fail("screenshot " + path + " failed");
    return true;
  }
  if (name == "layout") {
    const std::vector<std::string> problems = layout_problems();
    // Problems are printed, not counted: the line succeeds and errors_ stays as it was.
    if (problems.empty()) output_("layout ok");
    for (const std::string& p : problems) output_("layout: " + p);
    return true;
  }
  // quit
  Engine::quit();
  // Set here as well, so that run_line returns false for this very line without another frame.
  stopped_ = true;
  return true;
}

}  // namespace tq::app
