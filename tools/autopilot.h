// The autopilot: drives the player's tank in headless runs through the same
// inputs a player has (stick values and the fire button).
#pragma once

namespace tq::tools {

// Installs the autopilot for this run; it takes over the player's tank of
// every match from its start.
void enable_autopilot();
bool autopilot_enabled();

// Takes the autopilot off again (tests that play several runs in one process).
void disable_autopilot();

// What the autopilot saw of its matches.
struct AutopilotStats {
  int matches = 0;
  int result = 0;        // of the last match: 1 won, -1 lost, 0 still running
  double seconds = 0.0;  // game time of the last match up to its result
  int shots = 0;
  int deaths = 0;
  int back_ups = 0;
};
const AutopilotStats& autopilot_stats();

}  // namespace tq::tools
