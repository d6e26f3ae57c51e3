// The software mixer behind the SDL sound device: voices that follow the
// game's sound sources (volume, pitch, loop, flat or positional with distance
// falloff and pan from the listener) summed into stereo floats. It owns no
// device and takes no lock; the SDL side locks the device around update().
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/audio_clip.h"

namespace tq::sound {

struct Listener {
  glm::vec3 position{0.0f};
  glm::vec3 right{1.0f, 0.0f, 0.0f};
};

// Loudness of a positional source at `distance`: 1 inside min_distance,
// falling as min/distance beyond it, and eased to silence at max_distance.
float distance_gain(float distance, float min_distance, float max_distance);

// Left and right gains for a source with `spatial_blend` (0 flat, 1 fully
// positional) at `position`: the distance gain and a pan from the
// listener's right axis. A flat source is (1, 1).
glm::vec2 spatial_gains(float spatial_blend, float min_distance, float max_distance,
                        const glm::vec3& position, const Listener& listener);

// What the game says about one playing source this frame.
struct VoiceState {
  uint64_t id = 0;      // the source (stable while it exists)
  uint64_t serial = 0;  // changes each time the source is played from the start
  AudioClipPtr clip;
  float start_time = 0.0f;  // seconds into the clip, for a voice that starts now
  float pitch = 1.0f;
  bool loop = false;
  glm::vec2 gains{1.0f};  // volume and position already in
};

class Mixer {
 public:
  explicit Mixer(int output_rate = 44100) : rate_(output_rate) {}

  // The sources playing now: a new source or a new serial starts a voice, a
  // source that is missing stops its voice. `paused` holds every voice where
  // it is (the game clock stands still).
  void update(const std::vector<VoiceState>& playing, float master_volume, bool paused);
  // Adds `frames` stereo frames into `out` (interleaved L R), which it
  // clears first.
  void render(float* out, int frames);

  int output_rate() const { return rate_; }
  int voice_count() const { return static_cast<int>(voices_.size()); }
  // Seconds into its clip of the voice of source `id`, or -1.
  double voice_time(uint64_t id) const;

 private:
  struct Voice {
    uint64_t id, serial;
    AudioClipPtr clip;
    double position;  // in clip frames
    float pitch;
    bool loop;
    bool ended;
    glm::vec2 gains, target;
  };
  std::vector<Voice> voices_;
  std::vector<Voice> next_voices_;  // update()'s room, empty between updates
  int rate_;
  float master_ = 1.0f, master_target_ = 1.0f;
  bool paused_ = false;
};

}  // namespace tq::sound
