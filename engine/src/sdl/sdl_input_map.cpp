/*
 * Turns SDL keycodes and controller buttons into the engine's numbers with stateless lookups. A
 * code that has no entry is not an error: it comes back as Key::kUnknown or as an empty list.
 */
#include "sdl/sdl_input_map.h"

#include <SDL.h>

namespace tq::sdl {

Key key_from_sdl(int32_t sym) {
  // The three range checks count from the first key of a run, so the engine's letters, digits and
  // function keys must each stand in SDL's order without gaps: SDLK_c is two past SDLK_a and gives
  // kA + 2. A Key inserted inside a run would shift the ones after it.
  if (sym >= SDLK_a && sym <= SDLK_z)
    return static_cast<Key>(static_cast<int>(Key::kA) + (sym - SDLK_a));
  if (sym >= SDLK_0 && sym <= SDLK_9)
    return static_cast<Key>(static_cast<int>(Key::k0) + (sym - SDLK_0));
  if (sym >= SDLK_F1 && sym <= SDLK_F12)
    return static_cast<Key>(static_cast<int>(Key::kF1) + (sym - SDLK_F1));
  switch (sym) {
    case SDLK_ESCAPE:
      return Key::kEscape;
    case SDLK_AC_BACK:
      return Key::kEscape;  // a phone's back button
    case SDLK_RETURN:
      return Key::kReturn;
    case SDLK_KP_ENTER:
      return Key::kReturn;
    case SDLK_SPACE:
      return Key::kSpace;
    case SDLK_BACKSPACE:
      return Key::kBackspace;
    case SDLK_TAB:
      return Key::kTab;
    case SDLK_LEFT:
      return Key::kLeft;
    case SDLK_RIGHT:
      return Key::kRight;
    case SDLK_UP:
      return Key::kUp;
    case SDLK_DOWN:
      return Key::kDown;
    case SDLK_LSHIFT:
      return Key::kLeftShift;
    case SDLK_RSHIFT:
      return Key::kRightShift;
    case SDLK_LCTRL:
      return Key::kLeftCtrl;
    case SDLK_RCTRL:
      return Key::kRightCtrl;
    default:
      return Key::kUnknown;
  }
}

std::vector<int> pad_buttons_from_sdl(int button) {
  // An SDL value with no case, SDL_CONTROLLER_BUTTON_INVALID (-1) among them, gives an empty list,
  // so a caller that loops over the result does nothing.
  switch (static_cast<SDL_GameControllerButton>(button)) {
    case SDL_CONTROLLER_BUTTON_A:
      return {0};
    case SDL_CONTROLLER_BUTTON_B:
      return {1};
    case SDL_CONTROLLER_BUTTON_X:
      return {2};
    case SDL_CONTROLLER_BUTTON_Y:
      return {3};
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return {4};
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return {5};
    case SDL_CONTROLLER_BUTTON_BACK:
      return {6};
    case SDL_CONTROLLER_BUTTON_START:
      return {7, kPauseButton};
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return {8};
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return {9};
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return {10};
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return {11};
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return {12};
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return {13};
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return {14};
    default:
      return {};
  }
}

bool pad_button_fires(int b) {
  // Compares SDL's numbers, not the engine's: the right shoulder is 10 here but 5 in the list
  // above. Passing an engine number would test the wrong button.
  return b == SDL_CONTROLLER_BUTTON_X || b == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
}

}  // namespace tq::sdl
