// The ads host's start-up behind the consent gate, the privacy button, the
// consent controller's button and error panel, the ad inspector.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ads_fixture.h"
#include "engine/ui.h"

namespace tq::ads_test {
namespace {

using ads::ump::ConsentInformation;
using ads::ump::ConsentStatus;

// The coordinator's error line carries this text after a prefix and the error panel shows it bare,
// so one constant serves both checks. The comparisons are on the text, so a change of wording in
// the consent simulation has to be made here too.
const std::string kUpdateError =
    "Error requesting consent information: the consent server could not be reached.";

// The only test that pins the whole log of an ordinary first launch. 1.5 seconds are enough for
// the consent update, the SDK's start-up and both loads, each of which reports a latency of 200.
TEST(AdsStartUp, FirstLaunchWithoutAConsentRequirementStartsOnceAndLoadsBothAds) {
  Launch run(quick_config());
  run.run_for(1.5);
  // Compared as a whole and in order, so one extra, missing or swapped line fails the test. The
  // response numbers follow the order of the loads: the interstitial is asked for first and gets
  // sim-1, the rewarded ad gets sim-2.
  const std::vector<std::string> expected = {
      "[info] Google Mobile Ads gathering consent.",
      "[info] Gathering consent.",
      "[info] Consent information updated.",
      "[info] Google Mobile Ads consent updated.",
      "[info] iniciando ads",
      "[info] Google Mobile Ads Initializing.",
      "[info] Adapter tq.ads.SimulatedNetwork is Ready",
      "[info] Google Mobile Ads initialization complete.",
      "[info] Loading interstitial ad.",
      "[info] Loading rewarded ad.",
      "[info] Interstitial ad loaded with response : { \"Response ID\": \"sim-1\", \"Mediation "
      "Adapter Class Name\": \"tq.ads.SimulatedNetwork\", \"Ad Unit ID\": "
      "\"ca-app-pub-3940256099942544/1033173712\", \"Latency\": 200 }",
      "[info] Rewarded ad loaded with response : { \"Response ID\": \"sim-2\", \"Mediation "
      "Adapter Class Name\": \"tq.ads.SimulatedNetwork\", \"Ad Unit ID\": "
      "\"ca-app-pub-3940256099942544/5224354917\", \"Latency\": 200 }",
  };
  EXPECT_EQ(run.log().lines, expected);
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kNotRequired);
  // The flag has three states, which the tests below tell apart: empty before a start-up or after
  // a failed one, false while one is in progress, true once it has completed.
  EXPECT_EQ(GoogleMobileAdsController::_isInitialized, std::optional<bool>(true));
  EXPECT_TRUE(run.interstitial()._interstitialAd);
  EXPECT_TRUE(run.rewarded()._rewardedAd);
  EXPECT_EQ(run.ads().cual, 1);
  // The SDK got its options and the test devices before anything was loaded.
  EXPECT_TRUE(ads::ios_app_pause_on_background());
  EXPECT_TRUE(ads::raise_ad_events_on_main_thread());
  EXPECT_EQ(ads::request_configuration().test_device_ids,
            (std::vector<std::string>{"SIMULATOR", "0C5D595B6F63C4BCAA3035F0A5700DE1"}));
}

// What one first launch does with each answer of the consent platform, and what
// the next "inicia" (the next garage visit) does after it.
struct GateCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  ads::Region region;
  ads::ConsentAnswer answer;
  // False makes the request for consent information fail, so gathering ends before a form can
  // matter; `form_ok` false lets the request pass and fails the form that follows it.
  bool update_ok;
  bool form_ok;
  ConsentStatus status;
  // The two flags differ where a form was completed: the launch leaves the SDK unstarted although
  // consent is there, and the next "inicia" starts it. For example, RequiredAndAccepted has false
  // here and true below.
  bool started;            // by the launch itself
  bool started_by_inicia;  // by the next "inicia"
  // Lines the launch must log exactly once, while those in `absent` must not appear at all. Both
  // lists are checked before the "inicia" is sent, so they describe the launch alone.
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

class AdsConsentGate : public ::testing::TestWithParam<GateCase> {};

// Works in two steps on one launch: what it does by itself, then what a single "inicia" adds. The
// log counts run from the launch on, so the second step's numbers include the first's.
TEST_P(AdsConsentGate, StartsTheSdkOnlyWhenConsentAllowsIt) {
  const GateCase& c = GetParam();
  ads::Config config = quick_config();
  config.region = c.region;
  config.consent = c.answer;
  config.update_ok = c.update_ok;
  config.form_ok = c.form_ok;
  Launch run(config);
  // Long enough for the form to come up and be answered in the EEA cases; the check further down
  // that no overlay is left depends on it.
  run.run_for(3.0);

  EXPECT_EQ(ConsentInformation::consent_status(), c.status);
  EXPECT_EQ(run.lines("[info] Google Mobile Ads Initializing."), c.started ? 1 : 0);
  EXPECT_EQ(GoogleMobileAdsController::_isInitialized.has_value(), c.started);
  EXPECT_EQ(run.lines("[info] Loading interstitial ad."), c.started ? 1 : 0);
  for (const std::string& line : c.present) EXPECT_EQ(run.lines(line), 1) << line;
  for (const std::string& line : c.absent) EXPECT_EQ(run.lines(line), 0) << line;
  // Consent gathering ran once, and nothing is left on screen.
  EXPECT_EQ(run.lines("[info] Gathering consent."), 1);
  EXPECT_FALSE(ads::current_overlay());

  // The count of start-ups shows both that a waiting SDK starts and that a started one does not
  // start twice: NotRequired stays at 1, RequiredAndAccepted goes from 0 to 1,
  // RequiredAndDismissed stays at 0.
  run.send("inicia");
  run.run_for(1.0);
  const bool started = c.started || c.started_by_inicia;
  EXPECT_EQ(run.lines("[info] Google Mobile Ads Initializing."), started ? 1 : 0);
  // Where consent is still missing the flag must be empty, not false: false would mean that a
  // start-up had begun.
  EXPECT_EQ(GoogleMobileAdsController::_isInitialized,
            started ? std::optional<bool>(true) : std::optional<bool>());
  EXPECT_EQ(run.ads().cual, started ? 1 : 0);
}

// Each case lists its values in the order of GateCase's fields. Declining gives kObtained just as
// accepting does: the status says that the viewer answered, not what the answer was, so the SDK
// may start after either. Dismissing leaves kRequired and keeps it closed.
INSTANTIATE_TEST_SUITE_P(
    Answers, AdsConsentGate,
    ::testing::Values(
        GateCase{"NotRequired",
                 ads::Region::kOther,
                 ads::ConsentAnswer::kAccept,
                 true,
                 true,
                 ConsentStatus::kNotRequired,
                 true,
                 true,
                 {"[info] Google Mobile Ads consent updated.", "[info] iniciando ads"},
                 {}},
        // The completed form calls nothing back: the SDK waits for the next inicia().
        GateCase{"RequiredAndAccepted",
                 ads::Region::kEea,
                 ads::ConsentAnswer::kAccept,
                 true,
                 true,
                 ConsentStatus::kObtained,
                 false,
                 true,
                 {"[info] Consent information updated."},
                 {"[info] Google Mobile Ads consent updated.", "[info] iniciando ads"}},
        GateCase{"RequiredAndDeclined",
                 ads::Region::kEea,
                 ads::ConsentAnswer::kDecline,
                 true,
                 true,
                 ConsentStatus::kObtained,
                 false,
                 true,
                 {"[info] Consent information updated."},
                 {"[info] Google Mobile Ads consent updated.", "[info] iniciando ads"}},
        GateCase{"RequiredAndDismissed",
                 ads::Region::kEea,
                 ads::ConsentAnswer::kDismiss,
                 true,
                 true,
                 ConsentStatus::kRequired,
                 false,
                 false,
                 {"[info] Consent information updated."},
                 {"[info] Google Mobile Ads consent updated.", "[info] iniciando ads"}},
        GateCase{"UpdateError",
                 ads::Region::kOther,
                 ads::ConsentAnswer::kAccept,
                 false,
                 true,
                 ConsentStatus::kUnknown,
                 false,
                 false,
                 {"[error] Failed to gather consent with error: " + kUpdateError},
                 {"[info] Consent information updated.", "[info] iniciando ads"}},
        GateCase{"FormError",
                 ads::Region::kEea,
                 ads::ConsentAnswer::kAccept,
                 true,
                 false,
                 ConsentStatus::kRequired,
                 false,
                 false,
                 {"[error] Failed to gather consent with error: The consent form could not be "
                  "loaded."},
                 {"[info] iniciando ads"}}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

// The two looks fall on either side of the answer: at 1.0 seconds the form, which waits 2 seconds
// for its viewer, is still up; at 3.0 it has been answered and has gone. The status must change
// with the answer, not when the form appears.
TEST(AdsStartUp, TheConsentFormIsOnScreenUntilTheViewerAnswersIt) {
  ads::Config config = quick_config();
  config.region = ads::Region::kEea;
  config.answer_seconds = 2.0;
  Launch run(config);
  run.run_for(1.0);
  // Fatal on failure, because the next line reads through the overlay.
  ASSERT_TRUE(ads::current_overlay());
  EXPECT_EQ(ads::current_overlay()->kind, ads::OverlayKind::kConsentForm);
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kRequired);
  run.run_for(2.0);
  EXPECT_FALSE(ads::current_overlay());
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kObtained);
}

// A player in the EEA with a data directory of its own, where the consent
// file is kept; `name` tells the directories of the tests apart.
ads::Config eea_on_data_dir(const std::string& name) {
  ads::Config config = quick_config();
  config.region = ads::Region::kEea;
  config.data_dir = fresh_data_dir(name);
  return config;
}

// A first launch whose consent form the player accepts: the answer is stored
// for the next launch, and the SDK waits for the next "inicia" to start.
void first_launch_consents(const ads::Config& config) {
  // The launch ends with this function, so the caller's next Launch begins after this one is gone
  // and can know of the consent only through `data_dir`. The config must therefore name such a
  // directory.
  Launch first(config);
  first.run_for(3.0);
  // A fatal assertion leaves only this helper, not the test that called it; callers wrap the call
  // in ASSERT_NO_FATAL_FAILURE so that they stop as well.
  ASSERT_EQ(ConsentInformation::consent_status(), ConsentStatus::kObtained);
  EXPECT_FALSE(GoogleMobileAdsController::_isInitialized.has_value());
}

// With an answer on disk the order of a first launch is turned round: the SDK starts first and
// consent is gathered while it does.
TEST(AdsStartUp, ASecondLaunchWithStoredConsentStartsBeforeGatheringEnds) {
  const ads::Config config = eea_on_data_dir("stored");
  ASSERT_NO_FATAL_FAILURE(first_launch_consents(config));
  Launch second(config);
  // Short enough that neither the start-up nor the gathering has finished, so the log holds just
  // the lines written when each began.
  second.run_for(0.01);
  const std::vector<std::string> first_lines = {
      "[info] iniciando ads",
      "[info] Google Mobile Ads Initializing.",
      "[info] Google Mobile Ads gathering consent.",
      "[info] Gathering consent.",
  };
  EXPECT_EQ(second.log().lines, first_lines);
  second.run_for(2.0);
  // Gathering ends with consent allowed; its inicia() calls find the SDK started.
  EXPECT_EQ(second.lines("[info] Google Mobile Ads consent updated."), 1);
  EXPECT_EQ(second.lines("[info] iniciando ads"), 1);
  EXPECT_EQ(second.lines("[info] Google Mobile Ads initialization complete."), 1);
  EXPECT_FALSE(ads::current_overlay());
  EXPECT_EQ(second.ads().cual, 1);
  std::filesystem::remove_all(config.data_dir);
}

// `init_failures` counts the start-ups that fail before one succeeds. With 1, the launch's own
// attempt fails and the one made by "inicia" passes, which gives two Initializing lines, one
// failure and one completion.
TEST(AdsStartUp, AFailedStartUpLoadsNothingAndTheNextIniciaRetries) {
  ads::Config config = quick_config();
  config.init_failures = 1;
  Launch run(config);
  run.run_for(1.5);
  EXPECT_EQ(run.lines("[error] Google Mobile Ads initialization failed."), 1);
  // The failure has to empty the flag again. Left at false it would read as a start-up still in
  // progress, and the next "inicia" would wait instead of trying again.
  EXPECT_FALSE(GoogleMobileAdsController::_isInitialized.has_value());
  EXPECT_EQ(run.lines("[info] Loading interstitial ad."), 0);
  EXPECT_EQ(run.lines("[info] Loading rewarded ad."), 0);

  run.send("inicia");
  // Read before any time is run: the message itself marks the start-up as begun, which is what
  // lets a second "inicia" straight after it be turned away.
  EXPECT_EQ(GoogleMobileAdsController::_isInitialized, std::optional<bool>(false));
  // Start-up in progress: another inicia waits for it.
  run.send("inicia");
  run.run_for(1.0);
  EXPECT_EQ(run.lines("[info] Google Mobile Ads Initializing."), 2);
  EXPECT_EQ(run.lines("[info] Google Mobile Ads initialization complete."), 1);
  EXPECT_EQ(GoogleMobileAdsController::_isInitialized, std::optional<bool>(true));
  EXPECT_TRUE(run.interstitial()._interstitialAd);
  EXPECT_EQ(run.ads().cual, 1);
}

// Covers the end of gathering by error. The first start-up runs on the stored consent and fails;
// when the gathering fails too, the consent stored earlier still allows ads, so the SDK is started
// a second time, hence two Initializing lines.
TEST(AdsStartUp, AFailedGatheringStillStartsTheSdkWhenTheStoredConsentAllowsIt) {
  ads::Config config = quick_config();
  config.data_dir = fresh_data_dir("stored_error");
  {
    // The block ends the first launch before the second is built, leaving the consent file as the
    // link between them. No form is needed here, so 1.5 seconds will do.
    Launch first(config);
    first.run_for(1.5);
  }
  // The next launch: its first start-up fails and the consent server cannot be reached.
  config.init_failures = 1;
  config.update_ok = false;
  Launch second(config);
  second.run_for(1.5);
  EXPECT_EQ(second.lines("[error] Google Mobile Ads initialization failed."), 1);
  EXPECT_EQ(second.lines("[error] Failed to gather consent with error: " + kUpdateError), 1);
  EXPECT_EQ(second.lines("[info] Google Mobile Ads Initializing."), 2);
  EXPECT_EQ(GoogleMobileAdsController::_isInitialized, std::optional<bool>(true));
  std::filesystem::remove_all(config.data_dir);
}

TEST(AdsStartUp, ThePrivacyButtonGathersConsentAgainAndTheSdkStaysStarted) {
  const ads::Config config = eea_on_data_dir("privacy");
  Launch run(config);
  run.run_for(3.0);
  // The accepted form has not started the SDK by itself, so this message does; the test needs it
  // running before privacy is tapped.
  run.send("inicia");
  run.run_for(1.0);
  ASSERT_EQ(GoogleMobileAdsController::_isInitialized, std::optional<bool>(true));

  // Remembers the log's present length, so that `since` gives only what the button causes and not
  // the launch's own lines.
  const size_t from = run.mark();
  run.send("ajustesdeprivacidad");
  // The stored answer is gone at once, on disk too.
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kUnknown);
  EXPECT_FALSE(
      std::filesystem::exists(std::filesystem::path(config.data_dir) / "ads_consent.json"));
  run.run_for(0.5);
  ASSERT_TRUE(ads::current_overlay());
  EXPECT_EQ(ads::current_overlay()->kind, ads::OverlayKind::kConsentForm);
  run.run_for(2.0);
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kObtained);
  const std::vector<std::string> expected = {
      "[info] Google Mobile Ads gathering consent.",
      "[info] Gathering consent.",
      "[info] Consent information updated.",
  };
  // The list ends at the updated information: the completed form calls nothing back, so neither
  // the "consent updated" line nor a new start follows, though consent is obtained again.
  EXPECT_EQ(run.since(from), expected);
  EXPECT_EQ(run.lines("[info] Google Mobile Ads Initializing."), 1);
  EXPECT_EQ(GoogleMobileAdsController::_isInitialized, std::optional<bool>(true));
  std::filesystem::remove_all(config.data_dir);
}

