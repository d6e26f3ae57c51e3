// The banner strip: create, load, show, hide, destroy and its events.
#include "ads_sdk/runtime.h"

namespace tq::ads {

using detail::BannerState;
using detail::runtime;

namespace {

// Records the impression of a loaded banner the first time it is on screen.
void record_impression(const std::shared_ptr<BannerState>& state) {
  // Both show() and the load callback come here, so their order does not matter: whichever comes
  // second finds every condition met. hide() and show() of the same ad add no second impression,
  // while a successful load clears the flag for the new ad.
  if (!state->view || !state->shown || !state->loaded || state->impression_recorded) return;
  state->impression_recorded = true;
  detail::Runtime& rt = runtime();
  // The lambda shares ownership of the state and looks at `view` again when it runs, since the
  // BannerView may be destroyed in between.
  rt.post(0, [state] {
    if (state->view) detail::call(state->view->on_ad_impression_recorded);
  });
  // The paid value is built here, so a later change of the config does not alter it.
  rt.post(0, [state, value = AdValue{rt.config.paid_micros, rt.config.currency_code}] {
    if (state->view) detail::call(state->view->on_ad_paid, value);
  });
  if (rt.config.click && !rt.config.interactive) banner_click();
}

}  // namespace

BannerView::BannerView(std::string ad_unit_id, AdSize size, AdPosition position)
    : state_(std::make_shared<BannerState>()) {
  detail::Runtime& rt = runtime();
  state_->view = this;
  state_->ad_unit_id = std::move(ad_unit_id);
  state_->size = size;
  state_->position = position;
  state_->created = ++rt.banners_created;
  // The list holds weak pointers, which do not keep a state alive; entries of dead banners are
  // dropped here, so it does not grow with each banner ever made.
  std::erase_if(rt.banners, [](const std::weak_ptr<BannerState>& b) { return b.expired(); });
  rt.banners.push_back(state_);
}

// Clears the raw back pointer, because a pending load or queued event may still hold the state.
BannerView::~BannerView() {
  destroy();
}

void BannerView::load_ad(const AdRequest& /*request*/) {
  if (!state_->view) return;
  // Captures the shared state rather than `this`, so an answer that arrives after destroy() finds
  // a null `view` and is dropped.
  detail::request_ad(AdFormat::kBanner, state_->ad_unit_id,
                     [state = state_](std::optional<LoadAdError> error, ResponseInfo response) {
                       if (!state->view) return;
                       if (error) {
                         // A failed refresh leaves the previous ad, if any, on screen.
                         detail::call(state->view->on_banner_ad_load_failed, std::move(*error));
                         return;
                       }
                       state->loaded = true;
                       state->impression_recorded = false;
                       state->response_info = std::move(response);
                       detail::call(state->view->on_banner_ad_loaded);
                       // Checked again after the loaded handler, which may itself have called
                       // hide() or destroy(); if it called show(), the flag already set there
                       // stops a second impression.
                       record_impression(state);
                     });
}

void BannerView::show() {
  if (!state_->view) return;
  state_->shown = true;
  record_impression(state_);
}

// Leaves `loaded` alone, so a later show() brings the same ad back without another load.
void BannerView::hide() {
  state_->shown = false;
}

void BannerView::destroy() {
  state_->view = nullptr;
  state_->shown = false;
}

ResponseInfo BannerView::get_response_info() const {
  return state_->response_info;
}

bool BannerView::is_visible() const {
  return state_->view && state_->shown && state_->loaded;
}

namespace {

// Picks the banner created last among those shown and loaded: with banners 1, 2 and 3 of which 3
// is hidden, it returns 2. Null when none qualifies.
std::shared_ptr<BannerState> visible_banner() {
  std::shared_ptr<BannerState> best;
  for (const auto& weak : runtime().banners) {
    std::shared_ptr<BannerState> b = weak.lock();
    if (!b || !b->view || !b->shown || !b->loaded) continue;
    if (!best || b->created > best->created) best = b;
  }
  return best;
}

}  // namespace

std::optional<BannerInfo> current_banner() {
  BannerInfo info;
  if (!current_banner(info)) return std::nullopt;
  return info;
}

// Leaves `out` untouched when it returns false.
bool current_banner(BannerInfo& out) {
  std::shared_ptr<BannerState> b = visible_banner();
  if (!b) return false;
  out.ad_unit_id.assign(b->ad_unit_id);
  out.width = b->size.width;
  out.height = b->size.height;
  out.position = b->position;
  out.marker.assign(detail::kTestAdMarker);
  return true;
}

std::optional<BannerStrip> current_banner_strip() {
  std::shared_ptr<BannerState> b = visible_banner();
  if (!b) return std::nullopt;
  return BannerStrip{b->size.width, b->size.height, b->position};
}

// The banner is chosen once, so all three events go to the same one even if a newer banner appears
// meanwhile. Each checks `view` again, as an earlier handler may destroy the banner.
void banner_click() {
  std::shared_ptr<BannerState> b = visible_banner();
  if (!b) return;
  detail::Runtime& rt = runtime();
  rt.post(0, [b] {
    if (b->view) detail::call(b->view->on_ad_clicked);
  });
  rt.post(0, [b] {
    if (b->view) detail::call(b->view->on_ad_full_screen_content_opened);
  });
  rt.post(0, [b] {
    if (b->view) detail::call(b->view->on_ad_full_screen_content_closed);
  });
}

}  // namespace tq::ads
