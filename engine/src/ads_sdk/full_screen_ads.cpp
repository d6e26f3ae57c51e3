// Interstitial, rewarded and rewarded interstitial ads: load, show as an overlay, events.
#include "ads_sdk/runtime.h"

namespace tq::ads {

using detail::runtime;

namespace {

// The default branch takes kInterstitial and also kBanner, so a format without a case of its own
// gets the plain interstitial overlay.
OverlayKind overlay_kind(AdFormat format) {
  switch (format) {
    case AdFormat::kRewarded:
      return OverlayKind::kRewarded;
    case AdFormat::kRewardedInterstitial:
      return OverlayKind::kRewardedInterstitial;
    default:
      return OverlayKind::kInterstitial;
  }
}

// Pays a session whose countdown has just ended, unless it was closed first.
void pay_reward(const std::shared_ptr<detail::AdSession>& session) {
  // close_ad_session tests and sets the same reward_paid flag, so whichever of the two runs first
  // pays and the other does nothing. The flag is set before the handler runs, so a handler that
  // closes the overlay cannot cause a second payment.
  if (!session->open || session->reward_paid) return;
  session->reward_paid = true;
  const Config& c = runtime().config;
  detail::call(session->reward_handler, Reward{c.reward_amount, c.reward_type});
}

}  // namespace

FullScreenAd::FullScreenAd(AdFormat format, std::string ad_unit_id, AdRequest request,
                           ResponseInfo response_info)
    : format_(format),
      ad_unit_id_(std::move(ad_unit_id)),
      request_(std::move(request)),
      response_info_(std::move(response_info)) {}

// Looks at this ad's state alone: show_content still refuses a ready ad while another overlay is
// on screen.
bool FullScreenAd::can_show_ad() const {
  return state_ == State::kReady;
}

void FullScreenAd::destroy() {
  // An overlay already showing this ad stays up, since its session holds the ad and goes on
  // delivering its events.
  state_ = State::kDestroyed;
}

void FullScreenAd::show_content(std::function<void(Reward)> reward_handler) {
  detail::Runtime& rt = runtime();
  // The ad must already be owned by a shared_ptr, as the load functions arrange. The queued events
  // capture self, so the ad outlives a caller that lets go of it right after this call.
  std::shared_ptr<FullScreenAd> self = shared_from_this();
  std::optional<AdError> error;
  // The ad's own state is tested before the overlay, so showing an ad again while it is itself on
  // screen reports kAdReused and not kAdNotReady.
  if (state_ == State::kSpent) {
    error = detail::make_ad_error(AdErrorCode::kAdReused, "The ad has already been shown.");
  } else if (state_ == State::kDestroyed) {
    error = detail::make_ad_error(AdErrorCode::kAdNotReady, "The ad has been destroyed.");
  } else if (rt.overlay) {
    error =
        detail::make_ad_error(AdErrorCode::kAdNotReady, "Another ad or form is already on screen.");
  }
  if (error) {
    // Posted, so the failure handler runs from a pump and not inside this call. The state is left
    // alone: an ad refused because of another overlay is still ready and can be shown later.
    rt.post(
        0, [self, error = *error] { detail::call(self->on_ad_full_screen_content_failed, error); });
    return;
  }
  state_ = State::kSpent;

  auto session = std::make_shared<detail::AdSession>();
  session->kind = overlay_kind(format_);
  session->ad = self;
  session->rewarded = format_ != AdFormat::kInterstitial;
  session->reward_handler = std::move(reward_handler);
  // Must be the same moment as the pay_reward task below, because close_ad_session compares the
  // clock with it. At now = 100 with reward_seconds = 5 both fall at 105.
  session->reward_due = rt.now + rt.config.reward_seconds;
  rt.overlay = session;

  // These events share one due time, so the submission number alone delivers them as opened,
  // impression, paid, then clicked. Reordering the posts reorders the events.
  rt.post(0, [self] { detail::call(self->on_ad_full_screen_content_opened); });
  rt.post(0, [self] { detail::call(self->on_ad_impression_recorded); });
  rt.post(0, [self, value = AdValue{rt.config.paid_micros, rt.config.currency_code}] {
    detail::call(self->on_ad_paid, value);
  });
  if (session->rewarded) rt.post(rt.config.reward_seconds, [session] { pay_reward(session); });
  // Without a viewer the ad closes itself. With watch_seconds 3 and reward_seconds 5 it closes
  // unpaid; with 5 and 5 the reward task was posted first and pays before the close.
  if (!rt.config.interactive) {
    if (rt.config.click) rt.post(0, [self] { detail::call(self->on_ad_clicked); });
    rt.post(rt.config.watch_seconds, [session] { detail::close_ad_session(session); });
  }
}

void InterstitialAd::load(const std::string& ad_unit_id, const AdRequest& request,
                          LoadHandler handler) {
  // The answer arrives in a later pump, so the lambda copies the id, the request and the handler
  // and keeps no reference to the caller's arguments.
  detail::request_ad(AdFormat::kInterstitial, ad_unit_id,
                     [=](std::optional<LoadAdError> error, ResponseInfo response) {
                       if (error) return detail::call(handler, nullptr, std::move(error));
                       std::shared_ptr<InterstitialAd> ad(new InterstitialAd(
                           AdFormat::kInterstitial, ad_unit_id, request, std::move(response)));
                       detail::call(handler, std::move(ad), std::nullopt);
                     });
}

void RewardedAd::load(const std::string& ad_unit_id, const AdRequest& request,
                      LoadHandler handler) {
  detail::request_ad(AdFormat::kRewarded, ad_unit_id,
                     [=](std::optional<LoadAdError> error, ResponseInfo response) {
                       if (error) return detail::call(handler, nullptr, std::move(error));
                       std::shared_ptr<RewardedAd> ad(new RewardedAd(
                           AdFormat::kRewarded, ad_unit_id, request, std::move(response)));
                       detail::call(handler, std::move(ad), std::nullopt);
                     });
}

void RewardedInterstitialAd::load(const std::string& ad_unit_id, const AdRequest& request,
                                  LoadHandler handler) {
  detail::request_ad(
      AdFormat::kRewardedInterstitial, ad_unit_id,
      [=](std::optional<LoadAdError> error, ResponseInfo response) {
        if (error) return detail::call(handler, nullptr, std::move(error));
        std::shared_ptr<RewardedInterstitialAd> ad(new RewardedInterstitialAd(
            AdFormat::kRewardedInterstitial, ad_unit_id, request, std::move(response)));
        detail::call(handler, std::move(ad), std::nullopt);
      });
}

}  // namespace tq::ads
