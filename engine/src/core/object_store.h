// Owns every scene object and template, keeps the behaviours in frame order,
// runs awake/start, and carries out removals at the end of the frame.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_pool.h"
#include "engine/behaviour.h"
#include "engine/object.h"

namespace tq {

class ObjectStore {
 public:
  static ObjectStore& get();

  // The hints are how many components and children it will get (its lists'
  // room, taken from a removed object's where one has enough).
  GameObject& create(std::string name, GameObject* parent, bool as_template,
                     size_t components_hint = 0, size_t children_hint = 0);
  GameObject& instantiate(const GameObject& original, const glm::vec3* position,
                          const glm::quat* rotation, GameObject* parent);
  void make_room_for_copies(const std::vector<CopyRoom>& rooms);
  void attach(GameObject& obj, std::unique_ptr<Component> c);
  void set_active(GameObject& obj, bool active);
  void set_enabled(Component& c, bool on);
  // A new parent can switch the object on or off as its own flag would: its
  // behaviours wake as on any activation.
  void on_reparented(GameObject& obj, bool was_active);

  void destroy(GameObject& obj, float delay);
  void destroy(Component& c, float delay);
  void keep_alive(GameObject& obj);

  // Frame passes. `fn` gets every started, enabled behaviour on an active,
  // live object whose type has its own code for `pass` (the others' call is
  // the empty one they inherit), in creation order; behaviours added during
  // the pass wait.
  template <class Fn>
  void for_each_behaviour(uint8_t pass, Fn&& fn) {
    sort_if_needed();
    size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
      Behaviour* b = behaviours_[i];
      if (!b || !(b->frame_passes_ & pass) || !b->has_owner()) continue;
      if (!is_started(*b) || !b->is_active_and_enabled()) continue;
      if (b->game_object().is_being_destroyed()) continue;
      fn(*b);
    }
  }
  void run_pending_starts();
  // Removals whose time has come (delay elapsed in game time).
  void process_removals(double game_time);
  // Scene load: removes every object that is not kept alive, at once.
  void clear_scene();
  void begin_build();
  void end_build();
  bool building() const { return building_; }

  const std::vector<GameObject*>& scene_objects();
  // Moves on whenever the list scene_objects() gives is made again or any
  // object's list of components changes.
  static uint64_t layout_epoch() { return layout_epoch_; }
  static void layout_changed() { ++layout_epoch_; }
  GameObject* find(std::string_view name);
  size_t object_count() const { return objects_.size(); }
  void reset_all();  // tests: remove everything, templates too

  static bool is_started(const Component& c);
  // A removed object's emptied lists (components, children) and its name's
  // memory go to the spares the next objects take; only while the store
  // itself removes objects.
  static void keep_lists_of(GameObject& obj);

 private:
  ObjectStore() = default;
  void awaken_tree(GameObject& root);
  void awaken(Component& c);
  void remove_objects(const std::vector<GameObject*>& roots);
  void collect_unmarked(GameObject& o, std::vector<GameObject*>& out);
  void remove_component_now(Component& c);
  void sort_if_needed();
  void collect_subtree(GameObject& o, std::vector<GameObject*>& out);
  void add_behaviour(Behaviour* b);

  std::vector<std::unique_ptr<GameObject>> objects_;    // scene objects, creation order
  std::vector<std::unique_ptr<GameObject>> templates_;  // template objects
  std::vector<Behaviour*> behaviours_;
  bool behaviours_dirty_ = false;
  std::vector<Handle> pending_start_;
  // What may let a waiting behaviour start (one came, an object became live,
  // a component awoke or was enabled), counted; with the activity epoch and
  // the list's length as the last pass of the waiting ones left them.
  uint64_t readiness_ = 0;
  uint64_t settled_readiness_ = 0, settled_activity_ = 0;
  size_t settled_count_ = SIZE_MAX;
  // Spare lists for run_pending_starts, kept for their capacity.
  std::vector<Handle> starts_scratch_;
  std::vector<Handle> kept_scratch_;
  bool running_starts_ = false;
  // Spare lists for removals, kept for their capacity.
  std::vector<GameObject*> removal_scratch_;
  std::vector<GameObject*> due_objects_;
  std::vector<Component*> due_components_;
  std::vector<Handle> due_handles_;
  bool removing_ = false;
  bool processing_removals_ = false;
  struct PendingRemoval {
    Handle handle;
    bool is_component;
    double due;
  };
  std::vector<PendingRemoval> removals_;
  std::vector<PendingRemoval> removals_later_;
  std::vector<GameObject*> scene_cache_;
  bool scene_cache_dirty_ = true;
  static inline uint64_t layout_epoch_ = 0;
  bool building_ = false;
  std::vector<Handle> built_;
  uint64_t next_serial_ = 1;
  // The lists of one copy being made, kept for their capacity; a copy made
  // while another is being made (from an awake()) takes the next set.
  struct CopyScratch {
    std::vector<GameObject*> source, copies;  // copies[i] is the copy of source[i]
    std::vector<std::pair<Handle, Handle>> remap;  // original, copy; sorted once built
    std::vector<std::pair<Component*, Component*>> comps;  // original, copy
    std::vector<Handle> built_before, mine;
  };
  std::vector<std::unique_ptr<CopyScratch>> copy_scratch_;
  size_t copy_depth_ = 0;
  // Handles awaken_tree walks by, a stack shared by nested calls.
  std::vector<Handle> awaken_stack_;
  std::vector<GameObject*> destroy_scratch_;
  // Behaviours waiting to be moved into order by sort_if_needed.
  std::vector<Behaviour*> sort_scratch_;
  // What removed objects leave for the next ones (see keep_lists_of): a new
  // object's lists take the newest spare, grown once if none of the newest
  // few is large enough.
  static bool keeping_lists_;
  static constexpr size_t kMaxSpares = 4096;
  static constexpr size_t kSpareLook = 32;
  detail::SpareLists<std::vector<std::unique_ptr<Component>>> spare_component_lists_{
      kMaxSpares, kSpareLook, true};
  detail::SpareLists<std::vector<GameObject*>> spare_child_lists_{kMaxSpares, kSpareLook, true};
  detail::SpareLists<std::string> spare_names_{kMaxSpares, kSpareLook, true};
};

}  // namespace tq
