// loading: on the loading scene, loads the game scene (number 1) after 2 s.
#pragma once

#include "engine/behaviour.h"

namespace tq {

class loading : public Behaviour {
  TQ_COMPONENT(loading)
 public:
  loading() = default;
  loading(const loading&) = default;

  void start() override;
  void carga();  // loads scene 1
  Routine espera();
};

}  // namespace tq
