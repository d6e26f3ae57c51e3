// GoogleMobileAdsConsentController: the consent gate in front of the SDK's start-up.
#include "ads/google_mobile_ads_consent_controller.h"

#include "ads/ads_util.h"
#include "ads/google_mobile_ads_controller.h"
#include "engine/ads_sdk.h"
#include "engine/log.h"
#include "engine/ui.h"

namespace tq {

namespace ump = ads::ump;

// Finds out whether ads may be requested and reports the outcome through a completion handler.
// GatherConsent() updates the consent information, then either completes at once because ads are
// already allowed or lets the platform put up its form. Handlers from callers are wrapped by
// then_error_popup(), so the caller hears of an error before the error text is set. Starting the
// SDK is left to the GoogleMobileAdsController on the same object, which is told through inicia()
// when the gate is open.
TQ_TYPE(GoogleMobileAdsConsentController) {
  using C = GoogleMobileAdsConsentController;
  TypeInfo t = TypeBuilder<C>("GoogleMobileAdsConsentController")
                   .field("_privacyButton", &C::_privacyButton)
                   .field("_errorPopup", &C::_errorPopup)
                   .field("_errorText", &C::_errorText)
                   .message("UpdatePrivacyButton", &C::UpdatePrivacyButton)
                   .message("UpdateErrorPopup", &C::UpdateErrorPopup)
                   .message("cerrar_error", &C::cerrar_error)
                   .message("resetea", &C::resetea);
  ads_util::add_read_only_field(t, "CanRequestAds", "bool", [](const Component& c) {
    return Value(static_cast<const C&>(c).CanRequestAds());
  });
  return t;
}

void GoogleMobileAdsConsentController::start() {
  // Stays off until an update has told whether a consent form is available.
  if (auto* button = _privacyButton.get()) button->interactable = false;
  if (GameObject* popup = _errorPopup.get()) popup->set_active(false);
}

bool GoogleMobileAdsConsentController::CanRequestAds() const {
  return ump::ConsentInformation::can_request_ads();
}

GoogleMobileAdsConsentController::CompletionHandler
GoogleMobileAdsConsentController::then_error_popup(CompletionHandler onComplete) {
  Ref<GoogleMobileAdsConsentController> self(this);
  return [self, onComplete = std::move(onComplete)](const std::optional<std::string>& error) {
    if (onComplete) onComplete(error);
    // The Ref is read after onComplete has run, so a handler that removes this component is
    // followed by no call on it. A missing error becomes an empty message, which
    // UpdateErrorPopup() ignores.
    if (auto* me = self.get()) me->UpdateErrorPopup(error.value_or(""));
  };
}

void GoogleMobileAdsConsentController::GatherConsent(CompletionHandler onComplete) {
  log_info("Gathering consent.");
  ump::ConsentRequestParameters request;
  request.tag_for_under_age_of_consent = false;
  request.consent_debug_settings.debug_geography = ump::DebugGeography::kDisabled;

  CompletionHandler complete = then_error_popup(std::move(onComplete));
  Ref<GoogleMobileAdsConsentController> self(this);
  ump::ConsentInformation::update(
      request, [self, complete](std::optional<ump::FormError> update_error) {
        GoogleMobileAdsConsentController* me = self.get();
        // With the component gone, complete is not called either, and the caller hears nothing.
        if (!me) return;
        // Done before the error check, so the button follows the form's availability after a
        // failed update too.
        me->UpdatePrivacyButton();
        if (update_error) {
          complete(update_error->message);
          return;
        }
        log_info("Consent information updated.");
        if (me->CanRequestAds()) {
          complete(std::nullopt);
          // The coordinator's own handler has already called inicia() by now, and a start-up in
          // progress or finished makes this second call return at once. It counts for callers
          // whose handler does not start the SDK.
          if (auto* ads = me->game_object().get_component<GoogleMobileAdsController>())
            ads->inicia();
          return;
        }
        // A completed form answers without an error and calls nothing: the SDK
        // starts on the next inicia(). Loads refused while the form was up are
        // asked for again when the answer allows ads.
        ump::ConsentForm::load_and_show_consent_form_if_required(
            [complete](std::optional<ump::FormError> form_error) {
              if (form_error) {
                complete(form_error->message);
                return;
              }
              // This checks the gate and the SDK's state itself, so a form closed without allowing
              // ads requests nothing and the refused loads stay listed.
              ads_util::retry_refused_requests();
            });
      });
}

void GoogleMobileAdsConsentController::ShowPrivacyOptionsForm(CompletionHandler onComplete) {
  log_info("Showing privacy options form.");
  CompletionHandler complete = then_error_popup(std::move(onComplete));
  ump::ConsentForm::load_and_show_consent_form_if_required(
      [complete](std::optional<ump::FormError> form_error) {
        // Unlike in GatherConsent(), the handler runs for an error only; success is silent.
        if (form_error) complete(form_error->message);
      });
}

void GoogleMobileAdsConsentController::UpdatePrivacyButton() {
  if (auto* button = _privacyButton.get())
    button->interactable = ump::ConsentInformation::is_consent_form_available();
}

void GoogleMobileAdsConsentController::UpdateErrorPopup(const std::string& message) {
  // With no panel set, neither the text nor the log line below is written, and the completion
  // handler is the one place that gets the message.
  if (message.empty() || !_errorPopup.get()) return;
  if (auto* text = _errorText.get()) text->set_text(message);
  // The panel keeps its visibility: the text waits there for whoever opens it.
  log_info(message);
}

void GoogleMobileAdsConsentController::cerrar_error() {
  if (GameObject* popup = _errorPopup.get()) popup->set_active(false);
}

void GoogleMobileAdsConsentController::resetea() {
  // Clears the stored answer without asking again; the coordinator's ajustesdeprivacidad() both
  // resets and gathers.
  ump::ConsentInformation::reset();
}

}  // namespace tq
