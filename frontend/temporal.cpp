/*
 * Puts a message's string into the label on htext; without that object or its Label, the string is
 * dropped.
 */
#include "frontend/temporal.h"

#include "engine/ui.h"

namespace tq {

TQ_TYPE(temporal) {
  return TypeBuilder<temporal>("temporal")
      .field("htext", &temporal::htext)
      .message("hlog", &temporal::hlog);
}

void temporal::hlog(std::string s) {
  if (GameObject* o = htext.get())
    if (Label* l = o->get_component<Label>()) l->set_text(std::move(s));
}

}  // namespace tq
