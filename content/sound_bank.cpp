// The game's sound bank: effects, jingles and music synthesised, and the flag announcements
// read from the WAV files the build speaks. The build also renders the synthesised clips
// once, so that a start reads them instead of making them again.
#include "content/sound_bank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <future>
#include <numbers>
#include <string_view>

#include "engine/log.h"
#include "engine/platform.h"

#ifndef TQ_VOICE_DIR
#define TQ_VOICE_DIR "voices"
#endif
#ifndef TQ_SOUND_DIR
#define TQ_SOUND_DIR ""
#endif

namespace tq {
namespace {

using Buffer = std::vector<float>;

constexpr float kRate = static_cast<float>(kSoundBankSampleRate);
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

long samples_for(float seconds) {
  return std::lround(seconds * kRate);
}

float midi_hz(float note) {
  return 440.0f * std::exp2((note - 69.0f) / 12.0f);
}

// xorshift32: every clip seeds its own, so the bank is the same on every run.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed != 0 ? seed : 0x9e3779b9u) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  float uniform() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
  float bipolar() { return uniform() * 2.0f - 1.0f; }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t state_;
};

uint32_t mix_seed(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9e3779b1u ^ (b + 0x7f4a7c15u + (a << 6) + (a >> 2));
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  return h != 0 ? h : 1u;
}

struct LowPass {
  float a = 1.0f;
  float y = 0.0f;
  void set_cutoff(float hz) { a = 1.0f - std::exp(-kTwoPi * std::min(hz, 0.45f * kRate) / kRate); }
  float operator()(float x) { return y += a * (x - y); }
};

// Chamberlin state-variable filter, band-pass output.
struct BandPass {
  float f;
  float damping;
  float low = 0.0f;
  float band = 0.0f;
  BandPass(float hz, float q)
      : f(2.0f * std::sin(std::numbers::pi_v<float> * std::min(hz, 0.2f * kRate) / kRate)),
        damping(1.0f / q) {}
  float operator()(float x) {
    low += f * band;
    const float high = x - low - damping * band;
    band += f * high;
    return band;
  }
};

// Softens the saw and pulse edges so they do not alias at 22 kHz.
float poly_blep(float t, float dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

enum class Wave { kSine, kTriangle, kSaw, kPulse };

float oscillator(Wave wave, float phase, float dt, float pulse_width) {
  switch (wave) {
    case Wave::kSine:
      return std::sin(kTwoPi * phase);
    case Wave::kTriangle:
      return 1.0f - 4.0f * std::abs(phase - 0.5f);
    case Wave::kSaw:
      return 2.0f * phase - 1.0f - poly_blep(phase, dt);
    case Wave::kPulse: {
      float v = phase < pulse_width ? 1.0f : -1.0f;
      v += poly_blep(phase, dt);
      float shifted = phase - pulse_width;
      if (shifted < 0.0f) shifted += 1.0f;
      return v - poly_blep(shifted, dt);
    }
  }
  return 0.0f;
}

// A synth voice: oscillator, optional detuned twin, low-pass with an opening at the attack,
// and an ADSR envelope whose release ends exactly at zero.
struct Instrument {
  Wave wave = Wave::kSine;
  float pulse_width = 0.5f;
  float attack = 0.005f;  // seconds
  float decay = 0.2f;     // seconds, time constant towards `sustain`
  float sustain = 0.7f;   // level
  float release = 0.08f;  // seconds, linear to silence
  float cutoff_hz = 8000.0f;
  float cutoff_attack_hz = 0.0f;  // extra cutoff at the start, fading with `decay`
  float vibrato_hz = 0.0f;
  float vibrato_semitones = 0.0f;
  float detune_cents = 0.0f;  // second oscillator, 0 for none
  float octave_sine = 0.0f;   // a sine an octave up, fading with `decay` (bell-like attack)
};

// Adds into `out` from sample `index`; with `wrap` an index past the end continues at the
// start, so a loop's last notes ring on into its first bar and the seam cannot click.
void mix_at(Buffer& out, long index, float value, bool wrap) {
  const long size = static_cast<long>(out.size());
  if (index >= size) {
    if (!wrap) return;
    index %= size;
  }
  out[static_cast<size_t>(index)] += value;
}

void add_note(Buffer& out, long start, float hold_seconds, float note, float gain,
              const Instrument& ins, bool wrap) {
  const float hz = midi_hz(note);
  const float hold = std::max(hold_seconds, ins.attack);
  const float release = std::max(ins.release, 1e-3f);
  const long total = samples_for(hold + release);
  const float dt = hz / kRate;
  const float decay_step = std::exp(-1.0f / (std::max(ins.decay, 1e-4f) * kRate));
  const float twin_ratio = std::exp2(ins.detune_cents / 1200.0f);
  LowPass filter;
  float phase = 0.0f;
  float twin_phase = 0.37f;
  float octave_phase = 0.0f;
  float fade = 1.0f;  // decays from 1 towards 0 with the decay time
  float level = 0.0f;
  float release_from = -1.0f;
  const float vibrato_scale = ins.vibrato_semitones * std::numbers::ln2_v<float> / 12.0f;
  const float vibrato_rot_cos = std::cos(kTwoPi * ins.vibrato_hz / kRate);
  const float vibrato_rot_sin = std::sin(kTwoPi * ins.vibrato_hz / kRate);
  float vibrato_cos = 1.0f;
  float vibrato_sin = 0.0f;
  for (long i = 0; i < total; ++i) {
    const float t = static_cast<float>(i) / kRate;
    if (t < ins.attack) {
      level = t / ins.attack;
    } else if (t < hold) {
      level = ins.sustain + (1.0f - ins.sustain) * fade;
    } else {
      if (release_from < 0.0f) release_from = level;
      level = std::max(0.0f, release_from * (1.0f - (t - hold) / release));
    }
    if (t >= ins.attack) fade *= decay_step;
    if ((i & 31) == 0) filter.set_cutoff(ins.cutoff_hz + ins.cutoff_attack_hz * fade);

    float step = dt;
    if (ins.vibrato_semitones > 0.0f) {
      // Vibrato eases in so short notes stay in tune; a fraction of a semitone is close enough
      // to linear in frequency.
      const float depth = vibrato_scale * std::min(1.0f, t / 0.3f);
      step *= 1.0f + depth * vibrato_sin;
      const float c = vibrato_cos;  // rotate the LFO phasor one sample on
      vibrato_cos = c * vibrato_rot_cos - vibrato_sin * vibrato_rot_sin;
      vibrato_sin = vibrato_sin * vibrato_rot_cos + c * vibrato_rot_sin;
    }
    float v = oscillator(ins.wave, phase, step, ins.pulse_width);
    if (ins.detune_cents != 0.0f) {
      v = 0.5f * (v + oscillator(ins.wave, twin_phase, step * twin_ratio, ins.pulse_width));
      twin_phase += step * twin_ratio;
      if (twin_phase >= 1.0f) twin_phase -= 1.0f;
    }
    phase += step;
    if (phase >= 1.0f) phase -= 1.0f;
    v = filter(v);
    if (ins.octave_sine > 0.0f) {
      v += ins.octave_sine * fade * std::sin(kTwoPi * octave_phase);
      octave_phase += 2.0f * step;
      if (octave_phase >= 1.0f) octave_phase -= 1.0f;
    }
    mix_at(out, start + i, gain * level * v, wrap);
  }
}

// Drums, each a short decaying sound drawn from its own seed.
void add_kick(Buffer& out, long start, float gain, bool wrap) {
  const long total = samples_for(0.32f);
  float phase = 0.0f;
  for (long i = 0; i < total; ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float hz = 45.0f + 110.0f * std::exp(-t / 0.035f);
    phase += hz / kRate;
    const float env = std::min(1.0f, t / 0.002f) * std::exp(-t / 0.09f) *
                      (1.0f - static_cast<float>(i) / static_cast<float>(total));
    mix_at(out, start + i, gain * env * std::sin(kTwoPi * phase), wrap);
  }
}

void add_snare(Buffer& out, long start, float gain, uint32_t seed, bool wrap) {
  Noise noise(seed);
  BandPass body(1900.0f, 0.9f);
  const long total = samples_for(0.22f);
  float phase = 0.0f;
  for (long i = 0; i < total; ++i) {
    const float t = static_cast<float>(i) / kRate;
    phase += 185.0f / kRate;
    const float tail = 1.0f - static_cast<float>(i) / static_cast<float>(total);
    const float v = 0.8f * body(noise.bipolar()) * std::exp(-t / 0.055f) +
                    0.5f * std::sin(kTwoPi * phase) * std::exp(-t / 0.03f);
    mix_at(out, start + i, gain * std::min(1.0f, t / 0.001f) * tail * v, wrap);
  }
}

void add_hat(Buffer& out, long start, float gain, bool open, uint32_t seed, bool wrap) {
  Noise noise(seed);
  LowPass low;
  low.set_cutoff(6000.0f);
  const float length = open ? 0.18f : 0.05f;
  const long total = samples_for(length);
  for (long i = 0; i < total; ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float n = noise.bipolar();
    const float high = n - low(n);  // what is left above the cut-off
    const float env =
        std::exp(-t / (length * 0.3f)) * (1.0f - static_cast<float>(i) / static_cast<float>(total));
    mix_at(out, start + i, gain * env * high, wrap);
  }
}

void normalise(Buffer& b, float peak) {
  float max_abs = 0.0f;
  for (float v : b) max_abs = std::max(max_abs, std::abs(v));
  if (max_abs <= 0.0f) return;
  const float scale = peak / max_abs;
  for (float& v : b) v *= scale;
}

// Short linear fades so a one-shot starts and ends at rest.
void fade_edges(Buffer& b, float in_seconds, float out_seconds) {
  const long n = static_cast<long>(b.size());
  const long in = std::min(n, samples_for(in_seconds));
  const long out = std::min(n, samples_for(out_seconds));
  for (long i = 0; i < in; ++i) b[i] *= static_cast<float>(i) / static_cast<float>(in);
  for (long i = 0; i < out; ++i) {
    b[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
  }
}

AudioClipPtr make_clip(std::string name, Buffer samples) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sample_rate = kSoundBankSampleRate;
  clip->channels = 1;
  clip->samples = std::move(samples);
  return clip;
}

// --- Collision impacts ---------------------------------------------------------------------

struct ImpactParams {
  float seconds;
  float noise_cutoff_hz;  // falls to a third of this over the sound
  float noise_decay;      // seconds
  float crackle;          // 0 smooth burst, 1 broken into grains
  float thump_from_hz;
  float thump_to_hz;
  float thump_decay;
  float thump_gain;
  std::array<float, 3> ring_hz;  // metal ringing; 0 for none
  float ring_decay;
  float ring_gain;
  uint32_t seed;
};

// A thud (heavy hull hit), a clank (metal on metal) and a crunch (scraping into rock).
constexpr std::array<ImpactParams, sound_slot::kImpactCount> kImpacts = {{
    {0.60f, 1400.0f, 0.09f, 0.0f, 120.0f, 42.0f, 0.16f, 1.0f, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 11},
    {0.70f,
     3200.0f,
     0.05f,
     0.0f,
     150.0f,
     55.0f,
     0.10f,
     0.7f,
     {523.0f, 1247.0f, 1913.0f},
     0.22f,
     0.35f,
     23},
    {0.75f, 2600.0f, 0.16f, 1.0f, 90.0f, 36.0f, 0.20f, 0.9f, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 37},
}};

// Combat: the gun's sharp crack over a short low boom; the burst, longer and rougher, rolling
// off low; the hit on armour, a clank with a bright ring that says "that one struck a tank".
constexpr ImpactParams kShotSound = {
    0.55f, 6500.0f, 0.045f, 0.0f, 160.0f, 48.0f, 0.12f, 1.1f, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 41};
constexpr ImpactParams kBurstSound = {
    1.1f, 1300.0f, 0.26f, 0.7f, 95.0f, 30.0f, 0.32f, 1.0f, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 53};
constexpr ImpactParams kArmourHitSound = {
    0.8f, 4800.0f, 0.035f, 0.0f, 210.0f, 80.0f, 0.07f, 0.55f, {1180.0f, 2410.0f, 3630.0f},
    0.3f, 0.6f,    67};

Buffer make_impact(const ImpactParams& p) {
  Buffer out(static_cast<size_t>(samples_for(p.seconds)), 0.0f);
  Noise noise(p.seed);
  LowPass filter;
  float thump_phase = 0.0f;
  std::array<float, 3> ring_phase{};
  float grain = 1.0f;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    if ((i & 31) == 0) {
      filter.set_cutoff(p.noise_cutoff_hz * (0.33f + 0.67f * std::exp(-t / p.noise_decay)));
    }
    if (p.crackle > 0.0f && i % 90 == 0) grain = 1.0f - p.crackle * noise.uniform() * 0.9f;
    const float burst =
        filter(noise.bipolar()) * grain * std::min(1.0f, t / 0.001f) * std::exp(-t / p.noise_decay);
    const float thump_hz = p.thump_to_hz + (p.thump_from_hz - p.thump_to_hz) * std::exp(-t / 0.04f);
    thump_phase += thump_hz / kRate;
    const float thump = p.thump_gain * std::sin(kTwoPi * thump_phase) * std::min(1.0f, t / 0.002f) *
                        std::exp(-t / p.thump_decay);
    float ring = 0.0f;
    for (size_t k = 0; k < ring_phase.size(); ++k) {
      if (p.ring_hz[k] <= 0.0f) continue;
      ring_phase[k] += p.ring_hz[k] / kRate;
      ring += std::sin(kTwoPi * ring_phase[k]) / static_cast<float>(k + 1);
    }
    ring *= p.ring_gain * std::exp(-t / std::max(p.ring_decay, 1e-3f));
    out[i] = 1.6f * burst + thump + ring;
  }
  fade_edges(out, 0.001f, 0.03f);
  normalise(out, 0.9f);
  return out;
}

// --- Result jingles ------------------------------------------------------------------------

struct Note {
  float beat;
  float beats;
  float midi;
  float gain = 1.0f;
};

// A one-shot tune, as long as its last note and that note's release.
Buffer render_jingle(float bpm, const std::vector<Note>& notes, const Instrument& ins) {
  const float beat_seconds = 60.0f / bpm;
  float end_beats = 0.0f;
  for (const Note& n : notes) end_beats = std::max(end_beats, n.beat + n.beats);
  Buffer out(static_cast<size_t>(samples_for(end_beats * beat_seconds + ins.release + 0.02f)),
             0.0f);
  for (const Note& n : notes) {
    add_note(out, samples_for(n.beat * beat_seconds), n.beats * beat_seconds, n.midi, 0.3f * n.gain,
             ins, false);
  }
  return out;
}

void finish_jingle(Buffer& out) {
  fade_edges(out, 0.0f, 0.05f);
  normalise(out, 0.85f);
}

// The more stars, the higher the run goes and the brighter the voice that plays it.
Buffer make_win(int stars) {
  Instrument ins;
  ins.attack = 0.004f;
  ins.decay = 0.25f;
  ins.sustain = 0.55f;
  ins.release = 0.25f;
  std::vector<Note> notes;
  if (stars == 1) {
    ins.wave = Wave::kTriangle;
    ins.cutoff_hz = 1800.0f;
    notes = {{0.0f, 0.45f, 72}, {0.5f, 0.45f, 76}, {1.0f, 1.4f, 79}};
  } else if (stars == 2) {
    ins.wave = Wave::kPulse;
    ins.pulse_width = 0.35f;
    ins.cutoff_hz = 3200.0f;
    ins.cutoff_attack_hz = 2000.0f;
    notes = {{0.0f, 0.45f, 72}, {0.5f, 0.45f, 76},      {1.0f, 0.45f, 79},
             {1.5f, 1.8f, 84},  {1.5f, 1.8f, 76, 0.5f}, {1.5f, 1.8f, 79, 0.5f}};
  } else {
    ins.wave = Wave::kSaw;
    ins.cutoff_hz = 4500.0f;
    ins.cutoff_attack_hz = 3000.0f;
    ins.detune_cents = 8.0f;
    ins.octave_sine = 0.4f;
    notes = {{0.0f, 0.4f, 72},         {0.5f, 0.4f, 76},       {1.0f, 0.4f, 79},
             {1.5f, 0.4f, 84},         {2.0f, 0.4f, 88},       {2.5f, 2.5f, 91},
             {2.5f, 2.5f, 84, 0.5f},   {2.5f, 2.5f, 88, 0.5f}, {3.0f, 0.3f, 96, 0.35f},
             {3.25f, 0.3f, 100, 0.3f}, {3.5f, 0.6f, 103, 0.3f}};
  }
  Buffer out = render_jingle(stars == 3 ? 176.0f : 160.0f, notes, ins);
  finish_jingle(out);
  return out;
}

// Four sagging steps down and a long wobbling low note.
Buffer make_lose() {
  Instrument ins;
  ins.wave = Wave::kSaw;
  ins.attack = 0.02f;
  ins.decay = 0.3f;
  ins.sustain = 0.6f;
  ins.release = 0.2f;
  ins.cutoff_hz = 900.0f;
  ins.cutoff_attack_hz = 700.0f;
  ins.vibrato_hz = 5.5f;
  ins.vibrato_semitones = 0.35f;
  const std::vector<Note> notes = {{0.0f, 0.6f, 67},
                                   {0.75f, 0.6f, 66},
                                   {1.5f, 0.6f, 65},
                                   {2.25f, 1.5f, 64},
                                   {2.25f, 1.5f, 52, 0.7f}};
  Buffer out = render_jingle(92.0f, notes, ins);
  finish_jingle(out);
  return out;
}

// --- Interface sounds -----------------------------------------------------------------------

Buffer make_click() {
  Buffer out(static_cast<size_t>(samples_for(0.05f)), 0.0f);
  Noise noise(5);
  float phase = 0.0f;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    phase += 1800.0f / kRate;
    out[i] = 0.7f * std::sin(kTwoPi * phase) * std::exp(-t / 0.008f) +
             0.5f * noise.bipolar() * std::exp(-t / 0.0015f);
  }
  fade_edges(out, 0.0005f, 0.01f);
  normalise(out, 0.7f);
  return out;
}

