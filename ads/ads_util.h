// What the ads host's components share: how a held advertisement prints,
// read-only fields for the state the SDK holds, the consent check before every
// request, and the reply that pays a reward.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/ads_sdk.h"
#include "engine/object.h"
#include "engine/reflect.h"

namespace tq::ads_util {

// A held full-screen advertisement as scripts and state dumps print it: none,
// its response id while it can be shown, or the id followed by " spent".
Value ad_value(const std::shared_ptr<ads::FullScreenAd>& ad);

// Adds a field that scripts and dumps can read but only code writes.
void add_read_only_field(TypeInfo& type, std::string name, std::string type_name,
                         std::function<Value(const Component&)> get);

// "{value} {currency}" as the paid lines print them.
std::string paid_text(const ads::AdValue& value);
// A reward amount as the reward lines print it: 10, 2.5.
std::string amount_text(double amount);

// Whether the consent platform lets ads be requested (consent obtained or not
// required). When it does not, logs that no `what` ("interstitial ad") was
// requested, and the caller requests nothing; a `retry` given then is kept (one
// for each `what`, the latest) until retry_refused_requests() runs it, or until
// a request of that kind passes the gate.
bool consent_allows_request(std::string_view what, std::function<void()> retry = {});
// Runs the kept retries once consent allows ads (a new answer to the consent
// form, or the SDK's start-up ending after it).
void retry_refused_requests();
// Forgets the kept retries (a fresh run in the tests).
void forget_refused_requests();

// Sends "premio" to the object named "Camera" (receiver required) and returns
// that object, or nothing when there is none.
GameObject* send_premio();

}  // namespace tq::ads_util
