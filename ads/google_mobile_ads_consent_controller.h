// GoogleMobileAdsConsentController: asks the consent platform whether consent is
// needed here, shows the consent form where it is required, and answers whether
// ads may be requested. Optional privacy button and error panel.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/behaviour.h"

namespace tq {

class Button;
class Label;

class GoogleMobileAdsConsentController : public Behaviour {
  TQ_COMPONENT(GoogleMobileAdsConsentController)
 public:
  GoogleMobileAdsConsentController() = default;
  GoogleMobileAdsConsentController(const GoogleMobileAdsConsentController&) = default;

  // An error message, or nothing when all went well.
  using CompletionHandler = std::function<void(const std::optional<std::string>&)>;

  Ref<Button> _privacyButton;   // enabled only while a consent form is available
  Ref<GameObject> _errorPopup;  // hidden before the first frame and by cerrar_error
  Ref<Label> _errorText;

  void start() override;

  // The consent status is obtained or not required.
  bool CanRequestAds() const;
  // Updates the consent information and shows the form where it is required.
  // `onComplete` gets the error's message, or nothing once ads may be requested;
  // it is not called when the player has just answered a form.
  void GatherConsent(CompletionHandler onComplete);
  void ShowPrivacyOptionsForm(CompletionHandler onComplete);
  void UpdatePrivacyButton();
  void UpdateErrorPopup(const std::string& message);
  void cerrar_error();
  void resetea();

 private:
  // `onComplete`, then UpdateErrorPopup with the same message.
  CompletionHandler then_error_popup(CompletionHandler onComplete);
};

}  // namespace tq