// A soft rising blip.
Buffer make_blip() {
  Buffer out(static_cast<size_t>(samples_for(0.14f)), 0.0f);
  float phase = 0.0f;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    phase += (600.0f + 4500.0f * t) / kRate;
    out[i] = std::sin(kTwoPi * phase) * std::exp(-t / 0.05f);
  }
  fade_edges(out, 0.003f, 0.02f);
  normalise(out, 0.6f);
  return out;
}

// --- Music -----------------------------------------------------------------------------------

// One looping tune: a chord per bar, a bass line, drums and a melody made from a seed. Each bar
// has 16 steps; the pattern strings have one character per step.
struct Song {
  const char* name;
  float bpm;
  int bars;
  int root;  // MIDI note of the key's tonic, around middle C
  bool minor;
  std::vector<int> chords;  // scale degree of each bar's chord (0 = tonic), repeating
  const char* kick;         // 'x' hit
  const char* snare;        // 'x' hit, 'g' ghost
  const char* hat;          // 'x' closed, 'o' open
  const char* bass;         // 'r' root, 'f' fifth, 'o' octave, '.' nothing
  float bass_step_beats;
  Instrument lead;
  Instrument pad;
  Instrument bass_voice;
  float lead_gain;
  float pad_gain;
  float bass_gain;
  float drum_gain;
  bool arpeggio;
  uint32_t seed;
};

