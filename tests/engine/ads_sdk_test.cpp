// The simulated advertising SDK and consent platform: settings, delivery on the frame loop,
// start-up, fill, full-screen overlays and rewards, the banner, consent and its file.
#include "engine/ads_sdk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "test_context.h"

namespace tq::ads {
namespace {

namespace fs = std::filesystem;
using ump::ConsentForm;
using ump::ConsentInformation;
using ump::ConsentStatus;
using ump::FormError;

// ------------------------------------------------------------------------ settings

struct GoodOptions {
  const char* text;
  // A predicate and not an expected Config, so a case can check one field, several fields or a
  // default.
  std::function<bool(const Config&)> holds;
};

// Each case parses into a fresh Config and then asks its predicate, so both the return value and
// the stored value are checked. The empty text is valid and leaves the defaults.
TEST(AdsOptions, ParsesEveryKindOfKey) {
  const GoodOptions cases[] = {
      {"", [](const Config& c) { return c.region == Region::kOther && c.fill_banner == 1.0; }},
      {"region=eea", [](const Config& c) { return c.region == Region::kEea; }},
      {"consent=decline", [](const Config& c) { return c.consent == ConsentAnswer::kDecline; }},
      {"consent=dismiss", [](const Config& c) { return c.consent == ConsentAnswer::kDismiss; }},
      {"init=fail", [](const Config& c) { return !c.init_ok; }},
      {"init_failures=2", [](const Config& c) { return c.init_failures == 2; }},
      {"update=error", [](const Config& c) { return !c.update_ok; }},
      {"form=error", [](const Config& c) { return !c.form_ok; }},
      {"inspector=error", [](const Config& c) { return !c.inspector_ok; }},
      {"fill.interstitial=0", [](const Config& c) { return c.fill_interstitial == 0.0; }},
      {"fill.rewarded=0.25", [](const Config& c) { return c.fill_rewarded == 0.25; }},
      {"fill.rewarded_interstitial=1",
       [](const Config& c) { return c.fill_rewarded_interstitial == 1.0; }},
      {"fill.banner=0.5", [](const Config& c) { return c.fill_banner == 0.5; }},
      {"delay=1.5", [](const Config& c) { return c.delay_seconds == 1.5; }},
      {"watch=2", [](const Config& c) { return c.watch_seconds == 2.0; }},
      {"reward_length=3", [](const Config& c) { return c.reward_seconds == 3.0; }},
      {"answer=0", [](const Config& c) { return c.answer_seconds == 0.0; }},
      {"reward.amount=25,reward.type=gold",
       [](const Config& c) { return c.reward_amount == 25.0 && c.reward_type == "gold"; }},
      {"paid.micros=5000,paid.currency=EUR",
       [](const Config& c) { return c.paid_micros == 5000 && c.currency_code == "EUR"; }},
      {"click=true", [](const Config& c) { return c.click; }},
      {"seed=42", [](const Config& c) { return c.seed == 42u; }},
      {" region = eea , fill.rewarded=0 ,delay=0 ",
       [](const Config& c) {
         // Spaces around keys, values and commas must be dropped for this case to hold: " region =
         // eea " has to read as region and eea.
         return c.region == Region::kEea && c.fill_rewarded == 0.0 && c.delay_seconds == 0.0;
       }},
  };
  for (const GoodOptions& test : cases) {
    Config config;
    std::string error;
    EXPECT_TRUE(parse_ads_options(test.text, config, error)) << test.text << ": " << error;
    EXPECT_TRUE(test.holds(config)) << test.text;
  }
}

TEST(AdsOptions, RejectsBadKeysAndValuesNamingTheKeyAndChangingNothing) {
  const struct {
    const char* text;
    const char* named;  // the error must mention this
  } cases[] = {
      {"colour=red", "\"colour\""},
      {"region=mars", "\"region\""},
      {"consent=maybe", "\"consent\""},
      {"init=yes", "\"init\""},
      {"fill.banner=1.5", "\"fill.banner\""},
      {"fill.interstitial=nan", "\"fill.interstitial\""},
      {"fill.rewarded=-0.1", "\"fill.rewarded\""},
      {"delay=-1", "\"delay\""},
      {"watch=soon", "\"watch\""},
      {"init_failures=1.5", "\"init_failures\""},
      {"seed=-3", "\"seed\""},
      {"click=1", "\"click\""},
      {"region", "\"region\""},
      {"=eea", "no key"},
      {"region=eea,,delay=0", "empty"},
      {"region=eea,colour=red", "\"colour\""},  // all or nothing: region stays other
  };
  for (const auto& test : cases) {
    // A fresh Config for each case, so the checks for unchanged fields below compare with the
    // defaults and not with what an earlier case left.
    Config config;
    std::string error;
    EXPECT_FALSE(parse_ads_options(test.text, config, error)) << test.text;
    EXPECT_NE(error.find(test.named), std::string::npos) << test.text << " gave: " << error;
    EXPECT_EQ(config.region, Region::kOther) << test.text;
    // Catches a value that is stored before its range is checked: with "delay=-1" the field would
    // read -1 here.
    EXPECT_EQ(config.delay_seconds, Config{}.delay_seconds) << test.text;
  }
}

TEST(AdsOptions, UnknownKeyErrorListsTheKnownKeys) {
  Config config;
  std::string error;
  // "fill" is the beginning of real keys but no key itself, so it must be refused and not matched
  // by its prefix.
  ASSERT_FALSE(apply_ads_option("fill", "1", config, error));
  EXPECT_NE(error.find("fill.rewarded_interstitial"), std::string::npos) << error;
  EXPECT_NE(error.find("region"), std::string::npos) << error;
}

// -------------------------------------------------------------------------- fixture

// A fresh SDK per test, a frame clock of 1/64 s, and a data directory of its own.
class AdsSdk : public ::testing::Test {
 protected:
  // 1/64 has an exact binary form, so frame times add up without rounding: frame 32 is exactly 0.5
  // s, and a callback due then runs in that very frame.
  static constexpr double kFrame = 1.0 / 64.0;

