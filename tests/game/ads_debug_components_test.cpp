// The consent flows and test component that the ads host does not carry:
// GDPRScript, the consent debug panel GoogleUmpController with its device id,
// and pueba_ensena_publi.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ads/gdpr_script.h"
#include "ads/google_ump_controller.h"
#include "ads/pueba_ensena_publi.h"
#include "ads_fixture.h"
#include "engine/platform.h"
#include "engine/time.h"

namespace tq::ads_test {
namespace {

using ads::ump::ConsentInformation;
using ads::ump::ConsentStatus;

// Exercises the device id text, the consent panel and the consent script against the simulated
// SDK. The scene tests build a Launch, let run_for carry delayed answers in, then read the log,
// the consent status and the current overlay. Timing decides what is visible: quick_config delays
// network answers by 0.2 s and the answer to a form by 0.5 s. Settings, consent status and overlay
// are global state that Launch resets on construction and destruction, so a config changed midway
// must be passed to ads::configure again.
bool is_lower_hex(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TEST(AdsDeviceId, EveryByteIsTwoDigitsSoSmallBytesKeepTheirZeros) {
  // Fifteen of these bytes are below 0x10. Without padding they would give one digit each, so the
  // text would have 17 characters instead of 32.
  const std::array<uint8_t, 16> digest = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                          0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0xff};
  EXPECT_EQ(md5_hex(digest), "000102030405060708090a0b0c0d0eff");
  // Empty braces make an array of sixteen zero bytes, and each must still give two digits.
  EXPECT_EQ(md5_hex({}), std::string(32, '0'));
}

struct DigestCase {
  const char* text;
  const char* hex;
};

class AdsDeviceIdDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(AdsDeviceIdDigest, IsTheMd5OfTheTextInLowerCaseHex) {
  EXPECT_EQ(md5_hex(md5_digest(GetParam().text)), GetParam().hex);
}

// GoogleTest allows only letters, digits and underscores in a parameter name, and it must not be
// empty. The text "device-75" has a hyphen and another is empty, so the names go through
// gtest_name.
INSTANTIATE_TEST_SUITE_P(
    Texts, AdsDeviceIdDigest,
    ::testing::Values(DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
                      // A digest that starts with a zero byte.
                      DigestCase{"device-75", "004449dc5ba9963d9d70e6acefa52aac"},
                      // game.toml's hashed test device is the digest of its device_id.
                      DigestCase{"tanqueta-desktop", "0c5d595b6f63c4bcaa3035f0a5700de1"}),
    [](const auto& info) { return tq::testing::gtest_name(info.param.text, "Empty"); });

TEST(AdsDeviceId, ThePanelLogsTheDigestOfThisDevicesIdentifier) {
  GoogleUmpController* panel = nullptr;
  // Passing false leaves the ads host out, so run.host stays null and send() or the controller
  // accessors must not be used here.
  Launch run(quick_config(), false, [&](Launch&) {
    panel = &create_object("ump_panel").add_component<GoogleUmpController>();
  });
  const std::string id = panel->GetDeviceID();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_TRUE(is_lower_hex(id)) << id;
  // The expected value is computed from device_identifier() instead of being written out, so it
  // holds on whatever machine runs it.
  EXPECT_EQ(id, md5_hex(md5_digest(device_identifier())));
  EXPECT_EQ(run.lines("[info] My device ID: " + id), 1);
}

TEST(AdsUmpPanel, UpdatesAsOutsideTheEeaAndReportsTheFormItCannotLoad) {
  Launch run(quick_config(), false,
             [&](Launch&) { create_object("ump_panel").add_component<GoogleUmpController>(); });
  run.run_for(1.0);
  std::vector<std::string> lines = run.log().lines;
  // The code below indexes two lines and starts a range at the third, so a shorter log has to stop
  // the test here.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[info] Consent status is Unknown");
  // rfind with position 0 can match only at the start, which makes this a prefix check. The digest
  // after it varies with the device.
  EXPECT_EQ(lines[1].rfind("[info] My device ID: ", 0), 0u);
  const std::vector<std::string> rest(lines.begin() + 2, lines.end());
  // The panel goes on to load a form even though the status is NotRequired, so the run ends in an
  // error line. Order counts, since whole vectors are compared.
  const std::vector<std::string> expected = {
      "[info] Updating consent information.",
      "[info] Consent status is NotRequired",
      "[info] Consent information updated to NotRequired. You may load the consent form.",
      "[info] Loading consent form.",
      "[info] Consent status is NotRequired",
      "[error] Failed to load consent form with error: No consent form is available: update "
      "the consent information first, in a region that requires consent.",
  };
  EXPECT_EQ(rest, expected);
  EXPECT_EQ(ads::raise_ad_events_on_main_thread(), true);
  EXPECT_EQ(ads::ios_app_pause_on_background(), true);
}

TEST(AdsUmpPanel, ResetsUpdatesWithAnErrorAndShowsALoadedForm) {
  ads::Config config = quick_config();
  config.update_ok = false;
  GoogleUmpController* panel = nullptr;
  Launch run(config, false, [&](Launch&) {
    panel = &create_object("ump_panel").add_component<GoogleUmpController>();
  });
  run.run_for(1.0);
  EXPECT_EQ(run.lines("[error] Failed to update consent information with error: Error "
                      "requesting consent information: the consent server could not be "
                      "reached."),
            1);
  // A failed update ends the sequence: the form is not requested.
  EXPECT_EQ(run.lines("[info] Loading consent form."), 0);

  size_t from = run.mark();
  panel->ResetConsentInformation();
  // No time runs between the reset and this check, so both lines must be logged inside the call.
  EXPECT_EQ(run.since(from), (std::vector<std::string>{"[info] Consent status is Unknown",
                                                       "[info] Consent information has been "
                                                       "reset."}));

  // In the EEA a form is there to load; loading it shows it, and the answer is kept.
  config.update_ok = true;
  ads::configure(config);
  ads::ump::ConsentRequestParameters eea;
  eea.consent_debug_settings.debug_geography = ads::ump::DebugGeography::kEea;
  // Updating directly, not through the panel, lets the request carry the EEA debug geography.
  // Without it the status would not become Required and no form would be available.
  ConsentInformation::update(eea, nullptr);
  run.run_for(0.5);
  // Taken after the update has been answered, so that only the lines of the form load are
  // compared.
  from = run.mark();
  panel->LoadConsentForm();
  // The form arrives after 0.2 s and is answered 0.5 s later, at about 0.7 s. At 0.5 s it is
  // therefore still on screen, and the next full second takes it past the answer.
  run.run_for(0.5);
  EXPECT_EQ(run.since(from), (std::vector<std::string>{
                                 "[info] Loading consent form.",
                                 "[info] Consent status is Required",
                                 "[info] Consent form is loaded and is ready to show.",
                             }));
  ASSERT_TRUE(ads::current_overlay());
  run.run_for(1.0);
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kObtained);
  EXPECT_EQ(run.log().lines.back(), "[info] Consent status is Obtained");