// Privacy tapped while the SDK starts on stored consent: the start-up's loads
// meet the gate closed, and are asked for again once the new answer allows ads.
TEST(AdsStartUp, LoadsRefusedWhileConsentIsGatheredAgainAreAskedForOnceItAllowsAds) {
  const ads::Config config = eea_on_data_dir("privacy_during_start");
  ASSERT_NO_FATAL_FAILURE(first_launch_consents(config));
  Launch second(config);
  // Stops inside the start-up, after it began on stored consent and before it completed. The next
  // assertion makes sure of that moment, since the rest of the test means nothing if the SDK is
  // already up.
  second.run_for(0.05);
  ASSERT_EQ(GoogleMobileAdsController::_isInitialized, std::optional<bool>(false));
  second.send("ajustesdeprivacidad");
  second.run_for(0.3);  // the start-up ends while the form is up
  ASSERT_EQ(GoogleMobileAdsController::_isInitialized, std::optional<bool>(true));
  // Each load is refused once and says so. The start-up itself still completes: the gate holds
  // back the ad requests, not the initialization under way.
  EXPECT_EQ(second.lines("[info] Consent does not allow ads yet: no interstitial ad requested."), 1);
  EXPECT_EQ(second.lines("[info] Consent does not allow ads yet: no rewarded ad requested."), 1);
  EXPECT_FALSE(second.interstitial()._interstitialAd);
  second.run_for(3.0);  // the viewer accepts
  ASSERT_EQ(ConsentInformation::consent_status(), ConsentStatus::kObtained);
  // Counted from the launch on, so 1 means that the refused request logged no Loading line and
  // that the repeat was made a single time.
  EXPECT_EQ(second.lines("[info] Loading interstitial ad."), 1);
  EXPECT_EQ(second.lines("[info] Loading rewarded ad."), 1);
  EXPECT_TRUE(second.interstitial()._interstitialAd);
  EXPECT_TRUE(second.rewarded()._rewardedAd);
  EXPECT_EQ(second.ads().cual, 1);  // the garage's video button has a video
  // A later answer asks for nothing more.
  second.send("ajustesdeprivacidad");
  second.run_for(3.0);
  // The refused loads must be forgotten once they have been repeated; if they were kept, this
  // second round of consent would ask for another interstitial and the count would be 2.
  EXPECT_EQ(second.lines("[info] Loading interstitial ad."), 1);
  std::filesystem::remove_all(config.data_dir);
}

