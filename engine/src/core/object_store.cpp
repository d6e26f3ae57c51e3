// Objects, components and their lifetimes.
#include "core/object_store.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "core/block_pool.h"
#include "core/routine_internal.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/time.h"
#include "physics/physics_internal.h"

namespace tq {

// --- GameObject ---------------------------------------------------------

GameObject::GameObject() { handle_ = detail::register_handle(this, detail::HandleKind::kObject); }

GameObject::~GameObject() {
  ObjectStore::layout_changed();
  components_.clear();
  ObjectStore::keep_lists_of(*this);
  detail::release_handle(handle_);
}

void* GameObject::operator new(std::size_t bytes) { return detail::pool_allocate(bytes); }
void GameObject::operator delete(void* p, std::size_t bytes) noexcept { detail::pool_release(p, bytes); }

namespace detail {
uint64_t activity_epoch = 1;  // never 0, which no object has remembered
}  // namespace detail

bool GameObject::work_out_active_in_hierarchy() const {
  const GameObject* parent = transform_.parent();
  // The parent's answer is remembered too, so a tree is walked once an epoch.
  active_cached_ = active_self_ && (!parent || parent->active_in_hierarchy());
  active_epoch_ = detail::activity_epoch;
  return active_cached_;
}

void GameObject::set_active(bool active) { ObjectStore::get().set_active(*this, active); }

void GameObject::attach_component(std::unique_ptr<Component> c) {
  ObjectStore::get().attach(*this, std::move(c));
}

Component* GameObject::get_component_by_type_name(std::string_view type_name) const {
  for (auto& c : components_)
    if (c->type_info().name == type_name) return c.get();
  return nullptr;
}

int GameObject::component_index(const Component* c) const {
  for (size_t i = 0; i < components_.size(); ++i)
    if (components_[i].get() == c) return static_cast<int>(i);
  return -1;
}

// --- Component ----------------------------------------------------------

Component::Component() { handle_ = detail::register_handle(this, detail::HandleKind::kComponent); }
Component::Component(const Component& other) : enabled_(other.enabled_) {
  handle_ = detail::register_handle(this, detail::HandleKind::kComponent);
}
Component::~Component() { detail::release_handle(handle_); }

void* Component::operator new(std::size_t bytes) { return detail::pool_allocate(bytes); }
void Component::operator delete(void* p, std::size_t bytes) noexcept { detail::pool_release(p, bytes); }

void Component::set_enabled(bool on) { ObjectStore::get().set_enabled(*this, on); }

// --- the store ------------------------------------------------------------

ObjectStore& ObjectStore::get() {
  // Statics go in the reverse order of their making: the handle table is made
  // first so that it is still there when the objects left at exit release
  // their handles.
  [[maybe_unused]] static const bool table_first =
      detail::resolve_handle(Handle{}, detail::HandleKind::kObject) == nullptr;
  static ObjectStore store;
  return store;
}

bool ObjectStore::is_started(const Component& c) { return c.started_; }

GameObject& ObjectStore::create(std::string name, GameObject* parent, bool as_template,
                                size_t components_hint, size_t children_hint) {
  auto obj = std::unique_ptr<GameObject>(new GameObject());
  obj->name = std::move(name);
  // The lists of a removed object, empty, keep their memory for this one.
  spare_component_lists_.take(obj->components_, components_hint);
  spare_child_lists_.take(obj->transform_.children_, children_hint);
  obj->serial_ = next_serial_++;
  GameObject& ref = *obj;
  bool is_tmpl = as_template || (parent && parent->is_template_);
  ref.is_template_ = is_tmpl;
  if (is_tmpl) {
    templates_.push_back(std::move(obj));
  } else {
    objects_.push_back(std::move(obj));
    scene_cache_dirty_ = true;
    if (building_) {
      built_.push_back(ref.handle_);
    } else {
      ref.live_ = true;
      ++readiness_;
    }
  }
  if (parent) ref.transform_.set_parent(parent, false);
  return ref;
}

bool ObjectStore::keeping_lists_ = false;

void ObjectStore::keep_lists_of(GameObject& obj) {
  if (!keeping_lists_) return;
  ObjectStore& s = get();
  ++layout_epoch_;
  obj.components_.clear();
  obj.transform_.children_.clear();
  s.spare_component_lists_.keep(obj.components_);
  s.spare_child_lists_.keep(obj.transform_.children_);
  // Only names past the string's own inline room have memory to keep.
  s.spare_names_.keep(obj.name);
}

void ObjectStore::add_behaviour(Behaviour* b) {
  b->frame_passes_ = b->type_info().frame_passes;
  if (!behaviours_.empty() && behaviours_.back() && behaviours_.back()->has_owner()) {
    const GameObject& last = behaviours_.back()->game_object();
    if (last.creation_serial() > b->game_object().creation_serial()) behaviours_dirty_ = true;
  }
  behaviours_.push_back(b);
}

void ObjectStore::attach(GameObject& obj, std::unique_ptr<Component> c) {
  Component& ref = *c;
  ref.owner_ = &obj;
  obj.components_.push_back(std::move(c));
  ++layout_epoch_;
  if (!obj.is_template_) {
    if (auto* b = dynamic_cast<Behaviour*>(&ref)) {
      add_behaviour(b);
      pending_start_.push_back(ref.handle_);
      ++readiness_;
    }
  }
  ref.on_attached();
  if (obj.live_ && obj.active_in_hierarchy()) awaken(ref);
}

void ObjectStore::awaken(Component& c) {
  if (c.awoken_ || c.destroying_) return;
  c.awoken_ = true;
  ++readiness_;
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    try {
      b->awake();
    } catch (const std::exception& e) {
      log_error(std::string("awake of ") + c.type_info().name + " failed: " + e.what());
    }
  }
}

