/*
 * Keeps a track of each offered opaque renderer and merges those that stay unchanged into
 * world-space buffers, one for each look and ground patch, with one more per patch for shadows. A
 * frame runs begin_frame, then offer once for each renderer, then end_frame, and only after that
 * do the draw lists match the answers offer gave. Changes are never applied to a buffer directly:
 * they put its key on the dirty list, and end_frame rebuilds those batches whole from the tracks.
 * Counting the batched tracks against those offered this frame shows, without a search, whether
 * any went missing.
 */
#include "gl/static_batch.h"

#include <algorithm>
#include <cmath>

#include "core/block_pool.h"

namespace tq::gl {

// Counting starts at 1 for the first frame, so a track whose seen is 0 has never been offered.
void StaticBatches::begin_frame() {
  ++frame_;
  seen_batched_ = 0;
}

StaticBatches::Look StaticBatches::look_of(const Material& m) {
  Look l;
  l.color = m.color;
  l.emission = m.emission;
  l.shader = m.shader;
  if (auto it = m.textures.find("_MainTex"); it != m.textures.end()) {
    l.texture = it->second.texture.get();
    l.scale = it->second.scale;
    l.offset = it->second.offset;
  }
  return l;
}

// Shadow keys blank out the look, so casters of every material in a patch fall into one batch.
StaticBatches::Key StaticBatches::key_of(const Track& t, bool shadow) {
  if (shadow) return {true, nullptr, ShaderKind::kLit, glm::vec4(0.0f), t.x, t.z};
  return {false, t.look.texture, t.look.shader, t.look.emission, t.x, t.z};
}

// Queues the batches this track belongs to. The keys come from the track's stored look, patch and
// casts flag, so call it before those are overwritten when a member leaves, and after they are set
// when one joins.
void StaticBatches::mark(const Track& t) {
  dirty_.push_back(key_of(t, false));
  if (t.casts) dirty_.push_back(key_of(t, true));
}

bool StaticBatches::offer(const MeshRenderer* r, const GpuMesh& gm, const glm::mat4& model,
                          bool casts) {
  const Mesh* mesh = r->mesh.get();
  const Material* material = r->shared_material().get();
  if (!mesh || !material) return false;
  auto found = tracks_.find(r);
  // A gone renderer's entry serves a new one (missiles come and go all match long).
  if (found == tracks_.end()) found = detail::insert_from_spares(tracks_, spare_tracks_, r);
  Track& t = found->second;
  const Look look = look_of(*material);
  // The material is compared by its values as well as its pointer, since a colour edited in place
  // leaves the pointer the same.
  const bool same = t.seen != 0 && t.mesh.get() == mesh && t.mesh_version == mesh->version &&
                    t.material.get() == material && t.look == look && t.casts == casts &&
                    t.model == model;
  t.seen = frame_;
  if (!same) {
    // The old batches are marked while the track still describes them; after the assignments
    // below, their keys would be lost and the stale triangles would stay.
    if (t.batched) {
      mark(t);
      t.batched = false;
      --batched_;
    }
    t.mesh = r->mesh;
    t.mesh_version = mesh->version;
    t.material = r->shared_material();
    t.look = look;
    t.model = model;
    t.casts = casts;
    t.still = 0;
    return false;
  }
  if (t.batched) {
    ++seen_batched_;
    return true;
  }
  // A changed offer resets the count to 0 and the unchanged ones after it count up, so the
  // sixtieth of those joins the batch.
  if (++t.still < kSettleFrames) return false;
  const glm::vec3 c(model * glm::vec4(gm.center, 1.0f));
  // The mesh's centre alone picks the patch, so big meshes may reach past its edges. Rounding goes
  // down, not towards zero: x = -10 gives patch -1 and x = 130 gives patch 2, where truncation
  // would put -10 and 10 together in patch 0.
  t.x = static_cast<int>(std::floor(c.x / kPatch));
  t.z = static_cast<int>(std::floor(c.z / kPatch));
  t.batched = true;
  ++batched_;
  ++seen_batched_;
  mark(t);
  return true;
}

void StaticBatches::end_frame() {
  // A settled renderer that was not offered has gone, or is hidden, or is no
  // longer opaque: its batches lose it. Others not offered are forgotten now
  // and then.
  if (seen_batched_ != batched_ || frame_ % 120 == 0) {
    for (auto it = tracks_.begin(); it != tracks_.end();) {
      if (it->second.seen == frame_) {
        ++it;
        continue;
      }
      if (it->second.batched) {
        mark(it->second);
        --batched_;
      }
      // Extracting a node invalidates its own iterator, so the next one is taken first.
      const auto next = std::next(it);
      decltype(tracks_)::node_type node = tracks_.extract(it);
      // The reset lets go of the mesh and material, which an idle spare would otherwise keep
      // alive, and puts seen back to 0 so that the next renderer starts as new.
      node.mapped() = Track{};
      spare_tracks_.push_back(std::move(node));
      it = next;
    }
  }
  if (!dirty_.empty()) {
    // The dirty keys in order, once each, with their members; the lists keep
    // their memory from one rebuild to the next.
    std::sort(dirty_.begin(), dirty_.end());
    dirty_.erase(std::unique(dirty_.begin(), dirty_.end(),
                             [](const Key& a, const Key& b) { return !(a < b) && !(b < a); }),
                 dirty_.end());
    if (members_.size() < dirty_.size()) members_.resize(dirty_.size());
    for (size_t i = 0; i < dirty_.size(); ++i) members_[i].clear();
    auto add = [&](const Key& k, const Track* t) {
      // Looks the key up among the sorted dirty ones; a key that is not there belongs to a batch
      // that stays as it is.
      const auto d = std::lower_bound(dirty_.begin(), dirty_.end(), k);
      if (d != dirty_.end() && !(k < *d)) members_[static_cast<size_t>(d - dirty_.begin())].push_back(t);
    };
    for (const auto& [r, t] : tracks_) {
      if (!t.batched) continue;
      add(key_of(t, false), &t);
      if (t.casts) add(key_of(t, true), &t);
    }
    for (size_t i = 0; i < dirty_.size(); ++i) {
      const Key& key = dirty_[i];
      const std::vector<const Track*>& list = members_[i];
      auto b = batches_.find(key);
      if (list.empty()) {
        // Its buffers stay with it for the next batch to be made.
        if (b != batches_.end()) spare_batches_.push_back(batches_.extract(b));
        continue;
      }
      if (b == batches_.end()) b = detail::insert_from_spares(batches_, spare_batches_, key);
      rebuild(key, b->second, list);
    }
    dirty_.clear();
  }
  draws_.clear();
  shadow_draws_.clear();
  // Map nodes do not move, so these pointers hold until a later end_frame or clear.
  for (const auto& [key, b] : batches_) (key.shadow ? shadow_draws_ : draws_).push_back(&b);
}

void StaticBatches::rebuild(const Key& key, Batch& b, const std::vector<const Track*>& members) {
  std::vector<float>& v = vertices_;
  std::vector<uint32_t>& idx = indices_;
  v.clear();
  idx.clear();
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (const Track* t : members) {
    const Mesh& m = *t->mesh;
    // The inverse transpose keeps normals at right angles to their surface under uneven scaling.
    const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(t->model)));
    const bool mirrored = glm::determinant(glm::mat3(t->model)) < 0.0f;
    const size_t n = m.positions.size();
    // Indices count from the start of the shared buffer: after members of 24 and 10 vertices, the
    // third one's index 0 becomes 34.
    const auto base = static_cast<uint32_t>(v.size() / kVertexFloats);
    for (size_t i = 0; i < n; ++i) {
      const glm::vec3 p(t->model * glm::vec4(m.positions[i], 1.0f));
      const glm::vec3 nn =
          normal_matrix * (i < m.normals.size() ? m.normals[i] : glm::vec3(0, 1, 0));
      const glm::vec2 uv =
          (i < m.uvs.size() ? m.uvs[i] : glm::vec2(0.0f)) * t->look.scale + t->look.offset;
      const glm::vec4 c = (i < m.colors.size() ? m.colors[i] : glm::vec4(1.0f)) * t->look.color;
      // Twelve floats for each vertex; kVertexFloats must agree, or base and the alpha scan below
      // go astray.
      v.insert(v.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    // Out-of-range triangles are dropped as the cache drops them; a mirroring
    // transform's triangles are turned back to the usual winding.
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
      const uint32_t a = m.indices[i], bb = m.indices[i + 1], c = m.indices[i + 2];
      if (a >= n || bb >= n || c >= n) continue;
      if (mirrored)
        idx.insert(idx.end(), {base + a, base + c, base + bb});
      else
        idx.insert(idx.end(), {base + a, base + bb, base + c});
    }
  }
  GpuMesh& g = b.gpu;
  upload_interleaved(g, v, idx);
  g.center = (lo + hi) * 0.5f;
  // Half the box's diagonal, so the sphere around the centre holds every vertex.
  g.radius = glm::length(hi - lo) * 0.5f;
  g.has_colors = true;
  g.min_alpha = 1.0f;
  // Alpha is the last of a vertex's floats, at offset 11.
  for (size_t i = 11; i < v.size(); i += kVertexFloats) g.min_alpha = std::min(g.min_alpha, v[i]);
  // A shadow batch is given no material here, so its pointer may be null.
  if (key.shadow) return;
  // The members' material without what the vertices now hold.
  // A batch's material is its own: it is written over where it was made before.
  if (b.material)
    *b.material = *members.front()->material;
  else
    b.material = std::make_shared<Material>(*members.front()->material);
  // Tint and texture placement are already in each vertex; kept here too, they would be applied
  // twice.
  b.material->color = glm::vec4(1.0f);
  if (auto it = b.material->textures.find("_MainTex"); it != b.material->textures.end()) {
    it->second.scale = glm::vec2(1.0f);
    it->second.offset = glm::vec2(0.0f);
  }
}

// Spare batches still own GPU buffers, so they are freed along with the live ones before the maps
// let go of them. With the tracks gone, every renderer has to settle again before it is batched.
void StaticBatches::clear() {
  for (auto& [key, b] : batches_) free_gpu_mesh(b.gpu);
  for (auto& node : spare_batches_) free_gpu_mesh(node.mapped().gpu);
  batches_.clear();
  spare_batches_.clear();
  tracks_.clear();
  spare_tracks_.clear();
  dirty_.clear();
  draws_.clear();
  shadow_draws_.clear();
  batched_ = 0;
  seen_batched_ = 0;
}

}  // namespace tq::gl
