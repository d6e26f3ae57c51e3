// The routine scheduler as the frame loop and the object store drive it.
#pragma once

#include "engine/handle.h"

namespace tq::routine_internal {

void on_object_removed(Handle object);
void on_component_removed(Handle component);
// After each physics step.
void resume_physics_waiters();
// Frame step 5: those that waited a frame, then elapsed game-time waits.
void resume_frame_waiters();
void reset();

}  // namespace tq::routine_internal