void ObjectStore::awaken_tree(GameObject& root) {
  if (!root.live_ || !root.active_in_hierarchy()) return;
  Handle h = root.handle_;
  // awake() may create or remove objects: walk by handles. Each call keeps its
  // handles on top of the shared stack and takes them off before it returns,
  // so the calls it makes (nested or from an awake()) leave its own in place.
  std::vector<Handle>& stack = awaken_stack_;
  const size_t base = stack.size();
  for (auto& c : root.components_) stack.push_back(c->handle_);
  const size_t comps_end = stack.size();
  for (size_t i = base; i < comps_end; ++i) {
    const Handle ch = stack[i];
    if (auto* c = static_cast<Component*>(detail::resolve_handle(ch, detail::HandleKind::kComponent)))
      awaken(*c);
  }
  stack.resize(base);
  auto* self = static_cast<GameObject*>(detail::resolve_handle(h, detail::HandleKind::kObject));
  if (!self) return;
  for (GameObject* k : self->transform_.children()) stack.push_back(k->handle_);
  const size_t kids_end = stack.size();
  for (size_t i = base; i < kids_end; ++i) {
    const Handle kh = stack[i];
    if (auto* k = static_cast<GameObject*>(detail::resolve_handle(kh, detail::HandleKind::kObject)))
      awaken_tree(*k);
  }
  stack.resize(base);
}

void ObjectStore::set_active(GameObject& obj, bool active) {
  if (obj.active_self_ == active) return;
  bool was = obj.active_in_hierarchy();
  obj.active_self_ = active;
  detail::activity_changed();
  bool now = obj.active_in_hierarchy();
  if (was != now && obj.live_) {
    physics_internal::on_activation_changed(obj);
    if (now) awaken_tree(obj);
  }
}

void ObjectStore::set_enabled(Component& c, bool on) {
  if (c.enabled_ == on) return;
  c.enabled_ = on;
  ++readiness_;
  c.on_enabled_changed();
}

void ObjectStore::on_reparented(GameObject& obj, bool was_active) {
  if (obj.is_template_) return;
  behaviours_dirty_ = true;
  if (!obj.live_) return;
  physics_internal::on_hierarchy_changed(obj);
  if (!was_active && obj.active_in_hierarchy()) awaken_tree(obj);
}

