// bandera: the state of a flag of the match. The tanks decide everything about
// flags from their own contacts; the flag only keeps these two facts.
#pragma once

#include "engine/behaviour.h"

namespace tq {

class bandera : public Behaviour {
  TQ_COMPONENT(bandera)
 public:
  bandera() = default;
  bandera(const bandera&) = default;

  bool en_base = true;  // standing at its base
  bool cogida = false;  // carried by a tank
};

}  // namespace tq
