// No window backend yet: windowed runs fall back to an error.
#include "core/backend.h"

namespace tq {
std::unique_ptr<Backend> make_sdl_backend() { return nullptr; }
}  // namespace tq
