// WAV reader for the game's sound clips: RIFF/WAVE with 16-bit integer or
// 32-bit float samples, mono or stereo. Unknown chunks are skipped.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/audio_clip.h"
#include "engine/log.h"

namespace tq {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t read_u16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t read_u32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct Format {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
};

AudioClipPtr fail(const std::string& path, const std::string& why) {
  log_error("load_wav: " + path + ": " + why);
  return nullptr;
}

}  // namespace

AudioClipPtr load_wav(const std::string& path, const std::string& name) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return fail(path, "cannot open the file");
  // The whole file in one read (the clips are read at every start).
  const std::streamoff size = in.tellg();
  if (size < 0) return fail(path, "read error");
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size))
    return fail(path, "read error");
  return decode_wav(bytes, path, name);
}

AudioClipPtr decode_wav(const std::vector<unsigned char>& bytes, const std::string& path,
                        const std::string& name) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return fail(path, "not a RIFF/WAVE file");
  }

  // Walk the chunks. The RIFF size is not trusted: many writers get it wrong,
  // so the file's real length bounds the walk.
  std::optional<Format> format;
  const unsigned char* data = nullptr;
  size_t data_size = 0;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const unsigned char* header = bytes.data() + pos;
    const size_t declared = read_u32(header + 4);
    const size_t body = pos + 8;
    const size_t available = bytes.size() - body;
    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (declared < 16 || declared > available) return fail(path, "truncated fmt chunk");
      const unsigned char* f = bytes.data() + body;
      Format fmt;
      fmt.tag = read_u16(f);
      fmt.channels = read_u16(f + 2);
      fmt.sample_rate = read_u32(f + 4);
      fmt.block_align = read_u16(f + 12);
      fmt.bits = read_u16(f + 14);
      if (fmt.tag == kFormatExtensible) {
        // WAVE_FORMAT_EXTENSIBLE: the real format is the first two bytes of
        // the sub-format GUID, 24 bytes into the extension.
        if (declared < 40) return fail(path, "truncated extensible fmt chunk");
        fmt.tag = read_u16(f + 24);
      }
      format = fmt;
    } else if (std::memcmp(header, "data", 4) == 0 && !data) {
      // A data chunk cut short (an interrupted write, or a streaming writer's
      // 0xFFFFFFFF size) keeps the samples that are there.
      data = bytes.data() + body;
      data_size = std::min(declared, available);
    }
    // Chunks are padded to an even length.
    const size_t next = body + declared + (declared & 1);
    if (next <= pos) break;
    pos = next;
  }

  if (!format) return fail(path, "no fmt chunk");
  if (!data) return fail(path, "no data chunk");
  const Format& f = *format;
  const bool pcm16 = f.tag == kFormatPcm && f.bits == 16;
  const bool float32 = f.tag == kFormatFloat && f.bits == 32;
  if (!pcm16 && !float32) {
    return fail(path, "unsupported sample format (tag " + std::to_string(f.tag) + ", " +
                          std::to_string(f.bits) + " bits); expected 16-bit PCM or 32-bit float");
  }
  if (f.channels != 1 && f.channels != 2) {
    return fail(path, std::to_string(f.channels) + " channels; expected mono or stereo");
  }
  if (f.sample_rate == 0 || f.sample_rate > 1'000'000) {
    return fail(path, "bad sample rate " + std::to_string(f.sample_rate));
  }
  const size_t sample_bytes = f.bits / 8;
  const size_t frame_bytes = sample_bytes * f.channels;
  if (f.block_align != frame_bytes) {
    return fail(path, "block align " + std::to_string(f.block_align) + " does not match " +
                          std::to_string(f.channels) + " channels of " + std::to_string(f.bits) +
                          " bits");
  }

  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->sample_rate = static_cast<int>(f.sample_rate);
  clip->channels = f.channels;
  const size_t frames = data_size / frame_bytes;  // a partial last frame is dropped
  const size_t count = frames * f.channels;
  clip->samples.resize(count);
  float* out = clip->samples.data();
  if (pcm16) {
    for (size_t i = 0; i < count; ++i)
      out[i] = static_cast<float>(static_cast<int16_t>(read_u16(data + 2 * i))) / 32768.0f;
  } else {
    // Little-endian floats, as the file has them.
    static_assert(sizeof(float) == 4);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t raw = read_u32(data + 4 * i);
      float v;
      std::memcpy(&v, &raw, sizeof v);
      // Keep bad samples from reaching the mixer.
      out[i] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    }
  }
  return clip;
}

}  // namespace tq
