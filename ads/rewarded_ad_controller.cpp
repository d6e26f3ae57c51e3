// RewardedAdController: load, show with its reward, fall back on a failed load.
#include "ads/rewarded_ad_controller.h"

#include "ads/ads_util.h"
#include "ads/google_mobile_ads_controller.h"
#include "engine/log.h"
#include "engine/message.h"

namespace tq {

TQ_TYPE(RewardedAdController) {
  using C = RewardedAdController;
  TypeInfo t = TypeBuilder<C>("RewardedAdController")
                   .field("came", &C::came)
                   .field("_adUnitId", &C::_adUnitId)
                   .message("LoadAd", &C::LoadAd)
                   .message("ShowAd", &C::ShowAd)
                   .message("DestroyAd", &C::DestroyAd)
                   .message("LogResponseInfo", &C::LogResponseInfo)
                   .message("toma_premio", &C::toma_premio)
                   .message("ensena_video", &C::ensena_video)
                   .message("pide_publi1", &C::pide_publi1);
  // Read only, since the advertisement may be put in place by LoadAd's callback alone; the getter
  // hands out a description of it made by ad_value.
  ads_util::add_read_only_field(t, "_rewardedAd", "ad", [](const Component& c) {
    return ads_util::ad_value(static_cast<const C&>(c)._rewardedAd);
  });
  return t;
}

// Requests a rewarded ad and, through the callback, settles which format will serve the next
// video. When consent holds the request back, neither `cual` nor the fallback is touched.
void RewardedAdController::LoadAd() {
  Ref<RewardedAdController> me(this);
  const auto again = [me] {
    if (auto* c = me.get()) c->LoadAd();
  };
  if (!ads_util::consent_allows_request("rewarded ad", again)) return;
  if (_rewardedAd) DestroyAd();
  log_info("Loading rewarded ad.");
  Ref<RewardedAdController> self(this);
  ads::RewardedAd::load(
      _adUnitId, ads::AdRequest{},
      [self](std::shared_ptr<ads::RewardedAd> ad, std::optional<ads::LoadAdError> error) {
        // Tested before the error, unlike in the interstitial's callback, because the failure
        // branch needs the component's object to send its message.
        RewardedAdController* me = self.get();
        if (!me) return;
        // A null ad without an error counts as a failure too; the logged text then ends after the
        // colon.
        if (error || !ad) {
          // The rewarded interstitial takes over the video.
          send_message(me->game_object(), "pide_publi2");
          log_info("Rewarded ad failed to load an ad with error : " +
                   (error ? error->to_string() : std::string()));
          return;
        }
        // From here ensena_video is answered by this controller. The host is looked up again at
        // this point because the load finishes long after LoadAd has returned.
        if (auto* host = me->game_object().get_component<GoogleMobileAdsController>())
          host->cual = 1;
        log_info("Rewarded ad loaded with response : " + ad->get_response_info().to_string());
        me->_rewardedAd = ad;
        me->RegisterEventHandlers(*ad);
      });
}

void RewardedAdController::ShowAd() {
  if (!_rewardedAd || !_rewardedAd->can_show_ad()) {
    log_error("Rewarded ad is not ready yet.");
    return;
  }
  log_info("Showing rewarded ad.");
  Ref<RewardedAdController> self(this);
  // The reward hangs on the SDK's reward callback, not on the showing: a video that grants nothing
  // never reaches toma_premio.
  _rewardedAd->show([self](ads::Reward reward) {
    log_info("Rewarded ad granted a reward: " + ads_util::amount_text(reward.amount) + " " +
             reward.type);
    if (auto* me = self.get()) me->toma_premio();
  });
}

void RewardedAdController::DestroyAd() {
  if (!_rewardedAd) return;
  log_info("Destroying rewarded ad.");
  _rewardedAd->destroy();
  _rewardedAd.reset();
}

void RewardedAdController::LogResponseInfo() {
  if (_rewardedAd) log_info(_rewardedAd->get_response_info().to_string());
}

void RewardedAdController::toma_premio() {
  came = ads_util::send_premio();
}

// Acts just when `cual` is 1, so that one request for a video does not open several formats at
// once.
void RewardedAdController::ensena_video() {
  const auto* host = game_object().get_component<GoogleMobileAdsController>();
  if (host && host->cual == 1 && _rewardedAd && _rewardedAd->can_show_ad()) ShowAd();
}

// Sets `cual` to 0 first, because LoadAd gives up the held ad and the plain interstitial must
// stand in meanwhile. A successful load then makes it 1. A failed one sends "pide_publi2", whose
// success makes it 2; if that fails as well, it stays 0.
void RewardedAdController::pide_publi1() {
  if (auto* host = game_object().get_component<GoogleMobileAdsController>()) host->cual = 0;
  LoadAd();
}

// The handlers sit on the ad object itself, so each newly loaded ad needs them attached again.
// They capture nothing and can outlive the component.
void RewardedAdController::RegisterEventHandlers(ads::RewardedAd& ad) {
  ad.on_ad_paid = [](ads::AdValue value) {
    log_info("Rewarded ad paid " + ads_util::paid_text(value) + ".");
  };
  ad.on_ad_impression_recorded = [] { log_info("Rewarded ad recorded an impression."); };
  ad.on_ad_clicked = [] { log_info("Rewarded ad was clicked."); };
  ad.on_ad_full_screen_content_opened = [] { log_info("Rewarded ad full screen content opened."); };
  // No reload here: the next one is asked for through "pide_publi1" after the reward.
  ad.on_ad_full_screen_content_closed = [] { log_info("Rewarded ad full screen content closed."); };
  ad.on_ad_full_screen_content_failed = [](ads::AdError error) {
    log_error("Rewarded ad failed to open full screen content with error : " + error.to_string());
  };
}

}  // namespace tq