// Here gathering does report back, with the same "consent updated" line that comes before the
// start on a first launch. The exact list shows that no "iniciando ads" or Initializing line
// follows it this time.
TEST(AdsStartUp, ThePrivacyButtonOutsideTheEeaAnswersAtOnceWithoutASecondStartUp) {
  Launch run(quick_config());
  run.run_for(1.5);
  const size_t from = run.mark();
  run.send("ajustesdeprivacidad");
  run.run_for(1.0);
  const std::vector<std::string> expected = {
      "[info] Google Mobile Ads gathering consent.",
      "[info] Gathering consent.",
      "[info] Consent information updated.",
      "[info] Google Mobile Ads consent updated.",
  };
  EXPECT_EQ(run.since(from), expected);
}

// Scene 1 holds nothing but a camera, so a host found after the load is one that was carried over.
// Exactly one by that name, at the same address, rules out both a lost host and a fresh copy.
TEST(AdsHostObject, SurvivesASceneLoadWithoutStartingAgain) {
  Launch run(quick_config());
  run.run_for(1.5);
  Scenes::register_scene(1, "other", [] { create_object("Camera"); });
  Scenes::load_now(1);
  run.run_for(1.0);
  ASSERT_EQ(find_all("GDPR(Clone)").size(), 1u);
  EXPECT_EQ(find("GDPR(Clone)"), run.host);
  EXPECT_EQ(run.lines("[info] Google Mobile Ads gathering consent."), 1);
  EXPECT_EQ(run.ads().cual, 1);
}

