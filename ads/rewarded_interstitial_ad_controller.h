// RewardedInterstitialAdController: the rewarded full-screen advertisement used
// for the garage's video when no rewarded ad could be loaded ("pide_publi2").
#pragma once

#include <memory>
#include <string>

#include "engine/ads_sdk.h"
#include "engine/behaviour.h"

namespace tq {

class RewardedInterstitialAdController : public Behaviour {
  TQ_COMPONENT(RewardedInterstitialAdController)
 public:
  RewardedInterstitialAdController() = default;
  // A copy holds no advertisement: the SDK's events belong to the original.
  RewardedInterstitialAdController(const RewardedInterstitialAdController& o)
      : Behaviour(o), came(o.came), _adUnitId(o._adUnitId) {}

  std::shared_ptr<ads::RewardedInterstitialAd> _rewardedInterstitialAd;
  Ref<GameObject> came;  // "Camera", when the last reward was reported
  std::string _adUnitId;

  void LoadAd();
  void ShowAd();
  void DestroyAd();
  void LogResponseInfo();
  void toma_premio();
  // Messages of the ads host.
  void ensena_video();
  void pide_publi2();

 private:
  void RegisterEventHandlers(ads::RewardedInterstitialAd& ad);
};

}  // namespace tq
