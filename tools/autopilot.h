// The autopilot: drives the player's tank in headless runs through the same
// inputs a player has (stick values and the fire button).
#pragma once

namespace tq::tools {

// Installs the autopilot for this run; it takes over the player's tank of
// every match from its start.
void enable_autopilot();
bool autopilot_enabled();

}  // namespace tq::tools
