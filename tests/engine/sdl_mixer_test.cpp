// The sound mixer's arithmetic and the SDL input mapping, without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// SDL's key and button constants; the engine's build keeps SDL's include
// directory to itself.
#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_keycode.h>

#include "sdl/mixer.h"
#include "sdl/sdl_input_map.h"

namespace tq {
namespace {

using sound::Mixer;
using sound::VoiceState;

AudioClipPtr constant_clip(float value, int frames, int channels = 1, int rate = 1000) {
  auto c = std::make_shared<AudioClip>();
  c->sample_rate = rate;
  c->channels = channels;
  c->samples.assign(static_cast<size_t>(frames * channels), value);
  return c;
}

VoiceState voice(uint64_t id, AudioClipPtr clip, uint64_t serial = 1) {
  VoiceState v;
  v.id = id;
  v.serial = serial;
  v.clip = std::move(clip);
  return v;
}

std::vector<float> render(Mixer& m, int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  m.render(out.data(), frames);
  return out;
}

TEST(DistanceGain, FullInsideMinFallingToSilenceAtMax) {
  struct Case {
    float d, expect;
  } cases[] = {{0.0f, 1.0f},   {5.0f, 1.0f},   {10.0f, 0.5f},
               {20.0f, 0.25f}, {120.0f, 0.0f}, {500.0f, 0.0f}};
  for (const Case& c : cases)
    EXPECT_NEAR(sound::distance_gain(c.d, 5.0f, 120.0f), c.expect, 1e-4f) << c.d;
  // Never louder further away, and no step where it fades to silence.
  float last = 1.0f;
  for (float d = 5.0f; d <= 121.0f; d += 0.5f) {
    const float g = sound::distance_gain(d, 5.0f, 120.0f);
    EXPECT_LE(g, last + 1e-6f);
    if (d > 60.0f) {
      EXPECT_LT(last - g, 0.01f) << d;
    }
    last = g;
  }
}

TEST(SpatialGains, FlatIsEverywhereTheSamePositionalPansFromTheListener) {
  sound::Listener l;
  l.position = {0, 0, 0};
  l.right = {1, 0, 0};
  EXPECT_EQ(sound::spatial_gains(0.0f, 5, 120, {100, 0, 0}, l), glm::vec2(1.0f));
  const glm::vec2 right = sound::spatial_gains(1.0f, 5, 120, {4, 0, 0}, l);
  EXPECT_FLOAT_EQ(right.y, 1.0f);
  EXPECT_LT(right.x, 0.5f);
  const glm::vec2 left = sound::spatial_gains(1.0f, 5, 120, {-4, 0, 0}, l);
  EXPECT_FLOAT_EQ(left.x, right.y);
  EXPECT_FLOAT_EQ(left.y, right.x);
  const glm::vec2 ahead = sound::spatial_gains(1.0f, 5, 120, {0, 0, 10}, l);
  EXPECT_NEAR(ahead.x, 0.5f, 1e-4f);
  EXPECT_NEAR(ahead.y, 0.5f, 1e-4f);
  // The listener turned round: what was on the right is on the left.
  l.right = {-1, 0, 0};
  EXPECT_EQ(sound::spatial_gains(1.0f, 5, 120, {4, 0, 0}, l), left);
  // Half positional: half way between flat and placed.
  const glm::vec2 far_half = sound::spatial_gains(0.5f, 5, 120, {0, 0, 500}, l);
  EXPECT_NEAR(far_half.x, 0.5f, 1e-4f);
}

TEST(Mixer, MixesAtTheVoicesGainsAndTheMasterVolume) {
  Mixer m(1000);
  VoiceState v = voice(1, constant_clip(0.5f, 1000));
  v.gains = {1.0f, 0.5f};
  m.update({v}, 1.0f, false);
  auto out = render(m, 10);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.25f);
  // Two voices add.
  m.update({v, voice(2, constant_clip(0.25f, 1000))}, 1.0f, false);
  out = render(m, 10);
  EXPECT_FLOAT_EQ(out[0], 0.75f);
  // The master volume glides to its new value over one buffer, then holds.
  m.update({v}, 0.5f, false);
  out = render(m, 100);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_NEAR(out[198], 0.25f, 0.01f);
  out = render(m, 10);
  EXPECT_FLOAT_EQ(out[0], 0.25f);
}

TEST(Mixer, PitchLoopAndTheEndOfAClip) {
  struct Case {
    float pitch;
    bool loop;
    int frames_heard;  // of 300 rendered, for a clip of 100 frames
  } cases[] = {{1.0f, false, 100}, {2.0f, false, 50}, {0.5f, false, 200}, {1.0f, true, 300}};
  for (const Case& c : cases) {
    Mixer m(1000);
    VoiceState v = voice(1, constant_clip(0.5f, 100));
    v.pitch = c.pitch;
    v.loop = c.loop;
    m.update({v}, 1.0f, false);
    const auto out = render(m, 300);
    int heard = 0;
    for (int i = 0; i < 300; ++i) heard += out[static_cast<size_t>(2 * i)] > 0.0f ? 1 : 0;
    EXPECT_EQ(heard, c.frames_heard) << "pitch " << c.pitch << (c.loop ? " loop" : "");
  }
}

TEST(Mixer, ResamplesAClipOfAnotherRate) {
  Mixer m(2000);
  auto clip = std::make_shared<AudioClip>();
  clip->sample_rate = 1000;
  clip->samples = {0.0f, 0.6f, 0.0f, 0.6f};
  m.update({voice(1, clip)}, 1.0f, false);
  const auto out = render(m, 4);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[2], 0.3f);  // half way between two samples
  EXPECT_FLOAT_EQ(out[4], 0.6f);
}

