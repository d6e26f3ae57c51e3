// Start-up, request configuration and the ad inspector of the simulated SDK.
#include "ads_sdk/runtime.h"

namespace tq::ads {

using detail::runtime;

void set_ios_app_pause_on_background(bool pause) {
  runtime().ios_pause = pause;
}
bool ios_app_pause_on_background() {
  return runtime().ios_pause;
}

void set_raise_ad_events_on_main_thread(bool on_main_thread) {
  runtime().main_thread_events = on_main_thread;
}
bool raise_ad_events_on_main_thread() {
  return runtime().main_thread_events;
}

void set_request_configuration(const RequestConfiguration& configuration) {
  runtime().request_configuration = configuration;
}
const RequestConfiguration& request_configuration() {
  return runtime().request_configuration;
}

void initialize(std::function<void(std::optional<InitializationStatus>)> handler) {
  detail::Runtime& rt = runtime();
  // Counted when called and not when answered, so overlapping starts each have their own number.
  ++rt.startups;
  // With init_failures = 2, calls 1 and 2 fail and call 3 succeeds if init_ok is set. The outcome
  // is fixed here, so a configure() during the delay does not change it.
  const bool fails = !rt.config.init_ok || rt.startups <= rt.config.init_failures;
  const double latency = rt.config.delay_seconds;
  rt.post(latency, [handler = std::move(handler), fails, latency] {
    if (fails) {
      detail::call(handler, std::nullopt);
      return;
    }
    // Set before the handler is called, so is_initialized() is already true inside it. A later
    // start that fails leaves it set.
    runtime().initialized = true;
    InitializationStatus status;
    status.adapter_status_map[std::string(detail::kAdapterName)] =
        AdapterStatus{AdapterState::kReady, "Simulated ad network, test ads only.", latency};
    detail::call(handler, std::optional<InitializationStatus>(std::move(status)));
  });
}

bool is_initialized() {
  return runtime().initialized;
}

void open_ad_inspector(std::function<void(std::optional<AdInspectorError>)> handler) {
  detail::Runtime& rt = runtime();
  // This failure is decided at the call, but the start-up check below waits for delivery. An
  // inspector opened while initialize() is still pending therefore works if the start has finished
  // by then.
  const bool fails = !rt.config.inspector_ok;
  rt.post(rt.config.delay_seconds, [handler = std::move(handler), fails] {
    std::optional<AdInspectorError> error;
    if (fails) {
      error = detail::make_ad_error(AdErrorCode::kInternalError,
                                    "The ad inspector could not be opened.");
    } else if (!runtime().initialized) {
      error =
          detail::make_ad_error(AdErrorCode::kNotInitialized, "The ads SDK has not been started.");
    }
    // An empty error tells the handler that the inspector opened.
    detail::call(handler, std::move(error));
  });
}

}  // namespace tq::ads
