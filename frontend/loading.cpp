/*
 * Starts a routine with the component that waits kEspera seconds and then calls carga, which the
 * scene can also reach by message, skipping the wait.
 */
#include "frontend/loading.h"

#include "engine/scene.h"

namespace tq {

namespace {
constexpr double kEspera = 2.0;
constexpr int kEscenaJuego = 1;
}  // namespace

TQ_TYPE(loading) {
  return TypeBuilder<loading>("loading")
      .message("carga", &loading::carga)
      .message("espera", &loading::espera);
}

void loading::start() {
  start_routine(espera());
}

Routine loading::espera() {
  co_await wait_seconds(kEspera);
  carga();
}

void loading::carga() {
  Scenes::load(kEscenaJuego);
}

}  // namespace tq
