// The simulation's settings from text: `--ads KEY=VALUE,...` and the [ads] table of game.toml.
#include <charconv>
#include <cmath>
#include <limits>

#include "ads_sdk/runtime.h"

namespace tq::ads {

namespace {

// The result is a view into the caller's text, not a copy, so it is valid only as long as that
// text is.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool parse_number(std::string_view text, double& out) {
  // std::from_chars does not accept a leading plus, so it is dropped here and "+5" reads as 5.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing text such as "5s", and isfinite refuses "inf" and "nan", which
  // from_chars would accept. Empty text fails through ec. On failure out keeps its old value.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return false;
  }
  out = value;
  return true;
}

template <typename Int>
bool parse_integer(std::string_view text, Int& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  Int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The ec test also catches a number too large for Int, so an overflowing value is refused and
  // not wrapped.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  out = value;
  return true;
}

// Each setter returns false when the text is not one of the values `expected` describes.
struct Option {
  std::string_view key;
  // Completes the error message "expected ..." in apply_ads_option, so it has to describe exactly
  // what the setter accepts.
  std::string_view expected;
  bool (*set)(std::string_view value, Config& config);
};

// The match is exact and case-sensitive: "OK" is refused where "ok" is expected. Other text leaves
// out unchanged.
bool set_choice(std::string_view value, std::string_view yes, std::string_view no, bool& out) {
  if (value == yes) {
    out = true;
  } else if (value == no) {
    out = false;
  } else {
    return false;
  }
  return true;
}

// The ranges a run can play: an hour is longer than any wait the game would sit through,
// and no figure is so large that the network's sums on it could overflow.
constexpr double kMaxSeconds = 3600;
constexpr int kMaxInitFailures = 1000;
constexpr double kMaxRewardAmount = 1e6;
constexpr int64_t kMaxPaidMicros = 1'000'000'000'000;  // a million in the currency
// Compared with size(), so it counts bytes: a character that takes several bytes in UTF-8 uses up
// several of the 64.
constexpr std::size_t kMaxTextLength = 64;

bool set_seconds(std::string_view value, double& out) {
  double v = 0;
  // Both ends are allowed. A delay of 0 still means the next pump, because post never runs a task
  // at once.
  if (!parse_number(value, v) || v < 0 || v > kMaxSeconds) return false;
  out = v;
  return true;
}

// The two ends are exact: Runtime::draw_fill refuses every load at 0 and fills every load at 1
// without drawing a random number.
bool set_fill(std::string_view value, double& out) {
  double v = 0;
  if (!parse_number(value, v) || v < 0 || v > 1) return false;
  out = v;
  return true;
}

// The limits are repeated here as words, so a change to kMaxSeconds needs the same change in this
// text.
constexpr std::string_view kSeconds = "a number of seconds from 0 to 3600";
constexpr std::string_view kFill = "a number from 0 to 1";