constexpr std::array<int, 7> kMajorScale = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinorScale = {0, 2, 3, 5, 7, 8, 10};

int scale_note(const Song& song, int degree) {
  const auto& scale = song.minor ? kMinorScale : kMajorScale;
  const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
  const int index = degree - octave * 7;
  return song.root + 12 * octave + scale[static_cast<size_t>(index)];
}

// The chord of a bar as scale degrees (root, third, fifth).
std::array<int, 3> chord_degrees(const Song& song, int bar) {
  const int d = song.chords[static_cast<size_t>(bar) % song.chords.size()];
  return {d, d + 2, d + 4};
}

// Triad notes folded into one octave above the root so the pad moves smoothly.
std::array<int, 3> pad_voicing(const Song& song, int bar) {
  std::array<int, 3> notes{};
  const auto degrees = chord_degrees(song, bar);
  for (size_t k = 0; k < 3; ++k) {
    int n = scale_note(song, degrees[k]);
    while (n < song.root - 3) n += 12;
    while (n >= song.root + 9) n -= 12;
    notes[k] = n;
  }
  return notes;
}

// Rhythms for melody bars: 'x' a note starts, '-' it goes on, '.' silence.
constexpr std::array<const char*, 6> kMelodyRhythms = {"x-x-x---x-x-x---", "x---x-x-x---x---",
                                                       "x-.xx-x-x-x-x---", "x--x--x-x---x-x-",
                                                       "x-x-x-x-x-------", "x---x---x-x-x-x-"};