void ObjectStore::keep_alive(GameObject& obj) {
  GameObject& root = obj.transform_.root();
  root.kept_alive_ = true;
}

void ObjectStore::collect_subtree(GameObject& o, std::vector<GameObject*>& out) {
  out.push_back(&o);
  for (GameObject* c : o.transform_.children()) collect_subtree(*c, out);
}

GameObject& ObjectStore::instantiate(const GameObject& original, const glm::vec3* position,
                                     const glm::quat* rotation, GameObject* parent) {
  if (copy_depth_ == copy_scratch_.size()) copy_scratch_.push_back(std::make_unique<CopyScratch>());
  CopyScratch& scratch = *copy_scratch_[copy_depth_++];
  std::vector<GameObject*>& source = scratch.source;
  std::vector<GameObject*>& copies = scratch.copies;
  auto& remap = scratch.remap;
  auto& comps = scratch.comps;  // original, copy
  source.clear();
  copies.clear();
  remap.clear();
  comps.clear();
  collect_subtree(const_cast<GameObject&>(original), source);
  // A parent comes before its children in `source`.
  auto copy_of = [&](const GameObject* src) -> GameObject* {
    for (size_t i = 0; i < copies.size(); ++i)
      if (source[i] == src) return copies[i];
    return nullptr;
  };
  bool was_building = building_;
  // Build the copy without waking it; awake runs once the references point
  // into the copy.
  building_ = true;
  std::vector<Handle>& built_before = scratch.built_before;
  built_before.clear();
  built_before.swap(built_);
  GameObject* root_copy = nullptr;
  for (GameObject* src : source) {
    GameObject* p = nullptr;
    if (src == &original) {
      p = parent;
    } else {
      p = copy_of(src->transform_.parent());
    }
    std::string name;
    spare_names_.take(name, 0);
    name.assign(src->name);
    if (src == &original) name.append("(Clone)");
    GameObject& dst = create(std::move(name), nullptr, false, src->components_.size(),
                             src->transform_.children_.size());
    if (p) dst.transform_.set_parent(p, false);
    dst.tag = src->tag;
    dst.layer = src->layer;
    dst.active_self_ = src->active_self_;
    detail::activity_changed();
    dst.transform_.local_position_ = src->transform_.local_position_;
    dst.transform_.local_rotation_ = src->transform_.local_rotation_;
    dst.transform_.local_scale_ = src->transform_.local_scale_;
    dst.transform_.mark_world_dirty();
    copies.push_back(&dst);
    remap.emplace_back(src->handle_, dst.handle_);
    if (!root_copy) root_copy = &dst;
  }
  for (size_t i = 0; i < source.size(); ++i) {
    GameObject* src = source[i];
    GameObject* dst = copies[i];
    for (auto& c : src->components_) {
      std::unique_ptr<Component> cc = c->clone();
      cc->awoken_ = false;
      cc->started_ = false;
      cc->destroying_ = false;
      remap.emplace_back(c->handle_, cc->handle_);
      Component* raw = cc.get();
      attach(*dst, std::move(cc));
      comps.emplace_back(c.get(), raw);
    }
  }
  auto by_original = [](const std::pair<Handle, Handle>& a, const std::pair<Handle, Handle>& b) {
    return a.first.index != b.first.index ? a.first.index < b.first.index
                                          : a.first.generation < b.first.generation;
  };
  std::sort(remap.begin(), remap.end(), by_original);
  for (auto& [orig, copy] : comps) {
    (void)orig;
    for (const FieldInfo& f : copy->type_info().fields) {
      if (!f.visit_handles) continue;
      f.visit_handles(*copy, [&](Handle& h) {
        auto it = std::lower_bound(remap.begin(), remap.end(), std::make_pair(h, Handle{}),
                                   by_original);
        if (it != remap.end() && it->first == h) h = it->second;
      });
    }
  }
  // Root pose (world) as asked.
  if (position) root_copy->transform_.set_position(*position);
  if (rotation) root_copy->transform_.set_rotation(*rotation);
  std::vector<Handle>& mine = scratch.mine;
  mine.clear();
  mine.swap(built_);
  built_.swap(built_before);
  building_ = was_building;
  if (building_) {
    built_.insert(built_.end(), mine.begin(), mine.end());
    --copy_depth_;
  } else {
    for (Handle h : mine)
      if (auto* o = static_cast<GameObject*>(detail::resolve_handle(h, detail::HandleKind::kObject)))
        o->live_ = true;
    scene_cache_dirty_ = true;
    ++readiness_;
    // The awake() calls below may make copies of their own with these lists.
    --copy_depth_;
    Handle rh = root_copy->handle_;
    awaken_tree(*root_copy);
    root_copy = static_cast<GameObject*>(detail::resolve_handle(rh, detail::HandleKind::kObject));
    assert(root_copy && "an awake() removed the object it belongs to at once");
  }
  return *root_copy;
}

