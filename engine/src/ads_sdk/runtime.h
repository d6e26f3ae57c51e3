// The simulated SDK's one state: settings, the clock and callback queue, the overlay on
// screen, the banner views, the consent status. Shared by the sources of src/ads_sdk only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ads_sdk.h"

namespace tq::ads::detail {

inline constexpr std::string_view kErrorDomain = "tq.ads";
inline constexpr std::string_view kAdapterName = "tq.ads.SimulatedNetwork";
inline constexpr std::string_view kTestAdMarker = "Test Ad";
inline constexpr std::string_view kConsentFileName = "ads_consent.json";

// One full-screen overlay: an ad being watched, or the consent form being answered.
struct AdSession {
  OverlayKind kind = OverlayKind::kInterstitial;
  bool open = true;
  // Ads.
  std::shared_ptr<FullScreenAd> ad;
  bool rewarded = false;
  std::function<void(Reward)> reward_handler;
  double reward_due = 0;  // unscaled time the countdown ends
  bool reward_paid = false;
  // The consent form.
  ump::CompletionHandler form_done;
};

struct BannerState {
  BannerView* view = nullptr;  // null once destroyed: the view's events are silenced
  std::string ad_unit_id;
  AdSize size;
  AdPosition position = AdPosition::kBottom;
  bool shown = true;
  bool loaded = false;
  bool impression_recorded = false;
  ResponseInfo response_info;
  uint64_t created = 0;  // creation order; the newest visible banner is the one drawn
};

struct ConsentState {
  ump::ConsentStatus status = ump::ConsentStatus::kUnknown;
  bool form_available = false;  // known after an update in this run
  // The answer of the last completed form (accept or decline), kept for later updates.
  std::optional<ConsentAnswer> completed;
};

struct Runtime {
  Config config;
  double now = 0;
  uint64_t next_seq = 0;
  // Keyed by (due time, submission number): iteration order is delivery order.
  std::map<std::pair<double, uint64_t>, std::function<void()>> queue;
  std::array<uint64_t, 4> fill_streams{};  // one per AdFormat, so formats do not disturb
                                           // each other's draws
  int startups = 0;
  bool initialized = false;
  uint64_t responses = 0;
  bool ios_pause = false;
  bool main_thread_events = false;
  RequestConfiguration request_configuration;
  std::shared_ptr<AdSession> overlay;
  std::vector<std::weak_ptr<BannerState>> banners;
  uint64_t banners_created = 0;
  ConsentState consent;
  std::string consent_dir;  // the data directory whose consent file was read

  // Queues `task` to run at now + delay_seconds (never inside the current pump).
  void post(double delay_seconds, std::function<void()> task);
  void reseed();
  // Whether a load of `format` gets an ad, drawn from the format's stream.
  bool draw_fill(AdFormat format);
  ResponseInfo make_response(const std::string& ad_unit_id);
};

Runtime& runtime();

AdError make_ad_error(AdErrorCode code, std::string message);

// Asks the simulated network for an ad: fill is drawn now, and after `delay` `answer` gets
// the response of a filled request, or the error.
using AdAnswer = std::function<void(std::optional<LoadAdError> error, ResponseInfo response)>;
void request_ad(AdFormat format, const std::string& ad_unit_id, AdAnswer answer);

// Closes an ad's overlay: pays a countdown that has ended but not yet paid, then reports
// closed (both on the next pump).
void close_ad_session(const std::shared_ptr<AdSession>& session);
// The form overlay is answered: status, file, then the show handler (next pump).
void finish_consent_form(const std::shared_ptr<AdSession>& session, ConsentAnswer answer);

// The consent file of Config::data_dir.
void read_consent_file(Runtime& rt);
void write_consent_file(const Runtime& rt);
void remove_consent_file(const Runtime& rt);

// A JSON string literal, quotes included.
std::string json_quote(std::string_view text);

// Calls a copy of `handler` (it may replace itself while running) when it is set.
template <typename F, typename... Args>
void call(const F& handler, Args&&... args) {
  if (!handler) return;
  F copy = handler;
  copy(std::forward<Args>(args)...);
}

}  // namespace tq::ads::detail
