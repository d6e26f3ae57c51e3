// What the UI model's parts share inside the engine.
#pragma once

#include "engine/object.h"

namespace tq::ui_internal {

// The object that handles a pointer landing on `hit`: the nearest of it and
// its ancestors with a button, a slider or a pointer-handling behaviour (an
// icon inside a button presses the button).
GameObject* receiver_for(GameObject* hit);

}  // namespace tq::ui_internal
