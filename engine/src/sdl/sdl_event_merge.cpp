#include "sdl/sdl_event_merge.h"

#include <SDL.h>

namespace tq::sdl {
namespace {

bool is_motion(const SDL_Event& e) {
  return e.type == SDL_MOUSEMOTION || e.type == SDL_FINGERMOTION;
}

// Whether two motion events move the same pointer.
bool same_pointer(const SDL_Event& a, const SDL_Event& b) {
  if (a.type != b.type) return false;
  if (a.type == SDL_MOUSEMOTION) return a.motion.which == b.motion.which;
  return a.tfinger.touchId == b.tfinger.touchId && a.tfinger.fingerId == b.tfinger.fingerId;
}

// `earlier`'s relative motion added into `later`, which stands for both.
void absorb(SDL_Event& later, const SDL_Event& earlier) {
  if (later.type == SDL_MOUSEMOTION) {
    later.motion.xrel += earlier.motion.xrel;
    later.motion.yrel += earlier.motion.yrel;
  } else {
    later.tfinger.dx += earlier.tfinger.dx;
    later.tfinger.dy += earlier.tfinger.dy;
  }
}

}  // namespace

int merge_pointer_motion(SDL_Event* events, int count) {
  int out = 0;
  int i = 0;
  while (i < count) {
    if (!is_motion(events[i])) {
      events[out++] = events[i++];
      continue;
    }
    int end = i;
    while (end < count && is_motion(events[end])) ++end;
    // Each event of the run [i, end) is kept unless a later one of the run
    // moves the same pointer; that later one takes its relative motion.
    for (int j = i; j < end; ++j) {
      int later = j + 1;
      while (later < end && !same_pointer(events[later], events[j])) ++later;
      if (later < end)
        absorb(events[later], events[j]);
      else
        events[out++] = events[j];
    }
    i = end;
  }
  return out;
}

}  // namespace tq::sdl
