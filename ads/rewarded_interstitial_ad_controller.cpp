// RewardedInterstitialAdController: load, show with its reward.
#include "ads/rewarded_interstitial_ad_controller.h"

#include "ads/ads_util.h"
#include "ads/google_mobile_ads_controller.h"
#include "engine/log.h"

namespace tq {

TQ_TYPE(RewardedInterstitialAdController) {
  using C = RewardedInterstitialAdController;
  TypeInfo t = TypeBuilder<C>("RewardedInterstitialAdController")
                   .field("came", &C::came)
                   .field("_adUnitId", &C::_adUnitId)
                   .message("LoadAd", &C::LoadAd)
                   .message("ShowAd", &C::ShowAd)
                   .message("DestroyAd", &C::DestroyAd)
                   .message("LogResponseInfo", &C::LogResponseInfo)
                   .message("toma_premio", &C::toma_premio)
                   .message("ensena_video", &C::ensena_video)
                   .message("pide_publi2", &C::pide_publi2);
  // Shown for inspection without a setter: LoadAd and DestroyAd decide which advertisement is
  // held.
  ads_util::add_read_only_field(t, "_rewardedInterstitialAd", "ad", [](const Component& c) {
    return ads_util::ad_value(static_cast<const C&>(c)._rewardedInterstitialAd);
  });
  return t;
}

// The second choice for the video, reached through "pide_publi2" after the rewarded ad has failed
// to load. The work is split as in the other controllers: the request here, the storing in the
// callback.
void RewardedInterstitialAdController::LoadAd() {
  Ref<RewardedInterstitialAdController> me(this);
  const auto again = [me] {
    if (auto* c = me.get()) c->LoadAd();
  };
  if (!ads_util::consent_allows_request("rewarded interstitial ad", again)) return;
  // Releases the previous advertisement first, so at most one is held and a failed load leaves the
  // pointer empty.
  if (_rewardedInterstitialAd) DestroyAd();
  log_info("Loading rewarded interstitial ad.");
  Ref<RewardedInterstitialAdController> self(this);
  ads::RewardedInterstitialAd::load(
      _adUnitId, ads::AdRequest{},
      [self](std::shared_ptr<ads::RewardedInterstitialAd> ad,
             std::optional<ads::LoadAdError> error) {
        // This branch touches no member, so it can run before the component is looked up. With
        // `cual` left at the 0 that pide_publi1 set, the plain interstitial answers the next video
        // request.
        if (error || !ad) {
          // Nothing else to fall back on: `cual` stays as it is.
          log_info("Rewarded interstitial ad failed to load an ad with error : " +
                   (error ? error->to_string() : std::string()));
          return;
        }
        // Null when the component was destroyed during the load; the advertisement is then neither
        // stored nor announced to the host.
        RewardedInterstitialAdController* me = self.get();
        if (!me) return;
        // Switches ensena_video over to this controller. It happens on success alone, so `cual`
        // does not become 2 for an advertisement that never arrived.
        if (auto* host = me->game_object().get_component<GoogleMobileAdsController>())
          host->cual = 2;
        log_info("Rewarded interstitial ad loaded with response : " +
                 ad->get_response_info().to_string());
        me->_rewardedInterstitialAd = ad;
        me->RegisterEventHandlers(*ad);
      });
}

// Returns without loading when nothing is ready; a new load has to come through LoadAd or
// pide_publi2.
void RewardedInterstitialAdController::ShowAd() {
  if (!_rewardedInterstitialAd || !_rewardedInterstitialAd->can_show_ad()) {
    log_error("Rewarded interstitial ad is not ready yet.");
    return;
  }
  Ref<RewardedInterstitialAdController> self(this);
  // The callback may arrive after the scene has changed, hence the Ref: the reward is logged in
  // any case but paid only if the component still exists.
  _rewardedInterstitialAd->show([self](ads::Reward reward) {
    log_info("Rewarded interstitial ad rewarded : " + ads_util::amount_text(reward.amount));
    if (auto* me = self.get()) me->toma_premio();
  });
}

// Can be called repeatedly: after the reset the pointer is null and a second call returns at once.
void RewardedInterstitialAdController::DestroyAd() {
  if (!_rewardedInterstitialAd) return;
  log_info("Destroying rewarded interstitial ad.");
  _rewardedInterstitialAd->destroy();
  _rewardedInterstitialAd.reset();
}

void RewardedInterstitialAdController::LogResponseInfo() {
  if (_rewardedInterstitialAd) log_info(_rewardedInterstitialAd->get_response_info().to_string());
}

void RewardedInterstitialAdController::toma_premio() {
  came = ads_util::send_premio();
}

// Needs `cual` to be 2 and an advertisement that can still be shown; otherwise the message passes
// without effect or log line.
void RewardedInterstitialAdController::ensena_video() {
  const auto* host = game_object().get_component<GoogleMobileAdsController>();
  if (host && host->cual == 2 && _rewardedInterstitialAd && _rewardedInterstitialAd->can_show_ad())
    ShowAd();
}

void RewardedInterstitialAdController::pide_publi2() {
  LoadAd();
}

void RewardedInterstitialAdController::RegisterEventHandlers(ads::RewardedInterstitialAd& ad) {
  ad.on_ad_paid = [](ads::AdValue value) {
    log_info("Rewarded interstitial ad paid " + ads_util::paid_text(value) + ".");
  };
  ad.on_ad_impression_recorded = [] {
    log_info("Rewarded interstitial ad recorded an impression.");
  };
  ad.on_ad_clicked = [] { log_info("Rewarded interstitial ad was clicked."); };
  ad.on_ad_full_screen_content_opened = [] {
    log_info("Rewarded interstitial ad full screen content opened.");
  };
  // Closing does not reload, in contrast to the plain interstitial, which fetches its successor
  // here.
  ad.on_ad_full_screen_content_closed = [] {
    log_info("Rewarded interstitial ad full screen content closed.");
  };
  ad.on_ad_full_screen_content_failed = [](ads::AdError error) {
    log_error("Rewarded interstitial ad failed to open full screen content with error : " +
              error.to_string());
  };
}

}  // namespace tq