  // Forgets the SDK's state, empties the directory and configures last, because the consent stored
  // in the data directory is known as soon as the SDK is configured.
  void SetUp() override {
    reset_for_tests();
    // The process id and the test's name keep test processes that run side by side out of each
    // other's consent file.
    dir_ = fs::temp_directory_path() /
           ("tq_ads_sdk_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // Creates missing parents too: the name of a parameterised test holds a slash, which makes
    // dir_ a nested path.
    fs::create_directories(dir_);
    Config c;
    c.data_dir = dir_.string();
    configure(c);
  }
  void TearDown() override {
    reset_for_tests();
    fs::remove_all(dir_);
  }

  // Parses onto a copy of the current settings, so keys that are not named keep their values, the
  // data directory among them. On a bad option the assertion returns before configure is reached.
  void set(const std::string& options) {
    Config c = config();
    std::string error;
    ASSERT_TRUE(parse_ads_options(options, c, error)) << error;
    configure(c);
  }
  void set_interactive(bool on) {
    Config c = config();
    c.interactive = on;
    configure(c);
  }

  // Frames of kFrame unscaled seconds, each pumping the SDK.
  void run_for(double seconds) {
    // Rounds to the nearest whole frame: 0.5 s gives 32 frames and kFrame gives one.
    const long frames = std::lround(seconds / kFrame);
    // The counter goes up before it is used and carries on between calls, so the first pump is at
    // 1/64 s and time does not run backwards from one call to the next.
    for (long i = 0; i < frames; ++i) pump(++frame_ * kFrame);
  }
  double t() const { return frame_ * kFrame; }

  // A fresh process on the same device: memory forgotten, the data directory kept.
  void relaunch() {
    // Copied before the reset, which would otherwise lose the data directory that the next launch
    // has to read. The frame clock starts again at zero, as in a new process.
    const Config c = config();
    reset_for_tests();
    frame_ = 0;
    configure(c);
  }

  fs::path consent_file() const { return dir_ / "ads_consent.json"; }

  // Every event of `ad` goes into `events` as its name (paid with its value).
  void record(FullScreenAd& ad) {
    // The handlers append to one shared list, so comparing that list checks the order across
    // different events as well as their number.
    ad.on_ad_full_screen_content_opened = [this] { events.push_back("opened"); };
    ad.on_ad_impression_recorded = [this] { events.push_back("impression"); };
    ad.on_ad_paid = [this](AdValue v) {
      events.push_back("paid " + std::to_string(v.value) + " " + v.currency_code);
    };
    ad.on_ad_clicked = [this] { events.push_back("clicked"); };
    ad.on_ad_full_screen_content_closed = [this] {
      events.push_back("closed");
      // The time of the frame that delivered the event, which can be later than the moment the ad
      // was due to close.
      closed_at = t();
    };
    ad.on_ad_full_screen_content_failed = [this](AdError e) {
      events.push_back("failed " + std::to_string(e.code));
    };
  }
  std::function<void(Reward)> reward_recorder() {
    return [this](Reward r) {
      // The amount is cut to a whole number to keep the text short: 10.0 coins gives "reward 10
      // coins".
      events.push_back("reward " + std::to_string(static_cast<int>(r.amount)) + " " + r.type);
    };
  }

  // Loads one ad of a full-screen format and waits for the answer.
  struct Loaded {
    std::shared_ptr<FullScreenAd> ad;
    std::optional<LoadAdError> error;
  };
  Loaded load(AdFormat format, const std::string& unit = "unit-1", const AdRequest& request = {}) {
    // Shared with the callback, so an answer that comes after this function has returned still has
    // a place to write to.
    auto result = std::make_shared<Loaded>();
    // A generic lambda, because each format hands over a pointer to its own ad type; all of them
    // convert to the common FullScreenAd pointer.
    auto keep = [result](auto ad, std::optional<LoadAdError> error) {
      result->ad = ad;
      result->error = std::move(error);
    };
    switch (format) {
      case AdFormat::kInterstitial:
        InterstitialAd::load(unit, request, keep);
        break;
      case AdFormat::kRewarded:
        RewardedAd::load(unit, request, keep);
        break;
      case AdFormat::kRewardedInterstitial:
        RewardedInterstitialAd::load(unit, request, keep);
        break;
      case AdFormat::kBanner:
        ADD_FAILURE() << "banners load through a BannerView";
        break;
    }
    // The extra frame makes up for rounding to whole frames, and with a delay of 0 it is the one
    // pump that brings the answer.
    run_for(config().delay_seconds + kFrame);
    return *result;
  }
  static void show(FullScreenAd& ad, std::function<void(Reward)> reward) {
    // Finds the real type at run time, since the two rewarded formats take a reward callback and
    // the interstitial does not. The reward argument is ignored for an interstitial, and the last
    // cast throws for any other type.
    if (auto* r = dynamic_cast<RewardedAd*>(&ad)) return r->show(std::move(reward));
    if (auto* ri = dynamic_cast<RewardedInterstitialAd*>(&ad)) return ri->show(std::move(reward));
    dynamic_cast<InterstitialAd&>(ad).show();
  }

  // Updates the consent information and waits for the answer.
  std::optional<FormError> update(ump::DebugGeography geography = ump::DebugGeography::kDisabled) {
    ump::ConsentRequestParameters params;
    params.consent_debug_settings.debug_geography = geography;
    // Two optionals tell three outcomes apart: outer empty means no answer yet, inner empty means
    // success, and a filled inner one carries the error.
    auto answered = std::make_shared<std::optional<std::optional<FormError>>>();
    ConsentInformation::update(params, [answered](std::optional<FormError> e) { *answered = e; });
    run_for(config().delay_seconds + kFrame);
    EXPECT_TRUE(answered->has_value()) << "update did not answer";
    // Without an answer this returns the same value as success, so the check above is what fails
    // the test in that case.
    return answered->value_or(std::nullopt);
  }

  fs::path dir_;
  // Counts the frames of run_for. Tests that call pump themselves do not move it, so t() does not
  // follow their times.
  long frame_ = 0;
  std::vector<std::string> events;
  // Stays at -1 until a recorded ad closes, a time the frame clock cannot give.
  double closed_at = -1;
};

// ------------------------------------------------------------------------- delivery

TEST_F(AdsSdk, CallbacksRunOnlyFromPumpWhenTheirUnscaledTimeHasCome) {
  set("delay=0.5");
  bool answered = false;
  initialize([&](std::optional<InitializationStatus>) { answered = true; });
  EXPECT_FALSE(answered) << "never inside the call that asked";
  EXPECT_EQ(pending_callbacks(), 1u);
  // The due time itself counts as reached: with a delay of 0.5 nothing runs at 0.49, and the
  // callback runs at exactly 0.5.
  pump(0.49);
  EXPECT_FALSE(answered);
  pump(0.5);
  EXPECT_TRUE(answered);
  EXPECT_EQ(pending_callbacks(), 0u);
}

TEST_F(AdsSdk, DeliversByDueTimeThenBySubmission) {
  std::vector<char> order;
  set("delay=1");
  // A is asked for first but is due at 1 s, while B and C are due at 0.5 s. The delay counts from
  // the settings at the time of the call, so the later set does not move A. One pump at 2 s then
  // gives B, C, A.
  initialize([&](auto) { order.push_back('A'); });
  set("delay=0.5");
  initialize([&](auto) { order.push_back('B'); });
  initialize([&](auto) { order.push_back('C'); });
  pump(2.0);
  EXPECT_EQ(order, (std::vector<char>{'B', 'C', 'A'}));
}

TEST_F(AdsSdk, ACallbackQueuedDuringAPumpWaitsForTheNextPump) {
  set("delay=0");
  int first = 0, second = 0;
  initialize([&](auto) {
    ++first;
    // Due at 1.0, the time of the pump that is running. If it ran in the same pump, a callback
    // that keeps asking again would never let that pump end.
    initialize([&](auto) { ++second; });
  });
  pump(1.0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0) << "due at once, but queued inside this pump";
  // The same time again: a second pump is enough, the clock need not move.
  pump(1.0);
  EXPECT_EQ(second, 1);
}

TEST_F(AdsSdk, CallsBetweenPumpsAreTimedFromTheLatestPump) {
  set("delay=0.25");
  // Moves the SDK's clock to 10 s, so the next call is due at 10.25. Timed from zero it would be
  // due at 0.25 and would already run in the pump at 10.2.
  pump(10.0);
  bool answered = false;
  initialize([&](auto) { answered = true; });
  pump(10.2);
  EXPECT_FALSE(answered);
  pump(10.25);
  EXPECT_TRUE(answered);
}

// ------------------------------------------------------------------------- start-up

TEST_F(AdsSdk, StartUpReportsReadyAdaptersOrNothingOnFailure) {
  std::optional<InitializationStatus> status;
  bool answered = false;
  initialize([&](std::optional<InitializationStatus> s) {
    answered = true;
    status = std::move(s);
  });
  run_for(0.5);
  ASSERT_TRUE(answered);
  ASSERT_TRUE(status.has_value());
  // An empty map would let the loop below pass without checking an adapter.
  ASSERT_FALSE(status->adapter_status_map.empty());
  for (const auto& [adapter, adapter_status] : status->adapter_status_map) {
    EXPECT_FALSE(adapter.empty());
    EXPECT_EQ(name(adapter_status.state), "Ready");
    EXPECT_NE(status->to_string().find(adapter), std::string::npos);
  }
  EXPECT_TRUE(is_initialized());

  // Clears the successful start, or is_initialized could still be true from the first half of the
  // test.
  reset_for_tests();
  set("init=fail");
  // status still holds the first answer here, so finding it empty later proves that the failed
  // start-up handed over nothing.
  answered = false;
  initialize([&](std::optional<InitializationStatus> s) {
    answered = true;
    status = std::move(s);
  });
  run_for(0.5);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(status.has_value());
  EXPECT_FALSE(is_initialized());
}

TEST_F(AdsSdk, InitFailuresFailTheFirstStartUpsAndLetARetrySucceed) {
  set("init_failures=1");
  std::vector<bool> results;
  // Each start is pumped to its answer before the next begins, so with one failure configured the
  // results must read false, then true.
  const auto start = [&] {
    initialize([&](std::optional<InitializationStatus> s) { results.push_back(s.has_value()); });
    run_for(0.5);
  };
  start();
  EXPECT_FALSE(is_initialized());
  start();
  EXPECT_EQ(results, (std::vector<bool>{false, true}));
  EXPECT_TRUE(is_initialized());
}

TEST_F(AdsSdk, AdInspectorOpensOnlyOnAStartedSdk) {
  std::vector<std::optional<AdInspectorError>> answers;
  // Called in three states: before start-up, after it, and with the inspector set to fail. The
  // answers are compared by position, so the order of the calls matters.
  const auto open = [&] {
    open_ad_inspector([&](std::optional<AdInspectorError> e) { answers.push_back(e); });
    run_for(0.5);
  };
  open();
  // No callback is given, as this test needs just the effect of the start-up; the SDK has to
  // accept that.
  initialize(nullptr);
  run_for(0.5);
  open();
  set("inspector=error");
  open();
  ASSERT_EQ(answers.size(), 3u);
  ASSERT_TRUE(answers[0].has_value());
  EXPECT_EQ(answers[0]->code, static_cast<int>(AdErrorCode::kNotInitialized));
  EXPECT_FALSE(answers[1].has_value());
  EXPECT_TRUE(answers[2].has_value());
}

TEST_F(AdsSdk, KeepsTheOptionsAndRequestConfigurationItIsGiven) {
  set_ios_app_pause_on_background(true);
  set_raise_ad_events_on_main_thread(true);
  set_request_configuration(RequestConfiguration{{"SIMULATOR", "abc123"}});
  EXPECT_TRUE(ios_app_pause_on_background());
  EXPECT_TRUE(raise_ad_events_on_main_thread());
  EXPECT_EQ(request_configuration().test_device_ids,
            (std::vector<std::string>{"SIMULATOR", "abc123"}));
}

// ------------------------------------------------------------------------ fill, load

class AdsSdkFormats : public AdsSdk, public ::testing::WithParamInterface<AdFormat> {
 protected:
  // Gives the option key for the format under test, so one test body can set the fill of whichever
  // format it runs for.
  std::string fill_key() const {
    switch (GetParam()) {
      case AdFormat::kInterstitial:
        return "fill.interstitial";
      case AdFormat::kRewarded:
        return "fill.rewarded";
      case AdFormat::kRewardedInterstitial:
        return "fill.rewarded_interstitial";
      case AdFormat::kBanner:
        break;
    }
    return "fill.banner";
  }
};

TEST_P(AdsSdkFormats, FillOneAlwaysGivesAShowableAdWithAResponse) {
  AdRequest request;
  request.extras["npa"] = "1";
  // Repeated because a single success would also pass now and then if the fill were below one.
  for (int i = 0; i < 5; ++i) {
    const Loaded got = load(GetParam(), "unit-7", request);
    ASSERT_TRUE(got.ad) << i;
    EXPECT_FALSE(got.error.has_value());
    EXPECT_TRUE(got.ad->can_show_ad());
    EXPECT_EQ(got.ad->format(), GetParam());
    EXPECT_EQ(got.ad->request().extras.at("npa"), "1");
    // The unit id has to come back in the response text, which ties the answer to this request.
    const std::string response = got.ad->get_response_info().to_string();
    EXPECT_NE(response.find("unit-7"), std::string::npos) << response;
  }
}

TEST_P(AdsSdkFormats, FillZeroAlwaysFailsWithNoFill) {
  set(fill_key() + "=0");
  for (int i = 0; i < 5; ++i) {
    const Loaded got = load(GetParam());
    EXPECT_FALSE(got.ad) << i;
    ASSERT_TRUE(got.error.has_value());
    EXPECT_EQ(got.error->code, static_cast<int>(AdErrorCode::kNoFill));
    EXPECT_NE(got.error->to_string().find("\"Code\": 3"), std::string::npos);
    EXPECT_NE(got.error->to_string().find("No fill."), std::string::npos);
  }
}

TEST_P(AdsSdkFormats, PartialFillRepeatsForTheSameSeed) {
  // Resets first so that the draws start again from the seed, then writes one character for each
  // load. With no delay each load costs a single frame.
  const auto pattern = [&](const std::string& options) {
    reset_for_tests();
    set(fill_key() + "=0.5,delay=0," + options);
    std::string hits;
    for (int i = 0; i < 64; ++i) hits += load(GetParam()).ad ? '1' : '0';
    return hits;
  };
  const std::string first = pattern("seed=7");
  EXPECT_EQ(pattern("seed=7"), first);
  // Both outcomes must occur among the 64 loads; a fill that gives the same answer each time would
  // also repeat perfectly.
  EXPECT_NE(first.find('1'), std::string::npos);
  EXPECT_NE(first.find('0'), std::string::npos);
  EXPECT_NE(pattern("seed=8"), first);
}

std::string format_name(AdFormat format) {
  switch (format) {
    case AdFormat::kInterstitial:
      return "Interstitial";
    case AdFormat::kRewarded:
      return "Rewarded";
    case AdFormat::kRewardedInterstitial:
      return "RewardedInterstitial";
    case AdFormat::kBanner:
      return "Banner";
  }
  return "Unknown";
}

// The banner is left out because the load helper fails the test for that format: a banner loads
// through its view.
INSTANTIATE_TEST_SUITE_P(FullScreen, AdsSdkFormats,
                         ::testing::Values(AdFormat::kInterstitial, AdFormat::kRewarded,
                                           AdFormat::kRewardedInterstitial),
                         [](const auto& info) { return format_name(info.param); });

TEST_F(AdsSdk, AnEmptyUnitIdIsAnInvalidRequest) {
  // Fill is left at its default, which gives an ad for a proper unit id in the tests above, so the
  // empty id is what fails here.
  const Loaded got = load(AdFormat::kInterstitial, "");
  EXPECT_FALSE(got.ad);
  ASSERT_TRUE(got.error.has_value());
  EXPECT_EQ(got.error->code, static_cast<int>(AdErrorCode::kInvalidRequest));
}

TEST_F(AdsSdk, ErrorTextsAreOneDeterministicLine) {
  LoadAdError error;
  // Assigns just the AdError part of the object and leaves the response info empty, which the
  // longer text then prints as "null".
  static_cast<AdError&>(error) = AdError{3, "No \"fill\".", "tq.ads"};
  // The qualified name picks the base class's text, without the response info, even if the derived
  // class overrides it.
  EXPECT_EQ(error.AdError::to_string(),
            R"({ "Code": 3, "Message": "No \"fill\".", "Domain": "tq.ads", "Cause": "null" })");
  EXPECT_EQ(error.to_string(), R"({ "Code": 3, "Message": "No \"fill\".", "Domain": "tq.ads", )"
                               R"("Cause": "null", "Response Info": "null" })");
  EXPECT_EQ(ResponseInfo{}.to_string(), "");
}

// ------------------------------------------------------------------- showing, events

TEST_F(AdsSdk, ShowingAnInterstitialOpensItsOverlayAndReportsEventsInOrder) {
  set("watch=3");
  const Loaded got = load(AdFormat::kInterstitial);
  ASSERT_TRUE(got.ad);
  record(*got.ad);
  // Taken before the show, since the three seconds of watching are measured from here.
  const double shown_at = t();
  show(*got.ad, nullptr);
  EXPECT_TRUE(events.empty()) << "events come from the frame loop";
  // The ad is spent by the call itself, before any event is delivered, so a second show in the
  // same frame cannot succeed.
  EXPECT_FALSE(got.ad->can_show_ad());
  const std::optional<OverlayInfo> overlay = current_overlay();
  ASSERT_TRUE(overlay.has_value());
  EXPECT_EQ(overlay->kind, OverlayKind::kInterstitial);
  EXPECT_EQ(overlay->marker, "Test Ad");
  EXPECT_FALSE(overlay->has_countdown);

  run_for(kFrame);
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid 1000 USD"}));
  run_for(4);
  EXPECT_EQ(events.back(), "closed");
  EXPECT_EQ(events.size(), 4u);
  // Two frames of tolerance, because both the close and its report wait for a pump.
  EXPECT_NEAR(closed_at, shown_at + 3, 2 * kFrame);
  EXPECT_FALSE(current_overlay().has_value());
}

struct RewardCase {
  const char* what;
  // Parsed onto the fixture's settings before the ad is loaded, so keys left out keep their
  // defaults.
  const char* options;
  double close_after;  // < 0: headless, the watch key closes it
  bool rewarded;
};

// GoogleTest finds this by its name and the argument's type and uses it in failure messages, where
// it would otherwise print the raw bytes of the struct.
void PrintTo(const RewardCase& c, std::ostream* os) {
  *os << "{" << c.options << ", close after " << c.close_after << "}";
}

// Each parameter pairs a format with a case: two formats and six cases give twelve tests.
class AdsSdkRewards : public AdsSdk,
                      public ::testing::WithParamInterface<std::tuple<AdFormat, RewardCase>> {};

TEST_P(AdsSdkRewards, PaysOnlyAViewerWhoStayedTheFullLengthAndBeforeClosed) {
  const auto& [format, test] = GetParam();
  set(test.options);
  // Zero or more means a player closes the overlay, so the headless viewer must be off or it could
  // close the ad first.
  set_interactive(test.close_after >= 0);
  const Loaded got = load(format);
  ASSERT_TRUE(got.ad);
  record(*got.ad);
  show(*got.ad, reward_recorder());
  if (test.close_after >= 0) {
    run_for(test.close_after);
    ASSERT_TRUE(current_overlay().has_value()) << "a player's overlay waits for the player";
    overlay_close();
  }
  // Longer than the longest watch of 6 s, so a headless ad has closed by the end, and an event
  // sent twice would show up in the list.
  run_for(10);
  // Built in the order of delivery: a reward belongs before the close, so paying after the close
  // fails the test as well as not paying.
  std::vector<std::string> expected = {"opened", "impression", "paid 1000 USD"};
  if (test.rewarded) expected.push_back("reward 10 coins");
  expected.push_back("closed");
  EXPECT_EQ(events, expected) << test.options;
}

// The cases lie around the countdown's end: 3 of 5 seconds pays nothing, exactly 5 pays, and so
// does 6. A length of 0 pays even with no watching time.
INSTANTIATE_TEST_SUITE_P(
    RewardedFormats, AdsSdkRewards,
    ::testing::Combine(
        ::testing::Values(AdFormat::kRewarded, AdFormat::kRewardedInterstitial),
        ::testing::Values(RewardCase{"stays 6 of 5", "watch=6,reward_length=5", -1, true},
                          RewardCase{"stays 3 of 5", "watch=3,reward_length=5", -1, false},
                          RewardCase{"stays 5 of 5", "watch=5,reward_length=5", -1, true},
                          RewardCase{"closes at 2 of 5", "reward_length=5", 2, false},
                          RewardCase{"closes at 6 of 5", "reward_length=5", 6, true},
                          RewardCase{"no countdown", "reward_length=0,watch=0", -1, true})),
    [](const auto& info) {
      // Both are rewarded here: the interstitial one reads "Interstitial".
      const AdFormat format = std::get<0>(info.param);
      // The format goes in front because the same case text is used for both and names must
      // differ. The texts hold spaces, which GoogleTest does not allow in a name, so they pass
      // through gtest_name.
      return std::string(format == AdFormat::kRewarded ? "Rewarded" : "Interstitial") + "_" +
             tq::testing::gtest_name(std::get<1>(info.param).what);
    });

TEST_F(AdsSdk, ACountdownThatHasEndedPaysEvenWhenThePlayerClosesBeforeItsPayment) {
  set("reward_length=0");
  set_interactive(true);
  std::shared_ptr<RewardedAd> ad;
  // Shown from inside a load answer: its zero-length countdown is queued behind this pump.
  RewardedAd::load("unit-1", AdRequest{}, [&](std::shared_ptr<RewardedAd> loaded, auto) {
    // Kept outside the callback, whose own pointer is gone when it returns, so that the ad lives
    // on while it is shown.
    ad = loaded;
    record(*ad);
    ad->show(reward_recorder());
  });
  while (!current_overlay() && t() < 1) run_for(kFrame);
  ASSERT_TRUE(current_overlay().has_value());
  // The countdown is over but its payment has not been delivered yet. The close must not overtake
  // it: the list below wants the reward first, then "closed".
  overlay_close();  // in the same frame the ad came up
  run_for(kFrame);
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid 1000 USD",
                                              "reward 10 coins", "closed"}));
}

