// GoogleUmpController: the consent debug panel's operations.
#include "ads/google_ump_controller.h"

#include <md5.h>

#include <cstdio>

#include "ads/ads_util.h"
#include "engine/log.h"
#include "engine/platform.h"

namespace tq {

namespace ump = ads::ump;

// Steps through the consent platform's operations and logs the consent status along the way. An
// update goes on to load a form unless consent is already obtained, and a loaded form is kept and
// shown at once; the answer to showing it ends the chain. start() sets this going, and each
// operation can also be sent as a message. The MD5 helpers give GetDeviceID() its hashed form of
// the device identifier.
TQ_TYPE(GoogleUmpController) {
  using C = GoogleUmpController;
  TypeInfo t = TypeBuilder<C>("GoogleUmpController")
                   .field("TEST_DEVICE_IDS", &C::TEST_DEVICE_IDS)
                   .message("UpdateConsentInformation", &C::UpdateConsentInformation)
                   .message("ResetConsentInformation", &C::ResetConsentInformation)
                   .message("LoadConsentForm", &C::LoadConsentForm)
                   .message("ShowConsentForm", &C::ShowConsentForm)
                   .message("UpdateUI", &C::UpdateUI)
                   .message("GetDeviceID", &C::GetDeviceID);
  ads_util::add_read_only_field(t, "_consentForm", "form", [](const Component& c) {
    return static_cast<const C&>(c)._consentForm ? Value(std::string("loaded")) : Value();
  });
  return t;
}

// Hashes exactly text.size() bytes, so the view needs no terminator. MD5Final fills all 16 bytes
// of the returned array.
std::array<uint8_t, 16> md5_digest(std::string_view text) {
  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::array<uint8_t, 16> digest{};
  MD5Final(digest.data(), &context);
  return digest;
}

// Writes two lower-case digits per byte, keeping leading zeros: 0x0a becomes "0a" and 0xff becomes
// "ff", so 16 bytes give 32 characters.
std::string md5_hex(const std::array<uint8_t, 16>& digest) {
  std::string hex;
  for (const uint8_t byte : digest) {
    // Room for two digits and the terminator that snprintf adds.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  if (hex.size() < 32) hex.insert(0, 32 - hex.size(), '0');
  return hex;
}

void GoogleUmpController::awake() {
  ads::set_raise_ad_events_on_main_thread(true);
  ads::set_ios_app_pause_on_background(true);
  // Logs the status as it stands before the update that start() makes.
  UpdateUI();
  log_info("My device ID: " + GetDeviceID());
}

void GoogleUmpController::start() {
  UpdateConsentInformation();
}

void GoogleUmpController::UpdateUI() {
  log_info("Consent status is " +
           std::string(ump::name(ump::ConsentInformation::consent_status())));
}

void GoogleUmpController::UpdateConsentInformation() {
  log_info("Updating consent information.");
  ump::ConsentRequestParameters request;
  request.tag_for_under_age_of_consent = false;
  // Asks as if outside the EEA, whereas GDPRScript asks as if inside it and the host's consent
  // controller turns the debug geography off.
  request.consent_debug_settings.debug_geography = ump::DebugGeography::kNotEea;
  request.consent_debug_settings.test_device_hashed_ids = TEST_DEVICE_IDS;
  Ref<GoogleUmpController> self(this);
  ump::ConsentInformation::update(request, [self](std::optional<ump::FormError> error) {
    GoogleUmpController* me = self.get();
    if (!me) return;
    // Placed before the error check, so the status is logged whether or not the update succeeded.
    me->UpdateUI();
    if (error) {
      log_error("Failed to update consent information with error: " + error->message);
      return;
    }
    const std::string status(ump::name(ump::ConsentInformation::consent_status()));
    log_info("Consent information updated to " + status + ". You may load the consent form.");
    // Compares the printed name, so this depends on ump::name() spelling the obtained status
    // exactly this way. Any other status, one that needs no consent included, goes on to load a
    // form.
    if (status != "Obtained") me->LoadConsentForm();
  });
}

void GoogleUmpController::ResetConsentInformation() {
  // Covers the platform's stored answer only; a form already loaded stays in _consentForm.
  ump::ConsentInformation::reset();
  UpdateUI();
  log_info("Consent information has been reset.");
}

void GoogleUmpController::LoadConsentForm() {
  log_info("Loading consent form.");
  Ref<GoogleUmpController> self(this);
  ump::ConsentForm::load(
      [self](std::shared_ptr<ump::ConsentForm> form, std::optional<ump::FormError> error) {
        GoogleUmpController* me = self.get();
        if (!me) return;
        me->UpdateUI();
        // Success is judged by the form and not by the error. A new form replaces the one held
        // before, while a failed load leaves the old one in place.
        if (form) {
          me->_consentForm = form;
          log_info("Consent form is loaded and is ready to show.");
          me->ShowConsentForm();
          return;
        }
        // When neither a form nor an error arrives, the line ends in "unknown error".
        log_error("Failed to load consent form with error: " +
                  (error ? error->message : std::string("unknown error")));
      });
}

void GoogleUmpController::ShowConsentForm() {
  if (!_consentForm) return;  // the panel's show button before any form loaded
  Ref<GoogleUmpController> self(this);
  // The form is still held after it was shown, so another ShowConsentForm() uses the same object
  // until a load replaces it.
  _consentForm->show([self](std::optional<ump::FormError> error) {
    GoogleUmpController* me = self.get();
    if (!me) return;
    me->UpdateUI();
    if (error) log_error("Failed to show consent form with error: " + error->message);
  });
}

std::string GoogleUmpController::GetDeviceID() {
  // Returns the hash and not the raw identifier, which is therefore what awake() writes to the
  // log.
  return md5_hex(md5_digest(device_identifier()));
}

}  // namespace tq
