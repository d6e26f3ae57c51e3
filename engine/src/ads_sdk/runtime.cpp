// The simulated SDK's clock and callback queue, fill draws, overlays and text forms.
#include "ads_sdk/runtime.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

namespace tq::ads {
namespace detail {

namespace {

// SplitMix64: small, fast, and the same sequence on every platform and compiler.
uint64_t next_random(uint64_t& state) {
  // Only this addition changes the stored state; the steps below scramble a copy. The arithmetic
  // is unsigned, so it wraps without undefined behaviour.
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double fill_of(const Config& config, AdFormat format) {
  switch (format) {
    case AdFormat::kInterstitial:
      return config.fill_interstitial;
    case AdFormat::kRewarded:
      return config.fill_rewarded;
    case AdFormat::kRewardedInterstitial:
      return config.fill_rewarded_interstitial;
    case AdFormat::kBanner:
      return config.fill_banner;
  }
  // Reached only by a value outside the enum. Returning 1.0 makes draw_fill answer before it uses
  // the format as an index into fill_streams.
  return 1.0;
}

}  // namespace

Runtime& runtime() {
  static Runtime instance = [] {
    Runtime rt;
    // The streams start as zeros, so they are seeded from the default config before anything can
    // draw from them.
    rt.reseed();
    return rt;
  }();
  return instance;
}

void Runtime::post(double delay_seconds, std::function<void()> task) {
  // A negative delay counts as 0, so no task is due before the current time. The growing sequence
  // number keeps keys unique and runs tasks with equal due times in the order they were posted.
  const double due = now + (delay_seconds > 0 ? delay_seconds : 0);
  queue.emplace(std::make_pair(due, next_seq++), std::move(task));
}

void Runtime::reseed() {
  for (std::size_t i = 0; i < fill_streams.size(); ++i) {
    // The index term gives each format its own starting point under one seed. Calling this again
    // restarts all the sequences.
    fill_streams[i] = config.seed * 0x100000001B3ull + i * 0x9E3779B97F4A7C15ull;
  }
}

bool Runtime::draw_fill(AdFormat format) {
  const double fill = fill_of(config, format);
  // A certain outcome returns before the stream is touched, so loads at fill 1 or 0 do not shift
  // later draws of that format.
  if (fill >= 1.0) return true;
  if (fill <= 0.0) return false;
  uint64_t& stream = fill_streams[static_cast<std::size_t>(format)];
  // The shift keeps the top 53 bits, which a double holds exactly, so u stays below 1. With fill =
  // 0.25 a draw of 0.1 is filled and one of exactly 0.25 is not.
  const double u = static_cast<double>(next_random(stream) >> 11) * 0x1.0p-53;  // [0, 1)
  return u < fill;
}

ResponseInfo Runtime::make_response(const std::string& ad_unit_id) {
  ResponseInfo info;
  // Incremented before use, so the first id is "sim-1". request_ad calls this on delivery, so ids
  // follow the order of answers, not of requests.
  info.response_id = "sim-" + std::to_string(++responses);
  info.adapter_class_name = std::string(kAdapterName);
  info.ad_unit_id = ad_unit_id;
  info.latency_millis = std::llround(config.delay_seconds * 1000.0);
  return info;
}

AdError make_ad_error(AdErrorCode code, std::string message) {
  return AdError{static_cast<int>(code), std::move(message), std::string(kErrorDomain)};
}

void request_ad(AdFormat format, const std::string& ad_unit_id, AdAnswer answer) {
  Runtime& rt = runtime();
  std::optional<LoadAdError> error;
  // Tested before the draw, so a request with an empty id does not use up a random number.
  if (ad_unit_id.empty()) {
    error.emplace();
    // Assigns only the AdError part. The response info stays empty, which LoadAdError::to_string()
    // prints as "null".
    static_cast<AdError&>(*error) =
        make_ad_error(AdErrorCode::kInvalidRequest, "Invalid ad unit ID.");
  } else if (!rt.draw_fill(format)) {
    error.emplace();
    static_cast<AdError&>(*error) = make_ad_error(AdErrorCode::kNoFill, "No fill.");
  }
  rt.post(rt.config.delay_seconds,
          [answer = std::move(answer), error = std::move(error), ad_unit_id] {
            if (error) {
              call(answer, error, ResponseInfo{});
            } else {
              call(answer, std::nullopt, runtime().make_response(ad_unit_id));
            }
          });
}

void close_ad_session(const std::shared_ptr<AdSession>& session) {
  Runtime& rt = runtime();
  // The timed close and a call to overlay_close() can both reach the same session; this makes the
  // second a no-op, so closed is reported once.
  if (!session->open) return;
  session->open = false;
  // The screen is freed before the closed event is delivered, so its handler can show the next ad
  // at once.
  if (rt.overlay == session) rt.overlay.reset();
  // The countdown ended at this pump's time but its payment is still queued behind us:
  // the viewer did stay the length, so pay before closing.
  if (session->rewarded && !session->reward_paid && rt.now >= session->reward_due) {
    // With reward_seconds = 0, a close straight after the show arrives here with now equal to
    // reward_due. The queued pay_reward later finds the session closed and returns.
    session->reward_paid = true;
    rt.post(0, [session] {
      const Config& c = runtime().config;
      call(session->reward_handler, Reward{c.reward_amount, c.reward_type});
    });
  }
  // Posted after the reward with the same delay, so the reward handler runs before the closed
  // handler.
  rt.post(0, [ad = session->ad] { call(ad->on_ad_full_screen_content_closed); });
}

std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Where char is signed, the bytes of non-ASCII UTF-8 text are negative and would pass the test
    // for control characters below. As unsigned values they are copied through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace detail

using detail::runtime;

void configure(const Config& config) {
  detail::Runtime& rt = runtime();
  // Compared before the config is overwritten. Applying other settings with the same seed lets the
  // fill sequences continue where they were.
  const bool new_seed = rt.config.seed != config.seed;
  rt.config = config;
  if (new_seed) rt.reseed();
  // The consent file is read again only when the directory changes, so other calls leave the
  // consent state in memory alone.
  if (config.data_dir != rt.consent_dir) {
    rt.consent_dir = config.data_dir;
    detail::read_consent_file(rt);
  }
}

const Config& config() {
  return runtime().config;
}

void pump(double unscaled_now) {
  detail::Runtime& rt = runtime();
  // The clock never runs backwards: an earlier time is ignored, though tasks already due still
  // run.
  if (unscaled_now > rt.now) rt.now = unscaled_now;
  // Only what was queued before this pump began may run in it.
  const uint64_t limit = rt.next_seq;
  // The search restarts from the front each time, because a task may add or remove queue entries
  // and leave an old iterator invalid.
  for (;;) {
    auto it = rt.queue.begin();
    while (it != rt.queue.end() && it->first.first <= rt.now && it->first.second >= limit) ++it;
    // Entries numbered at or above limit were skipped and stay queued. If limit is 7 and a task
    // posts with no delay, the new task gets number 7 or higher and waits for the next pump.
    if (it == rt.queue.end() || it->first.first > rt.now) break;
    // The task leaves the queue before it runs, so it can post, or even pump again, without being
    // run twice.
    std::function<void()> task = std::move(it->second);
    rt.queue.erase(it);
    task();
  }
}

double now() {
  return runtime().now;
}

std::size_t pending_callbacks() {
  return runtime().queue.size();
}

void reset_for_tests() {
  detail::Runtime& rt = runtime();
  // Move the old state out first: destroying queued callbacks may release ads and views.
  detail::Runtime old = std::move(rt);
  // The old state is destroyed only when this function returns, so destructors that call into the
  // runtime find a fresh, valid one.
  rt = detail::Runtime{};
  rt.reseed();
}

std::string_view name(OverlayKind kind) {
  switch (kind) {
    case OverlayKind::kInterstitial:
      return "Interstitial";
    case OverlayKind::kRewarded:
      return "Rewarded";
    case OverlayKind::kRewardedInterstitial:
      return "RewardedInterstitial";
    case OverlayKind::kConsentForm:
      return "ConsentForm";
  }
  return "";
}

std::optional<OverlayInfo> current_overlay() {
  const detail::Runtime& rt = runtime();
  const auto& s = rt.overlay;
  if (!s) return std::nullopt;
  OverlayInfo info;
  info.kind = s->kind;
  // A consent form is handled and returned first because its session has no ad, and the lines
  // below dereference s->ad.
  if (s->kind == OverlayKind::kConsentForm) {
    info.question =
        "Tanqueta asks for your consent to use your personal data to show you personalised "
        "ads.";
    info.answers = {"Consent", "Do not consent", "Close"};
    return info;
  }
  info.marker = std::string(detail::kTestAdMarker);
  info.ad_unit_id = s->ad->ad_unit_id();
  info.has_countdown = s->rewarded;
  // Measured against the pump's clock and held at zero: with reward_due 105 it gives 2 at 103 and
  // 0 at 107 if the reward is still unpaid.
  if (s->rewarded && !s->reward_paid) info.seconds_left = std::max(0.0, s->reward_due - rt.now);
  return info;
}

void overlay_close() {
  // A copy and not a reference: closing resets the runtime's overlay, and this pointer keeps the
  // session alive and non-null until the call is done.
  const std::shared_ptr<detail::AdSession> s = runtime().overlay;
  if (!s) return;
  if (s->kind == OverlayKind::kConsentForm) {
    // Closing the form without choosing counts as a dismissal, so the form is still finished.
    detail::finish_consent_form(s, ConsentAnswer::kDismiss);
  } else {
    detail::close_ad_session(s);
  }
}

void overlay_click() {
  const std::shared_ptr<detail::AdSession> s = runtime().overlay;
  if (!s || s->kind == OverlayKind::kConsentForm) return;
  // The overlay stays open, and each call queues one more click event for the next pump.
  runtime().post(0, [ad = s->ad] { detail::call(ad->on_ad_clicked); });
}

void consent_form_answer(ConsentAnswer answer) {
  const std::shared_ptr<detail::AdSession> s = runtime().overlay;
  if (!s || s->kind != OverlayKind::kConsentForm) return;
  detail::finish_consent_form(s, answer);
}

// ------------------------------------------------------------------------- text forms

std::string AdError::to_string() const {
  return "{ \"Code\": " + std::to_string(code) + ", \"Message\": " + detail::json_quote(message) +
         ", \"Domain\": " + detail::json_quote(domain) + ", \"Cause\": \"null\" }";
}

std::string LoadAdError::to_string() const {
  std::string text = AdError::to_string();
  const std::string response = response_info.to_string();
  // Relies on AdError::to_string() ending in exactly a space and a brace. If that ending changes,
  // this cut has to change with it.
  text.resize(text.size() - 2);  // drop " }"
  text += ", \"Response Info\": " + (response.empty() ? std::string("\"null\"") : response) + " }";
  return text;
}

std::string ResponseInfo::to_string() const {
  // An empty id marks a request that got no response; LoadAdError::to_string() depends on the
  // empty text to print "null".
  if (response_id.empty()) return "";
  return "{ \"Response ID\": " + detail::json_quote(response_id) +
         ", \"Mediation Adapter Class Name\": " + detail::json_quote(adapter_class_name) +
         ", \"Ad Unit ID\": " + detail::json_quote(ad_unit_id) +
         ", \"Latency\": " + std::to_string(latency_millis) + " }";
}

std::string_view name(AdapterState state) {
  return state == AdapterState::kReady ? "Ready" : "NotReady";
}

std::string InitializationStatus::to_string() const {
  std::string text = "{";
  bool first = true;
  for (const auto& [adapter, status] : adapter_status_map) {
    // The first entry follows the brace with a space and later ones with a comma. With no adapters
    // first stays true, and the result is "{}".
    text += first ? " " : ", ";
    first = false;
    text +=
        detail::json_quote(adapter) + ": { \"State\": " + detail::json_quote(name(status.state)) +
        ", \"Description\": " + detail::json_quote(status.description) +
        ", \"Latency\": " + std::to_string(std::llround(status.latency_seconds * 1000.0)) + " }";
  }
  text += first ? "}" : " }";
  return text;
}

}  // namespace tq::ads