void ObjectStore::make_room_for_copies(const std::vector<CopyRoom>& rooms) {
  std::vector<std::pair<size_t, size_t>> blocks;  // bytes, how many
  std::vector<std::pair<size_t, size_t>> particles, materials;  // entries, how many
  size_t objects = 0, components = 0, children = 0, name_room = 0;
  size_t all_components = 0, behaviours = 0;
  size_t most_objects = 0, most_components = 0;  // in one copy
  physics_internal::BodyRoom bodies;
  std::vector<std::pair<const GameObject*, bool>> walk;  // an object, under a body
  for (const CopyRoom& room : rooms) {
    if (!room.original || room.count == 0) continue;
    const size_t objects_before = objects, components_before = all_components;
    walk.assign(1, {room.original, false});
    while (!walk.empty()) {
      const auto [o, above_has_body] = walk.back();
      walk.pop_back();
      const bool has_body = above_has_body || o->get_component<Rigidbody>() != nullptr;
      for (const GameObject* c : o->transform_.children_) walk.emplace_back(c, has_body);
      for (const auto& c : o->components_) {
        if (dynamic_cast<const Rigidbody*>(c.get())) bodies.bodies += room.count;
        const auto* col = dynamic_cast<const Collider*>(c.get());
        if (!col) continue;
        if (col->shape == ColliderShape::kSphere) bodies.spheres += room.count;
        if (col->shape == ColliderShape::kBox) bodies.boxes += room.count;
        if (col->shape == ColliderShape::kCapsule) bodies.capsules += room.count;
        if (col->is_trigger || !has_body) bodies.lone_colliders += room.count;
      }
      objects += room.count;
      blocks.emplace_back(sizeof(GameObject), room.count);
      components = std::max(components, o->components_.size());
      children = std::max(children, o->transform_.children_.size());
      // A copy's root is named with "(Clone)" after the original's name.
      name_room = std::max(name_room, o->name.size() + (o == room.original ? 7 : 0));
      all_components += o->components_.size() * room.count;
      for (const auto& c : o->components_) {
        blocks.emplace_back(c->type_info().size, room.count);
        if (dynamic_cast<const Behaviour*>(c.get())) behaviours += room.count;
        if (const auto* ps = dynamic_cast<const ParticleSystem*>(c.get()))
          particles.emplace_back(static_cast<size_t>(std::max(0, ps->max_particles)), room.count);
        if (const auto* mr = dynamic_cast<const MeshRenderer*>(c.get()))
          materials.emplace_back(mr->materials.size(), room.count);
      }
    }
    most_objects = std::max(most_objects, (objects - objects_before) / room.count);
    most_components = std::max(most_components, (all_components - components_before) / room.count);
  }
  physics_internal::make_room_for_bodies(bodies, std::move(blocks));
  detail::reserve_handles(objects + all_components);
  // The store's own lists: its objects, the scene's, the behaviours in order
  // and those waiting for their start.
  objects_.reserve(objects_.size() + objects);
  scene_cache_.reserve(objects_.capacity());
  behaviours_.reserve(behaviours_.size() + behaviours);
  pending_start_.reserve(pending_start_.size() + behaviours);
  // The lists one copy is made with (those of copies made from awake()s
  // inside it grow as they first come).
  if (copy_scratch_.empty()) copy_scratch_.push_back(std::make_unique<CopyScratch>());
  CopyScratch& scratch = *copy_scratch_.front();
  for (auto* list : {&scratch.source, &scratch.copies}) list->reserve(most_objects);
  scratch.remap.reserve(most_objects + most_components);
  scratch.comps.reserve(most_components);
  // A copy's handles pass between these three as it is made.
  for (auto* list : {&scratch.built_before, &scratch.mine, &built_})
    list->reserve(std::max(list->size(), built_.size()) + most_objects);
  // A new object's lists take the newest spares: every one made here holds
  // the most any of these objects has.
  spare_component_lists_.ensure(objects, components);
  spare_child_lists_.ensure(objects, children);
  // Every new object takes the newest spare name, a short name too.
  if (name_room > std::string().capacity()) spare_names_.ensure(objects, name_room);
  // The buffers by size, largest first: those large enough for a size are at
  // least as many as the copies that want that size or more.
  auto ensure_by_size = [](auto& spares, std::vector<std::pair<size_t, size_t>>& wants) {
    std::sort(wants.begin(), wants.end(), std::greater<>());
    size_t total = 0;
    for (const auto& [entries, count] : wants) {
      total += count;
      if (entries > 0) spares.ensure(total, entries);
    }
  };
  ensure_by_size(detail::SpareLists<std::vector<ParticleSystem::Particle>>::shared(), particles);
  ensure_by_size(detail::SpareLists<std::vector<MaterialPtr>>::shared(), materials);
}

