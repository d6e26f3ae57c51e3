#pragma once

#include <vector>

namespace tq {
class AudioSource;
}

namespace tq::audio_internal {
// Every live source, in creation order (removed ones are skipped). The list is
// kept from call to call (the mixer asks every frame): it is valid until the
// next call, and takes memory only when there are more sources than ever.
const std::vector<AudioSource*>& sources();
// Advances every playing source by dt game seconds; one-shot objects whose
// clip ended are destroyed.
void advance_all(float dt);
void reset();
}  // namespace tq::audio_internal