  // The same form cannot be shown twice.
  panel->ShowConsentForm();
  run.run_for(0.1);
  EXPECT_EQ(run.lines("[error] Failed to show consent form with error: This consent form has "
                      "already been shown."),
            1);
}

TEST(AdsGdprScript, ShowsTheFormAsInTheEeaAndKeepsAFreshOneReady) {
  GDPRScript* script = nullptr;
  Launch run(quick_config(), false,
             [&](Launch&) { script = &create_object("gdpr").add_component<GDPRScript>(); });
  // Update and form load take 0.2 s each, so the form opens at about 0.4 s and is still unanswered
  // at 0.5 s.
  run.run_for(0.5);
  // The panel gets NotRequired from the same configuration; the script gets Required, as it asks
  // as if in the EEA.
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kRequired);
  ASSERT_TRUE(ads::current_overlay());
  EXPECT_EQ(ads::current_overlay()->kind, ads::OverlayKind::kConsentForm);
  run.run_for(1.5);
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kObtained);
  // After the answer a new form was loaded and kept, not shown.
  EXPECT_TRUE(script->_consentForm);
  EXPECT_FALSE(ads::current_overlay());
  EXPECT_TRUE(run.log().lines.empty());

  // resett: forgotten, asked again.
  script->resett();
  EXPECT_EQ(ConsentInformation::consent_status(), ConsentStatus::kUnknown);
  // The status is forgotten within the call, but the form needs another update and load, about 0.4
  // s in all.
  run.run_for(0.5);
  ASSERT_TRUE(ads::current_overlay());
  EXPECT_EQ(ads::current_overlay()->kind, ads::OverlayKind::kConsentForm);
}

TEST(AdsGdprScript, LogsItsErrorsAsErrors) {
  ads::Config config = quick_config();
  config.update_ok = false;
  Launch run(config, false, [&](Launch&) { create_object("gdpr").add_component<GDPRScript>(); });
  run.run_for(0.5);
  EXPECT_EQ(run.log().lines,
            (std::vector<std::string>{"[error] Error 2: Error requesting consent information: "
                                      "the consent server could not be reached."}));

  // With the update working again, the only failure left is the form load, which has its own error
  // number.
  config.update_ok = true;
  config.form_ok = false;
  ads::configure(config);
  find("gdpr")->get_component<GDPRScript>()->doConsent();
  run.run_for(0.5);
  EXPECT_EQ(run.log().lines.back(), "[error] Error 1: The consent form could not be loaded.");
}

TEST(AdsTestComponent, AsksForAnInterstitialTwoSecondsOfGameTimeAfterItStarts) {
  ads::Config config = quick_config();
  config.init_ok = false;  // nothing loads: the request finds no interstitial
  // The host already exists when this callback runs, so the component can be added to it.
  Launch run(config, true, [&](Launch& l) { l.host->add_component<pueba_ensena_publi>(); });
  run.run_for(1.9);
  EXPECT_EQ(run.lines("[info] show ad"), 0);
  // A paused game holds the wait.
  Time::set_time_scale(0.0f);
  // Game time stands at 1.9 s. If this second counted, the wait would end here and the line would
  // appear too early.
  run.run_for(1.0);
  EXPECT_EQ(run.lines("[info] show ad"), 0);
  Time::set_time_scale(1.0f);
  const size_t from = run.mark();
  // Brings game time to 2.1 s, just past the two-second wait.
  run.run_for(0.2);
  // The host's banner answers the same message.
  const std::vector<std::string> expected = {
      "[info] show ad",
      "[error] Interstitial ad is not ready yet.",
      "[info] Loading interstitial ad.",
      "[info] Creating banner view.",
      "[info] Banner view created.",
      "[info] Loading banner ad.",
      "[info] Showing banner view.",
  };
  EXPECT_EQ(run.since(from), expected);
}

}  // namespace
}  // namespace tq::ads_test