std::vector<Note> melody_bar(const Song& song, int bar) {
  // Bars in the same place of a four-bar phrase share a seed, so the phrase comes back; the last
  // bar of each phrase gets its own ending.
  const int place = bar % 4;
  const int phrase = bar / 4;
  Noise rng(mix_seed(song.seed, static_cast<uint32_t>(place * 16 + (place == 3 ? phrase : 0))));
  const auto degrees = chord_degrees(song, bar);
  std::vector<Note> notes;
  const bool last_bar = bar == song.bars - 1;
  if (last_bar) {
    // Land on the tonic and breathe before the loop comes round.
    notes.push_back({static_cast<float>(bar * 4), 2.0f, static_cast<float>(scale_note(song, 7))});
    return notes;
  }
  const char* rhythm = kMelodyRhythms[static_cast<size_t>(rng.below(6))];
  int degree = degrees[static_cast<size_t>(rng.below(3))] + 7;  // one octave up
  for (int step = 0; step < 16; ++step) {
    if (rhythm[step] != 'x') continue;
    int length = 1;
    while (step + length < 16 && rhythm[step + length] == '-') ++length;
    if (step % 4 == 0) {
      // On the beat: the chord tone nearest to where the line is.
      int best = degree;
      int best_distance = 100;
      for (int d : degrees) {
        for (int octave : {0, 7, 14}) {
          const int candidate = d + octave;
          const int distance = std::abs(candidate - degree) + rng.below(2);
          if (distance < best_distance) {
            best_distance = distance;
            best = candidate;
          }
        }
      }
      degree = best;
    } else {
      static constexpr std::array<int, 5> kSteps = {-2, -1, 1, 1, 2};
      degree += kSteps[static_cast<size_t>(rng.below(5))];
    }
    degree = std::clamp(degree, 5, 13);
    notes.push_back({static_cast<float>(bar * 4) + static_cast<float>(step) * 0.25f,
                     static_cast<float>(length) * 0.25f * 0.9f,
                     static_cast<float>(scale_note(song, degree))});
  }
  return notes;
}

