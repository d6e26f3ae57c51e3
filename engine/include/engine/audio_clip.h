// Sound data: mono or stereo float PCM, shared by every source that plays it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tq {

struct AudioClip {
  std::string name;
  int sample_rate = 44100;
  int channels = 1;            // 1 mono, 2 stereo interleaved
  std::vector<float> samples;  // -1..1

  float length_seconds() const {
    return channels > 0 && sample_rate > 0
               ? static_cast<float>(samples.size()) / static_cast<float>(channels * sample_rate)
               : 0.0f;
  }
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

// Reads a 16-bit PCM or 32-bit float WAV file. Returns null (and logs an error
// line) if the file is missing or not a WAV this reader understands.
AudioClipPtr load_wav(const std::string& path, const std::string& name);
// The same from the file's bytes; `path` only names the source in the error line.
AudioClipPtr decode_wav(const std::vector<unsigned char>& bytes, const std::string& path,
                        const std::string& name);

}  // namespace tq