void ObjectStore::begin_build() {
  building_ = true;
  built_.clear();
}

void ObjectStore::end_build() {
  building_ = false;
  std::vector<Handle> built;
  built.swap(built_);
  for (Handle h : built)
    if (auto* o = static_cast<GameObject*>(detail::resolve_handle(h, detail::HandleKind::kObject)))
      o->live_ = true;
  scene_cache_dirty_ = true;
  ++readiness_;
  // Wake in creation order (roots and children alike).
  for (Handle h : built) {
    auto* o = static_cast<GameObject*>(detail::resolve_handle(h, detail::HandleKind::kObject));
    if (!o || !o->active_in_hierarchy()) continue;
    std::vector<Handle> comps;
    for (auto& c : o->components_) comps.push_back(c->handle_);
    for (Handle ch : comps)
      if (auto* c = static_cast<Component*>(detail::resolve_handle(ch, detail::HandleKind::kComponent)))
        awaken(*c);
  }
}

void ObjectStore::run_pending_starts() {
  if (pending_start_.empty()) return;
  const bool outermost = !running_starts_;
  // The behaviours that waited last time wait still if nothing that lets one
  // start has happened since: none came, became live, awoke or was enabled,
  // and no object's activity changed.
  if (outermost && pending_start_.size() == settled_count_ && readiness_ == settled_readiness_ &&
      detail::activity_epoch == settled_activity_)
    return;
  const uint64_t readiness_before = readiness_, activity_before = detail::activity_epoch;
  // start() may create more behaviours; they wait for the next call. The two
  // lists are kept between calls so that a frame with behaviours still waiting
  // (on inactive objects) allocates nothing; a start() that runs this again
  // gets lists of its own.
  std::vector<Handle> pending;
  std::vector<Handle> keep;
  if (outermost) {
    pending.swap(starts_scratch_);
    keep.swap(kept_scratch_);
    running_starts_ = true;
  }
  pending.swap(pending_start_);
  for (Handle h : pending) {
    auto* c = static_cast<Component*>(detail::resolve_handle(h, detail::HandleKind::kComponent));
    if (!c || c->started_) continue;
    auto* b = static_cast<Behaviour*>(c);
    if (!c->has_owner() || !c->owner_->live_ || c->destroying_ || c->owner_->destroying_) {
      if (c->has_owner() && !c->owner_->destroying_ && !c->destroying_) keep.push_back(h);
      continue;
    }
    if (!c->awoken_ || !c->is_active_and_enabled()) {
      keep.push_back(h);
      continue;
    }
    c->started_ = true;
    try {
      b->start();
    } catch (const std::exception& e) {
      log_error(std::string("start of ") + c->type_info().name + " failed: " + e.what());
    }
  }
  pending_start_.insert(pending_start_.begin(), keep.begin(), keep.end());
  if (outermost) {
    // Settled when all that is left is what waited: nothing came meanwhile.
    settled_count_ = pending_start_.size() == keep.size() ? keep.size() : SIZE_MAX;
    settled_readiness_ = readiness_before;
    settled_activity_ = activity_before;
    pending.clear();
    keep.clear();
    starts_scratch_.swap(pending);
    kept_scratch_.swap(keep);
    running_starts_ = false;
  }
}

