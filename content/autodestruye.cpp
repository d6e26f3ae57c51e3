// autodestruye: a timed removal, counted from the object's first frame (an
// inactive child such as a coin's burst starts counting when it is shown).
#include "content/autodestruye.h"

namespace tq {

TQ_TYPE(autodestruye) {
  return TypeBuilder<autodestruye>("autodestruye").field("segundos", &autodestruye::segundos);
}

void autodestruye::start() {
  destroy(game_object(), segundos);
}

}  // namespace tq
