// The scenario script runner: drives a run one command a line, between frames.
//
//   frames N                  run N frames
//   wait S                    run S / dt frames (real frames: they pass while the game is paused)
//   key NAME                  a key goes down for one frame (Escape, X, P, Space, Return, Left,
//   keydown NAME, keyup NAME  Right, Up, Down, letters, digits, F1..F12); stays down; comes up
//   axis NAME VALUE           hold "Horizontal" or "Vertical" at VALUE (-1..1); VALUE `release`
//                             gives the axis back to the keys
//   button NAME               a named button ("Jump") goes down for one frame
//   pad N B                   button B of gamepad N (1-based) goes down for one frame
//   touch PHASE ID X Y        a touch in screen pixels from the top-left corner; PHASE began,
//                             moved, stationary, ended or canceled
//   click OBJ                 press the Button on OBJ as a tap would
//   slide OBJ VALUE           set the Slider on OBJ (its change handler runs)
//   send OBJ MESSAGE [ARG]    a named message; ARG an int, a float or a "string". No
//                             component answering it, or its receiver logging an error
//                             (a level that does not exist), is an error of the line
//   set EXPR VALUE            write OBJ.Component.field (or one entry: field[i]), OBJ.active
//                             or OBJ.position
//   move OBJ X Y Z            put OBJ at a world position (its rigid body follows), each
//                             coordinate from -1000000 to 1000000
//   move OBJ OTHER            put OBJ at OTHER's world position
//   print EXPR                one line "EXPR = VALUE"
//   print prefs KEY           one line "prefs KEY = VALUE" (an absent key reads 0)
//   dump FILE                 the state as JSON
//   screenshot FILE           a PNG of the current frame (needs a window)
//   quit                      end the run
//
// `#` at the start of a line or after a blank starts a comment (name#k is not one). OBJ and
// EXPR are the expressions of app/expressions.h. A malformed line, an unknown object or a
// command that cannot be carried out logs "[error] script line N: ..." and the run goes on;
// errors() counts them and the program then exits with status 3.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tq::app {

class ScriptRunner {
 public:
  using Output = std::function<void(std::string_view line)>;
  using Frame = std::function<void()>;

  // `frame` runs one frame of `dt` seconds; `output` takes each printed line.
  ScriptRunner(double dt, Frame frame, Output output);

  // Reads a script file. Returns false with a message when it cannot be read.
  bool load_file(const std::string& path, std::string& error);
  void load_text(std::string_view text);

  // Runs the loaded lines in order until the end, a `quit` line, or the game quitting.
  void run();
  // Runs one line (`number` counts from 1, for messages). Returns false when the run ends.
  bool run_line(std::string_view line, int number);

  int errors() const { return errors_; }
  // A `quit` line ran or the game asked to quit.
  bool stopped() const { return stopped_; }
  int64_t frames_run() const { return frames_run_; }

 private:
  struct Token {
    std::string text;
    size_t start = 0;  // offset in the line
  };
  struct Line {
    int number = 0;
    std::string_view text;  // the line without its comment
    std::vector<Token> tokens;
    // The text from token i to the end of the line.
    std::string_view rest(size_t i) const;
  };

  void error(const Line& line, std::string_view message);
  void run_frames(int64_t n);
  bool execute(const Line& line);

  double dt_;
  Frame frame_;
  Output output_;
  std::vector<std::string> lines_;
  int errors_ = 0;
  bool stopped_ = false;
  int64_t frames_run_ = 0;
};

// Writes one line to stdout and flushes it, so it keeps its place among the log lines.
void print_line_to_stdout(std::string_view line);

}  // namespace tq::app
