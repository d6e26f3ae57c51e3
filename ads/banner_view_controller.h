// BannerViewController: the strip at the bottom of the screen, loaded into the
// same view and shown at every match briefing ("ensena_publi2").
#pragma once

#include <memory>
#include <string>

#include "engine/ads_sdk.h"
#include "engine/behaviour.h"

namespace tq {

class BannerViewController : public Behaviour {
  TQ_COMPONENT(BannerViewController)
 public:
  BannerViewController() = default;
  // A copy holds no view: the SDK's events belong to the original.
  BannerViewController(const BannerViewController& o) : Behaviour(o), _adUnitId(o._adUnitId) {}

  std::shared_ptr<ads::BannerView> _bannerView;  // made on the first load
  std::string _adUnitId;

  void CreateBannerView();
  void LoadAd();
  void ShowAd();
  void HideAd();
  void DestroyAd();
  void LogResponseInfo();
  // Messages of the ads host.
  void ensena_publi2();
  void quita_publi();

 private:
  void ListenToAdEvents();
};

}  // namespace tq
