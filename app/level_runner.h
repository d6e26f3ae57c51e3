// --level N: takes the game from its home screen straight into level N's
// match (through the same messages a level button and the briefing's start
// button send), and in headless runs reports the match as it goes and ends the
// run a moment after its result. With a tank asked for (--tank N), it first
// goes through the garage as a player would: the arrows to that tank, then,
// when the tank is not owned, the purchase if the coins suffice or else the
// rewarded video, and the level select's way into the level.
#pragma once

namespace tq::app {

struct LevelRunnerOptions {
  int level = 1;              // 1-based
  int tank = -1;              // the tank to choose in the garage first; -1: none
  bool report = true;         // progress and result lines in the log
  bool quit_after_result = true;
  double report_every_seconds = 15.0;  // game time between progress lines
};

// Installs the runner as a frame hook for this run.
void install_level_runner(const LevelRunnerOptions& options);
void remove_level_runner();

// When the window loses focus (another window, a phone's home button), a running match
// pauses as if the pause button were pressed.
void install_pause_on_focus_loss();

}  // namespace tq::app