TEST_F(AdsSdk, TheRewardCountdownRunsOnTheUnscaledClock) {
  set("reward_length=5");
  set_interactive(true);
  const Loaded got = load(AdFormat::kRewarded);
  ASSERT_TRUE(got.ad);
  record(*got.ad);
  RewardedAd& ad = dynamic_cast<RewardedAd&>(*got.ad);
  ad.show(reward_recorder());
  ASSERT_TRUE(current_overlay().has_value());
  EXPECT_TRUE(current_overlay()->has_countdown);
  // Asked for anew at each check, because the overlay's info changes as the countdown runs: 5 at
  // the show, 3 after two seconds, 0 after three more.
  EXPECT_DOUBLE_EQ(current_overlay()->seconds_left, 5.0);
  run_for(2);
  EXPECT_NEAR(current_overlay()->seconds_left, 3.0, 1e-9);
  run_for(3);
  // Compared exactly: at the end the countdown must stand at zero and not a little below it.
  EXPECT_EQ(current_overlay()->seconds_left, 0.0);
  EXPECT_EQ(events.back(), "reward 10 coins") << "paid while still on screen";
  overlay_close();
  EXPECT_EQ(events.back(), "reward 10 coins") << "closed is reported on the next frame";
  run_for(kFrame);
  EXPECT_EQ(events.back(), "closed");
}