void ObjectStore::destroy(GameObject& obj, float delay) {
  if (obj.is_template_) {
    assert(false && "templates are not destroyed");
    return;
  }
  if (delay <= 0.0f) {
    std::vector<GameObject*>& sub = destroy_scratch_;
    sub.clear();
    collect_subtree(obj, sub);
    for (GameObject* o : sub) o->destroying_ = true;
    // Objects on their way out are no longer in the scene's list.
    scene_cache_dirty_ = true;
  }
  removals_.push_back({obj.handle_, false, Time::time() + std::max(0.0f, delay)});
}

void ObjectStore::destroy(Component& c, float delay) {
  if (delay <= 0.0f) {
    if (c.destroying_) return;
    c.destroying_ = true;
    // Bodies leave the world at once; the memory goes at the end of the frame.
    physics_internal::on_component_removed(c);
  }
  removals_.push_back({c.handle_, true, Time::time() + std::max(0.0f, delay)});
}

void ObjectStore::process_removals(double game_time) {
  // Most frames only have removals still waiting for their delay: those cost
  // a look and nothing more.
  bool any_due = false;
  for (const PendingRemoval& r : removals_)
    if (r.due <= game_time + 1e-9) {
      any_due = true;
      break;
    }
  if (!any_due) return;
  // The lists keep their memory between calls (a call from inside one gets its own).
  std::vector<GameObject*> objs;
  std::vector<Component*> comps;
  std::vector<PendingRemoval> later;
  const bool outermost = !processing_removals_;
  if (outermost) {
    objs.swap(due_objects_);
    comps.swap(due_components_);
    later.swap(removals_later_);
    processing_removals_ = true;
  }
  objs.clear();
  comps.clear();
  later.clear();
  for (const PendingRemoval& r : removals_) {
    if (r.due > game_time + 1e-9) {
      later.push_back(r);
      continue;
    }
    if (r.is_component) {
      if (auto* c = static_cast<Component*>(detail::resolve_handle(r.handle, detail::HandleKind::kComponent)))
        comps.push_back(c);
    } else if (auto* o = static_cast<GameObject*>(detail::resolve_handle(r.handle, detail::HandleKind::kObject))) {
      objs.push_back(o);
    }
  }
  removals_.swap(later);
  for (Component* c : comps) {
    // The object may be going too.
    if (std::find(objs.begin(), objs.end(), &c->game_object()) != objs.end()) continue;
    Handle h = c->handle_;
    if (detail::resolve_handle(h, detail::HandleKind::kComponent)) remove_component_now(*c);
  }
  if (!objs.empty()) {
    // A component's on_destroy may have removed an object already: keep the
    // ones whose handles still resolve.
    std::vector<Handle> hs;
    if (outermost) hs.swap(due_handles_);
    hs.clear();
    for (GameObject* o : objs) hs.push_back(o->handle_);
    objs.clear();
    for (Handle h : hs)
      if (auto* o = static_cast<GameObject*>(detail::resolve_handle(h, detail::HandleKind::kObject)))
        objs.push_back(o);
    remove_objects(objs);
    if (outermost) due_handles_.swap(hs);
  }
  if (outermost) {
    objs.clear();
    comps.clear();
    later.clear();
    due_objects_.swap(objs);
    due_components_.swap(comps);
    removals_later_.swap(later);
    processing_removals_ = false;
  }
}

