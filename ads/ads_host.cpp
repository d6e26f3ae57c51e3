// The ads host template "GDPR".
#include "ads/ads_host.h"

#include "ads/banner_view_controller.h"
#include "ads/google_mobile_ads_consent_controller.h"
#include "ads/google_mobile_ads_controller.h"
#include "ads/interstitial_ad_controller.h"
#include "ads/rewarded_ad_controller.h"
#include "ads/rewarded_interstitial_ad_controller.h"

namespace tq {

// Builds the host in one pass: the coordinator and its consent controller go on first, then the
// four ad formats, each given its advertising unit from the settings. The overload without
// arguments passes a default AdsHostSettings, so both entry points share one body.
GameObject& make_gdpr_template() {
  return make_gdpr_template(AdsHostSettings{});
}

GameObject& make_gdpr_template(const AdsHostSettings& settings) {
  GameObject& host = create_template("GDPR");
  auto& ads = host.add_component<GoogleMobileAdsController>();
  auto& consent = host.add_component<GoogleMobileAdsConsentController>();
  // Direct link for the coordinator; if it were left unset, consent_controller() would fall back
  // to a search on the same object.
  ads._consentController = consent;
  ads.test_device_id = settings.test_device_id;
  // Component order is message order: "ensena_publi2" shows the interstitial,
  // then the banner.
  host.add_component<InterstitialAdController>()._adUnitId = settings.interstitial_unit;
  host.add_component<RewardedAdController>()._adUnitId = settings.rewarded_unit;
  host.add_component<RewardedInterstitialAdController>()._adUnitId =
      settings.rewarded_interstitial_unit;
  host.add_component<BannerViewController>()._adUnitId = settings.banner_unit;
  return host;
}

}  // namespace tq
