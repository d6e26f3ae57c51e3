// The window's sound takes no heap memory a frame: the mixer's update and the
// device's once-a-frame look at the playing sources keep their lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#define TQ_HEAP_COUNTER_COUNT_ONLY
#include "bench/heap_counter.h"
#include "engine/audio.h"
#include "engine/object.h"
#include "engine/render.h"
#include "sdl/mixer.h"
#include "sdl/sdl_audio.h"
#include "test_context.h"

namespace tq {
namespace {

AudioClipPtr tone(int frames) {
  auto clip = std::make_shared<AudioClip>();
  clip->samples.assign(static_cast<size_t>(frames), 0.25f);
  return clip;
}

TEST(SoundFrames, TheMixersUpdateKeepsItsListsAsVoicesComeAndGo) {
  sound::Mixer mixer;
  const AudioClipPtr clip = tone(44100);
  std::vector<sound::VoiceState> playing;
  for (uint64_t id = 1; id <= 8; ++id) {
    sound::VoiceState v;
    v.id = id;
    v.serial = 1;
    v.clip = clip;
    playing.push_back(v);
  }
  mixer.update(playing, 1.0f, false);
  mixer.update(playing, 1.0f, false);  // both of its lists have held eight
  const long long before = bench::heap_allocations();
  for (int frame = 0; frame < 120; ++frame) {
    // Every frame one voice restarts and, every other frame, two fall silent.
    playing[static_cast<size_t>(frame % 8)].serial += 1;
    const size_t n = frame % 2 == 0 ? 8 : 6;
    const std::vector<sound::VoiceState> shown(playing.begin(), playing.begin() + n);
    const long long mine = bench::heap_allocations();
    mixer.update(shown, 1.0f, false);
    EXPECT_EQ(mixer.voice_count(), static_cast<int>(n));
    EXPECT_EQ(bench::heap_allocations() - mine, 0) << "frame " << frame;
  }
  EXPECT_GT(bench::heap_allocations(), before);  // the test's own lists were counted
}

TEST(SoundFrames, TheDevicesLookAtTheSourcesTakesNoMemory) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = old ? old : "";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  testing::TestContext ctx;
  sdl::AudioDevice device;
  const bool opened = device.open();
  if (old)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
  if (!opened) GTEST_SKIP() << "SDL's dummy sound driver is not available";
  const AudioClipPtr clip = tone(44100);
  std::vector<AudioSource*> sources;
  ctx.build([&] {
    // The listener: the device hears the sources from the main camera.
    GameObject& cam = create_object("Camera");
    cam.add_component<Camera>().is_main = true;
    for (int i = 0; i < 6; ++i) {
      GameObject& o = create_object("engine sound");
      AudioSource& s = o.add_component<AudioSource>();
      s.clip = clip;
      s.loop = true;
      sources.push_back(&s);
    }
  });
  for (AudioSource* s : sources) s->play();
  device.update();
  device.update();
  ASSERT_EQ(device.voice_count(), 6);
  long long made = 0;
  for (int frame = 0; frame < 60; ++frame) {
    // Sources stop and start again as the frames go.
    AudioSource& s = *sources[static_cast<size_t>(frame % 6)];
    if (s.is_playing())
      s.stop();
    else
      s.play();
    const long long before = bench::heap_allocations();
    device.update();
    made += bench::heap_allocations() - before;
  }
  EXPECT_EQ(made, 0) << "heap allocations over 60 of the device's updates";
  EXPECT_GT(device.voice_count(), 0);
  device.close();
}

}  // namespace
}  // namespace tq
