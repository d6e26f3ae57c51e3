// GoogleUmpController: a consent debug panel. Shows this device's hashed id and
// the consent status, and offers update, reset, load and show of the consent
// form to the panel's buttons. Not on the ads host.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ads_sdk.h"
#include "engine/behaviour.h"

namespace tq {

class GoogleUmpController : public Behaviour {
  TQ_COMPONENT(GoogleUmpController)
 public:
  GoogleUmpController() = default;
  // A copy holds no form: the platform's answers belong to the original.
  GoogleUmpController(const GoogleUmpController& o)
      : Behaviour(o), TEST_DEVICE_IDS(o.TEST_DEVICE_IDS) {}

  // "SIMULATOR" and the hashed test device (a setting).
  std::vector<std::string> TEST_DEVICE_IDS{"SIMULATOR"};
  std::shared_ptr<ads::ump::ConsentForm> _consentForm;

  void awake() override;
  void start() override;

  void UpdateConsentInformation();
  void ResetConsentInformation();
  void LoadConsentForm();
  void ShowConsentForm();
  void UpdateUI();
  // MD5 of this device's identifier, 32 lower-case hexadecimal digits.
  std::string GetDeviceID();
};

// Each byte as two lower-case hexadecimal digits, the whole left-padded with "0"
// to 32 characters.
std::string md5_hex(const std::array<uint8_t, 16>& digest);
// The MD5 digest of the bytes of `text`.
std::array<uint8_t, 16> md5_digest(std::string_view text);

}  // namespace tq
