// The advertising SDK and its user-consent platform, simulated inside the engine: no network
// and no third-party code. The game's ad components talk to it exactly as they would to a
// mobile ads SDK (start-up, formats, events, consent), and the simulation's answers (fill,
// errors, delays, the region, what the viewer does) come from a Config, so every path of the
// game's advertising can be driven from data/game.toml and the command line.
//
// Delivery. Nothing here blocks and nothing runs on another thread. Every answer and every
// event goes into one queue with a due time on the UNSCALED clock (so a paused game still
// gets its ads answered); the engine calls pump() once per frame and pump() runs what is due,
// in order of due time, then of submission. A call made between pumps is timed from the
// latest pump. A callback queued while pump() runs never runs in that same pump, even when
// it is due at once: it waits for the next frame, so a handler that starts a new request can
// never spin inside one frame. No callback ever runs inside the call that asked for it.
//
// Full-screen ads and the consent form are overlays (current_overlay()) that the window draws
// and the player closes or answers; the banner is a strip (current_banner()). In headless
// runs (Config::interactive false) the simulated viewer closes ads after `watch` seconds and
// answers the consent form with `consent` after `answer` seconds.
//
// The SDK writes no log lines of its own except for real problems (the consent file cannot
// be read or written); the game's components log every step, using the text forms below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq::ads {

// ------------------------------------------------------------------ simulation settings

enum class Region { kOther, kEea };
// The viewer's answer to the consent form. Accept and decline both complete the form (the
// status becomes obtained, personalised or not); dismiss closes it unanswered.
enum class ConsentAnswer { kAccept, kDecline, kDismiss };

// Keys of `--ads KEY=VALUE,...` and of the [ads] table of data/game.toml (a nested TOML
// table such as [ads.fill] gives the dotted keys "fill.banner" and so on):
//   region=eea|other         where the player is; consent is required in eea
//   consent=accept|decline|dismiss
//                            the headless viewer's answer to a consent form
//   answer=SECONDS           how long the headless viewer takes to answer it
//   init=ok|fail             every start-up succeeds / fails
//   init_failures=N          the first N start-ups fail, later ones succeed
//   update=ok|error          consent information updates answer / fail
//   form=ok|error            consent forms load and show / fail to
//   inspector=ok|error       the ad inspector opens / fails to
//   fill.interstitial=F, fill.rewarded=F, fill.rewarded_interstitial=F, fill.banner=F
//                            share of loads that get an ad, 0 (never) to 1 (always)
//   delay=SECONDS            until a start-up, load, consent update or form load answers
//   watch=SECONDS            the headless viewer stays this long on a full-screen ad, then
//                            closes it
//   reward_length=SECONDS    a rewarded ad pays once it has been on screen this long
//   reward.amount=X, reward.type=TEXT
//                            the reward a rewarded ad pays
//   paid.micros=N, paid.currency=TEXT
//                            the value of each impression, in millionths of the currency
//   click=true|false         the headless viewer taps every ad once it is on screen
//   seed=N                   seeds the fill draws (for fill strictly between 0 and 1)
// Seconds are 0 to 3600; init_failures 0 to 1000; reward.amount 0 to 1000000; paid.micros 0
// to 10^12 (a million in the currency); texts 1 to 64 characters; seed any whole number 0 or more.
struct Config {
  Region region = Region::kOther;
  ConsentAnswer consent = ConsentAnswer::kAccept;
  double answer_seconds = 1.0;
  bool init_ok = true;
  int init_failures = 0;
  bool update_ok = true;
  bool form_ok = true;
  bool inspector_ok = true;
  double fill_interstitial = 1.0;
  double fill_rewarded = 1.0;
  double fill_rewarded_interstitial = 1.0;
  double fill_banner = 1.0;
  double delay_seconds = 0.2;
  double watch_seconds = 6.0;  // longer than reward_length: the default viewer earns rewards
  double reward_seconds = 5.0;
  double reward_amount = 10.0;
  std::string reward_type = "coins";
  int64_t paid_micros = 1000;
  std::string currency_code = "USD";
  bool click = false;
  uint64_t seed = 1;

  // Set by the app, not by keys: a player is there to close overlays and answer the form
  // (the window), or the simulated viewer does it (headless).
  bool interactive = false;
  // Where the consent status is kept between runs (file ads_consent.json). Empty: in memory.
  std::string data_dir;
};

