// nivel: one level's definition, on each entry of the controller's level list.
// Plain data set in the scene; the match set-up reads it and nothing writes it.
#pragma once

#include "engine/behaviour.h"

namespace tq {

class nivel : public Behaviour {
  TQ_COMPONENT(nivel)
 public:
  nivel() = default;
  nivel(const nivel&) = default;

  // Where the bases stand. B_Azul is also the route's first node and B_Roja its
  // last; both carry a waypoint (adonde).
  Ref<GameObject> B_Azul;
  Ref<GameObject> B_Roja;
  int vidas = 0;         // lives of the player; 0: no lives limit
  int capturas = 0;      // captures that win (or lose, when the other team makes them first)
  int enemigo = 0;       // tank number of every robot, both teams
  int num_enemigos = 0;  // tanks per team, the player's tank included
  int kills = 0;         // enemy tanks to destroy; 0: no such goal
  int tiempo = 0;        // minutes granted per 2.5 nodes of the route
  int coins = 0;         // coins to collect; 0: no such goal
};

}  // namespace tq
