// Shared pieces of the ads host's components.
#include "ads/ads_util.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ads/google_mobile_ads_controller.h"
#include "engine/log.h"
#include "engine/message.h"

namespace tq::ads_util {

Value ad_value(const std::shared_ptr<ads::FullScreenAd>& ad) {
  if (!ad) return Value();
  std::string id = ad->get_response_info().response_id;
  if (!ad->can_show_ad()) id += " spent";
  return Value(std::move(id));
}

void add_read_only_field(TypeInfo& type, std::string name, std::string type_name,
                         std::function<Value(const Component&)> get) {
  FieldInfo f;
  f.name = std::move(name);
  f.type_name = std::move(type_name);
  f.get = std::move(get);
  f.set = [](Component&, const Value&, std::string& err) {
    err = "this field is set from code only";
    return false;
  };
  f.visit_handles = [](Component&, const HandleVisitor&) {};
  type.field_index[f.name] = type.fields.size();
  type.fields.push_back(std::move(f));
}

std::string paid_text(const ads::AdValue& value) {
  return std::to_string(value.value) + " " + value.currency_code;
}

std::string amount_text(double amount) {
  return format_float(amount);
}

namespace {
// Requests the gate refused, by kind, in the order they were refused.
std::vector<std::pair<std::string, std::function<void()>>>& refused() {
  static std::vector<std::pair<std::string, std::function<void()>>> list;
  return list;
}
}  // namespace

bool consent_allows_request(std::string_view what, std::function<void()> retry) {
  auto& list = refused();
  const auto kept = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.first == what; });
  if (ads::ump::ConsentInformation::can_request_ads()) {
    if (kept != list.end()) list.erase(kept);
    return true;
  }
  log_info("Consent does not allow ads yet: no " + std::string(what) + " requested.");
  if (retry) {
    if (kept != list.end())
      kept->second = std::move(retry);
    else
      list.emplace_back(std::string(what), std::move(retry));
  }
  return false;
}

void retry_refused_requests() {
  // Before the SDK has started, its start-up makes the loads itself.
  if (GoogleMobileAdsController::_isInitialized != std::optional<bool>(true)) return;
  if (!ads::ump::ConsentInformation::can_request_ads()) return;
  // A retry that passes the gate takes itself off the list.
  auto pending = std::move(refused());
  refused().clear();
  for (auto& [what, retry] : pending)
    if (retry) retry();
}

void forget_refused_requests() { refused().clear(); }

GameObject* send_premio() {
  GameObject* camera = find("Camera");
  if (!camera) {
    // The engine's own wording for a message nobody can answer.
    log_error("SendMessage premio has no receiver! (no object Camera)");
    return nullptr;
  }
  send_message(*camera, "premio");
  return camera;
}

}  // namespace tq::ads_util
