// The ads host: the template "GDPR" with the consent and ad-format
// controllers, instantiated by the game scene and kept alive across loads.
#pragma once

#include "engine/object.h"

namespace tq {

// Builds the template "GDPR" (once per scene build; the game scene's content
// calls it and instantiates the result where the ads start).
GameObject& make_gdpr_template();

}  // namespace tq
