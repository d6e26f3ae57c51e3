// autodestruye: removes its object a set time after the object comes into
// play (effects that nothing else removes: a missile's explosion, a coin's
// burst once it is released).
#pragma once

#include "engine/behaviour.h"

namespace tq {

class autodestruye : public Behaviour {
  TQ_COMPONENT(autodestruye)
 public:
  autodestruye() = default;
  autodestruye(const autodestruye&) = default;

  float segundos = 2.0f;  // game time from the first frame to the removal

  void start() override;
};

}  // namespace tq
