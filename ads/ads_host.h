// The ads host: the template "GDPR" with the consent and ad-format
// controllers, instantiated by the game scene and kept alive across loads.
#pragma once

#include <string>

#include "engine/object.h"

namespace tq {

// The settings the host's controllers carry (game.toml holds the shipped
// values): one advertising unit per format and the test device.
struct AdsHostSettings {
  std::string interstitial_unit = "ca-app-pub-3940256099942544/1033173712";
  std::string rewarded_unit = "ca-app-pub-3940256099942544/5224354917";
  std::string rewarded_interstitial_unit = "ca-app-pub-3940256099942544/5354046379";
  std::string banner_unit = "ca-app-pub-3940256099942544/6300978111";
  std::string test_device_id = "0C5D595B6F63C4BCAA3035F0A5700DE1";
};

// Builds the template "GDPR" (the game's content makes it with its other
// templates; the match controller copies it once per run). On it, in this
// order: GoogleMobileAdsController, GoogleMobileAdsConsentController and the
// interstitial, rewarded, rewarded interstitial and banner controllers. Without
// settings it carries the shipped ones of game.toml.
GameObject& make_gdpr_template();
GameObject& make_gdpr_template(const AdsHostSettings& settings);

}  // namespace tq
