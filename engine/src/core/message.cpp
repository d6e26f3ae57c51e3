// Named messages through the per-type handler tables.
#include "engine/message.h"

#include "engine/behaviour.h"
#include "engine/log.h"

namespace tq {
namespace {

// Runs the handler of this name on each enabled behaviour of one object and returns how many took
// it; a call that reports failure is logged and not counted.
int deliver(GameObject& obj, std::string_view name, const MessageArg& arg) {
  if (!obj.active_in_hierarchy()) return 0;
  Handle oh = obj.handle();
  // A handler may add or remove components: walk a snapshot of handles.
  std::vector<Handle> comps;
  comps.reserve(obj.components().size());
  for (auto& c : obj.components()) comps.push_back(c->handle());
  int ran = 0;
  for (Handle h : comps) {
    // A component that an earlier handler removed no longer resolves and is skipped; one added
    // meanwhile is not in the snapshot.
    auto* c = static_cast<Component*>(detail::resolve_handle(h, detail::HandleKind::kComponent));
    if (!c || !c->enabled()) continue;
    if (!dynamic_cast<Behaviour*>(c)) continue;
    const MessageInfo* m = c->type_info().find_message(name);
    if (!m) continue;
    std::string err;
    bool ok = false;
    try {
      ok = m->call(*c, arg, err);
    } catch (const std::exception& e) {
      log_error(std::string("message ") + std::string(name) + " failed: " + e.what());
      // A handler that throws still counts as a receiver, so the caller does not also log that
      // there was none.
      ok = true;
    }
    if (!ok) {
      log_error("message " + std::string(name) + " to " + obj.name + ": " + err);
      continue;
    }
    ++ran;
    // The handler may have removed the object itself, and obj must not be touched after that.
    if (!detail::resolve_handle(oh, detail::HandleKind::kObject)) break;
  }
  return ran;
}

}  // namespace

int send_message(GameObject& obj, std::string_view name, const MessageArg& arg, SendOptions opt) {
  // Copied first, as the object may be gone when the error is logged.
  std::string obj_name = obj.name;
  int ran = deliver(obj, name, arg);
  if (ran == 0 && opt == SendOptions::kRequireReceiver)
    log_error("SendMessage " + std::string(name) + " has no receiver! (object " + obj_name + ")");
  return ran;
}

int send_message_upwards(GameObject& obj, std::string_view name, const MessageArg& arg,
                         SendOptions opt) {
  std::string obj_name = obj.name;
  int ran = 0;
  Handle h = obj.handle();
  while (auto* o = static_cast<GameObject*>(detail::resolve_handle(h, detail::HandleKind::kObject))) {
    // An inactive object adds 0, but the climb goes on: counts of 0, 2 and 1 give 3.
    ran += deliver(*o, name, arg);
    GameObject* p = o->transform().parent();
    if (!p) break;
    h = p->handle();
  }
  if (ran == 0 && opt == SendOptions::kRequireReceiver)
    log_error("SendMessage " + std::string(name) + " has no receiver! (object " + obj_name + ")");
  return ran;
}

}  // namespace tq