// Adds `dry` with two echoes a dotted eighth apart, wrapping round the loop.
void add_with_echo(Buffer& out, const Buffer& dry, long delay) {
  const size_t n = out.size();
  if (n == 0) return;
  size_t one = n - static_cast<size_t>(delay) % n;
  size_t two = (n - static_cast<size_t>(2 * delay) % n) % n;
  one %= n;
  for (size_t i = 0; i < n; ++i) {
    out[i] += dry[i] + 0.3f * dry[one] + 0.12f * dry[two];
    if (++one == n) one = 0;
    if (++two == n) two = 0;
  }
}

Buffer render_song(const Song& song) {
  const float beat = 60.0f / song.bpm;
  const float step_seconds = beat / 4.0f;
  const long length = samples_for(static_cast<float>(song.bars * 4) * beat);
  auto at_step = [&](int bar, int step) {
    return samples_for((static_cast<float>(bar * 16 + step)) * step_seconds);
  };
  Buffer out(static_cast<size_t>(length), 0.0f);
  Buffer lead(static_cast<size_t>(length), 0.0f);
  Instrument arp_voice;
  arp_voice.wave = Wave::kSaw;
  arp_voice.attack = 0.002f;
  arp_voice.decay = 0.06f;
  arp_voice.sustain = 0.2f;
  arp_voice.release = 0.05f;
  arp_voice.cutoff_hz = 1500.0f;
  arp_voice.cutoff_attack_hz = 2500.0f;

  for (int bar = 0; bar < song.bars; ++bar) {
    const auto pad = pad_voicing(song, bar);
    for (int n : pad) {
      add_note(out, at_step(bar, 0), 4.0f * beat - song.pad.release * 0.5f, static_cast<float>(n),
               song.pad_gain, song.pad, true);
    }
    const auto degrees = chord_degrees(song, bar);
    const int bass_root = scale_note(song, degrees[0]) - 24;
    const int bass_fifth = scale_note(song, degrees[2]) - 24;
    for (int step = 0; step < 16; ++step) {
      const long at = at_step(bar, step);
      int note = 0;
      switch (song.bass[step]) {
        case 'r':
          note = bass_root;
          break;
        case 'f':
          note = bass_fifth;
          break;
        case 'o':
          note = bass_root + 12;
          break;
        default:
          break;
      }
      if (note != 0) {
        add_note(out, at, song.bass_step_beats * beat, static_cast<float>(note), song.bass_gain,
                 song.bass_voice, true);
      }
      const uint32_t hit_seed = mix_seed(song.seed, static_cast<uint32_t>(bar * 16 + step));
      if (song.kick[step] == 'x') add_kick(out, at, song.drum_gain, true);
      if (song.snare[step] == 'x') add_snare(out, at, 0.6f * song.drum_gain, hit_seed, true);
      if (song.snare[step] == 'g') add_snare(out, at, 0.15f * song.drum_gain, hit_seed, true);
      if (song.hat[step] == 'x' || song.hat[step] == 'o') {
        add_hat(out, at, 0.35f * song.drum_gain, song.hat[step] == 'o', hit_seed ^ 0x55u, true);
      }
      if (song.arpeggio && step % 2 == 0) {
        const int tone = pad[static_cast<size_t>((step / 2) % 3)] + ((step / 6) % 2) * 12;
        add_note(out, at, 0.5f * step_seconds, static_cast<float>(tone), 0.06f, arp_voice, true);
      }
    }
    for (const Note& n : melody_bar(song, bar)) {
      add_note(lead, samples_for(n.beat * beat), n.beats * beat, n.midi, song.lead_gain, song.lead,
               true);
    }
  }
  add_with_echo(out, lead, samples_for(0.75f * beat));
  normalise(out, 0.8f);
  return out;
}

