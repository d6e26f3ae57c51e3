// A frame's device events before the game sees them: a pointer's motion
// events that come one after another are one move, to its last position.
// A mouse or a touchscreen reports many moves a frame, and each move of a held
// pointer is a drag step for the menus (a slider's change, and the settings
// write behind it); the game looks at the pointer once a frame anyway.
#pragma once

union SDL_Event;

namespace tq::sdl {

// Within each run of motion events (mouse or finger motion, nothing else in
// between), every pointer keeps only its last event, where that event stood,
// its relative motion the sum of the run's. Every other event, and the order
// of all that is kept, is untouched: a press, a release, a key or a wheel
// between two moves keeps both. Works in place on events[0, count) and
// returns how many are left.
int merge_pointer_motion(SDL_Event* events, int count);

}  // namespace tq::sdl
