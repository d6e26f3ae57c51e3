// pueba_ensena_publi: asks for an interstitial two seconds into its life.
#include "ads/pueba_ensena_publi.h"

#include "engine/message.h"

namespace tq {

TQ_TYPE(pueba_ensena_publi) {
  return TypeBuilder<pueba_ensena_publi>("pueba_ensena_publi");
}

void pueba_ensena_publi::start() {
  start_routine(ensena_luego());
}

Routine pueba_ensena_publi::ensena_luego() {
  co_await wait_seconds(2.0);
  send_message(game_object(), "ensena_publi2");
}

}  // namespace tq
