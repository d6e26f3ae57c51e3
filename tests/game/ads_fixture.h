// The ads host on its own: a fresh simulated SDK, the "GDPR" template copied
// into a small scene beside a "Camera" that answers "premio" the way the
// garage does (clear the video flag, count it, ask for the next rewarded ad),
// and helpers to read the log.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "ads/ads_host.h"
#include "ads/banner_view_controller.h"
#include "ads/google_mobile_ads_consent_controller.h"
#include "ads/google_mobile_ads_controller.h"
#include "ads/interstitial_ad_controller.h"
#include "ads/rewarded_ad_controller.h"
#include "ads/rewarded_interstitial_ad_controller.h"
#include "engine/ads_sdk.h"
#include "engine/behaviour.h"
#include "engine/message.h"
#include "match/principal.h"
#include "test_context.h"

namespace tq::ads_test {

// Stands in for principal.premio on "Camera".
class PremioReceiver : public Behaviour {
  TQ_COMPONENT(PremioReceiver)
 public:
  PremioReceiver() = default;
  PremioReceiver(const PremioReceiver&) = default;
  int premios = 0;
  bool pide_otro = true;  // answer with "pide_publi1", as the garage does
  void premio() {
    ++premios;
    principal::muestro_video = false;
    if (!pide_otro) return;
    if (GameObject* host = find("GDPR(Clone)")) send_message(*host, "pide_publi1");
  }
};

// A quick network: every answer after 0.2 s; viewers stay 6 s, rewards pay at 5 s.
inline ads::Config quick_config() {
  ads::Config c;
  c.delay_seconds = 0.2;
  c.answer_seconds = 0.5;
  c.watch_seconds = 6.0;
  c.reward_seconds = 5.0;
  return c;
}

// One launch of the game as far as the ads care. A later Launch with the same
// data directory is the next launch of the process: memory forgotten, the
// consent file kept.
class Launch {
 public:
  // `extra` runs in the scene builder after the host is made.
  explicit Launch(const ads::Config& config, bool with_host = true,
                  const std::function<void(Launch&)>& extra = {}) {
    ads::reset_for_tests();
    GoogleMobileAdsController::reset_for_tests();
    principal::muestro_video = false;
    ads::configure(config);
    ctx_.emplace();
    ctx_->build([&] {
      GameObject& cam = create_object("Camera");
      receiver = &cam.add_component<PremioReceiver>();
      if (with_host) {
        host =
            &instantiate(make_gdpr_template(), glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
      }
      if (extra) extra(*this);
    });
  }
  ~Launch() {
    ctx_.reset();
    ads::reset_for_tests();
    GoogleMobileAdsController::reset_for_tests();
    principal::muestro_video = false;
  }

  testing::TestContext& ctx() { return *ctx_; }
  testing::LogRecorder& log() { return ctx_->log; }
  void run_for(double seconds) { ctx_->run_for(seconds); }
  void send(const char* message) { send_message(*host, message); }

  GoogleMobileAdsController& ads() { return *host->get_component<GoogleMobileAdsController>(); }
  GoogleMobileAdsConsentController& consent() {
    return *host->get_component<GoogleMobileAdsConsentController>();
  }
  InterstitialAdController& interstitial() {
    return *host->get_component<InterstitialAdController>();
  }
  RewardedAdController& rewarded() { return *host->get_component<RewardedAdController>(); }
  RewardedInterstitialAdController& rewarded_interstitial() {
    return *host->get_component<RewardedInterstitialAdController>();
  }
  BannerViewController& banner() { return *host->get_component<BannerViewController>(); }

  // How many lines are exactly `line`.
  int lines(const std::string& line) const {
    return static_cast<int>(std::count(ctx_->log.lines.begin(), ctx_->log.lines.end(), line));
  }
  // The lines from `from` on (an index into the log).
  std::vector<std::string> since(size_t from) const {
    const auto& all = ctx_->log.lines;
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }
  size_t mark() const { return ctx_->log.lines.size(); }

  GameObject* host = nullptr;
  PremioReceiver* receiver = nullptr;

 private:
  std::optional<testing::TestContext> ctx_;
};

// A data directory of its own for each test that stores consent.
inline std::string fresh_data_dir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tq_ads_test_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace tq::ads_test