void ObjectStore::remove_component_now(Component& c) {
  GameObject& obj = *c.owner_;
  if (!c.destroying_) {
    c.destroying_ = true;
    physics_internal::on_component_removed(c);
  }
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    if (c.awoken_) {
      try {
        b->on_destroy();
      } catch (const std::exception& e) {
        log_error(std::string("on_destroy failed: ") + e.what());
      }
    }
    for (auto& p : behaviours_)
      if (p == b) p = nullptr;
    behaviours_dirty_ = true;
  }
  routine_internal::on_component_removed(c.handle_);
  auto& v = obj.components_;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it->get() == &c) {
      v.erase(it);
      ++layout_epoch_;
      break;
    }
  }
}

void ObjectStore::collect_unmarked(GameObject& o, std::vector<GameObject*>& out) {
  if (!o.removal_mark_) {
    o.removal_mark_ = true;
    out.push_back(&o);
  }
  for (GameObject* c : o.transform_.children()) collect_unmarked(*c, out);
}

void ObjectStore::remove_objects(const std::vector<GameObject*>& roots) {
  // Whole subtrees, each object once (marked as it is taken). The list keeps
  // its memory between removals; a removal made from an on_destroy of this
  // one gets a list of its own.
  std::vector<GameObject*> own;
  const bool outermost = !removing_;
  if (outermost) own.swap(removal_scratch_);
  removing_ = true;
  std::vector<GameObject*>& all = own;
  all.clear();
  for (GameObject* r : roots) collect_unmarked(*r, all);
  for (GameObject* o : all) o->destroying_ = true;
  for (GameObject* o : all) {
    physics_internal::on_object_removed(*o);
    for (auto& c : o->components_) {
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
        if (c->awoken_ && !c->destroying_) {
          try {
            b->on_destroy();
          } catch (const std::exception& e) {
            log_error(std::string("on_destroy failed: ") + e.what());
          }
        }
        for (auto& p : behaviours_)
          if (p == b) p = nullptr;
      }
      c->destroying_ = true;
      routine_internal::on_component_removed(c->handle_);
    }
    routine_internal::on_object_removed(o->handle_);
  }
  // Detach the roots of the removed trees from surviving parents.
  for (GameObject* o : all) {
    GameObject* p = o->transform_.parent_;
    if (p && !p->removal_mark_) {
      auto& sib = p->transform_.children_;
      sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
    }
    o->transform_.parent_ = nullptr;
    o->transform_.children_.clear();
    o->transform_.mark_world_dirty();
  }
  detail::activity_changed();
  behaviours_dirty_ = true;
  scene_cache_dirty_ = true;
  const bool was_keeping = keeping_lists_;
  keeping_lists_ = true;
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                [](const std::unique_ptr<GameObject>& p) { return p->removal_mark_; }),
                 objects_.end());
  keeping_lists_ = was_keeping;
  all.clear();
  if (outermost) {
    removal_scratch_.swap(own);
    removing_ = false;
  }
}

void ObjectStore::clear_scene() {
  std::vector<GameObject*> roots;
  for (auto& o : objects_)
    if (!o->transform_.parent_ && !o->kept_alive_) roots.push_back(o.get());
  remove_objects(roots);
  // Pending removals of kept objects stay; those of removed ones are stale.
}

void ObjectStore::reset_all() {
  for (auto& o : objects_) o->kept_alive_ = false;
  clear_scene();
  removals_.clear();
  pending_start_.clear();
  ++readiness_;
  for (auto& t : templates_) {
    for (auto& c : t->components_) routine_internal::on_component_removed(c->handle_);
    t->transform_.parent_ = nullptr;
    t->transform_.children_.clear();
  }
  detail::activity_changed();
  templates_.clear();
  behaviours_.clear();
  scene_cache_dirty_ = true;
}