TEST_F(AdsSdk, AShownAdCannotBeShownAgain) {
  set("watch=1");
  const Loaded got = load(AdFormat::kInterstitial);
  ASSERT_TRUE(got.ad);
  record(*got.ad);
  show(*got.ad, nullptr);
  run_for(2);
  ASSERT_EQ(events.back(), "closed");
  // Drops the events of the first show, so the list below holds just what the second one caused.
  events.clear();
  show(*got.ad, nullptr);
  EXPECT_FALSE(current_overlay().has_value());
  run_for(2);
  // An ad that was already shown fails with code 4. The two tests below get code 5, for a screen
  // that is taken and for a destroyed ad.
  EXPECT_EQ(events, (std::vector<std::string>{"failed 4"}));
}

TEST_F(AdsSdk, OnlyOneOverlayAtATimeAndTheRefusedAdStaysShowable) {
  set("watch=1");
  const Loaded first = load(AdFormat::kInterstitial);
  const Loaded second = load(AdFormat::kRewarded);
  ASSERT_TRUE(first.ad && second.ad);
  // The first ad is not recorded, so the events below belong to the refused one alone.
  show(*first.ad, nullptr);
  record(*second.ad);
  show(*second.ad, reward_recorder());
  run_for(kFrame);
  EXPECT_EQ(events, (std::vector<std::string>{"failed 5"}));
  EXPECT_EQ(current_overlay()->kind, OverlayKind::kInterstitial);
  EXPECT_TRUE(second.ad->can_show_ad());
  // Long enough for the first ad, watched for 1 s, to close and free the screen; the refused ad
  // can then be shown without a new load.
  run_for(2);
  show(*second.ad, reward_recorder());
  EXPECT_EQ(current_overlay()->kind, OverlayKind::kRewarded);
}

