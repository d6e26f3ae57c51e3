// Level_constructor: a random walk of waypoints along the network's edges.
#include "tanks/level_constructor.h"

#include "engine/time.h"

namespace tq {

TQ_TYPE(Level_constructor) {
  return TypeBuilder<Level_constructor>("Level_constructor")
      .field("proximo", &Level_constructor::proximo)
      .field("cuantos", &Level_constructor::cuantos)
      .field("puntos", &Level_constructor::puntos);
}

void Level_constructor::start() {
  if (game_object().name != "zniveles") return;
  // A negative cuantos gives an empty list instead of a huge size once cast; slots the walk never
  // reaches stay empty.
  puntos.assign(cuantos > 0 ? static_cast<size_t>(cuantos) : 0, Ref<GameObject>());
  adonde* node = proximo.get();
  if (puntos.empty() || !node) return;
  puntos[0] = Ref<GameObject>(&node->game_object());
  // Slot 0 holds the start, so a cuantos of 3 takes at most two steps; a waypoint may come up
  // twice.
  for (int i = 1; i < cuantos; ++i) {
    // A waypoint without targets ends the walk early.
    const std::vector<Ref<GameObject>>& t = node->target;
    if (t.empty()) break;
    GameObject* next = t[static_cast<size_t>(Random::range(0, static_cast<int>(t.size())))].get();
    // The waypoint may sit on a child of the target, and puntos then holds that child, not the
    // target itself.
    adonde* found = next ? next->get_component_in_children<adonde>() : nullptr;
    if (!found) break;
    node = found;
    proximo = node;
    puntos[static_cast<size_t>(i)] = Ref<GameObject>(&node->game_object());
  }
}

}  // namespace tq