// One row is all an option needs: the lookup, the error text and the list of known keys are taken
// from this table. Its order is the order in which known_keys() lists them.
const Option kOptions[] = {
    {"region", "eea or other",
     [](std::string_view v, Config& c) {
       bool eea = false;
       if (!set_choice(v, "eea", "other", eea)) return false;
       c.region = eea ? Region::kEea : Region::kOther;
       return true;
     }},
    {"consent", "accept, decline or dismiss",
     [](std::string_view v, Config& c) {
       if (v == "accept") {
         c.consent = ConsentAnswer::kAccept;
       } else if (v == "decline") {
         c.consent = ConsentAnswer::kDecline;
       } else if (v == "dismiss") {
         c.consent = ConsentAnswer::kDismiss;
       } else {
         return false;
       }
       return true;
     }},
    {"answer", kSeconds,
     [](std::string_view v, Config& c) { return set_seconds(v, c.answer_seconds); }},
    {"init", "ok or fail",
     [](std::string_view v, Config& c) { return set_choice(v, "ok", "fail", c.init_ok); }},
    {"init_failures", "a whole number from 0 to 1000",
     [](std::string_view v, Config& c) {
       // Parsed into a local first, so a number outside the range never reaches the config.
       int n = 0;
       if (!parse_integer(v, n) || n < 0 || n > kMaxInitFailures) return false;
       c.init_failures = n;
       return true;
     }},
    {"update", "ok or error",
     [](std::string_view v, Config& c) { return set_choice(v, "ok", "error", c.update_ok); }},
    {"form", "ok or error",
     [](std::string_view v, Config& c) { return set_choice(v, "ok", "error", c.form_ok); }},
    {"inspector", "ok or error",
     [](std::string_view v, Config& c) { return set_choice(v, "ok", "error", c.inspector_ok); }},
    {"fill.interstitial", kFill,
     [](std::string_view v, Config& c) { return set_fill(v, c.fill_interstitial); }},
    {"fill.rewarded", kFill,
     [](std::string_view v, Config& c) { return set_fill(v, c.fill_rewarded); }},
    {"fill.rewarded_interstitial", kFill,
     [](std::string_view v, Config& c) { return set_fill(v, c.fill_rewarded_interstitial); }},
    {"fill.banner", kFill,
     [](std::string_view v, Config& c) { return set_fill(v, c.fill_banner); }},
    {"delay", kSeconds,
     [](std::string_view v, Config& c) { return set_seconds(v, c.delay_seconds); }},
    {"watch", kSeconds,
     [](std::string_view v, Config& c) { return set_seconds(v, c.watch_seconds); }},
    {"reward_length", kSeconds,
     [](std::string_view v, Config& c) { return set_seconds(v, c.reward_seconds); }},
    {"reward.amount", "a number from 0 to 1000000",
     [](std::string_view v, Config& c) {
       // Fractions are accepted here, so 2.5 is a valid amount, while paid.micros below takes
       // whole numbers only.
       double amount = 0;
       if (!parse_number(v, amount) || amount < 0 || amount > kMaxRewardAmount) return false;
       c.reward_amount = amount;
       return true;
     }},
    {"reward.type", "a text of 1 to 64 characters",
     [](std::string_view v, Config& c) {
       // From an option list the text arrives trimmed and cannot hold a comma, which would have
       // ended the item. A direct call to apply_ads_option has neither limit.
       if (v.empty() || v.size() > kMaxTextLength) return false;
       c.reward_type = std::string(v);
       return true;
     }},
    {"paid.micros", "a whole number from 0 to 1000000000000",
     [](std::string_view v, Config& c) {
       int64_t micros = 0;
       if (!parse_integer(v, micros) || micros < 0 || micros > kMaxPaidMicros) return false;
       c.paid_micros = micros;
       return true;
     }},
    {"paid.currency", "a text of 1 to 64 characters",
     [](std::string_view v, Config& c) {
       if (v.empty() || v.size() > kMaxTextLength) return false;
       c.currency_code = std::string(v);
       return true;
     }},
    {"click", "true or false",
     [](std::string_view v, Config& c) { return set_choice(v, "true", "false", c.click); }},
    {"seed", "a whole number, 0 or more",
     [](std::string_view v, Config& c) { return parse_integer(v, c.seed); }},
};

std::string known_keys() {
  std::string keys;
  for (const Option& o : kOptions) {
    if (!keys.empty()) keys += ", ";
    keys += o.key;
  }
  return keys;
}

}  // namespace

bool apply_ads_option(std::string_view key, std::string_view value, Config& config,
                      std::string& error) {
  for (const Option& o : kOptions) {
    if (o.key != key) continue;
    // The setter works on a copy, so a refused value leaves the caller's config as it was.
    Config changed = config;
    if (!o.set(value, changed)) {
      // For fill.banner=2 this reads: ads option "fill.banner": expected a number from 0 to 1, got
      // "2".
      error = "ads option \"" + std::string(key) + "\": expected " + std::string(o.expected) +
              ", got \"" + std::string(value) + "\"";
      return false;
    }
    config = std::move(changed);
    return true;
  }
  error = "unknown ads option \"" + std::string(key) + "\" (known: " + known_keys() + ")";
  return false;
}

bool parse_ads_options(std::string_view text, Config& config, std::string& error) {
  // The list is applied as a whole or not at all: items collect in this copy, so in
  // "delay=1,fill.banner=2" the bad second item also discards the delay.
  Config changed = config;
  // Blank text is a valid list with no options. An empty item within a list is an error, so
  // "delay=1," fails on its trailing comma.
  if (trim(text).empty()) return true;
  while (true) {
    const std::size_t comma = text.find(',');
    // For the last item comma is npos, and substr then takes all the remaining text.
    const std::string_view item = trim(text.substr(0, comma));
    // The first equals sign splits the item, so a value may itself contain more of them.
    const std::size_t eq = item.find('=');
    if (item.empty()) {
      error = "ads options: an empty item (write KEY=VALUE,KEY=VALUE)";
      return false;
    }
    if (eq == std::string_view::npos) {
      error = "ads option \"" + std::string(item) + "\" has no value (write KEY=VALUE)";
      return false;
    }
    const std::string_view key = trim(item.substr(0, eq));
    if (key.empty()) {
      error = "ads option \"" + std::string(item) + "\" has no key (write KEY=VALUE)";
      return false;
    }
    // Items apply from left to right, so a repeated key keeps its last value: "delay=1,delay=2"
    // gives 2. An empty value is passed on and refused by the option's setter.
    if (!apply_ads_option(key, trim(item.substr(eq + 1)), changed, error)) return false;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  config = std::move(changed);
  return true;
}

}  // namespace tq::ads
