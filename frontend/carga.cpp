#include "frontend/carga.h"

#include "engine/object.h"
#include "engine/scene.h"

namespace tq {

TQ_TYPE(carga) {
  return TypeBuilder<carga>("carga")
      .field("tiempo", &carga::tiempo)
      .field("que", &carga::que)
      .message("rutina", &carga::rutina);
}

void carga::start() {
  start_routine(rutina());
}

Routine carga::rutina() {
  // A kept-alive object of that name would outlive the restart of the game.
  auto viejos = find_all("Empezo(Clone)", true);
  if (!viejos.empty()) destroy(*viejos.front());
  co_await wait_seconds(tiempo);
  Scenes::load(que);
}

}  // namespace tq
