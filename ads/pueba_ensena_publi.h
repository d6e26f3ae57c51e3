// pueba_ensena_publi: a test of the interstitial. Two seconds after it starts it
// asks its own object for one ("ensena_publi2").
#pragma once

#include "engine/behaviour.h"

namespace tq {

class pueba_ensena_publi : public Behaviour {
  TQ_COMPONENT(pueba_ensena_publi)
 public:
  pueba_ensena_publi() = default;
  pueba_ensena_publi(const pueba_ensena_publi&) = default;

  void start() override;

 private:
  Routine ensena_luego();
};

}  // namespace tq
