// The four ad formats on the ads host: loads, failed loads and their fallbacks
// and retries, shows, rewards paid once, `cual`, events and their log lines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ads_fixture.h"

namespace tq::ads_test {
namespace {

// Drives the interstitial, rewarded, rewarded interstitial and banner controllers on the ads host
// and compares their exact log lines. A typical test launches the scene, waits 1.5 s for the
// start-up loads, sends a message and checks the log, the overlay or the reward count. Messages go
// to the whole host, so one "ensena_publi2" reaches both the interstitial and the banner, while a
// direct call reaches one controller. Two shared values steer rewards: `cual` tells which rewarded
// format is loaded, and principal::muestro_video tells that a video reward is owed. Paying sends
// "premio" to the camera, which clears the flag and normally asks for the next rewarded ad.
const std::string kNoFill =
    "{ \"Code\": 3, \"Message\": \"No fill.\", \"Domain\": \"tq.ads\", \"Cause\": \"null\", "
    "\"Response Info\": \"null\" }";

// Builds the response text for the nth filled request of a launch. Numbers run across all formats
// and failed loads take none: with interstitial 1 and rewarded 2 loaded at start-up, the first
// banner is 3.
std::string response(int n, const std::string& unit) {
  return "{ \"Response ID\": \"sim-" + std::to_string(n) +
         "\", \"Mediation Adapter Class Name\": \"tq.ads.SimulatedNetwork\", \"Ad Unit ID\": \"" +
         unit + "\", \"Latency\": 200 }";
}

// The unit id is part of each response line, so a controller that requests another format's unit
// fails the exact comparison.
const std::string kInterstitialUnit = "ca-app-pub-3940256099942544/1033173712";
const std::string kRewardedUnit = "ca-app-pub-3940256099942544/5224354917";
const std::string kRewardedInterstitialUnit = "ca-app-pub-3940256099942544/5354046379";
const std::string kBannerUnit = "ca-app-pub-3940256099942544/6300978111";

// A fill of 0 makes the loads of a format fail and 1 makes them succeed, so results do not depend
// on chance. The banner's fill is left at its default.
ads::Config with_fill(double interstitial, double rewarded, double rewarded_interstitial) {
  ads::Config c = quick_config();
  c.fill_interstitial = interstitial;
  c.fill_rewarded = rewarded;
  c.fill_rewarded_interstitial = rewarded_interstitial;
  return c;
}

TEST(AdsInterstitial, ShowsAtTheBriefingBesideTheBannerAndReloadsAfterItCloses) {
  Launch run(quick_config());
  run.run_for(1.5);
  ASSERT_TRUE(run.interstitial()._interstitialAd);
  // Non-personalised advertisements only.
  EXPECT_EQ(run.interstitial()._interstitialAd->request().extras,
            (std::map<std::string, std::string>{{"npa", "1"}}));
  // The "npa" extra is set on the interstitial request only; the rewarded request carries no
  // extras.
  EXPECT_TRUE(run.rewarded()._rewardedAd->request().extras.empty());

  size_t from = run.mark();
  // Both the interstitial and the banner answer this message. The check follows without running
  // any time, so the six lines must be logged inside send(), interstitial first.
  run.send("ensena_publi2");
  const std::vector<std::string> at_once = {
      "[info] show ad",
      "[info] Showing interstitial ad.",
      "[info] Creating banner view.",
      "[info] Banner view created.",
      "[info] Loading banner ad.",
      "[info] Showing banner view.",
  };
  EXPECT_EQ(run.since(from), at_once);
  ASSERT_TRUE(ads::current_overlay());
  EXPECT_EQ(ads::current_overlay()->kind, ads::OverlayKind::kInterstitial);
  EXPECT_EQ(run.receiver->premios, 0);  // no video was asked for

  from = run.mark();
  // One second is enough for the interstitial to open and for the banner's 0.2 s load, but far
  // from the 6 s at which the viewer closes the ad.
  run.run_for(1.0);
  const std::vector<std::string> shown = {
      "[info] Interstitial ad full screen content opened.",
      "[info] Interstitial ad recorded an impression.",
      "[info] Interstitial ad paid 1000 USD.",
      "[info] Banner view loaded an ad with response : " + response(3, kBannerUnit),
      "[info] Banner view recorded an impression.",
      "[info] Banner view paid 1000 USD.",
  };
  EXPECT_EQ(run.since(from), shown);

  from = run.mark();
  // Brings the time since the show to 6.5 s. The ad closes at 6 s and its replacement arrives 0.2
  // s later, so the whole reload fits.
  run.run_for(5.5);
  const std::vector<std::string> closed = {
      "[info] Interstitial ad full screen content closed.",
      "[info] Destroying interstitial ad.",
      "[info] Loading interstitial ad.",
      "[info] Interstitial ad loaded with response : " + response(4, kInterstitialUnit),
  };
  EXPECT_EQ(run.since(from), closed);
  EXPECT_TRUE(run.interstitial()._interstitialAd->can_show_ad());
}

TEST(AdsInterstitial, AFailedLoadWaitsForTheNextShowRequestToTryAgain) {
  ads::Config config = with_fill(0, 1, 1);
  Launch run(config);
  run.run_for(1.5);
  // Failed interstitial and banner loads are logged as errors, while both rewarded formats log
  // theirs as info. The prefix matters because lines() counts exact matches.
  EXPECT_EQ(run.lines("[error] Interstitial ad failed to load an ad with error : " + kNoFill), 1);
  run.run_for(10.0);
  EXPECT_EQ(run.lines("[info] Loading interstitial ad."), 1);  // nothing retries by itself
  EXPECT_FALSE(run.interstitial()._interstitialAd);

  // A briefing with nothing ready: not ready, and a new load, which now fills.
  config.fill_interstitial = 1;
  ads::configure(config);
  size_t from = run.mark();
  // Called on the controller, not sent to the host, so the banner stays out of the log.
  run.interstitial().ensena_publi2();
  EXPECT_EQ(run.since(from),
            (std::vector<std::string>{"[info] show ad", "[error] Interstitial ad is not ready yet.",
                                      "[info] Loading interstitial ad."}));
  // A request that finds no ad is not remembered. The load it starts only prepares an ad, and a
  // second request is needed to show it.
  EXPECT_FALSE(ads::current_overlay());
  run.run_for(0.5);
  ASSERT_TRUE(run.interstitial()._interstitialAd);

  from = run.mark();
  run.interstitial().ensena_publi2();
  EXPECT_EQ(run.since(from),
            (std::vector<std::string>{"[info] show ad", "[info] Showing interstitial ad."}));
}

TEST(AdsRewarded, PaysOnceForAVideoWatchedToItsEndAndTheGarageAsksForTheNext) {
  Launch run(quick_config());
  run.run_for(1.5);
  // 1 means the rewarded ad is the loaded format, so "ensena_video" below will show that one.
  ASSERT_EQ(run.ads().cual, 1);
  principal::muestro_video = true;  // the garage's video button
  size_t from = run.mark();
  run.send("ensena_video");
  EXPECT_EQ(run.since(from), (std::vector<std::string>{"[info] Showing rewarded ad."}));
  ASSERT_TRUE(ads::current_overlay());
  EXPECT_EQ(ads::current_overlay()->kind, ads::OverlayKind::kRewarded);
  EXPECT_TRUE(ads::current_overlay()->has_countdown);

  // The reward is due at 5 s. Checks at 4.8 s and 5.2 s bracket it, and both come before the ad
  // closes at 6 s.
  run.run_for(4.8);
  EXPECT_EQ(run.receiver->premios, 0);
  from = run.mark();
  run.run_for(0.4);
  // The payment travels from the rewarded controller to PremioReceiver::premio(), which counts it,
  // clears the flag and sends "pide_publi1" back to the host. That explains the destroy and load
  // lines that follow the reward.
  EXPECT_EQ(run.receiver->premios, 1);
  // The reward, then the garage's "pide_publi1": the spent ad goes, a new one loads.
  EXPECT_EQ(run.since(from), (std::vector<std::string>{
                                 "[info] Rewarded ad granted a reward: 10 coins",
                                 "[info] Destroying rewarded ad.",
                                 "[info] Loading rewarded ad.",
                             }));
  // Back to 0 when the new load starts; it returns to 1 once that load is answered.
  EXPECT_EQ(run.ads().cual, 0);
  EXPECT_FALSE(principal::muestro_video);

  // Passes the close at 6 s. The close is still logged although the controller let go of the ad
  // when it paid.
  run.run_for(2.0);
  EXPECT_EQ(run.lines("[info] Rewarded ad full screen content closed."), 1);
  EXPECT_EQ(run.lines("[info] Loading rewarded ad."), 2);  // closing reloads nothing
  EXPECT_EQ(run.ads().cual, 1);
  EXPECT_EQ(run.receiver->premios, 1);
}

TEST(AdsRewarded, AVideoClosedBeforeItsEndPaysNothingAndLeavesASpentAd) {
  ads::Config config = quick_config();
  // The viewer leaves after 2 s, before the reward point at 5 s.
  config.watch_seconds = 2.0;
  Launch run(config);
  run.run_for(1.5);
  principal::muestro_video = true;
  run.send("ensena_video");
  run.run_for(8.0);
  EXPECT_EQ(run.receiver->premios, 0);
  EXPECT_EQ(run.lines("[info] Rewarded ad full screen content closed."), 1);
  EXPECT_EQ(run.lines("[info] Loading rewarded ad."), 1);
  // `cual` still names the rewarded format although the held ad is spent. It tells what was loaded
  // last, not whether it can be shown; can_show_ad() tells that.
  EXPECT_EQ(run.ads().cual, 1);
  ASSERT_TRUE(run.rewarded()._rewardedAd);
  EXPECT_FALSE(run.rewarded()._rewardedAd->can_show_ad());

  // Later presses of the video button show nothing until a "pide_publi1".
  const size_t from = run.mark();
  run.send("ensena_video");
  run.run_for(7.0);
  EXPECT_TRUE(run.since(from).empty());
  EXPECT_EQ(run.receiver->premios, 0);
}

TEST(AdsRewarded, AFailedLoadFallsBackToTheRewardedInterstitial) {
  Launch run(with_fill(1, 0, 1));
  run.run_for(1.5);
  const auto& lines = run.log().lines;
  const auto loading = std::find(lines.begin(), lines.end(), "[info] Loading rewarded ad.");
  // Stops the test if the rewarded ad was never requested, since the fallback below would then
  // prove nothing.
  ASSERT_NE(loading, lines.end());
  // "pide_publi2" goes out before the failure is logged.
  const std::vector<std::string> fallback = {
      "[info] Loading rewarded interstitial ad.",
      "[info] Rewarded ad failed to load an ad with error : " + kNoFill,
  };
  // Searches for the two lines as an unbroken run, so no other line may come between them.
  const auto at = std::search(lines.begin(), lines.end(), fallback.begin(), fallback.end());
  EXPECT_NE(at, lines.end());
  // Number 2, because the interstitial took 1 and the failed rewarded load took none.
  EXPECT_EQ(run.lines("[info] Rewarded interstitial ad loaded with response : " +
                      response(2, kRewardedInterstitialUnit)),
            1);
  EXPECT_EQ(run.ads().cual, 2);

  principal::muestro_video = true;
  size_t from = run.mark();
  run.send("ensena_video");
  EXPECT_TRUE(run.since(from).empty());  // the rewarded interstitial shows without a line
  ASSERT_TRUE(ads::current_overlay());
  EXPECT_EQ(ads::current_overlay()->kind, ads::OverlayKind::kRewardedInterstitial);
  // Just past the 5 s reward point, with the ad still on screen.
  run.run_for(5.2);
  EXPECT_EQ(run.lines("[info] Rewarded interstitial ad rewarded : 10"), 1);
  EXPECT_EQ(run.receiver->premios, 1);
  run.run_for(3.0);
  EXPECT_EQ(run.lines("[info] Rewarded interstitial ad full screen content closed."), 1);
  EXPECT_EQ(run.receiver->premios, 1);
  // The garage's "pide_publi1" tried the rewarded ad again and fell back again.
  EXPECT_EQ(run.lines("[info] Loading rewarded ad."), 2);
  EXPECT_EQ(run.lines("[info] Loading rewarded interstitial ad."), 2);
  EXPECT_EQ(run.ads().cual, 2);
}

TEST(AdsRewarded, WithBothRewardedFormatsFailingTheInterstitialPaysAsItIsShown) {
  Launch run(with_fill(1, 0, 0));
  run.run_for(1.5);
  EXPECT_EQ(
      run.lines("[info] Rewarded interstitial ad failed to load an ad with error : " + kNoFill), 1);
  // 0 means neither rewarded format is loaded, which leaves the interstitial to answer the video
  // request.
  EXPECT_EQ(run.ads().cual, 0);

  principal::muestro_video = true;
  const size_t from = run.mark();
  run.send("ensena_video");
  // Paid at once, inside the show request, before the ad has even opened.
  EXPECT_EQ(run.receiver->premios, 1);
  // The last line comes from the payment: premio() asks for the next rewarded ad while send() is
  // still running. No banner line appears, as the banner does not answer "ensena_video".
  const std::vector<std::string> expected = {
      "[info] show ad",
      "[info] Showing interstitial ad.",
      "[info] Loading rewarded ad.",
  };
  EXPECT_EQ(run.since(from), expected);
  run.run_for(8.0);
  EXPECT_EQ(run.lines("[info] Interstitial ad full screen content closed."), 1);
  // The payment was made at the show, so watching to the end and closing must not pay again.
  EXPECT_EQ(run.receiver->premios, 1);
}

TEST(AdsRewarded, AVideoRequestWithNothingLoadedShowsAndLoadsNothing) {
  ads::Config config = quick_config();
  // Initialisation fails, so not even the interstitial is there to stand in.
  config.init_ok = false;
  Launch run(config);
  run.run_for(1.5);
  principal::muestro_video = true;
  const size_t from = run.mark();
  run.send("ensena_video");
  run.run_for(2.0);
  EXPECT_TRUE(run.since(from).empty());
  EXPECT_FALSE(ads::current_overlay());
  EXPECT_EQ(run.receiver->premios, 0);
  // No reward was paid, so premio() did not run and the flag still stands.
  EXPECT_TRUE(principal::muestro_video);
}

TEST(AdsRewarded, AnUnansweredVideoRequestLetsTheNextInterstitialPay) {
  ads::Config config = with_fill(0, 0, 0);
  Launch run(config);
  run.run_for(1.5);
  // The flag outlives the request that raised it. It stays up until a reward is paid, here by an
  // interstitial shown for a later briefing.
  principal::muestro_video = true;
  run.send("ensena_video");
  EXPECT_EQ(run.receiver->premios, 0);

  config.fill_interstitial = 1;
  ads::configure(config);
  run.send("ensena_publi2");  // a briefing: not ready, load
  // The load finishes, but no ad is shown and nothing is paid: payment comes with the show.
  run.run_for(1.0);
  EXPECT_EQ(run.receiver->premios, 0);
  run.send("ensena_publi2");  // the next briefing shows it, and the flag still stands
  EXPECT_EQ(run.receiver->premios, 1);
  EXPECT_FALSE(principal::muestro_video);
}

// `cual` through a start-up, a "pide_publi1" and the reload after it.
struct CualCase {
  // Used as the suffix of the test's name, so it must hold only letters, digits or underscores.
  const char* name;
  double fill_rewarded;
  double fill_rewarded_interstitial;
  // Expected `cual` once start-up has settled: 1 for rewarded, 2 for rewarded interstitial, 0 for
  // neither.
  int after_start;
  int after_reload;
};

class AdsCual : public ::testing::TestWithParam<CualCase> {};

TEST_P(AdsCual, FollowsWhichRewardedFormatLoaded) {
  const CualCase& c = GetParam();
  Launch run(with_fill(1, c.fill_rewarded, c.fill_rewarded_interstitial));
  // No time has run since the scene was built, so no load can have been answered yet.
  EXPECT_EQ(run.ads().cual, 0);
  run.run_for(1.5);
  EXPECT_EQ(run.ads().cual, c.after_start);
  run.send("pide_publi1");
  EXPECT_EQ(run.ads().cual, 0);  // at once, before anything answers
  // Covers the longest path: a failed rewarded load and then its fallback, 0.2 s each.
  run.run_for(1.0);
  EXPECT_EQ(run.ads().cual, c.after_reload);
}

INSTANTIATE_TEST_SUITE_P(Fills, AdsCual,
                         ::testing::Values(CualCase{"Rewarded", 1, 1, 1, 1},
                                           CualCase{"RewardedInterstitial", 0, 1, 2, 2},
                                           CualCase{"Neither", 0, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<CualCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(AdsCualStates, NeitherShowingNorAFailedRewardedInterstitialChangesIt) {
  ads::Config config = quick_config();
  Launch run(config);
  run.run_for(1.5);
  ASSERT_EQ(run.ads().cual, 1);
  principal::muestro_video = true;
  run.send("ensena_video");
  run.run_for(1.0);
  EXPECT_EQ(run.ads().cual, 1);  // shown, reward not yet earned
  // Seven seconds after the show: rewarded at 5 s, replacement requested and loaded soon after,
  // old ad closed at 6 s.
  run.run_for(6.0);              // rewarded, "pide_publi1", reloaded
  ASSERT_EQ(run.ads().cual, 1);

  config.fill_rewarded_interstitial = 0;
  ads::configure(config);
  // Asks for the rewarded interstitial directly while a rewarded ad is loaded. Its failure must
  // leave `cual` at 1, since that ad can still be shown.
  run.send("pide_publi2");
  run.run_for(1.0);
  EXPECT_EQ(
      run.lines("[info] Rewarded interstitial ad failed to load an ad with error : " + kNoFill), 1);
  EXPECT_EQ(run.ads().cual, 1);
}

// Every event line of a shown full-screen format, with the viewer tapping it.
struct EventCase {
  const char* name;
  double fill_rewarded;
  double fill_rewarded_interstitial;
  const char* message;  // what shows the format
  // Start of the format's log lines; the test joins it to the text of each event.
  std::string prefix;
};

class AdsEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(AdsEvents, EveryEventOfAShownAdIsLogged) {
  const EventCase& c = GetParam();
  ads::Config config = with_fill(1, c.fill_rewarded, c.fill_rewarded_interstitial);
  config.click = true;
  Launch run(config);
  // Stops the camera from asking for another ad, so the run covers a single show.
  run.receiver->pide_otro = false;
  run.run_for(1.5);
  // Raised for all three formats. The interstitial pays only when a video reward is owed, so
  // without this its case would end with no reward.
  principal::muestro_video = true;
  run.send(c.message);
  run.run_for(8.0);
  for (const char* event : {" full screen content opened.", " recorded an impression.",
                            " paid 1000 USD.", " was clicked.", " full screen content closed."})
    EXPECT_EQ(run.lines("[info] " + c.prefix + event), 1) << c.prefix << event;
  EXPECT_EQ(run.receiver->premios, 1);
}

// The rewarded interstitial is reached through the same message as the rewarded ad, by making the
// rewarded load fail.
INSTANTIATE_TEST_SUITE_P(
    Formats, AdsEvents,
    ::testing::Values(EventCase{"Interstitial", 1, 1, "ensena_publi2", "Interstitial ad"},
                      EventCase{"Rewarded", 1, 1, "ensena_video", "Rewarded ad"},
                      EventCase{"RewardedInterstitial", 0, 1, "ensena_video",
                                "Rewarded interstitial ad"}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST(AdsEventsFailures, AnAdThatCannotOpenReportsItsErrorLine) {
  Launch run(quick_config());
  run.run_for(1.5);
  principal::muestro_video = true;
  run.send("ensena_video");  // the rewarded ad is on screen
  run.rewarded_interstitial()._rewardedInterstitialAd.reset();
  // The rewarded ad already fills the screen, and only one full-screen ad or form can be open at a
  // time. The error arrives as an event, so a little time has to run before it is logged.
  run.interstitial().ShowAd();
  run.run_for(0.1);
  EXPECT_EQ(run.lines("[error] Interstitial ad failed to open full screen content with error : "
                      "{ \"Code\": 5, \"Message\": \"Another ad or form is already on screen.\", "
                      "\"Domain\": \"tq.ads\", \"Cause\": \"null\" }"),
            1);
}

TEST(AdsBanner, EveryBriefingReloadsTheSameViewAtTheBottom) {
  Launch run(quick_config());
  run.run_for(1.5);
  // Calling the banner directly keeps the interstitial from opening as well.
  run.banner().ensena_publi2();
  run.run_for(0.5);
  ASSERT_TRUE(ads::current_banner());
  EXPECT_EQ(ads::current_banner()->position, ads::AdPosition::kBottom);
  EXPECT_EQ(ads::current_banner()->width, -1);  // smart banner: the screen's width
  EXPECT_EQ(ads::current_banner()->ad_unit_id, kBannerUnit);

  const size_t from = run.mark();
  run.banner().ensena_publi2();
  run.run_for(0.5);
  // No creating or created line: the view from the first briefing is used again and only its ad is
  // new. The response is number 4, after two start-up loads and the first banner.
  const std::vector<std::string> expected = {
      "[info] Loading banner ad.",
      "[info] Showing banner view.",
      "[info] Banner view loaded an ad with response : " + response(4, kBannerUnit),
      "[info] Banner view recorded an impression.",
      "[info] Banner view paid 1000 USD.",
  };
  EXPECT_EQ(run.since(from), expected);
  EXPECT_EQ(run.lines("[info] Creating banner view."), 1);
}

TEST(AdsBanner, HideAndQuitaPubliTakeItOffTheScreen) {
  Launch run(quick_config());
  run.run_for(1.5);
  run.banner().ensena_publi2();
  run.run_for(0.5);
  size_t from = run.mark();
  run.banner().HideAd();
  EXPECT_EQ(run.since(from), (std::vector<std::string>{"[info] Hiding banner view."}));
  EXPECT_FALSE(ads::current_banner());
  // Hiding keeps the view and its ad, so showing it again works at once, without a load.
  run.banner().ShowAd();
  EXPECT_TRUE(ads::current_banner());

  from = run.mark();
  // Removes the interstitial and the banner together, in that order. No rewarded line appears, so
  // that format is left alone.
  run.send("quita_publi");
  EXPECT_EQ(run.since(from), (std::vector<std::string>{"[info] Destroying interstitial ad.",
                                                       "[info] Destroying banner view."}));
  EXPECT_FALSE(ads::current_banner());
  EXPECT_FALSE(run.banner()._bannerView);
  EXPECT_FALSE(run.interstitial()._interstitialAd);
  // Nothing held: nothing to destroy, nothing logged.
  from = run.mark();
  run.send("quita_publi");
  EXPECT_TRUE(run.since(from).empty());
}

TEST(AdsBanner, AFailedLoadIsAnErrorLineAndNothingOnScreen) {
  ads::Config config = quick_config();
  config.fill_banner = 0;
  Launch run(config);
  run.run_for(1.5);
  run.banner().ensena_publi2();
  run.run_for(0.5);
  EXPECT_EQ(run.lines("[error] Banner view failed to load an ad with error : " + kNoFill), 1);
  EXPECT_FALSE(ads::current_banner());
}

// Without consent nothing is requested, however the game asks.
struct NoConsentCase {
  const char* name;
  ads::Region region;
  // Matters only where a form is shown; in the UpdateFailed case the update fails before any
  // answer is asked for.
  ads::ConsentAnswer answer;
  bool update_ok;
};

class AdsWithoutConsent : public ::testing::TestWithParam<NoConsentCase> {};

TEST_P(AdsWithoutConsent, NoFormatRequestsAnAd) {
  ads::Config config = quick_config();
  config.region = GetParam().region;
  config.consent = GetParam().answer;
  config.update_ok = GetParam().update_ok;
  Launch run(config);
  run.run_for(3.0);
  // If consent did allow requests, every check below would be about the wrong situation, so the
  // test stops.
  ASSERT_FALSE(run.consent().CanRequestAds());

  size_t from = run.mark();
  run.send("ensena_publi2");  // a briefing
  // The show request runs as usual up to the point of loading, where each controller checks
  // consent and logs a refusal in place of its loading line.
  const std::vector<std::string> briefing = {
      "[info] show ad",
      "[error] Interstitial ad is not ready yet.",
      "[info] Consent does not allow ads yet: no interstitial ad requested.",
      "[info] Consent does not allow ads yet: no banner ad requested.",
  };
  EXPECT_EQ(run.since(from), briefing);
  from = run.mark();
  run.send("pide_publi1");
  run.send("pide_publi2");
  EXPECT_EQ(run.since(from),
            (std::vector<std::string>{
                "[info] Consent does not allow ads yet: no rewarded ad requested.",
                "[info] Consent does not allow ads yet: no rewarded interstitial ad requested.",
            }));
  run.run_for(2.0);
  // Shows that nothing was requested quietly: no answer from the SDK is still waiting.
  EXPECT_EQ(ads::pending_callbacks(), 0u);
  EXPECT_FALSE(run.banner()._bannerView);
  EXPECT_EQ(run.ads().cual, 0);
  for (const char* loading :
       {"[info] Loading interstitial ad.", "[info] Loading rewarded ad.",
        "[info] Loading rewarded interstitial ad.", "[info] Loading banner ad."})
    EXPECT_EQ(run.lines(loading), 0) << loading;
}

// Two ways to end without consent: a form dismissed in the EEA, and an update that fails elsewhere
// even though the viewer would accept.
INSTANTIATE_TEST_SUITE_P(Answers, AdsWithoutConsent,
                         ::testing::Values(NoConsentCase{"FormDismissed", ads::Region::kEea,
                                                         ads::ConsentAnswer::kDismiss, true},
                                           NoConsentCase{"UpdateFailed", ads::Region::kOther,
                                                         ads::ConsentAnswer::kAccept, false}),
                         [](const ::testing::TestParamInfo<NoConsentCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(AdsReward, GoesToTheObjectNamedCameraAndIsAnErrorLineWithoutOne) {
  Launch run(quick_config());
  GameObject& camera = run.receiver->game_object();
  run.rewarded().toma_premio();
  EXPECT_EQ(run.receiver->premios, 1);
  EXPECT_EQ(run.rewarded().came.get(), &camera);

  // The receiver is found by the name "Camera", so renaming the object is enough to make it
  // unreachable.
  camera.name = "Camara";
  // Marked after the first payment, whose "pide_publi1" answer logs lines of its own.
  const size_t from = run.mark();
  run.interstitial().toma_premio();
  EXPECT_EQ(
      run.since(from),
      (std::vector<std::string>{"[error] SendMessage premio has no receiver! (no object Camera)"}));
  EXPECT_FALSE(run.interstitial().came.get());
  EXPECT_EQ(run.receiver->premios, 1);
}

TEST(AdsResponseInfo, IsLoggedForAHeldAdOnly) {
  Launch run(quick_config());
  // Nothing has been loaded yet, so the message finds no ad to describe and logs nothing.
  size_t from = run.mark();
  for (const char* m : {"LogResponseInfo"}) run.send(m);
  EXPECT_TRUE(run.since(from).empty());
  run.run_for(1.5);
  from = run.mark();
  run.send("LogResponseInfo");
  // Only the interstitial and the rewarded ad are loaded at start-up. The rewarded interstitial
  // waits for a fallback and the banner for a briefing, so neither adds a line.
  const std::vector<std::string> expected = {
      "[info] " + response(1, kInterstitialUnit),
      "[info] " + response(2, kRewardedUnit),
  };
  EXPECT_EQ(run.since(from), expected);
}

}  // namespace
}  // namespace tq::ads_test
