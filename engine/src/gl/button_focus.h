// Buttons without a pointer: Tab walks the buttons a player can press now
// (shown, interactable, inside the canvas) in drawing order, Shift+Tab walks
// back, Return presses the chosen one. The window draws a ring round it.
#pragma once

#include <vector>

#include "engine/ui.h"

namespace tq::draw {

// Shown, enabled, interactable and with its centre inside the canvas (a
// panel slid out of the canvas keeps its buttons shown but out of reach).
std::vector<Button*> pressable_buttons();

class ButtonFocus {
 public:
  void next(bool backwards);
  // Clicks the chosen button; false when none is chosen or it went away.
  bool press();
  // The chosen button while it can still be pressed.
  Button* focused() const;
  void clear() { focus_ = Ref<Button>(); }

 private:
  Ref<Button> focus_;
};

ButtonFocus& button_focus();

}  // namespace tq::draw