TEST_F(AdsSdk, DestroyingSpendsAnAdButOneOnScreenRunsToItsClose) {
  set("watch=6,reward_length=5");
  const Loaded waiting = load(AdFormat::kInterstitial);
  ASSERT_TRUE(waiting.ad);
  waiting.ad->destroy();
  EXPECT_FALSE(waiting.ad->can_show_ad());
  // Recorded after the destroy: the failure to show must still reach handlers on a destroyed ad.
  record(*waiting.ad);
  show(*waiting.ad, nullptr);
  run_for(kFrame);
  EXPECT_EQ(events, (std::vector<std::string>{"failed 5"}));
  EXPECT_FALSE(current_overlay().has_value());

  events.clear();
  const Loaded on_screen = load(AdFormat::kRewarded);
  ASSERT_TRUE(on_screen.ad);
  record(*on_screen.ad);
  // As the game does: the reward asks for the next ad, which destroys this one first.
  dynamic_cast<RewardedAd&>(*on_screen.ad).show([&](Reward) {
    events.push_back("reward");
    // Runs at 5 s, one second before the watch time ends. The ad is destroyed while it is on
    // screen, yet its close must still be reported.
    on_screen.ad->destroy();
  });
  run_for(10);
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid 1000 USD", "reward",
                                              "closed"}));
}

