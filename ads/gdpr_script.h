// GDPRScript: a self-contained consent flow. Updates the consent information as
// if in the EEA and shows the consent form while consent is required. Not on
// the ads host, whose consent controller gathers consent for the game.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/ads_sdk.h"
#include "engine/behaviour.h"

namespace tq {

class GDPRScript : public Behaviour {
  TQ_COMPONENT(GDPRScript)
 public:
  GDPRScript() = default;
  // A copy holds no form: the platform's answers belong to the original.
  GDPRScript(const GDPRScript& o) : Behaviour(o), test_device_hashed_id(o.test_device_hashed_id) {}

  std::shared_ptr<ads::ump::ConsentForm> _consentForm;
  // The consent platform's test device (a setting): MD5 of its id, lower-case hex.
  std::string test_device_hashed_id;

  void start() override;

  void resett();
  void doConsent();
  void LoadConsentForm();
  void ShowForm();
  void OnConsentInfoUpdated(const std::optional<ads::ump::FormError>& error);
  void OnLoadConsentForm(std::shared_ptr<ads::ump::ConsentForm> consentForm,
                         const std::optional<ads::ump::FormError>& error);
  void OnShowForm(const std::optional<ads::ump::FormError>& error);
};

}  // namespace tq
