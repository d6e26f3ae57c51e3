// BannerViewController: create, load, show, hide, destroy and the banner's events.
#include "ads/banner_view_controller.h"

#include "ads/ads_util.h"
#include "engine/log.h"

namespace tq {

TQ_TYPE(BannerViewController) {
  using C = BannerViewController;
  TypeInfo t = TypeBuilder<C>("BannerViewController")
                   .field("_adUnitId", &C::_adUnitId)
                   .message("CreateBannerView", &C::CreateBannerView)
                   .message("LoadAd", &C::LoadAd)
                   .message("ShowAd", &C::ShowAd)
                   .message("HideAd", &C::HideAd)
                   .message("DestroyAd", &C::DestroyAd)
                   .message("LogResponseInfo", &C::LogResponseInfo)
                   .message("ensena_publi2", &C::ensena_publi2)
                   .message("quita_publi", &C::quita_publi);
  // none, "hidden", or "shown" (holding an ad and on screen) for scripts and dumps.
  ads_util::add_read_only_field(t, "_bannerView", "banner", [](const Component& c) {
    const auto& view = static_cast<const C&>(c)._bannerView;
    if (!view) return Value();
    return Value(std::string(view->is_visible() ? "shown" : "hidden"));
  });
  return t;
}

void BannerViewController::CreateBannerView() {
  log_info("Creating banner view.");
  if (_bannerView) DestroyAd();
  _bannerView = std::make_shared<ads::BannerView>(_adUnitId, ads::AdSize::smart_banner(),
                                                  ads::AdPosition::kBottom);
  ListenToAdEvents();
  log_info("Banner view created.");
}

void BannerViewController::LoadAd() {
  // Every briefing asks, whatever the player answered to the consent form. A
  // refused banner is not asked for again: it would show outside a briefing.
  if (!ads_util::consent_allows_request("banner ad")) return;
  if (!_bannerView) CreateBannerView();
  log_info("Loading banner ad.");
  _bannerView->load_ad(ads::AdRequest{});
}

void BannerViewController::ShowAd() {
  if (!_bannerView) {
    LoadAd();
    return;
  }
  log_info("Showing banner view.");
  _bannerView->show();
}

void BannerViewController::HideAd() {
  if (!_bannerView) return;
  log_info("Hiding banner view.");
  _bannerView->hide();
}

void BannerViewController::DestroyAd() {
  if (!_bannerView) return;
  log_info("Destroying banner view.");
  _bannerView->destroy();
  _bannerView.reset();
}

void BannerViewController::LogResponseInfo() {
  if (_bannerView) log_info(_bannerView->get_response_info().to_string());
}

void BannerViewController::ensena_publi2() {
  LoadAd();
  // A load the consent gate refused leaves no view; ShowAd would only ask again.
  if (_bannerView) ShowAd();
}

void BannerViewController::quita_publi() {
  DestroyAd();
}

void BannerViewController::ListenToAdEvents() {
  ads::BannerView& view = *_bannerView;
  // The view reads its own response; a weak pointer, since the view owns this handler.
  std::weak_ptr<ads::BannerView> weak = _bannerView;
  view.on_banner_ad_loaded = [weak] {
    std::string response;
    if (auto v = weak.lock()) response = v->get_response_info().to_string();
    log_info("Banner view loaded an ad with response : " + response);
  };
  view.on_banner_ad_load_failed = [](ads::LoadAdError error) {
    log_error("Banner view failed to load an ad with error : " + error.to_string());
  };
  view.on_ad_paid = [](ads::AdValue value) {
    log_info("Banner view paid " + ads_util::paid_text(value) + ".");
  };
  view.on_ad_impression_recorded = [] { log_info("Banner view recorded an impression."); };
  view.on_ad_clicked = [] { log_info("Banner view was clicked."); };
  view.on_ad_full_screen_content_opened = [] {
    log_info("Banner view full screen content opened.");
  };
  view.on_ad_full_screen_content_closed = [] {
    log_info("Banner view full screen content closed.");
  };
}

}  // namespace tq