TEST(Mixer, AStereoClipKeepsItsChannels) {
  Mixer m(1000);
  auto clip = std::make_shared<AudioClip>();
  clip->sample_rate = 1000;
  clip->channels = 2;
  clip->samples = {0.2f, -0.4f, 0.2f, -0.4f};
  m.update({voice(1, clip)}, 1.0f, false);
  const auto out = render(m, 1);
  EXPECT_FLOAT_EQ(out[0], 0.2f);
  EXPECT_FLOAT_EQ(out[1], -0.4f);
}

TEST(Mixer, FollowsTheSourcesPlayStopAndPause) {
  Mixer m(1000);
  const auto clip = constant_clip(0.5f, 1000);
  VoiceState v = voice(1, clip, 1);
  v.start_time = 0.25f;  // a source already a quarter of a second in
  m.update({v}, 1.0f, false);
  EXPECT_NEAR(m.voice_time(1), 0.25, 1e-9);
  render(m, 100);
  EXPECT_NEAR(m.voice_time(1), 0.35, 1e-9);
  // The same play goes on where it is; a new play starts again.
  v.start_time = 0.0f;
  m.update({v}, 1.0f, false);
  EXPECT_NEAR(m.voice_time(1), 0.35, 1e-9);
  v.serial = 2;
  m.update({v}, 1.0f, false);
  EXPECT_NEAR(m.voice_time(1), 0.0, 1e-9);
  // Paused: silence, and the voice holds its place.
  m.update({v}, 1.0f, true);
  auto out = render(m, 50);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_NEAR(m.voice_time(1), 0.0, 1e-9);
  // A source that is no longer playing has no voice.
  m.update({}, 1.0f, false);
  EXPECT_EQ(m.voice_count(), 0);
  out = render(m, 10);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
}

TEST(Mixer, ManyLoudVoicesAreLimitedNotWrapped) {
  Mixer m(1000);
  std::vector<VoiceState> many;
  for (uint64_t i = 1; i <= 8; ++i) many.push_back(voice(i, constant_clip(0.9f, 100)));
  m.update(many, 1.0f, false);
  const auto out = render(m, 10);
  EXPECT_LE(out[0], 1.0f);
  EXPECT_GT(out[0], 0.95f);
}

TEST(SdlInputMap, KeysTheGameReads) {
  struct Case {
    SDL_Keycode sym;
    Key key;
  } cases[] = {{SDLK_LEFT, Key::kLeft},     {SDLK_w, Key::kW},
               {SDLK_a, Key::kA},           {SDLK_x, Key::kX},
               {SDLK_p, Key::kP},           {SDLK_SPACE, Key::kSpace},
               {SDLK_ESCAPE, Key::kEscape}, {SDLK_AC_BACK, Key::kEscape},
               {SDLK_7, Key::k7},           {SDLK_F11, Key::kF11},
               {SDLK_RETURN, Key::kReturn}, {SDLK_CAPSLOCK, Key::kUnknown}};
  for (const Case& c : cases) EXPECT_EQ(sdl::key_from_sdl(c.sym), c.key) << key_name(c.key);
}

TEST(SdlInputMap, GamepadButtonsInTheGamesNumbering) {
  EXPECT_EQ(sdl::pad_buttons_from_sdl(SDL_CONTROLLER_BUTTON_A), std::vector<int>{0});
  EXPECT_EQ(sdl::pad_buttons_from_sdl(SDL_CONTROLLER_BUTTON_START),
            (std::vector<int>{7, sdl::kPauseButton}));
  EXPECT_EQ(sdl::pad_buttons_from_sdl(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), std::vector<int>{14});
  EXPECT_TRUE(sdl::pad_button_fires(SDL_CONTROLLER_BUTTON_X));
  EXPECT_FALSE(sdl::pad_button_fires(SDL_CONTROLLER_BUTTON_A));
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
    for (int n : sdl::pad_buttons_from_sdl(b)) {
      EXPECT_GE(n, 0);
      EXPECT_LT(n, kGamepadButtonCount);
    }
}

}  // namespace
}  // namespace tq