// The comparison is of an ordered list, so adding, removing or moving a component in the template
// fails it.
TEST(AdsHostObject, TheTemplateCarriesTheControllersInMessageOrder) {
  Launch run(quick_config());
  GameObject* host = run.host;
  EXPECT_EQ(host->name, "GDPR(Clone)");
  std::vector<std::string> types;
  for (const auto& c : host->components()) types.push_back(c->type_info().name);
  const std::vector<std::string> expected = {
      "GoogleMobileAdsController", "GoogleMobileAdsConsentController", "InterstitialAdController",
      "RewardedAdController",      "RewardedInterstitialAdController", "BannerViewController",
  };
  EXPECT_EQ(types, expected);
  // The consent reference points at the copy's own controller.
  EXPECT_EQ(run.ads()._consentController.get(), &run.consent());
}

// The consent controller with its optional privacy button and error panel.
struct ConsentUi {
  // Plain pointers to objects that belong to the scene; they are good only while the launch that
  // made them is running.
  Button* button = nullptr;
  GameObject* popup = nullptr;
  Label* text = nullptr;
};

// Needs `run.host` to be there already. The tests pass it to Launch as a set-up step, so the
// controller has its button and panel before any time is run.
ConsentUi add_consent_ui(Launch& run) {
  ConsentUi ui;
  GameObject& b = create_object("privacy_button");
  ui.button = &b.add_component<Button>();
  // Set on purpose to the opposite of what is expected first, so a button found off later was
  // turned off by the controller.
  ui.button->interactable = true;
  ui.popup = &create_object("error_popup");
  // A child of the panel, so it is hidden along with it; the controller is still expected to write
  // its text while the panel is hidden.
  GameObject& t = create_object("error_text", ui.popup);
  ui.text = &t.add_component<Label>();
  auto& consent = *run.host->get_component<GoogleMobileAdsConsentController>();
  consent._privacyButton = *ui.button;
  consent._errorPopup = *ui.popup;
  consent._errorText = *ui.text;
  return ui;
}