Instrument soft_pad() {
  Instrument pad;
  pad.wave = Wave::kSaw;
  pad.attack = 0.35f;
  pad.decay = 1.0f;
  pad.sustain = 0.8f;
  pad.release = 0.6f;
  pad.cutoff_hz = 900.0f;
  pad.detune_cents = 9.0f;
  return pad;
}

Instrument round_bass() {
  Instrument bass;
  bass.wave = Wave::kTriangle;
  bass.attack = 0.005f;
  bass.decay = 0.15f;
  bass.sustain = 0.6f;
  bass.release = 0.06f;
  bass.cutoff_hz = 600.0f;
  return bass;
}

Instrument punchy_bass() {
  Instrument bass;
  bass.wave = Wave::kSaw;
  bass.attack = 0.003f;
  bass.decay = 0.08f;
  bass.sustain = 0.5f;
  bass.release = 0.04f;
  bass.cutoff_hz = 350.0f;
  bass.cutoff_attack_hz = 900.0f;
  return bass;
}

Instrument lead_voice(Wave wave, float cutoff_hz, float pulse_width = 0.5f) {
  Instrument lead;
  lead.wave = wave;
  lead.pulse_width = pulse_width;
  lead.attack = 0.006f;
  lead.decay = 0.18f;
  lead.sustain = 0.6f;
  lead.release = 0.08f;
  lead.cutoff_hz = cutoff_hz;
  lead.cutoff_attack_hz = cutoff_hz;
  lead.vibrato_hz = 5.0f;
  lead.vibrato_semitones = 0.12f;
  return lead;
}

Song menu_song() {
  Instrument bell;
  bell.wave = Wave::kSine;
  bell.attack = 0.004f;
  bell.decay = 0.4f;
  bell.sustain = 0.35f;
  bell.release = 0.3f;
  bell.cutoff_hz = 5000.0f;
  bell.octave_sine = 0.5f;
  // F major, I V vi IV, at an easy walking pace: 8 bars, 20 s.
  return {"music_menu",
          96.0f,
          8,
          65,
          false,
          {0, 4, 5, 3},
          "................",
          "................",
          "..x...x...x...x.",
          "r.......f.......",
          1.8f,
          bell,
          soft_pad(),
          round_bass(),
          0.32f,
          0.10f,
          0.55f,
          0.25f,
          false,
          7001};
}