TEST_F(AdsSdk, ClicksReachTheAdOnScreen) {
  set_interactive(true);
  const Loaded got = load(AdFormat::kInterstitial);
  ASSERT_TRUE(got.ad);
  record(*got.ad);
  show(*got.ad, nullptr);
  run_for(kFrame);
  // The player's click; it is reported by a pump, so the test runs one more frame before it looks.
  overlay_click();
  run_for(kFrame);
  EXPECT_EQ(events.back(), "clicked");

  // The first ad has to leave the screen before the second half, as a second overlay would be
  // refused.
  overlay_close();
  run_for(kFrame);
  events.clear();
  set_interactive(false);
  set("click=true,watch=1");
  const Loaded headless = load(AdFormat::kInterstitial);
  ASSERT_TRUE(headless.ad);
  record(*headless.ad);
  show(*headless.ad, nullptr);
  run_for(2);
  // Nobody calls overlay_click here: with click=true the headless viewer clicks by itself, and
  // does so before the close.
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid 1000 USD", "clicked",
                                              "closed"}));
}

// --------------------------------------------------------------------------- banner

TEST_F(AdsSdk, ABannerLoadsShowsAtTheBottomAndRecordsOneImpressionPerAd) {
  // Declared before the banner so that it is destroyed after it; the handlers hold a reference to
  // this list.
  std::vector<std::string> got;
  BannerView banner("banner-unit", AdSize::smart_banner(), AdPosition::kBottom);
  banner.on_banner_ad_loaded = [&] { got.push_back("loaded"); };
  banner.on_ad_impression_recorded = [&] { got.push_back("impression"); };
  banner.on_ad_paid = [&](AdValue v) { got.push_back("paid " + std::to_string(v.value)); };
  EXPECT_FALSE(current_banner().has_value()) << "nothing to draw before an ad arrives";
  banner.load_ad(AdRequest{});
  run_for(0.5);
  EXPECT_EQ(got, (std::vector<std::string>{"loaded", "impression", "paid 1000"}));
  EXPECT_NE(banner.get_response_info().to_string().find("banner-unit"), std::string::npos);
  ASSERT_TRUE(current_banner().has_value());
  // A smart banner reports -1 in place of a width, so code that draws it has to handle that value.
  EXPECT_EQ(current_banner()->width, -1);
  EXPECT_EQ(current_banner()->position, AdPosition::kBottom);
  EXPECT_EQ(current_banner()->marker, "Test Ad");

  banner.hide();
  EXPECT_FALSE(current_banner().has_value());
  banner.show();
  // Leaves time for a wrongly repeated impression to arrive before the count is checked.
  run_for(0.5);
  EXPECT_TRUE(current_banner().has_value());
  EXPECT_EQ(got.size(), 3u) << "showing the same ad again records no new impression";

  banner.load_ad(AdRequest{});
  run_for(0.5);
  // Three events from the first ad and three from the second.
  EXPECT_EQ(got.size(), 6u) << "a new ad, a new impression";
}

TEST_F(AdsSdk, ABannerWithoutFillReportsTheErrorAndDrawsNothing) {
  set("fill.banner=0");
  std::optional<LoadAdError> failed;
  BannerView banner("banner-unit", AdSize::smart_banner(), AdPosition::kBottom);
  banner.on_banner_ad_load_failed = [&](LoadAdError e) { failed = e; };
  banner.load_ad(AdRequest{});
  run_for(0.5);
  // Also guards the next line, which reads the error out of the optional.
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->code, static_cast<int>(AdErrorCode::kNoFill));
  EXPECT_FALSE(current_banner().has_value());
}

