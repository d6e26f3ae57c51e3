// carga: the boot scene's routine — removes a kept-alive "Empezo(Clone)",
// waits `tiempo` seconds and loads scene `que`.
#pragma once

#include "engine/behaviour.h"

namespace tq {

class carga : public Behaviour {
  TQ_COMPONENT(carga)
 public:
  carga() = default;
  carga(const carga&) = default;

  float tiempo = 0.0f;  // seconds before loading
  int que = 0;          // scene number to load

  void start() override;
  Routine rutina();
};

}  // namespace tq
