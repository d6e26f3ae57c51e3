// Named messages: send_message(obj, "name", arg) runs, at once and in component
// order, every enabled behaviour on `obj` whose type table has a handler of
// that name. With `required` and no receiver the engine logs an error naming
// the message and the object, and the caller goes on.
#pragma once

#include <string_view>

#include "engine/object.h"
#include "engine/reflect.h"

namespace tq {

enum class SendOptions { kRequireReceiver, kDontRequireReceiver };

// Returns how many handlers ran.
int send_message(GameObject& obj, std::string_view name, const MessageArg& arg = {},
                 SendOptions opt = SendOptions::kRequireReceiver);
// The object and then each ancestor.
int send_message_upwards(GameObject& obj, std::string_view name, const MessageArg& arg = {},
                         SendOptions opt = SendOptions::kRequireReceiver);

}  // namespace tq
