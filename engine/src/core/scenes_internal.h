#pragma once

namespace tq::scenes_internal {
// End of every frame: carries out a pending load whose frame has come.
void end_of_frame();
// Hook for the other engine parts when a scene's objects were removed.
void on_scene_cleared();
void reset();
}  // namespace tq::scenes_internal
