// GoogleMobileAdsController: the ads host's coordinator. Starts the advertising
// SDK once consent allows it, gathers consent at start-up and again from the
// privacy button, and holds `cual`, which rewarded format answers a video.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/behaviour.h"

namespace tq {

class GoogleMobileAdsConsentController;

class GoogleMobileAdsController : public Behaviour {
  TQ_COMPONENT(GoogleMobileAdsController)
 public:
  GoogleMobileAdsController() = default;
  GoogleMobileAdsController(const GoogleMobileAdsController&) = default;

  // Which rewarded format will answer "ensena_video": 0 none (the interstitial
  // stands in), 1 rewarded ad, 2 rewarded interstitial.
  int cual = 0;
  Ref<GoogleMobileAdsConsentController> _consentController;
  // The test device besides "SIMULATOR" (a setting of game.toml).
  std::string test_device_id;

  // Devices that get test advertisements: "SIMULATOR" and test_device_id,
  // built the first time a controller starts.
  static std::vector<std::string> TestDeviceIds;
  // The SDK's start-up: no value = not started (or the last start-up failed),
  // false = in progress, true = started. Lives as long as the process.
  static std::optional<bool> _isInitialized;

  void awake() override;
  void start() override;

  // Starts the SDK if consent allows it and it has not started.
  void inicia();
  // Forgets the stored consent and gathers it again; a started SDK stays started.
  void ajustesdeprivacidad();
  void OpenAdInspector();
  void OpenPrivacyOptions();

  // Back to a fresh process (tests).
  static void reset_for_tests();

 private:
  void gather_consent();
  void on_consent_gathered(const std::optional<std::string>& error);
  GoogleMobileAdsConsentController* consent_controller() const;
};

}  // namespace tq