// Sets one key (see the table above) from its text; a TOML number or bool is passed as its
// text. On failure leaves `config` as it was and puts into `error` one line naming the key
// and what was expected; the caller adds the file and line or the flag.
bool apply_ads_option(std::string_view key, std::string_view value, Config& config,
                      std::string& error);
// Parses "KEY=VALUE,KEY=VALUE" (blanks around items are ignored; "" sets nothing). All or
// nothing: on failure `config` is unchanged.
bool parse_ads_options(std::string_view text, Config& config, std::string& error);

// Installs the settings. A new data_dir reads the consent status stored there.
void configure(const Config& config);
const Config& config();

// Runs the callbacks due at `unscaled_now` (seconds, never decreasing). Once per frame.
void pump(double unscaled_now);
// The time given to the latest pump.
double now();
// Callbacks waiting in the queue (for tests and state dumps).
std::size_t pending_callbacks();

// Forgets everything held in memory (queue, ads on screen, consent, settings, the clock),
// as a fresh process would start; the consent file stays where it is.
void reset_for_tests();

// ------------------------------------------------------------------------- overlays

enum class OverlayKind { kInterstitial, kRewarded, kRewardedInterstitial, kConsentForm };
std::string_view name(OverlayKind kind);  // "Interstitial", "Rewarded", ...

// What the window draws for the full-screen overlay.
struct OverlayInfo {
  OverlayKind kind = OverlayKind::kInterstitial;
  std::string marker;                // "Test Ad" on ads, empty on the consent form
  std::string ad_unit_id;            // ads only
  bool has_countdown = false;        // rewarded kinds
  double seconds_left = 0;           // of the reward countdown; 0 once the reward is earned
  std::string question;              // the consent form's text
  std::vector<std::string> answers;  // the form's three buttons, in ConsentAnswer order
};
std::optional<OverlayInfo> current_overlay();
// The player closes the ad on screen (a rewarded ad pays only if its countdown has ended).
// On the consent form it counts as dismissing it. Nothing on screen: nothing happens.
void overlay_close();
// The player taps the ad on screen: its clicked event.
void overlay_click();
// The player answers the consent form on screen; ignored when no form is up.
void consent_form_answer(ConsentAnswer answer);

enum class AdPosition { kTop, kBottom };

// The banner strip the window draws: the most recently created banner view that is loaded
// and shown.
struct BannerInfo {
  std::string ad_unit_id;
  int width = 0;  // density-independent pixels; -1 for the full width of the screen
  int height = 0;
  AdPosition position = AdPosition::kBottom;
  std::string marker;  // "Test Ad"
};
std::optional<BannerInfo> current_banner();
// The same into `out`, whose strings keep their memory (the window asks on every frame);
// false, and `out` untouched, when no banner shows.
bool current_banner(BannerInfo& out);
// Where that banner sits and how big it is, without its texts: what the layout asks for
// on every frame (nothing copied, nothing allocated).
struct BannerStrip {
  int width = 0;  // as BannerInfo::width
  int height = 0;
  AdPosition position = AdPosition::kBottom;
};
std::optional<BannerStrip> current_banner_strip();
// The player taps the banner: clicked, then full-screen content opened and closed (the
// simulated landing page comes and goes at once).
void banner_click();

// ----------------------------------------------------------------------- mobile ads

// Error codes of ads and of the ad inspector.
enum class AdErrorCode : int {
  kInternalError = 0,
  kInvalidRequest = 1,
  kNetworkError = 2,
  kNoFill = 3,
  kAdReused = 4,        // a full-screen ad shown a second time
  kAdNotReady = 5,      // destroyed, or another overlay is on screen
  kNotInitialized = 6,  // the ad inspector before a successful start-up
};

struct AdError {
  int code = 0;
  std::string message;
  std::string domain;
  // One line: { "Code": 3, "Message": "No fill.", "Domain": "...", "Cause": "null" }
  std::string to_string() const;
};
using AdInspectorError = AdError;

// What the ad network answered to one request.
struct ResponseInfo {
  std::string response_id;  // empty: no response (to_string() gives "")
  std::string adapter_class_name;
  std::string ad_unit_id;
  int64_t latency_millis = 0;
  // One line: { "Response ID": "...", "Mediation Adapter Class Name": "...", ... }
  std::string to_string() const;
};

struct LoadAdError : AdError {
  ResponseInfo response_info;
  // AdError's line with "Response Info" added before the closing brace.
  std::string to_string() const;
};

