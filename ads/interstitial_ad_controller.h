// InterstitialAdController: the full-screen advertisement shown at every match
// briefing; it also stands in for the video when no rewarded format is loaded,
// paying the reward the moment it is shown.
#pragma once

#include <memory>
#include <string>

#include "engine/ads_sdk.h"
#include "engine/behaviour.h"

namespace tq {

class InterstitialAdController : public Behaviour {
  TQ_COMPONENT(InterstitialAdController)
 public:
  InterstitialAdController() = default;
  // A copy holds no advertisement: the SDK's events belong to the original.
  InterstitialAdController(const InterstitialAdController& o)
      : Behaviour(o), came(o.came), _adUnitId(o._adUnitId) {}

  std::shared_ptr<ads::InterstitialAd> _interstitialAd;
  Ref<GameObject> came;  // "Camera", when the last reward was reported
  std::string _adUnitId;

  void LoadAd();
  void ShowAd();
  void DestroyAd();
  void LogResponseInfo();
  void toma_premio();
  // Messages of the ads host.
  void ensena_video();
  void ensena_publi2();
  void quita_publi();

 private:
  void RegisterEventHandlers(ads::InterstitialAd& ad);
};

}  // namespace tq
