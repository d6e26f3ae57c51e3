// Sound sources on objects, one-shots at a point, and the master volume.
// Playback advances in game time (a paused game holds its sounds); the null
// backend only keeps time, the SDL backend mixes.
#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "engine/audio_clip.h"
#include "engine/behaviour.h"
#include "engine/reflect.h"

namespace tq {

class AudioSource final : public Component {
  TQ_COMPONENT(AudioSource)
 public:
  AudioSource() = default;
  AudioSource(const AudioSource& o);
  ~AudioSource() override;

  AudioClipPtr clip;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  bool play_on_awake = false;
  // 0: flat (the same everywhere), 1: positional with distance falloff.
  float spatial_blend = 0.0f;
  float min_distance = 5.0f;   // full volume inside this distance
  float max_distance = 120.0f;  // silent beyond

  void play();  // from the start
  void stop();
  bool is_playing() const { return playing_; }
  float time() const { return time_; }  // seconds into the clip

  // Engine side: advances playback by dt game seconds (scaled by pitch).
  void advance(float dt);

 protected:
  void on_attached() override;

 private:
  bool playing_ = false;
  float time_ = 0.0f;
  uint64_t play_serial_ = 0;  // the mixer restarts a voice when it changes
 public:
  uint64_t play_serial() const { return play_serial_; }
};

class Audio {
 public:
  // 0..1, multiplies everything.
  static float master_volume();
  static void set_master_volume(float v);
  // Plays `clip` once at a world position (fully positional) on a temporary
  // object that goes away when the clip ends.
  static AudioSource& play_clip_at_point(AudioClipPtr clip, const glm::vec3& position,
                                         float volume = 1.0f);
  // The listener: the main camera's object, if any.
};

}  // namespace tq
