// Level geometry that stays put, merged so it costs a few draws instead of
// one each. A mesh renderer whose world pose, mesh and material have not
// changed for a second of frames settles: its triangles, moved into world
// space, join the buffer of its material and its patch of ground, and its
// shadow joins the shadow buffer of that patch. When a settled renderer moves,
// changes or goes, the buffers it was in are built again before the frame is
// drawn, so the picture is always the scene's as it is.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render.h"
#include "gl/gpu_cache.h"

namespace tq::gl {

class StaticBatches {
 public:
  StaticBatches() = default;
  StaticBatches(const StaticBatches&) = delete;
  StaticBatches& operator=(const StaticBatches&) = delete;
  ~StaticBatches() = default;  // clear() while the context is current

  // Frames a renderer must stay the same before it joins a batch.
  static constexpr int kSettleFrames = 60;
  // The side of a patch of ground, world units: the unit of culling.
  static constexpr float kPatch = 64.0f;

  struct Batch {
    GpuMesh gpu;  // world-space vertices; center and radius in world space
    MaterialPtr material;  // white, the texture unscaled: the vertices hold both
  };

  // Starts a frame's offers.
  void begin_frame();
  // An opaque mesh renderer of this frame with its world matrix; true when a
  // batch draws it (after end_frame), so the caller draws nothing of it.
  bool offer(const MeshRenderer* r, const GpuMesh& gm, const glm::mat4& model, bool casts);
  // Builds again the batches whose members changed or were not offered.
  void end_frame();
  void clear();

  const std::vector<const Batch*>& draws() const { return draws_; }
  const std::vector<const Batch*>& shadows() const { return shadow_draws_; }
  int members() const { return batched_; }

 private:
  // Members share a batch when they share all of their material but its
  // colour and texture placement, which go into the vertices.
  struct Key {
    bool shadow;  // the shadow batch of the patch: all its casters
    const Texture* texture;
    ShaderKind shader;
    glm::vec4 emission;
    int x, z;
    auto tie() const {
      return std::tie(shadow, texture, shader, emission.r, emission.g, emission.b, emission.a, x,
                      z);
    }
    bool operator<(const Key& o) const { return tie() < o.tie(); }
  };
  // What of a material a batch holds.
  struct Look {
    glm::vec4 color{1.0f}, emission{0.0f};
    ShaderKind shader = ShaderKind::kLit;
    const Texture* texture = nullptr;
    glm::vec2 scale{1.0f}, offset{0.0f};
    bool operator==(const Look&) const = default;
  };
  struct Track {
    std::shared_ptr<Mesh> mesh;
    uint32_t mesh_version = 0;
    MaterialPtr material;
    Look look;
    glm::mat4 model{1.0f};
    bool casts = false;
    int still = 0;  // frames unchanged
    uint64_t seen = 0;
    bool batched = false;
    int x = 0, z = 0;  // its patch
  };
  static Look look_of(const Material& m);
  static Key key_of(const Track& t, bool shadow);
  void mark(const Track& t);
  void rebuild(const Key& key, Batch& b, const std::vector<const Track*>& members);

  std::unordered_map<const MeshRenderer*, Track> tracks_;
  std::map<Key, Batch> batches_;
  // Entries of renderers and batches that went, for the next ones: a batch
  // keeps its buffers, so neither takes new memory once the level has had as
  // many at once.
  std::vector<decltype(tracks_)::node_type> spare_tracks_;
  std::vector<decltype(batches_)::node_type> spare_batches_;
  std::vector<Key> dirty_;
  // A rebuild's lists, kept for their memory: the members of each dirty key
  // (in dirty_'s order) and the vertices and indices of one batch.
  std::vector<std::vector<const Track*>> members_;
  std::vector<float> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<const Batch*> draws_, shadow_draws_;
  uint64_t frame_ = 0;
  int batched_ = 0;       // tracks in batches
  int seen_batched_ = 0;  // of those, offered this frame
};

}  // namespace tq::gl
