// Sound sources as data: what plays, from where, how far into its clip. Time
// moves with the game clock (advance_all, once a frame), so a paused game
// holds its sounds; the SDL mixer reads the sources, the null backend only
// keeps their time.
#include <algorithm>
#include <cmath>

#include "audio/audio_internal.h"
#include "engine/audio.h"

namespace tq {
namespace {

struct SourceEntry {
  AudioSource* source;
  bool was_active;  // shown and enabled at the last advance
};

// Every attached source in attach order. Allocated once and never freed:
// sources may be destroyed during static teardown, after any static here.
std::vector<SourceEntry>& registry() {
  static auto* r = new std::vector<SourceEntry>();
  return *r;
}

float g_master_volume = 1.0f;

}  // namespace

TQ_TYPE(AudioSource) {
  return TypeBuilder<AudioSource>("AudioSource")
      .field("clip", &AudioSource::clip)
      .field("volume", &AudioSource::volume)
      .field("pitch", &AudioSource::pitch)
      .field("loop", &AudioSource::loop)
      .field("play_on_awake", &AudioSource::play_on_awake)
      .field("spatial_blend", &AudioSource::spatial_blend)
      .field("min_distance", &AudioSource::min_distance)
      .field("max_distance", &AudioSource::max_distance)
      .message("play", &AudioSource::play)
      .message("stop", &AudioSource::stop);
}

// A copy (a template's instance) takes the settings, not the playback.
AudioSource::AudioSource(const AudioSource& o)
    : Component(o),
      clip(o.clip),
      volume(o.volume),
      pitch(o.pitch),
      loop(o.loop),
      play_on_awake(o.play_on_awake),
      spatial_blend(o.spatial_blend),
      min_distance(o.min_distance),
      max_distance(o.max_distance) {}

AudioSource::~AudioSource() {
  auto& r = registry();
  r.erase(std::remove_if(r.begin(), r.end(), [this](const SourceEntry& e) { return e.source == this; }),
          r.end());
}

void AudioSource::on_attached() { registry().push_back({this, false}); }

void AudioSource::play() {
  if (!clip || clip->length_seconds() <= 0.0f) {
    playing_ = false;
    return;
  }
  playing_ = true;
  time_ = 0.0f;
  ++play_serial_;
}

void AudioSource::stop() {
  playing_ = false;
  time_ = 0.0f;
}

void AudioSource::advance(float dt) {
  if (!playing_) return;
  const float length = clip ? clip->length_seconds() : 0.0f;
  if (length <= 0.0f) {
    stop();
    return;
  }
  time_ += dt * pitch;
  if (time_ >= length || time_ < 0.0f) {
    if (loop) {
      time_ = std::fmod(time_, length);
      if (time_ < 0.0f) time_ += length;
    } else {
      stop();
    }
  }
}

float Audio::master_volume() { return g_master_volume; }

void Audio::set_master_volume(float v) {
  if (std::isnan(v)) return;
  g_master_volume = std::clamp(v, 0.0f, 1.0f);
}

AudioSource& Audio::play_clip_at_point(AudioClipPtr clip, const glm::vec3& position, float volume) {
  GameObject& obj = create_object("One shot audio");
  obj.transform().set_position(position);
  AudioSource& src = obj.add_component<AudioSource>();
  src.clip = clip;
  src.volume = volume;
  src.spatial_blend = 1.0f;
  src.play();
  // Both clocks are game time, so the object goes as the clip ends.
  destroy(obj, clip ? clip->length_seconds() : 0.0f);
  return src;
}

namespace audio_internal {

const std::vector<AudioSource*>& sources() {
  // Never freed, as the registry.
  static auto* kept = new std::vector<AudioSource*>();
  std::vector<AudioSource*>& out = *kept;
  out.clear();
  for (const SourceEntry& e : registry()) {
    AudioSource* s = e.source;
    if (!s->has_owner() || s->game_object().is_template()) continue;
    if (s->game_object().is_being_destroyed()) continue;
    out.push_back(s);
  }
  return out;
}

void advance_all(float dt) {
  // Sources only advance here, and nothing here creates or removes one, so
  // the registry holds still while it is walked.
  for (SourceEntry& e : registry()) {
    AudioSource* s = e.source;
    if (!s->has_owner() || s->game_object().is_template()) continue;
    const bool active = s->is_active_and_enabled();
    if (active && !e.was_active) {
      // Shown (first, or again): a play-on-awake source starts.
      if (s->play_on_awake && !s->is_playing()) s->play();
    } else if (!active && e.was_active) {
      // A hidden object falls silent.
      s->stop();
    }
    e.was_active = active;
    if (active) s->advance(dt);
  }
}

void reset() {
  for (SourceEntry& e : registry()) e.was_active = false;
  g_master_volume = 1.0f;
}

}  // namespace audio_internal
}  // namespace tq
