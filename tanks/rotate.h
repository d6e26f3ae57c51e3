// rotate: a coin that spins about its own vertical axis and bursts when a tank
// collects it.
#pragma once

#include "engine/behaviour.h"

namespace tq {

class rotate : public Behaviour {
  TQ_COMPONENT(rotate)
 public:
  rotate() = default;
  rotate(const rotate&) = default;

  Ref<GameObject> exp;  // burst effect, a child shown when the coin is collected
  float speed = 0.0f;   // degrees per second
  bool rota = false;    // spinning

  void update() override;
  // Collected: stop drawing the coin, release and show the burst effect.
  virtual void explo();
  // Drawn again and spinning.
  virtual void aqui();
};

}  // namespace tq