std::array<Song, sound_slot::kMusicMatchCount> match_songs() {
  return {{
      // A minor, driving eighths.
      {"music_match_0",
       128.0f,
       12,
       57,
       true,
       {0, 5, 2, 6},
       "x...x...x...x...",
       "....x.......x...",
       "x.x.x.x.x.x.x.xo",
       "r.r.r.r.r.r.o.r.",
       0.45f,
       lead_voice(Wave::kPulse, 2600.0f, 0.3f),
       soft_pad(),
       punchy_bass(),
       0.26f,
       0.06f,
       0.5f,
       0.9f,
       true,
       8101},
      // E minor, octave-jumping bass, busier hats.
      {"music_match_1",
       140.0f,
       16,
       64,
       true,
       {0, 0, 3, 4, 5, 3, 6, 4},
       "x..x..x.x..x..x.",
       "....x..g....x...",
       "xxxxxxxxxxxxxxxo",
       "r.o.r.o.r.o.r.o.",
       0.4f,
       lead_voice(Wave::kSaw, 2200.0f),
       soft_pad(),
       punchy_bass(),
       0.22f,
       0.05f,
       0.5f,
       0.9f,
       false,
       8202},
      // D major, bright and bouncy.
      {"music_match_2",
       120.0f,
       12,
       62,
       false,
       {0, 4, 5, 3, 0, 3, 4, 4},
       "x.....x.x.......",
       "....x.......x..g",
       "x.x.x.x.x.x.x.x.",
       "r..r..f.r..r..o.",
       0.6f,
       lead_voice(Wave::kPulse, 3000.0f, 0.5f),
       soft_pad(),
       punchy_bass(),
       0.24f,
       0.06f,
       0.5f,
       0.85f,
       true,
       8303},
      // G minor, syncopated and dark.
      {"music_match_3",
       132.0f,
       12,
       55,
       true,
       {0, 3, 5, 4, 0, 5, 3, 4},
       "x..x...xx..x....",
       "....x.......x.g.",
       ".xx..xx..xx..xxo",
       "r..r..r.r.f..o..",
       0.6f,
       lead_voice(Wave::kSaw, 1800.0f),
       soft_pad(),
       punchy_bass(),
       0.25f,
       0.07f,
       0.55f,
       0.95f,
       true,
       8404},
  }};
}

// --- Flag announcements --------------------------------------------------------------------

constexpr std::array<std::string_view, sound_slot::kVoiceCount> kAnnouncementKeys = {
    "blue_flag_taken", "blue_flag_dropped", "blue_flag_returned", "blue_team_scores",
    "red_flag_taken",  "red_flag_dropped",  "red_flag_returned",  "red_team_scores"};

bool is_spanish_voice(int slot) {
  return slot >= sound_slot::kVoiceSpanishFirst;
}

std::string voice_clip_name(int slot) {
  const int index = (slot - sound_slot::kVoiceEnglishFirst) % sound_slot::kVoiceCount;
  return std::string(is_spanish_voice(slot) ? "voice_es_" : "voice_en_") +
         std::string(kAnnouncementKeys[static_cast<size_t>(index)]);
}

// Stand-in for a voice file that could not be read: a double beep whose pitch tells the slots
// apart (English lower, Spanish higher).
Buffer make_voice_tone(int slot) {
  const float hz =
      330.0f * std::exp2(static_cast<float>(slot - sound_slot::kVoiceEnglishFirst) / 12.0f);
  Buffer out(static_cast<size_t>(samples_for(0.5f)), 0.0f);
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const bool on = t < 0.2f || (t >= 0.28f && t < 0.48f);
    if (!on) continue;
    const float local = t < 0.2f ? t : t - 0.28f;
    const float edge = std::min({1.0f, local / 0.01f, (0.2f - local) / 0.01f});
    out[i] = 0.5f * edge * std::sin(kTwoPi * hz * t);
  }
  return out;
}

AudioClipPtr load_voice(const std::string& voice_dir, int slot) {
  std::string path = voice_dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += voice_file_name(slot);
  const std::string name = voice_clip_name(slot);
  // load_wav logs its own line when it cannot read the file.
  AudioClipPtr loaded = load_wav(path, name);
  if (loaded && loaded->samples.empty()) {
    log_error("voice clip " + path + ": no samples; playing a tone instead");
    loaded = nullptr;
  }
  if (!loaded) return make_clip(name, make_voice_tone(slot));
  if (loaded->channels == 1) return loaded;
  // Announcements are flat effects: a stereo file is folded to mono like the rest of the bank.
  const size_t channels = static_cast<size_t>(loaded->channels);
  Buffer mono(loaded->samples.size() / channels);
  for (size_t f = 0; f < mono.size(); ++f) {
    float sum = 0.0f;
    for (size_t c = 0; c < channels; ++c) sum += loaded->samples[f * channels + c];
    mono[f] = sum / static_cast<float>(channels);
  }
  auto clip = std::make_shared<AudioClip>(*loaded);
  clip->channels = 1;
  clip->samples = std::move(mono);
  return clip;
}

}  // namespace

std::string default_voice_dir() {
  return installed_or_build_path("voices", TQ_VOICE_DIR);
}

std::string voice_file_name(int slot) {
  return std::string(is_spanish_voice(slot) ? "es_" : "en_") + std::to_string(slot) + ".wav";
}

