#include "principal_fixture.h"

#include "engine/log.h"

namespace tq::match_test {

void MatchAdsHost::inicia() {
  log_info("ads: inicia");
}
void MatchAdsHost::ensena_publi2() {
  log_info("ads: ensena_publi2");
}
void MatchAdsHost::ensena_video() {
  log_info("ads: ensena_video");
}
void MatchAdsHost::pide_publi1() {
  log_info("ads: pide_publi1");
}
void MatchAdsHost::ajustesdeprivacidad() {
  log_info("ads: ajustesdeprivacidad");
}

TQ_TYPE(MatchAdsHost) {
  return TypeBuilder<MatchAdsHost>("MatchAdsHost")
      .message("inicia", &MatchAdsHost::inicia)
      .message("ensena_publi2", &MatchAdsHost::ensena_publi2)
      .message("ensena_video", &MatchAdsHost::ensena_video)
      .message("pide_publi1", &MatchAdsHost::pide_publi1)
      .message("ajustesdeprivacidad", &MatchAdsHost::ajustesdeprivacidad);
}

// The display's bars are bound to "cambia" by that string, so the name here must stay the same as
// in ui_bar().
TQ_TYPE(BarWatch) {
  return TypeBuilder<BarWatch>("BarWatch")
      .field("runs", &BarWatch::runs)
      .message("cambia", &BarWatch::cambia);
}

}  // namespace tq::match_test
