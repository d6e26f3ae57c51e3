// What the UI model's parts share inside the engine.
#pragma once

#include <glm/glm.hpp>

#include "engine/ads_sdk.h"
#include "engine/object.h"

namespace tq::ui_internal {

// The object that handles a pointer landing on `hit`: the nearest of it and
// its ancestors with a button, a slider or a pointer-handling behaviour (an
// icon inside a button presses the button).
GameObject* receiver_for(GameObject* hit);

// The banner's strip: 1 density-independent pixel is this many canvas units.
constexpr float kCanvasUnitsPerDp = 3.0f;
// The strip's size on a canvas of `canvas` units (never more than 30% of its height).
glm::vec2 banner_size(const ads::BannerInfo& banner, const glm::vec2& canvas);
glm::vec2 banner_size(const ads::BannerStrip& banner, const glm::vec2& canvas);

}  // namespace tq::ui_internal
