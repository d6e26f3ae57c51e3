// Fuzzes the settings of the simulated advertising network as `--ads KEY=VALUE,...` gives
// them, through the network's own parser and through the command line that carries it: a
// refusal says what was wrong, and an accepted text holds only playable values.
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.h"
#include "engine/ads_sdk.h"

namespace {

// Waits a run can sit through: an hour at most.
bool seconds_ok(double s) {
  return std::isfinite(s) && s >= 0 && s <= 3600;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  tq::ads::Config config;
  std::string error;
  if (tq::ads::parse_ads_options(text, config, error)) {
    assert(error.empty());
    assert(seconds_ok(config.answer_seconds) && seconds_ok(config.delay_seconds));
    assert(seconds_ok(config.watch_seconds) && seconds_ok(config.reward_seconds));
    for (double fill : {config.fill_interstitial, config.fill_rewarded,
                        config.fill_rewarded_interstitial, config.fill_banner}) {
      assert(fill >= 0 && fill <= 1);
    }
    assert(config.init_failures >= 0 && config.init_failures <= 1000);
    assert(config.paid_micros >= 0 && config.paid_micros <= 1'000'000'000'000);
    assert(std::isfinite(config.reward_amount) && config.reward_amount >= 0 &&
           config.reward_amount <= 1e6);
    assert(!config.reward_type.empty() && config.reward_type.size() <= 64);
    assert(!config.currency_code.empty() && config.currency_code.size() <= 64);
  } else {
    assert(!error.empty());
  }

  // The same text on the command line, both ways of giving a flag its value.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--ads", text}, std::vector<std::string>{"--ads=" + text}}) {
    const tq::app::ParseResult parsed = tq::app::parse_options(args);
    if (!parsed.ok()) assert(!parsed.error.empty());
  }

  // Arguments split at blanks: any command line refuses with one line or parses.
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  words.push_back(word);
  const tq::app::ParseResult parsed = tq::app::parse_options(words);
  if (!parsed.ok()) assert(!parsed.error.empty());
  return 0;
}
