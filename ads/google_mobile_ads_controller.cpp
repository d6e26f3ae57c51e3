// GoogleMobileAdsController: the SDK's start-up behind the consent gate.
#include "ads/google_mobile_ads_controller.h"

#include "ads/ads_util.h"
#include "ads/google_mobile_ads_consent_controller.h"
#include "ads/interstitial_ad_controller.h"
#include "engine/ads_sdk.h"
#include "engine/log.h"
#include "engine/message.h"

namespace tq {

// Brings up the advertising SDK once consent allows it, then has the ad formats on the same object
// load. start() tries inicia() straight away and then gathers consent, whose handler tries again;
// repeated attempts do no harm because _isInitialized records the progress. That state is static,
// so a later controller in the same process finds the SDK started and skips the start-up together
// with its first loads. A consent controller is needed throughout: without one, inicia() returns
// and gathering logs an error.
std::vector<std::string> GoogleMobileAdsController::TestDeviceIds;
// Goes from no value to false just before initialize(), then to true on success or back to no
// value on failure. ads_util::retry_refused_requests() acts only when it is true.
std::optional<bool> GoogleMobileAdsController::_isInitialized;

TQ_TYPE(GoogleMobileAdsController) {
  TypeInfo t = TypeBuilder<GoogleMobileAdsController>("GoogleMobileAdsController")
                   .field("cual", &GoogleMobileAdsController::cual)
                   .field("_consentController", &GoogleMobileAdsController::_consentController)
                   .field("test_device_id", &GoogleMobileAdsController::test_device_id)
                   .message("inicia", &GoogleMobileAdsController::inicia)
                   .message("ajustesdeprivacidad", &GoogleMobileAdsController::ajustesdeprivacidad)
                   .message("OpenAdInspector", &GoogleMobileAdsController::OpenAdInspector)
                   .message("OpenPrivacyOptions", &GoogleMobileAdsController::OpenPrivacyOptions);
  // The class-wide state belongs to no one controller; every one reads the same.
  ads_util::add_read_only_field(t, "TestDeviceIds", "list<string>", [](const Component&) {
    ValueList ids;
    for (const std::string& id : GoogleMobileAdsController::TestDeviceIds) ids.emplace_back(id);
    return Value(std::move(ids));
  });
  ads_util::add_read_only_field(t, "_isInitialized", "bool", [](const Component&) {
    const std::optional<bool>& s = GoogleMobileAdsController::_isInitialized;
    return s ? Value(*s) : Value();
  });
  return t;
}

void GoogleMobileAdsController::reset_for_tests() {
  TestDeviceIds.clear();
  _isInitialized.reset();
  // The kept retries are process-wide too and would otherwise carry over into the next run.
  ads_util::forget_refused_requests();
}

void GoogleMobileAdsController::awake() {
  // The host serves every scene of the run.
  keep_alive(game_object());
}

void GoogleMobileAdsController::start() {
  cual = 0;
  ads::set_ios_app_pause_on_background(true);
  ads::set_raise_ad_events_on_main_thread(true);
  // The list is static, so the first controller to start fills it, and the test_device_id of a
  // later one is not added. With an empty test_device_id it holds "SIMULATOR" alone.
  if (TestDeviceIds.empty()) {
    TestDeviceIds.push_back("SIMULATOR");
    if (!test_device_id.empty()) TestDeviceIds.push_back(test_device_id);
  }
  // Comes before inicia(), so the test devices are configured before the start-up can lead to a
  // load.
  ads::set_request_configuration(ads::RequestConfiguration{TestDeviceIds});
  // Consent stored by an earlier launch lets the SDK start before gathering ends.
  inicia();
  gather_consent();
}

GoogleMobileAdsConsentController* GoogleMobileAdsController::consent_controller() const {
  // The assigned reference wins; when it yields nothing, the component on this object is used.
  if (auto* c = _consentController.get()) return c;
  return game_object().get_component<GoogleMobileAdsConsentController>();
}

void GoogleMobileAdsController::gather_consent() {
  log_info("Google Mobile Ads gathering consent.");
  GoogleMobileAdsConsentController* consent = consent_controller();
  if (!consent) {
    log_error("GoogleMobileAdsController: no GoogleMobileAdsConsentController on " +
              game_object().name);
    return;
  }
  // Gathering can outlast this controller, for instance while a form is up, so the handler holds a
  // Ref and not a bare pointer.
  Ref<GoogleMobileAdsController> self(this);
  consent->GatherConsent([self](const std::optional<std::string>& error) {
    if (auto* me = self.get()) me->on_consent_gathered(error);
  });
}

void GoogleMobileAdsController::on_consent_gathered(const std::optional<std::string>& error) {
  if (error) {
    log_error("Failed to gather consent with error: " + *error);
  } else {
    log_info("Google Mobile Ads consent updated.");
  }
  // Tried after an error as well: consent stored earlier may still allow ads although this update
  // failed.
  inicia();
  // Loads the gate refused while consent was being asked again (the privacy
  // button during the start-up) are asked for now that it allows ads.
  ads_util::retry_refused_requests();
}

void GoogleMobileAdsController::inicia() {
  if (_isInitialized.has_value()) return;
  GoogleMobileAdsConsentController* consent = consent_controller();
  if (!consent || !consent->CanRequestAds()) return;

  log_info("iniciando ads");
  if (_isInitialized.has_value()) return;
  // Set before initialize(), so an inicia() that comes in before the callback finds a value and
  // does not start the SDK a second time.
  _isInitialized = false;
  log_info("Google Mobile Ads Initializing.");
  Ref<GoogleMobileAdsController> self(this);
  ads::initialize([self](std::optional<ads::InitializationStatus> status) {
    if (!status) {
      log_error("Google Mobile Ads initialization failed.");
      // The next inicia() tries again.
      _isInitialized.reset();
      return;
    }
    for (const auto& [adapter, adapter_status] : status->adapter_status_map)
      log_info("Adapter " + adapter + " is " + std::string(ads::name(adapter_status.state)));
    log_info("Google Mobile Ads initialization complete.");
    // Recorded even when the controller that asked is gone, since the SDK is up for the whole
    // process. The loads below need the controller's object and are skipped in that case.
    _isInitialized = true;
    GoogleMobileAdsController* me = self.get();
    if (!me) return;
    // The interstitial is asked for by a direct call, and only then does the message go to the
    // components on this object. A host without an interstitial controller still gets the message.
    if (auto* interstitial = me->game_object().get_component<InterstitialAdController>())
      interstitial->LoadAd();
    send_message(me->game_object(), "pide_publi1");
  });
}

void GoogleMobileAdsController::ajustesdeprivacidad() {
  // Must come before gathering, which would otherwise see the old answer and could complete
  // without a form. For a started SDK, inicia() then returns early, and loads refused in the
  // meantime come back through retry_refused_requests().
  ads::ump::ConsentInformation::reset();
  gather_consent();
}

void GoogleMobileAdsController::OpenAdInspector() {
  log_info("Opening ad Inspector.");
  ads::open_ad_inspector([](std::optional<ads::AdInspectorError> error) {
    if (error) {
      log_info("Ad Inspector failed to open with error: " + error->to_string());
    } else {
      log_info("Ad Inspector opened successfully.");
    }
  });
}

void GoogleMobileAdsController::OpenPrivacyOptions() {
  GoogleMobileAdsConsentController* consent = consent_controller();
  if (!consent) return;
  consent->ShowPrivacyOptionsForm([](const std::optional<std::string>& error) {
    if (error) log_error("Failed to show consent privacy form with error: " + *error);
  });
}

}  // namespace tq