struct ButtonCase {
  const char* name;
  ads::Region region;
  bool interactable;
};

class AdsPrivacyButton : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(AdsPrivacyButton, IsInteractableAfterAnUpdateExactlyWhenAFormIsAvailable) {
  ads::Config config = quick_config();
  config.region = GetParam().region;
  // Declared before the launch because the set-up step fills it through a reference while the
  // launch is being built.
  ConsentUi ui;
  Launch run(config, true, [&](Launch& l) { ui = add_consent_ui(l); });
  // Early enough that the first consent update has not come back yet, so this sees the state the
  // controller sets at its start.
  run.run_for(0.05);
  EXPECT_FALSE(ui.button->interactable);  // never before the first update
  EXPECT_FALSE(ui.popup->active_self());
  run.run_for(3.0);
  EXPECT_EQ(ui.button->interactable, GetParam().interactable);
  // Ties the button to the consent platform's own answer as well as to the expected value. In the
  // EEA a form stays available after the viewer has answered it, which keeps the way to change the
  // answer open.
  EXPECT_EQ(ui.button->interactable, ConsentInformation::is_consent_form_available());
}

INSTANTIATE_TEST_SUITE_P(Regions, AdsPrivacyButton,
                         ::testing::Values(ButtonCase{"Other", ads::Region::kOther, false},
                                           ButtonCase{"Eea", ads::Region::kEea, true}),
                         [](const ::testing::TestParamInfo<ButtonCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(AdsConsentController, AnUpdateErrorGoesIntoTheHiddenErrorPanelAndTheLog) {
  ads::Config config = quick_config();
  config.update_ok = false;
  ConsentUi ui;
  Launch run(config, true, [&](Launch& l) { ui = add_consent_ui(l); });
  run.run_for(1.0);
  EXPECT_EQ(ui.text->text, kUpdateError);
  EXPECT_FALSE(ui.popup->active_self());
  // The coordinator's line first, then the panel's.
  const auto& lines = run.log().lines;
  // Finds the coordinator's line by its content, since other lines come before it; the two fatal
  // checks that follow keep the read of the next line inside the log.
  const auto coordinator = std::find(
      lines.begin(), lines.end(), "[error] Failed to gather consent with error: " + kUpdateError);
  ASSERT_NE(coordinator, lines.end());
  ASSERT_NE(coordinator + 1, lines.end());
  EXPECT_EQ(*(coordinator + 1), "[info] " + kUpdateError);

  // The error leaves the panel hidden, so the test shows it by hand; otherwise the closing message
  // would have nothing to change and the check would pass without it.
  ui.popup->set_active(true);
  send_message(*run.host, "cerrar_error");
  EXPECT_FALSE(ui.popup->active_self());
}

// Two separate guards, tried in turn: first an empty message with the panel in place, then a real
// message with the panel's reference cleared. Neither may touch the text or write to the log.
TEST(AdsConsentController, AnEmptyMessageOrNoPanelLeavesEverythingAlone) {
  ConsentUi ui;
  Launch run(quick_config(), true, [&](Launch& l) { ui = add_consent_ui(l); });
  ui.text->text = "before";
  const size_t from = run.mark();
  run.consent().UpdateErrorPopup("");
  EXPECT_EQ(ui.text->text, "before");
  run.consent()._errorPopup.reset();
  run.consent().UpdateErrorPopup("something");
  EXPECT_EQ(ui.text->text, "before");
  EXPECT_TRUE(run.since(from).empty());
}

TEST(AdsConsentController, PrivacyOptionsReportAFormErrorAsAnError) {
  ads::Config config = quick_config();
  config.region = ads::Region::kEea;
  // A dismissed form leaves consent required, so the launch ends without an error of its own and
  // with a form still to be shown.
  config.consent = ads::ConsentAnswer::kDismiss;
  Launch run(config);
  run.run_for(3.0);
  ASSERT_EQ(ConsentInformation::consent_status(), ConsentStatus::kRequired);
  // Changed only after the launch has gathered consent; set from the beginning, it would make the
  // launch's own form fail, and the error would come from the coordinator instead of the privacy
  // options.
  config.form_ok = false;
  ads::configure(config);
  const size_t from = run.mark();
  send_message(*run.host, "OpenPrivacyOptions");
  run.run_for(1.0);
  const std::vector<std::string> expected = {
      "[info] Showing privacy options form.",
      "[error] Failed to show consent privacy form with error: The consent form could not be "
      "loaded.",
  };
  EXPECT_EQ(run.since(from), expected);
}

// The checks follow the message with no time run between them, so the consent must be forgotten
// within the call. Asserting first that ads were allowed shows that there was something to forget.
TEST(AdsConsentController, ResetaForgetsTheConsent) {
  Launch run(quick_config());
  run.run_for(1.5);
  ASSERT_TRUE(run.consent().CanRequestAds());
  send_message(*run.host, "resetea");
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kUnknown);
  EXPECT_FALSE(run.consent().CanRequestAds());
}

TEST(AdsInspector, OpensOnlyOnceTheSdkHasStarted) {
  ads::Config config = quick_config();
  // Unlike `init_failures`, which runs out after its count, this makes start-ups fail until it is
  // set back, so the inspector is surely opened without a started SDK.
  config.init_ok = false;
  Launch run(config);
  run.run_for(1.5);
  size_t from = run.mark();
  send_message(*run.host, "OpenAdInspector");
  run.run_for(0.5);
  std::vector<std::string> lines = run.since(from);
  // Fatal, because both lines are then read by index.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[info] Opening ad Inspector.");
  // Matches only the beginning of the line, up to the error code; the rest of the error's text may
  // change without failing the test.
  EXPECT_EQ(lines[1].rfind("[info] Ad Inspector failed to open with error: { \"Code\": 6,", 0), 0u)
      << lines[1];

  config.init_ok = true;
  ads::configure(config);
  // The failed start-up left the SDK free to be started again, so with the new configuration one
  // "inicia" is enough and the same request to the inspector now succeeds.
  run.send("inicia");
  run.run_for(1.0);
  from = run.mark();
  send_message(*run.host, "OpenAdInspector");
  run.run_for(0.5);
  EXPECT_EQ(run.since(from),
            (std::vector<std::string>{"[info] Opening ad Inspector.",
                                      "[info] Ad Inspector opened successfully."}));
}

}  // namespace
}  // namespace tq::ads_test
