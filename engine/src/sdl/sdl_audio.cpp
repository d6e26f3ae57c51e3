#include "sdl/sdl_audio.h"

#include <SDL.h>
#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio_internal.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/time.h"

namespace tq::sdl {
namespace {
bool g_reported_silent = false;

#if defined(__linux__)
// ALSA's library writes its own lines to stderr for every step of a probe
// that finds no card; the game says it once in its own words instead.
void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

// SDL loads ALSA's library itself; loading it here gives the same copy, whose
// message handler is set once for the run.
void quiet_alsa() {
  static bool done = false;
  if (done) return;
  done = true;
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!lib) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler")))
    set(&ignore_alsa_message);
}
#else
void quiet_alsa() {}
#endif
}  // namespace

void AudioDevice::forget_reported_silence() {
  g_reported_silent = false;
}

bool AudioDevice::open() {
  if (device_) return true;
  quiet_alsa();
  std::string why;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
  } else {
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioDevice::callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_) {
      mixer_ = std::make_unique<sound::Mixer>(have.freq);
      SDL_PauseAudioDevice(device_, 0);
      return true;
    }
    why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (!g_reported_silent) {
    g_reported_silent = true;
    const std::string line = "no sound device (" + why + "): the game runs silent";
    log_info(line);
    // A window's log goes to its file only: the terminal hears it too.
    if (!log_goes_to_stdout()) std::fprintf(stderr, "tanqueta: %s\n", line.c_str());
  }
  return false;
}

int AudioDevice::voice_count() const {
  if (!device_) return 0;
  SDL_LockAudioDevice(device_);
  const int n = mixer_->voice_count();
  SDL_UnlockAudioDevice(device_);
  return n;
}

void AudioDevice::close() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  mixer_.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::callback(void* self, uint8_t* stream, int len) {
  auto* dev = static_cast<AudioDevice*>(self);
  dev->mixer_->render(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

void AudioDevice::update() {
  if (!device_) return;
  sound::Listener listener;
  if (Camera* cam = Camera::main()) {
    listener.position = cam->transform().position();
    listener.right = cam->transform().right();
  }
  // Kept from frame to frame: cleared, it keeps its room.
  std::vector<sound::VoiceState>& playing = playing_;
  playing.clear();
  for (AudioSource* s : audio_internal::sources()) {
    if (!s->is_playing() || !s->is_active_and_enabled() || !s->clip) continue;
    sound::VoiceState v;
    const Handle h = s->handle();
    v.id = (static_cast<uint64_t>(h.index) << 32) | h.generation;
    v.serial = s->play_serial();
    v.clip = s->clip;
    v.start_time = s->time();
    v.pitch = s->pitch;
    v.loop = s->loop;
    v.gains = sound::spatial_gains(s->spatial_blend, s->min_distance, s->max_distance,
                                   s->transform().position(), listener) *
              std::max(0.0f, s->volume);
    playing.push_back(std::move(v));
  }
  const bool paused = Time::time_scale() == 0.0f;
  SDL_LockAudioDevice(device_);
  mixer_->update(playing, Audio::master_volume(), paused);
  SDL_UnlockAudioDevice(device_);
  // The clips stay with the mixer's voices; this list lets go of its own.
  playing.clear();
}

}  // namespace tq::sdl
