// Shared pieces of the ads host's components.
#include "ads/ads_util.h"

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

bool consent_allows_request(std::string_view what) {
  if (ads::ump::ConsentInformation::can_request_ads()) return true;
  log_info("Consent does not allow ads yet: no " + std::string(what) + " requested.");
  return false;
}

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
