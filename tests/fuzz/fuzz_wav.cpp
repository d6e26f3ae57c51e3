// Fuzzes the WAV reader with whole files: it must decline what it cannot read with a line,
// never read past the bytes it was given, and hand the mixer only samples in -1..1.
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/audio_clip.h"
#include "engine/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  const tq::AudioClipPtr clip = tq::decode_wav(bytes, "fuzz.wav", "fuzz");
  if (!clip) return 0;
  assert(clip->channels == 1 || clip->channels == 2);
  assert(clip->sample_rate > 0);
  assert(clip->samples.size() % static_cast<size_t>(clip->channels) == 0);
  assert(clip->samples.size() <= size);  // two bytes or more each
  for (float s : clip->samples) assert(std::isfinite(s) && s >= -1.0f && s <= 1.0f);
  (void)clip->length_seconds();
  return 0;
}