void ObjectStore::sort_if_needed() {
  if (!behaviours_dirty_) return;
  behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), nullptr), behaviours_.end());
  auto before = [](Behaviour* a, Behaviour* b) {
    const GameObject& oa = a->game_object();
    const GameObject& ob = b->game_object();
    if (&oa != &ob) return oa.creation_serial() < ob.creation_serial();
    return oa.component_index(a) < ob.component_index(b);
  };
  // Mostly in order already (new behaviours come last, with the newest
  // serials): the ones out of order are taken out and merged back in, which
  // gives the order a stable sort gives, in memory kept between calls.
  std::vector<Behaviour*>& out_of_order = sort_scratch_;
  out_of_order.clear();
  size_t kept = 0;
  for (Behaviour* b : behaviours_) {
    if (kept > 0 && before(b, behaviours_[kept - 1]))
      out_of_order.push_back(b);
    else
      behaviours_[kept++] = b;
  }
  if (!out_of_order.empty()) {
    behaviours_.resize(kept);
    std::stable_sort(out_of_order.begin(), out_of_order.end(), before);
    const size_t n = behaviours_.size();
    behaviours_.insert(behaviours_.end(), out_of_order.begin(), out_of_order.end());
    std::inplace_merge(behaviours_.begin(), behaviours_.begin() + static_cast<std::ptrdiff_t>(n),
                       behaviours_.end(), before);
  }
  behaviours_dirty_ = false;
}

const std::vector<GameObject*>& ObjectStore::scene_objects() {
  if (scene_cache_dirty_) {
    ++layout_epoch_;
    scene_cache_.clear();
    for (auto& o : objects_)
      if (o->live_ && !o->destroying_) scene_cache_.push_back(o.get());
    scene_cache_dirty_ = false;
  }
  return scene_cache_;
}

GameObject* ObjectStore::find(std::string_view name) {
  for (auto& o : objects_)
    if (o->live_ && !o->destroying_ && o->name == name && o->active_in_hierarchy()) return o.get();
  return nullptr;
}

// --- free functions ---------------------------------------------------------

GameObject& create_object(std::string name, GameObject* parent) {
  return ObjectStore::get().create(std::move(name), parent, false);
}
GameObject& create_template(std::string name) {
  return ObjectStore::get().create(std::move(name), nullptr, true);
}
GameObject& instantiate(const GameObject& original, const glm::vec3& position,
                        const glm::quat& rotation, GameObject* parent) {
  return ObjectStore::get().instantiate(original, &position, &rotation, parent);
}
GameObject& instantiate(const GameObject& original) {
  return ObjectStore::get().instantiate(original, nullptr, nullptr, nullptr);
}
void make_room_for_copies(const std::vector<CopyRoom>& rooms) {
  ObjectStore::get().make_room_for_copies(rooms);
}
void destroy(GameObject& obj, float delay) { ObjectStore::get().destroy(obj, delay); }
void destroy(Component& c, float delay) { ObjectStore::get().destroy(c, delay); }
void keep_alive(GameObject& obj) { ObjectStore::get().keep_alive(obj); }
GameObject* find(std::string_view name) { return ObjectStore::get().find(name); }
std::vector<GameObject*> find_all(std::string_view name, bool include_inactive) {
  std::vector<GameObject*> out;
  find_all(name, out, include_inactive);
  return out;
}
void find_all(std::string_view name, std::vector<GameObject*>& out, bool include_inactive) {
  out.clear();
  for (GameObject* o : ObjectStore::get().scene_objects())
    if (o->name == name && (include_inactive || o->active_in_hierarchy())) out.push_back(o);
}
std::vector<GameObject*> find_with_tag(std::string_view tag) {
  std::vector<GameObject*> out;
  find_with_tag(tag, out);
  return out;
}
void find_with_tag(std::string_view tag, std::vector<GameObject*>& out) {
  out.clear();
  for (GameObject* o : ObjectStore::get().scene_objects())
    if (o->tag == tag && o->active_in_hierarchy()) out.push_back(o);
}
const std::vector<GameObject*>& scene_objects() { return ObjectStore::get().scene_objects(); }
uint64_t scene_layout_epoch() { return ObjectStore::layout_epoch(); }

}  // namespace tq