struct AdRequest {
  std::map<std::string, std::string> extras;  // e.g. "npa" = "1": non-personalised ads
};

struct Reward {
  double amount = 0;
  std::string type;
};

struct AdValue {
  int64_t value = 0;  // millionths of a currency unit
  std::string currency_code;
};

enum class AdapterState { kNotReady, kReady };
std::string_view name(AdapterState state);  // "NotReady", "Ready"

struct AdapterStatus {
  AdapterState state = AdapterState::kNotReady;
  std::string description;
  double latency_seconds = 0;
};

struct InitializationStatus {
  std::map<std::string, AdapterStatus> adapter_status_map;  // adapter name -> status
  // One line: { "name": { "State": "Ready", "Description": "...", "Latency": 200 }, ... }
  std::string to_string() const;
};

struct RequestConfiguration {
  std::vector<std::string> test_device_ids;
};

// Stored for the game to set as it would on a phone; the simulation already pauses nothing
// and delivers everything on the main thread.
void set_ios_app_pause_on_background(bool pause);
bool ios_app_pause_on_background();
void set_raise_ad_events_on_main_thread(bool on_main_thread);
bool raise_ad_events_on_main_thread();
void set_request_configuration(const RequestConfiguration& configuration);
const RequestConfiguration& request_configuration();

// Starts the SDK: after `delay`, the handler receives the adapters' status, or nothing when
// the start-up failed. May be called again (after a failure, to retry).
void initialize(std::function<void(std::optional<InitializationStatus>)> handler);
// True after a start-up succeeded.
bool is_initialized();
// After `delay`: nothing (opened) or an error (not started, or inspector=error).
void open_ad_inspector(std::function<void(std::optional<AdInspectorError>)> handler);

enum class AdFormat { kInterstitial, kRewarded, kRewardedInterstitial, kBanner };

namespace detail {
struct BannerState;
}  // namespace detail

// What the three full-screen formats share. An ad is got from its format's load(), shown at
// most once, then spent: a later show() fires on_ad_full_screen_content_failed. While on
// screen it reports opened, impression recorded and paid (next frame, in that order), clicked
// when tapped, and closed when the viewer closes it. destroy() spends an ad; one already on
// screen stays up until closed and still reports its remaining events.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
 public:
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;
  virtual ~FullScreenAd() = default;

  // Loaded, not yet shown, not destroyed.
  bool can_show_ad() const;
  void destroy();
  ResponseInfo get_response_info() const { return response_info_; }
  AdFormat format() const { return format_; }
  const std::string& ad_unit_id() const { return ad_unit_id_; }
  // The request this ad was loaded with.
  const AdRequest& request() const { return request_; }

  std::function<void(AdValue)> on_ad_paid;
  std::function<void()> on_ad_impression_recorded;
  std::function<void()> on_ad_clicked;
  std::function<void()> on_ad_full_screen_content_opened;
  std::function<void()> on_ad_full_screen_content_closed;
  std::function<void(AdError)> on_ad_full_screen_content_failed;

 protected:
  FullScreenAd(AdFormat format, std::string ad_unit_id, AdRequest request,
               ResponseInfo response_info);
  // Rewarded formats pass their reward handler; the interstitial passes none.
  void show_content(std::function<void(Reward)> reward_handler);

 private:
  enum class State { kReady, kSpent, kDestroyed };

  AdFormat format_;
  std::string ad_unit_id_;
  AdRequest request_;
  ResponseInfo response_info_;
  State state_ = State::kReady;
};

class InterstitialAd : public FullScreenAd {
 public:
  using LoadHandler =
      std::function<void(std::shared_ptr<InterstitialAd>, std::optional<LoadAdError>)>;
  static void load(const std::string& ad_unit_id, const AdRequest& request, LoadHandler handler);
  void show() { show_content(nullptr); }

 private:
  using FullScreenAd::FullScreenAd;
};

class RewardedAd : public FullScreenAd {
 public:
  using LoadHandler = std::function<void(std::shared_ptr<RewardedAd>, std::optional<LoadAdError>)>;
  static void load(const std::string& ad_unit_id, const AdRequest& request, LoadHandler handler);
  // The reward handler runs (before closed) once the ad has been on screen for its length.
  void show(std::function<void(Reward)> reward_handler) { show_content(std::move(reward_handler)); }

