// principal: the touch controls' way to the player's tank. The stick's two
// values and the fire button go to ftank entry 0; 0.01 is the stick's release
// marker and reaches the tank as 0.
#include "match/principal.h"
#include "tanks/move_tank.h"

namespace tq {

namespace {

// What the on-screen stick sends when the finger lifts.
constexpr float kSueltaStick = 0.01f;

float valor_stick(float v) {
  return v == kSueltaStick ? 0.0f : v;
}

}  // namespace

void principal::joyx(float h) {
  if (MoveTank* tank = player_tank()) tank->joyx(valor_stick(h));
}

void principal::joyy(float v) {
  if (MoveTank* tank = player_tank()) tank->joyy(valor_stick(v));
}

void principal::fuego() {
  // The firing routine runs here, on the controller's object.
  if (MoveTank* tank = player_tank()) start_routine(tank->fuego());
}

}  // namespace tq