TEST_F(AdsSdk, ADestroyedBannerIsSilentAndGone) {
  int loaded = 0;
  {
    BannerView banner("banner-unit", AdSize::smart_banner(), AdPosition::kBottom);
    banner.on_banner_ad_loaded = [&] { ++loaded; };
    banner.load_ad(AdRequest{});
    run_for(0.5);
    ASSERT_TRUE(current_banner().has_value());
    // A second load whose answer is still queued when the view is destroyed. The first load has
    // already counted one, so the count must stay there.
    banner.load_ad(AdRequest{});
    banner.destroy();
    EXPECT_FALSE(current_banner().has_value());
    run_for(0.5);
    EXPECT_EQ(loaded, 1) << "the pending load of a destroyed view is dropped";
    // Asked of a view that is already destroyed and about to go out of scope; the last check of
    // the test shows that it brings no event either.
    banner.load_ad(AdRequest{});
  }
  // Made on the heap so that the test can delete it while its answer is queued. The answer must
  // not reach the freed view or its handler.
  auto* gone = new BannerView("banner-unit", AdSize::banner(), AdPosition::kTop);
  gone->on_banner_ad_loaded = [&] { ++loaded; };
  gone->load_ad(AdRequest{});
  delete gone;  // with its answer still queued
  run_for(0.5);
  EXPECT_EQ(loaded, 1);
}

// -------------------------------------------------------------------------- consent

TEST_F(AdsSdk, OutsideTheEeaConsentIsNotRequiredAndThereIsNoForm) {
  // Unknown is the state before the first update, and it does not allow ad requests. The update
  // then moves it to NotRequired, which does.
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kUnknown);
  EXPECT_FALSE(ConsentInformation::can_request_ads());
  EXPECT_FALSE(update().has_value());
  EXPECT_EQ(name(ConsentInformation::consent_status()), "NotRequired");
  EXPECT_TRUE(ConsentInformation::can_request_ads());
  EXPECT_FALSE(ConsentInformation::is_consent_form_available());

  // The outer optional says whether the callback ran and the inner one carries the error. With no
  // form needed it must run and carry none.
  std::optional<std::optional<FormError>> done;
  ConsentForm::load_and_show_consent_form_if_required([&](auto e) { done = e; });
  EXPECT_FALSE(current_overlay().has_value());
  run_for(kFrame);
  ASSERT_TRUE(done.has_value());
  EXPECT_FALSE(done->has_value());

  // Asking outright for the privacy form is different: where no form exists it is an error and not
  // a silent success.
  std::optional<FormError> privacy;
  ConsentForm::show_privacy_options_form([&](auto e) { privacy = e; });
  run_for(kFrame);
  ASSERT_TRUE(privacy.has_value());
  EXPECT_EQ(privacy->code, static_cast<int>(ump::FormErrorCode::kInvalidOperation));
}

// The value of the consent option and the status it must lead to, both at once and after a
// relaunch.
struct AnswerCase {
  const char* consent;
  ConsentStatus status;
};

class AdsSdkConsentAnswers : public AdsSdk, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AdsSdkConsentAnswers, InTheEeaTheFormAnswerSetsTheStatusThatTheNextLaunchReads) {
  set(std::string("region=eea,answer=2,consent=") + GetParam().consent);
  EXPECT_FALSE(update().has_value());
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kRequired);
  EXPECT_FALSE(ConsentInformation::can_request_ads());
  EXPECT_TRUE(ConsentInformation::is_consent_form_available());

  bool done = false;
  ConsentForm::load_and_show_consent_form_if_required([&](std::optional<FormError> e) {
    // The message is streamed just when the check fails, which is when e holds an error, so
    // reading through it is valid.
    EXPECT_FALSE(e.has_value()) << e->message;
    done = true;
  });
  run_for(0.25);
  const std::optional<OverlayInfo> form = current_overlay();
  ASSERT_TRUE(form.has_value());
  EXPECT_EQ(form->kind, OverlayKind::kConsentForm);
  EXPECT_FALSE(form->question.empty());
  EXPECT_EQ(form->answers.size(), 3u);
  EXPECT_TRUE(form->marker.empty());
  // Now 1.75 s after the request, too early for a form answered 2 s after it opens. One more
  // second makes 2.75, past the end even if the form opened as late as 0.25 s.
  run_for(1.5);
  EXPECT_FALSE(done) << "the headless viewer takes `answer` seconds";
  run_for(1);
  EXPECT_TRUE(done);
  EXPECT_FALSE(current_overlay().has_value());
  EXPECT_EQ(ConsentInformation::consent_status(), GetParam().status);
  EXPECT_TRUE(fs::exists(consent_file()));

  relaunch();
  EXPECT_EQ(ConsentInformation::consent_status(), GetParam().status)
      << "known at launch, before any update";
  // The status is read from the file, but whether a form exists is not known again until an update
  // has answered.
  EXPECT_FALSE(ConsentInformation::is_consent_form_available());
  // A new update in the same region must not turn a stored Obtained back into Required, or the
  // viewer would be asked at each launch.
  EXPECT_FALSE(update().has_value());
  EXPECT_EQ(ConsentInformation::consent_status(), GetParam().status);
}

// Accepting and declining both count as an answer. Dismissing the form leaves the status at
// Required.
INSTANTIATE_TEST_SUITE_P(Answers, AdsSdkConsentAnswers,
                         ::testing::Values(AnswerCase{"accept", ConsentStatus::kObtained},
                                           AnswerCase{"decline", ConsentStatus::kObtained},
                                           AnswerCase{"dismiss", ConsentStatus::kRequired}),
                         [](const auto& info) {
                           return tq::testing::gtest_name(info.param.consent);
                         });

TEST_F(AdsSdk, AStoredNotRequiredStatusIsKnownAtTheNextLaunch) {
  ASSERT_FALSE(update().has_value());
  relaunch();
  // No update is made after the relaunch, so the permission can come just from what the first
  // launch stored.
  EXPECT_TRUE(ConsentInformation::can_request_ads());
}

TEST_F(AdsSdk, ResetForgetsTheConsentHereAndOnDisk) {
  set("region=eea,answer=0");
  ASSERT_FALSE(update().has_value());
  // No handler is given; the test reads the result from the status.
  ConsentForm::load_and_show_consent_form_if_required(nullptr);
  run_for(1);
  ASSERT_EQ(ConsentInformation::consent_status(), ConsentStatus::kObtained);

  ConsentInformation::reset();
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kUnknown);
  EXPECT_FALSE(ConsentInformation::is_consent_form_available());
  EXPECT_FALSE(fs::exists(consent_file()));
  // A reset that cleared memory alone would pass the checks above but bring the old answer back
  // here.
  relaunch();
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kUnknown);
  ASSERT_FALSE(update().has_value());
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kRequired)
      << "the form is asked for again";
}