 private:
  using FullScreenAd::FullScreenAd;
};

class RewardedInterstitialAd : public FullScreenAd {
 public:
  using LoadHandler =
      std::function<void(std::shared_ptr<RewardedInterstitialAd>, std::optional<LoadAdError>)>;
  static void load(const std::string& ad_unit_id, const AdRequest& request, LoadHandler handler);
  void show(std::function<void(Reward)> reward_handler) { show_content(std::move(reward_handler)); }

 private:
  using FullScreenAd::FullScreenAd;
};

struct AdSize {
  int width = 320;  // -1: the full width of the screen
  int height = 50;
  static AdSize banner() { return {320, 50}; }
  static AdSize smart_banner() { return {-1, 50}; }
};

// A banner strip. Shown from creation (hide() and show() toggle it); each load_ad answers
// with on_banner_ad_loaded or on_banner_ad_load_failed after `delay`. A loaded ad records
// its impression (and is paid) the first time it is on screen. Destroying the view (or the
// object) silences it: no event of it runs afterwards.
class BannerView {
 public:
  BannerView(std::string ad_unit_id, AdSize size, AdPosition position);
  ~BannerView();
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  void load_ad(const AdRequest& request);
  void show();
  void hide();
  void destroy();
  ResponseInfo get_response_info() const;
  bool is_visible() const;  // shown, holding an ad, not destroyed

  std::function<void()> on_banner_ad_loaded;
  std::function<void(LoadAdError)> on_banner_ad_load_failed;
  std::function<void(AdValue)> on_ad_paid;
  std::function<void()> on_ad_impression_recorded;
  std::function<void()> on_ad_clicked;
  std::function<void()> on_ad_full_screen_content_opened;
  std::function<void()> on_ad_full_screen_content_closed;

 private:
  std::shared_ptr<detail::BannerState> state_;
};

}  // namespace tq::ads

// ------------------------------------------------------------------ consent platform
namespace tq::ads::ump {

enum class ConsentStatus { kUnknown, kNotRequired, kRequired, kObtained };
std::string_view name(ConsentStatus status);  // "Unknown", "NotRequired", "Required", "Obtained"

enum class DebugGeography { kDisabled, kEea, kNotEea };

struct ConsentDebugSettings {
  // kEea / kNotEea override the configured region for this update.
  DebugGeography debug_geography = DebugGeography::kDisabled;
  std::vector<std::string> test_device_hashed_ids;
};

struct ConsentRequestParameters {
  bool tag_for_under_age_of_consent = false;  // kept with the request; does not change answers
  ConsentDebugSettings consent_debug_settings;
};

enum class FormErrorCode : int {
  kInternalError = 1,
  kNetworkError = 2,
  kInvalidOperation = 3,  // no form for this user, a form used twice, something else on screen
};

struct FormError {
  int code = 0;
  std::string message;
  std::string to_string() const;  // "Error 2: message"
};

using CompletionHandler = std::function<void(std::optional<FormError>)>;

// The consent status lives here and in DATA_DIR/ads_consent.json, so it is known at once on
// the next launch, before any update. Outside the EEA an update makes it not required (no
// form); in the EEA it is required until a form is completed, then obtained.
class ConsentInformation {
 public:
  // After `delay`: the status for the player's region, or a FormError (update=error) that
  // leaves the status and form availability as they were.
  static void update(const ConsentRequestParameters& parameters, CompletionHandler handler);
  // At once: status unknown, no form available, the stored status deleted.
  static void reset();
  static ConsentStatus consent_status();
  // Obtained or not required.
  static bool can_request_ads();
  // Known only after an update in this run.
  static bool is_consent_form_available();
};

// A consent form: loaded once, shown once. Showing it puts the form overlay up; the handler
// runs (without an error) when the player has answered or dismissed it.
class ConsentForm {
 public:
  using LoadHandler = std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)>;
  // After `delay`: a form, or an error (no form available, or form=error).
  static void load(LoadHandler handler);
  void show(CompletionHandler handler);
  // When the status is required: loads and shows a form, answering when it is done; otherwise
  // answers at once (next frame) with no error.
  static void load_and_show_consent_form_if_required(CompletionHandler handler);
  // Where a form is available (the EEA): loads and shows it; otherwise an error.
  static void show_privacy_options_form(CompletionHandler handler);

 private:
  ConsentForm() = default;
  bool used_ = false;
};

}  // namespace tq::ads::ump
