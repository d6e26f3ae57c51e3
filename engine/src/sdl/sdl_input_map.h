// SDL's keys and game-controller buttons in the engine's numbering.
//
// Gamepad buttons, as Input::get_gamepad_button_down numbers them:
//   0 A / cross (the back request)     1 B / circle
//   2 X / square (fires: also "Jump")  3 Y / triangle
//   4 left shoulder                    5 right shoulder (fires: also "Jump")
//   6 back / select                    7 start (also reports 15, the pause request)
//   8 left stick press                 9 right stick press
//   10 guide                           11-14 d-pad up, down, left, right
// The left stick drives the "Horizontal" and "Vertical" axes; the right
// trigger pulled past half way fires as well.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/input.h"

namespace tq::sdl {

// Plain integers so callers need not see SDL's headers: an SDL_Keycode and
// an SDL_GameControllerButton.
Key key_from_sdl(int32_t sym);
// Engine button numbers for an SDL controller button (start gives 7 and 15).
std::vector<int> pad_buttons_from_sdl(int button);
// Whether the button fires (it also taps "Jump").
bool pad_button_fires(int button);
constexpr int kPauseButton = 15;

}  // namespace tq::sdl
