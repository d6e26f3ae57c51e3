#include "sdl/mixer.h"

#include <algorithm>
#include <cmath>

namespace tq::sound {

float distance_gain(float d, float min_d, float max_d) {
  min_d = std::max(min_d, 1e-3f);
  if (max_d <= min_d) return d <= min_d ? 1.0f : 0.0f;
  if (d <= min_d) return 1.0f;
  if (d >= max_d) return 0.0f;
  // Inverse distance, eased to silence over the last stretch so the edge of
  // hearing is not a step.
  const float inverse = min_d / d;
  const float t = (d - min_d) / (max_d - min_d);
  const float fade = t < 0.75f ? 1.0f : 1.0f - (t - 0.75f) / 0.25f;
  return inverse * fade;
}

glm::vec2 spatial_gains(float blend, float min_d, float max_d, const glm::vec3& pos,
                        const Listener& l) {
  blend = std::clamp(blend, 0.0f, 1.0f);
  if (blend <= 0.0f) return {1.0f, 1.0f};
  const glm::vec3 to = pos - l.position;
  const float dist = glm::length(to);
  const float g = distance_gain(dist, min_d, max_d);
  // Pan: -1 full left .. 1 full right; a source on the listener is centred.
  float pan = 0.0f;
  if (dist > 1e-4f) {
    const glm::vec3 r = glm::length(l.right) > 1e-6f ? glm::normalize(l.right) : glm::vec3(1, 0, 0);
    pan = std::clamp(glm::dot(to / dist, r), -1.0f, 1.0f);
  }
  // The far ear keeps some of the sound (heads do not block it all).
  const glm::vec2 panned(g * std::min(1.0f, 1.0f - 0.7f * pan),
                         g * std::min(1.0f, 1.0f + 0.7f * pan));
  return glm::mix(glm::vec2(1.0f), panned, blend);
}

void Mixer::update(const std::vector<VoiceState>& playing, float master_volume, bool paused) {
  master_target_ = std::clamp(master_volume, 0.0f, 1.0f);
  paused_ = paused;
  // The next voices go into the list of the update before, and the two lists
  // trade places: neither takes memory once it has held this many voices.
  std::vector<Voice>& next = next_voices_;
  next.clear();
  next.reserve(playing.size());
  for (const VoiceState& s : playing) {
    if (!s.clip || s.clip->samples.empty() || s.clip->channels < 1) continue;
    auto it =
        std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == s.id; });
    if (it != voices_.end() && it->serial == s.serial && it->clip == s.clip) {
      Voice v = *it;
      v.pitch = s.pitch;
      v.loop = s.loop;
      v.target = s.gains;
      next.push_back(v);
      continue;
    }
    const double frames =
        static_cast<double>(s.clip->samples.size() / static_cast<size_t>(s.clip->channels));
    double pos = static_cast<double>(s.start_time) * s.clip->sample_rate;
    pos = std::clamp(pos, 0.0, std::max(0.0, frames - 1.0));
    // A new voice starts at its gains (no fade in, so attacks stay sharp).
    next.push_back(Voice{s.id, s.serial, s.clip, pos, s.pitch, s.loop, false, s.gains, s.gains});
  }
  voices_.swap(next);
  next.clear();  // lets go of the clips of voices that ended
}

void Mixer::render(float* out, int frames) {
  std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
  const float master_from = master_;
  master_ = master_target_;
  if (paused_) return;
  const float inv = frames > 0 ? 1.0f / static_cast<float>(frames) : 0.0f;
  for (Voice& v : voices_) {
    if (v.ended) continue;
    const AudioClip& c = *v.clip;
    const int ch = c.channels;
    const size_t total = c.samples.size() / static_cast<size_t>(ch);
    if (total == 0) {
      v.ended = true;
      continue;
    }
    const double step = static_cast<double>(c.sample_rate) / rate_ * std::max(0.0f, v.pitch);
    for (int i = 0; i < frames; ++i) {
      if (v.position >= static_cast<double>(total)) {
        if (!v.loop) {
          v.ended = true;
          break;
        }
        v.position = std::fmod(v.position, static_cast<double>(total));
      }
      const size_t i0 = static_cast<size_t>(v.position);
      const size_t i1 = i0 + 1 < total ? i0 + 1 : (v.loop ? 0 : i0);
      const float f = static_cast<float>(v.position - static_cast<double>(i0));
      float l, r;
      if (ch == 1) {
        l = r = c.samples[i0] + (c.samples[i1] - c.samples[i0]) * f;
      } else {
        const size_t a = i0 * static_cast<size_t>(ch), b = i1 * static_cast<size_t>(ch);
        l = c.samples[a] + (c.samples[b] - c.samples[a]) * f;
        r = c.samples[a + 1] + (c.samples[b + 1] - c.samples[a + 1]) * f;
      }
      // Gains and the master volume glide over the buffer, so changes do not click.
      const float k = static_cast<float>(i) * inv;
      const glm::vec2 g =
          glm::mix(v.gains, v.target, k) * (master_from + (master_ - master_from) * k);
      out[2 * i] += l * g.x;
      out[2 * i + 1] += r * g.y;
      v.position += step;
    }
    v.gains = v.target;
  }
  // A soft limit instead of hard clipping when many sounds pile up.
  for (int i = 0; i < frames * 2; ++i) {
    const float x = out[i];
    const float a = std::abs(x);
    if (a > 0.8f) out[i] = std::copysign(0.8f + 0.2f * std::tanh((a - 0.8f) / 0.2f), x);
  }
}

double Mixer::voice_time(uint64_t id) const {
  for (const Voice& v : voices_)
    if (v.id == id) return v.position / v.clip->sample_rate;
  return -1.0;
}

}  // namespace tq::sound
