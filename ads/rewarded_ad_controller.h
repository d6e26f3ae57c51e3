// RewardedAdController: the video that unlocks a tank in the garage. Loaded at
// the SDK's start-up and after every reward ("pide_publi1"); when no ad can be
// had it hands over to the rewarded interstitial ("pide_publi2").
#pragma once

#include <memory>
#include <string>

#include "engine/ads_sdk.h"
#include "engine/behaviour.h"

namespace tq {

class RewardedAdController : public Behaviour {
  TQ_COMPONENT(RewardedAdController)
 public:
  RewardedAdController() = default;
  // A copy holds no advertisement: the SDK's events belong to the original.
  RewardedAdController(const RewardedAdController& o)
      : Behaviour(o), came(o.came), _adUnitId(o._adUnitId) {}

  std::shared_ptr<ads::RewardedAd> _rewardedAd;
  Ref<GameObject> came;  // "Camera", when the last reward was reported
  std::string _adUnitId;

  void LoadAd();
  void ShowAd();
  void DestroyAd();
  void LogResponseInfo();
  void toma_premio();
  // Messages of the ads host.
  void ensena_video();
  void pide_publi1();

 private:
  void RegisterEventHandlers(ads::RewardedAd& ad);
};

}  // namespace tq