std::vector<AudioClipPtr> synthesise_sound_bank(const std::vector<bool>& wanted) {
  namespace s = sound_slot;
  static_assert(s::kMusicMatchFirst == s::kMusicMenu + 1, "the tunes are rendered as one run");
  auto want = [&](int slot) { return wanted.empty() || wanted[static_cast<size_t>(slot)]; };
  std::vector<AudioClipPtr> bank(s::kCount);
  for (int i = 0; i < s::kImpactCount; ++i) {
    if (!want(s::kImpactFirst + i)) continue;
    bank[s::kImpactFirst + i] =
        make_clip("impact_" + std::to_string(i), make_impact(kImpacts[static_cast<size_t>(i)]));
  }
  if (want(s::kWin1Star)) bank[s::kWin1Star] = make_clip("win_1star", make_win(1));
  if (want(s::kWin2Stars)) bank[s::kWin2Stars] = make_clip("win_2stars", make_win(2));
  if (want(s::kWin3Stars)) bank[s::kWin3Stars] = make_clip("win_3stars", make_win(3));
  if (want(s::kLose)) bank[s::kLose] = make_clip("lose", make_lose());
  // The five tunes are most of the work and share nothing: render them side by side.
  std::vector<Song> songs = {menu_song()};
  for (Song& song : match_songs()) songs.push_back(std::move(song));
  std::vector<std::future<Buffer>> renders;
  for (size_t i = 0; i < songs.size(); ++i) {
    if (!want(s::kMusicMenu + static_cast<int>(i))) {
      renders.emplace_back();
      continue;
    }
    const Song& song = songs[i];
#ifdef __EMSCRIPTEN__
    // No threads in a browser page: each in turn.
    constexpr auto kPolicy = std::launch::deferred;
#else
    constexpr auto kPolicy = std::launch::async;
#endif
    renders.push_back(std::async(kPolicy, [&song] { return render_song(song); }));
  }
  for (size_t i = 0; i < songs.size(); ++i) {
    if (!renders[i].valid()) continue;
    bank[static_cast<size_t>(s::kMusicMenu) + i] = make_clip(songs[i].name, renders[i].get());
  }
  if (want(s::kClick)) bank[s::kClick] = make_clip("ui_click", make_click());
  if (want(s::kSpare)) bank[s::kSpare] = make_clip("blip", make_blip());
  if (want(s::kShot)) bank[s::kShot] = make_clip("shot", make_impact(kShotSound));
  if (want(s::kBurst)) bank[s::kBurst] = make_clip("burst", make_impact(kBurstSound));
  if (want(s::kArmourHit)) bank[s::kArmourHit] = make_clip("armour_hit", make_impact(kArmourHitSound));
  return bank;
}

std::string default_sound_dir() {
  return installed_or_build_path("sounds", TQ_SOUND_DIR);
}

std::string synthesised_file_name(int slot) {
  static const char* const kNames[sound_slot::kCount] = {
      "impact_0", "impact_1", "impact_2", "win_1star", "win_2stars", "win_3stars", "lose",
      "music_menu", "music_match_0", "music_match_1", "music_match_2", "music_match_3",
      "ui_click", "blip"};
  namespace s = sound_slot;
  if (slot >= s::kVoiceEnglishFirst && slot < s::kVoiceSpanishFirst + s::kVoiceCount) return {};
  if (slot == s::kShot) return "shot.wav";
  if (slot == s::kBurst) return "burst.wav";
  if (slot == s::kArmourHit) return "armour_hit.wav";
  if (slot < 0 || slot >= s::kCount || !kNames[slot]) return {};
  return std::string(kNames[slot]) + ".wav";
}

std::vector<AudioClipPtr> make_sound_bank(const std::string& voice_dir, const std::string& sound_dir) {
  namespace s = sound_slot;
  std::vector<AudioClipPtr> bank(s::kCount);
  // The clips the build rendered are read back as they were written (32-bit
  // float, the bank's rate, mono); whatever is missing is synthesised here.
  std::vector<bool> missing(s::kCount, false);
  bool any_missing = false;
  for (int slot = 0; slot < s::kCount; ++slot) {
    const std::string file = synthesised_file_name(slot);
    if (file.empty()) continue;
    const std::filesystem::path path = std::filesystem::path(sound_dir) / file;
    std::error_code ec;
    AudioClipPtr loaded;
    if (!sound_dir.empty() && std::filesystem::is_regular_file(path, ec)) {
      loaded = load_wav(path.string(), file.substr(0, file.size() - 4));
      if (loaded && (loaded->channels != 1 || loaded->sample_rate != kSoundBankSampleRate ||
                     loaded->samples.empty())) {
        log_error("sound clip " + path.string() + ": not a mono clip at the bank's rate; made afresh");
        loaded = nullptr;
      }
    }
    if (loaded) {
      bank[static_cast<size_t>(slot)] = loaded;
    } else {
      missing[static_cast<size_t>(slot)] = true;
      any_missing = true;
    }
  }
  if (any_missing) {
    std::vector<AudioClipPtr> made = synthesise_sound_bank(missing);
    for (int slot = 0; slot < s::kCount; ++slot)
      if (missing[static_cast<size_t>(slot)]) bank[static_cast<size_t>(slot)] = made[static_cast<size_t>(slot)];
  }
  for (int slot = s::kVoiceEnglishFirst; slot < s::kVoiceSpanishFirst + s::kVoiceCount; ++slot) {
    bank[static_cast<size_t>(slot)] = load_voice(voice_dir, slot);
  }
  return bank;
}

}  // namespace tq