TEST_F(AdsSdk, AnUpdateErrorReachesTheHandlerAndLeavesTheStatus) {
  ASSERT_FALSE(update().has_value());
  set("update=error,region=eea");
  // The region has changed as well, so an update that took effect in spite of its error would show
  // as Required and not as the earlier NotRequired.
  const std::optional<FormError> error = update();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code, static_cast<int>(ump::FormErrorCode::kNetworkError));
  EXPECT_FALSE(error->message.empty());
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kNotRequired);
  EXPECT_FALSE(ConsentInformation::is_consent_form_available());
}

TEST_F(AdsSdk, AFormErrorFailsLoadingAndShowing) {
  set("region=eea,form=error");
  ASSERT_FALSE(update().has_value());
  std::optional<FormError> load_error, show_error;
  std::shared_ptr<ConsentForm> form;
  // Loading on its own and the combined call are both asked before the frames run, so each has to
  // report the failure to its own callback.
  ConsentForm::load([&](std::shared_ptr<ConsentForm> f, std::optional<FormError> e) {
    form = f;
    load_error = e;
  });
  ConsentForm::load_and_show_consent_form_if_required([&](auto e) { show_error = e; });
  run_for(0.5);
  EXPECT_FALSE(form);
  ASSERT_TRUE(load_error.has_value());
  EXPECT_FALSE(load_error->message.empty());
  ASSERT_TRUE(show_error.has_value());
  EXPECT_FALSE(current_overlay().has_value());
  // A form that could not load is no answer, so consent is still asked for.
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kRequired);
}

TEST_F(AdsSdk, AFormIsShownOnlyOnce) {
  set("region=eea,answer=0");
  ASSERT_FALSE(update().has_value());
  std::shared_ptr<ConsentForm> form;
  ConsentForm::load([&](std::shared_ptr<ConsentForm> f, auto) { form = f; });
  run_for(0.5);
  ASSERT_TRUE(form);
  std::vector<std::optional<FormError>> answers;
  // With answer=0 the headless viewer accepts or declines as soon as the form is up, so half a
  // second is enough for each call.
  form->show([&](auto e) { answers.push_back(e); });
  run_for(0.5);
  // The same form object again. The second call must still run its callback, now with an error, so
  // a caller that waits for it is not left hanging.
  form->show([&](auto e) { answers.push_back(e); });
  run_for(0.5);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[0].has_value());
  ASSERT_TRUE(answers[1].has_value());
  EXPECT_EQ(answers[1]->code, static_cast<int>(ump::FormErrorCode::kInvalidOperation));
}

TEST_F(AdsSdk, DebugGeographyOverridesTheRegion) {
  const struct {
    const char* region;
    ump::DebugGeography geography;
    ConsentStatus status;
  } cases[] = {
      {"other", ump::DebugGeography::kEea, ConsentStatus::kRequired},
      {"eea", ump::DebugGeography::kNotEea, ConsentStatus::kNotRequired},
      {"eea", ump::DebugGeography::kDisabled, ConsentStatus::kRequired},
      {"other", ump::DebugGeography::kDisabled, ConsentStatus::kNotRequired},
  };
  // The cases share one SDK without a reset. Their expected statuses alternate between Required
  // and NotRequired, so a status left over from the case before would fail.
  for (const auto& test : cases) {
    set(std::string("region=") + test.region);
    ASSERT_FALSE(update(test.geography).has_value());
    EXPECT_EQ(ConsentInformation::consent_status(), test.status) << test.region;
  }
}

TEST_F(AdsSdk, AnInteractiveFormWaitsForThePlayer) {
  set("region=eea,answer=0");
  set_interactive(true);
  ASSERT_FALSE(update().has_value());
  std::vector<std::optional<FormError>> answers;
  ConsentForm::load_and_show_consent_form_if_required([&](auto e) { answers.push_back(e); });
  // The answer time is 0, so a headless viewer would have answered long before 5 s; an interactive
  // form has to ignore that setting.
  run_for(5);
  ASSERT_TRUE(current_overlay().has_value());
  EXPECT_TRUE(answers.empty());
  overlay_close();  // closing the dialog dismisses it
  run_for(kFrame);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kRequired);

  // The privacy form can be opened after the first one was dismissed, and accepting there still
  // moves the status from Required to Obtained.
  ConsentForm::show_privacy_options_form([&](auto e) { answers.push_back(e); });
  run_for(0.5);
  ASSERT_TRUE(current_overlay().has_value());
  consent_form_answer(ConsentAnswer::kAccept);
  // The earlier dismissal is the one entry; the new answer waits for the next pump like other
  // callbacks.
  EXPECT_EQ(answers.size(), 1u) << "answered on the next frame";
  run_for(kFrame);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[1].has_value());
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kObtained);
}

TEST_F(AdsSdk, AnUnreadableConsentFileIsReportedAndConsentAskedAgain) {
  { std::ofstream(consent_file()) << "{ not json"; }
  std::vector<std::string> errors;
  // In place just for the relaunch, which reads the file. It holds a reference to the local list,
  // so it has to be removed before the test ends.
  const int sink = add_log_sink([&](LogLevel level, std::string_view text) {
    // Copies the text into a string, because the view need not stay valid after the call.
    if (level == LogLevel::kError) errors.emplace_back(text);
  });
  relaunch();
  remove_log_sink(sink);
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kUnknown);
  // Exactly one: the broken file is reported, and not again for each place that asks for the
  // status.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("ads_consent.json"), std::string::npos) << errors[0];

  set("region=eea,answer=0");
  ASSERT_FALSE(update().has_value());
  ConsentForm::load_and_show_consent_form_if_required(nullptr);
  run_for(1);
  // A second launch shows that the new answer was written over the unreadable text and can be read
  // back.
  relaunch();
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kObtained)
      << "the next answer replaces the broken file";
}

}  // namespace
}  // namespace tq::ads
