// Level_constructor: on the object named "zniveles", builds at start-up a
// random chain of waypoints along the network's edges.
#pragma once

#include <vector>

#include "engine/behaviour.h"
#include "tanks/adonde.h"

namespace tq {

class Level_constructor : public Behaviour {
  TQ_COMPONENT(Level_constructor)
 public:
  Level_constructor() = default;
  Level_constructor(const Level_constructor&) = default;

  Ref<adonde> proximo;  // the chain's end; set in the scene to the first waypoint
  int cuantos = 0;      // chain length
  std::vector<Ref<GameObject>> puntos;

  void start() override;
};

}  // namespace tq
