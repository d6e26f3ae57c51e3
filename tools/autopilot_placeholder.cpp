// Placeholder until the tank autopilot lands.
#include "tools/autopilot.h"

#include "engine/log.h"

namespace tq::tools {
namespace {
bool g_enabled = false;
}
void enable_autopilot() {
  g_enabled = true;
  log_error("autopilot: not available in this build");
}
bool autopilot_enabled() { return g_enabled; }
}  // namespace tq::tools
