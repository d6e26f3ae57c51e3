/*
 * Registers two test components under message names, so a message sent by name reaches the
 * matching method; the ads handlers do nothing but log, and JugarRecorder keeps the numbers it
 * receives.
 */
#include "frontend_fixture.h"

#include "engine/log.h"

namespace tq::front_test {

void AdsHostStandIn::inicia() {
  log_info("ads: inicia");
}
void AdsHostStandIn::ensena_video() {
  log_info("ads: ensena_video");
}
void AdsHostStandIn::pide_publi1() {
  log_info("ads: pide_publi1");
}
void AdsHostStandIn::ensena_publi2() {
  log_info("ads: ensena_publi2");
}
void AdsHostStandIn::ajustesdeprivacidad() {
  log_info("ads: ajustesdeprivacidad");
}

// Tests count exact lines such as "ads: ensena_video", so renaming a message means changing its
// log text and those counts too.
TQ_TYPE(AdsHostStandIn) {
  return TypeBuilder<AdsHostStandIn>("AdsHostStandIn")
      .message("inicia", &AdsHostStandIn::inicia)
      .message("ensena_video", &AdsHostStandIn::ensena_video)
      .message("pide_publi1", &AdsHostStandIn::pide_publi1)
      .message("ensena_publi2", &AdsHostStandIn::ensena_publi2)
      .message("ajustesdeprivacidad", &AdsHostStandIn::ajustesdeprivacidad);
}

TQ_TYPE(JugarRecorder) {
  return TypeBuilder<JugarRecorder>("JugarRecorder").message("jugar", &JugarRecorder::jugar);
}

}  // namespace tq::front_test
