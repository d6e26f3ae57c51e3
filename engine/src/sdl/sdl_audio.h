// The SDL sound device: opens it, feeds it from the mixer on SDL's audio
// thread, and hands the mixer the playing sources once a frame. Without a
// device the game runs silent and says so once in the log.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sdl/mixer.h"

namespace tq::sdl {

class AudioDevice {
 public:
  AudioDevice() = default;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;
  ~AudioDevice() { close(); }

  // False when there is no device (logged once); the game goes on silent.
  bool open();
  void close();
  bool is_open() const { return device_ != 0; }
  // Voices the mixer holds after the last update().
  int voice_count() const;
  // The sources as they are after this frame's game work.
  void update();
  // The "runs silent" line is logged once a process; tests start afresh.
  static void forget_reported_silence();

 private:
  static void callback(void* self, uint8_t* stream, int len);
  uint32_t device_ = 0;  // SDL_AudioDeviceID
  std::unique_ptr<sound::Mixer> mixer_;
  std::vector<sound::VoiceState> playing_;  // this frame's sources, for the mixer
};

}  // namespace tq::sdl
