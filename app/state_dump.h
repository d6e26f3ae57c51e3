// State dumps: every live scene object (name, active, pose, components with their reflected
// fields), the clock and the physics fingerprint, as JSON; and a hash of it that two runs of
// the same binary with the same seed and inputs agree on.
#pragma once

#include <cstdint>
#include <string>

namespace tq::app {

// The dump as JSON text (objects in scene order, fields in their declared order). With
// `include_volatile` false it leaves out what differs between identical runs (the unscaled
// clock, which follows the wall clock in a window).
std::string state_json(bool include_volatile = true);

// Writes state_json() to `path`. Returns false with a message when the file cannot be written.
bool write_state_dump(const std::string& path, std::string& error);

// FNV-1a (64 bits) of the canonical dump text without the volatile parts.
uint64_t state_hash();

}  // namespace tq::app
