// InterstitialAdController: load, show, reload after every close.
#include "ads/interstitial_ad_controller.h"

#include "ads/ads_util.h"
#include "ads/google_mobile_ads_controller.h"
#include "engine/log.h"
#include "match/principal.h"

namespace tq {

// The strings here are what other code uses to reach the component: pueba_ensena_publi sends
// "ensena_publi2", which arrives at the method of that name. A renamed message or field needs its
// users changed too.
TQ_TYPE(InterstitialAdController) {
  using C = InterstitialAdController;
  TypeInfo t = TypeBuilder<C>("InterstitialAdController")
                   .field("came", &C::came)
                   .field("_adUnitId", &C::_adUnitId)
                   .message("LoadAd", &C::LoadAd)
                   .message("ShowAd", &C::ShowAd)
                   .message("DestroyAd", &C::DestroyAd)
                   .message("LogResponseInfo", &C::LogResponseInfo)
                   .message("toma_premio", &C::toma_premio)
                   .message("ensena_video", &C::ensena_video)
                   .message("ensena_publi2", &C::ensena_publi2)
                   .message("quita_publi", &C::quita_publi);
  ads_util::add_read_only_field(t, "_interstitialAd", "ad", [](const Component& c) {
    return ads_util::ad_value(static_cast<const C&>(c)._interstitialAd);
  });
  return t;
}

// Starts an asynchronous load. The advertisement is stored by the callback, so `_interstitialAd`
// stays empty from here until a load succeeds.
void InterstitialAdController::LoadAd() {
  // A briefing or a close may ask before consent is known, or after it was refused.
  Ref<InterstitialAdController> me(this);
  // Handed to the consent check so that it can repeat the request. It holds a Ref instead of
  // `this`, because the component may be gone by the time it runs.
  const auto again = [me] {
    if (auto* c = me.get()) c->LoadAd();
  };
  if (!ads_util::consent_allows_request("interstitial ad", again)) return;
  // The old advertisement is given up before the new request goes out, so a failed load leaves
  // none held and the next ShowAd asks again.
  if (_interstitialAd) DestroyAd();
  log_info("Loading interstitial ad.");
  ads::AdRequest request;
  // Non-personalised advertisements. Moved in whole: GCC 12 takes copying the
  // literal into the string for an overlapping copy (-Wrestrict) where there is none.
  request.extras["npa"] = std::string("1");
  Ref<InterstitialAdController> self(this);
  ads::InterstitialAd::load(
      _adUnitId, request,
      [self](std::shared_ptr<ads::InterstitialAd> ad, std::optional<ads::LoadAdError> error) {
        if (error) {
          log_error("Interstitial ad failed to load an ad with error : " + error->to_string());
          return;
        }
        if (!ad) {
          log_error("Unexpected error: Interstitial load event fired with null ad and null error.");
          return;
        }
        // The component may have been destroyed while the request ran; the result is then dropped
        // without being stored.
        InterstitialAdController* me = self.get();
        if (!me) return;
        log_info("Interstitial ad loaded with response : " + ad->get_response_info().to_string());
        me->_interstitialAd = ad;
        me->RegisterEventHandlers(*ad);
      });
}

// Shows the held advertisement. When none is ready it starts a load and returns: nothing is shown
// later for this call, and no reward is paid.
void InterstitialAdController::ShowAd() {
  log_info("show ad");
  if (!_interstitialAd || !_interstitialAd->can_show_ad()) {
    log_error("Interstitial ad is not ready yet.");
    LoadAd();
    return;
  }
  log_info("Showing interstitial ad.");
  _interstitialAd->show();
  // A video was asked for: the reward is paid as the advertisement goes up.
  if (principal::muestro_video) toma_premio();
}

void InterstitialAdController::DestroyAd() {
  if (!_interstitialAd) return;
  log_info("Destroying interstitial ad.");
  _interstitialAd->destroy();
  _interstitialAd.reset();
}

void InterstitialAdController::LogResponseInfo() {
  if (_interstitialAd) log_info(_interstitialAd->get_response_info().to_string());
}

void InterstitialAdController::toma_premio() {
  came = ads_util::send_premio();
}

void InterstitialAdController::ensena_video() {
  // The ads controllers on this object answer the same message, and the host's `cual` picks which
  // one acts: 0 this one, 1 the rewarded ad, 2 the rewarded interstitial. Readiness is tested here
  // so that a video request does not fall into ShowAd's reload.
  const auto* host = game_object().get_component<GoogleMobileAdsController>();
  if (host && host->cual == 0 && _interstitialAd && _interstitialAd->can_show_ad()) ShowAd();
}

// Shows whatever the value of `cual`, unlike ensena_video.
void InterstitialAdController::ensena_publi2() {
  ShowAd();
}

void InterstitialAdController::quita_publi() {
  DestroyAd();
}

void InterstitialAdController::RegisterEventHandlers(ads::InterstitialAd& ad) {
  Ref<InterstitialAdController> self(this);
  ad.on_ad_paid = [](ads::AdValue value) {
    log_info("Interstitial ad paid " + ads_util::paid_text(value) + ".");
  };
  ad.on_ad_impression_recorded = [] { log_info("Interstitial ad recorded an impression."); };
  ad.on_ad_clicked = [] { log_info("Interstitial ad was clicked."); };
  ad.on_ad_full_screen_content_opened = [] {
    log_info("Interstitial ad full screen content opened.");
  };
  // Closing leads back to LoadAd, which destroys the advertisement just seen and requests another.
  ad.on_ad_full_screen_content_closed = [self] {
    log_info("Interstitial ad full screen content closed.");
    // Ready for the next briefing.
    if (auto* me = self.get()) me->LoadAd();
  };
  ad.on_ad_full_screen_content_failed = [](ads::AdError error) {
    log_error("Interstitial ad failed to open full screen content with error : " +
              error.to_string());
  };
}

}  // namespace tq
