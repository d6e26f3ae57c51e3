// GDPRScript: update, load the form, show it while consent is required.
#include "ads/gdpr_script.h"

#include "ads/ads_util.h"
#include "engine/log.h"

namespace tq {

namespace ump = ads::ump;

// Runs a consent round as a chain of callbacks: update the consent information, load a form if one
// is available, show it while consent is required, and load a fresh one after it was shown without
// error. A failing step logs its error and ends the chain, leaving a form already held in place.
// The steps share _consentForm; doConsent() starts the chain and resett() clears the platform's
// answer before starting it again.
TQ_TYPE(GDPRScript) {
  using C = GDPRScript;
  TypeInfo t = TypeBuilder<C>("GDPRScript")
                   .field("test_device_hashed_id", &C::test_device_hashed_id)
                   .message("resett", &C::resett)
                   .message("doConsent", &C::doConsent)
                   .message("LoadConsentForm", &C::LoadConsentForm)
                   .message("ShowForm", &C::ShowForm);
  ads_util::add_read_only_field(t, "_consentForm", "form", [](const Component& c) {
    return static_cast<const C&>(c)._consentForm ? Value(std::string("loaded")) : Value();
  });
  return t;
}

void GDPRScript::start() {
  doConsent();
}

void GDPRScript::doConsent() {
  ump::ConsentRequestParameters request;
  request.tag_for_under_age_of_consent = false;
  request.consent_debug_settings.debug_geography = ump::DebugGeography::kEea;
  // An unset id adds no entry, so the list stays empty rather than holding a blank id.
  if (!test_device_hashed_id.empty())
    request.consent_debug_settings.test_device_hashed_ids.push_back(test_device_hashed_id);
  // The answer may arrive after this component is gone; the Ref then yields null and the answer is
  // dropped.
  Ref<GDPRScript> self(this);
  ump::ConsentInformation::update(request, [self](std::optional<ump::FormError> error) {
    if (auto* me = self.get()) me->OnConsentInfoUpdated(error);
  });
}

void GDPRScript::OnConsentInfoUpdated(const std::optional<ump::FormError>& error) {
  if (error) {
    log_error(error->to_string());
    return;
  }
  if (ump::ConsentInformation::is_consent_form_available()) LoadConsentForm();
}

void GDPRScript::LoadConsentForm() {
  Ref<GDPRScript> self(this);
  ump::ConsentForm::load(
      [self](std::shared_ptr<ump::ConsentForm> form, std::optional<ump::FormError> error) {
        if (auto* me = self.get()) me->OnLoadConsentForm(std::move(form), error);
      });
}

void GDPRScript::OnLoadConsentForm(std::shared_ptr<ump::ConsentForm> consentForm,
                                   const std::optional<ump::FormError>& error) {
  if (error) {
    log_error(error->to_string());
    return;
  }
  _consentForm = std::move(consentForm);
  // The reload after a shown form also ends up here. Once the player's answer has moved the status
  // off kRequired, the new form is only kept, which stops the cycle; while the status is still
  // kRequired, the form is shown again.
  if (ump::ConsentInformation::consent_status() == ump::ConsentStatus::kRequired) ShowForm();
}

void GDPRScript::ShowForm() {
  if (!_consentForm) return;
  Ref<GDPRScript> self(this);
  _consentForm->show([self](std::optional<ump::FormError> error) {
    if (auto* me = self.get()) me->OnShowForm(error);
  });
}

void GDPRScript::OnShowForm(const std::optional<ump::FormError>& error) {
  if (error) {
    log_error(error->to_string());
    return;
  }
  // A fresh form for the next time.
  LoadConsentForm();
}

void GDPRScript::resett() {
  ump::ConsentInformation::reset();
  doConsent();
}

}  // namespace tq
