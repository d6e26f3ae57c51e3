// Scene objects and their components. A scene (or the template store) owns
// every object; code refers to objects it keeps with Ref<T> and removes them
// with destroy(), which takes effect at the end of the frame.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/handle.h"
#include "engine/transform.h"

namespace tq {

namespace detail {
// Moves on whenever an object's active flag or any parent changes anywhere:
// an object's remembered answer to active_in_hierarchy() holds while it stands.
extern uint64_t activity_epoch;
inline void activity_changed() { ++activity_epoch; }
}  // namespace detail

class Component;
struct TypeInfo;

class GameObject {
 public:
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Handle handle() const { return handle_; }

  // Its own flag, and whether it and every ancestor are active.
  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const {
    if (active_epoch_ == detail::activity_epoch) return active_cached_;
    return work_out_active_in_hierarchy();
  }
  void set_active(bool active);

  // A template object lives outside every scene and gets no calls.
  bool is_template() const { return is_template_; }
  // Removal requested (it goes at the end of the frame).
  bool is_being_destroyed() const { return destroying_; }
  uint64_t creation_serial() const { return serial_; }

  // Adds a component. On a live active object its awake() runs at once.
  template <class T, class... Args>
  T& add_component(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach_component(std::move(c));
    return ref;
  }
  template <class T>
  T* get_component() const {
    for (auto& c : components_)
      if (auto* t = component_as<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_components() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = component_as<T>(c.get())) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth first.
  template <class T>
  T* get_component_in_children(bool include_inactive = false) const;
  // This object first, then each ancestor.
  template <class T>
  T* get_component_in_parent() const;
  Component* get_component_by_type_name(std::string_view type_name) const;

  // `c` as a T, or null. No class derives from a final component class, so its
  // own type description tells, without dynamic_cast's walk of the class tree.
  template <class T, class C>
  static T* component_as(C* c) {
    if constexpr (std::is_final_v<T> && requires { T::static_type_info(); })
      return &c->type_info() == &T::static_type_info() ? static_cast<T*>(c) : nullptr;
    else
      return dynamic_cast<T*>(c);
  }

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  int component_index(const Component* c) const;

  // Objects come and go all through play (missiles, effects, one-shot
  // sounds): a removed one's memory serves the next.
  static void* operator new(std::size_t bytes);
  static void operator delete(void* p, std::size_t bytes) noexcept;

 private:
  friend class ObjectStore;
  friend class Component;
  GameObject();
  void attach_component(std::unique_ptr<Component> c);
  bool work_out_active_in_hierarchy() const;

  Transform transform_{this};
  Handle handle_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_self_ = true;
  bool is_template_ = false;
  bool destroying_ = false;
  bool live_ = false;  // awake may run (in a scene, not while its scene is being built)
  bool kept_alive_ = false;
  bool removal_mark_ = false;  // in the removal the store is making now
  uint64_t serial_ = 0;
  // The last answer of active_in_hierarchy() and the epoch it was given in.
  mutable uint64_t active_epoch_ = 0;
  mutable bool active_cached_ = false;
};

// Base of everything attached to an object: behaviours, colliders, renderers…
class Component {
 public:
  virtual ~Component();
  Component& operator=(const Component&) = delete;

  GameObject& game_object() const { return *owner_; }
  Transform& transform() const { return owner_->transform(); }
  Handle handle() const { return handle_; }
  bool has_owner() const { return owner_ != nullptr; }

  // Behaviours and renderers can be switched off; other components ignore it.
  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  bool is_active_and_enabled() const {
    return enabled_ && owner_ && owner_->active_in_hierarchy();
  }

  virtual std::unique_ptr<Component> clone() const = 0;
  virtual const TypeInfo& type_info() const = 0;

  // A removed component's memory serves the next of the same size.
  static void* operator new(std::size_t bytes);
  static void operator delete(void* p, std::size_t bytes) noexcept;

 protected:
  Component();
  Component(const Component& other);  // a new handle, no owner

  virtual void on_attached() {}  // owner set (engine components register here)
  virtual void on_enabled_changed() {}

 private:
  friend class GameObject;
  friend class ObjectStore;
  GameObject* owner_ = nullptr;
  Handle handle_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool destroying_ = false;
};

template <class T>
T* GameObject::get_component_in_children(bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy()) return nullptr;
  if (auto* t = get_component<T>()) return t;
  for (GameObject* c : transform_.children())
    if (auto* t = c->get_component_in_children<T>(include_inactive)) return t;
  return nullptr;
}

template <class T>
T* GameObject::get_component_in_parent() const {
  for (const GameObject* o = this; o; o = o->transform().parent())
    if (auto* t = o->get_component<T>()) return t;
  return nullptr;
}

// --- creating and removing objects ---------------------------------------

// A new active object in the current scene (under `parent` if given; a parent
// that is a template makes the new object part of that template).
GameObject& create_object(std::string name, GameObject* parent = nullptr);
// A new template root: kept outside every scene, survives scene loads.
GameObject& create_template(std::string name);
// Deep copy of a template (or any object) into the current scene, root named
// name + "(Clone)", references inside the tree remapped to the copy.
GameObject& instantiate(const GameObject& original, const glm::vec3& position,
                        const glm::quat& rotation, GameObject* parent = nullptr);
GameObject& instantiate(const GameObject& original);

// Room, made at a level's start, for `count` copies of `original` alive at
// once (a missile, an explosion: as many as the level's tanks can have in
// flight): their objects, components, lists, names and particle buffers then
// take memory kept for them, so making them during play takes none from the
// C allocator. Room kept already counts; the figures are summed over the list.
struct CopyRoom {
  const GameObject* original = nullptr;
  std::size_t count = 0;
};
void make_room_for_copies(const std::vector<CopyRoom>& rooms);

// Removes the object (and its children) at the end of the frame, or once
// `delay_seconds` of game time have passed.
void destroy(GameObject& obj, float delay_seconds = 0.0f);
void destroy(Component& c, float delay_seconds = 0.0f);
// Keeps a top-level object across scene loads.
void keep_alive(GameObject& obj);

// First active object with that name, in scene order (kept-alive included).
GameObject* find(std::string_view name);
std::vector<GameObject*> find_all(std::string_view name, bool include_inactive = false);
// The same into `out` (cleared first), which keeps its memory between calls.
void find_all(std::string_view name, std::vector<GameObject*>& out, bool include_inactive = false);
std::vector<GameObject*> find_with_tag(std::string_view tag);
// The same into `out` (cleared first), for callers that keep the list's memory.
void find_with_tag(std::string_view tag, std::vector<GameObject*>& out);
// Every live object of the current scene in scene order (kept-alive included).
const std::vector<GameObject*>& scene_objects();
// A number that moves on whenever the list scene_objects() gives is made
// again (objects came or went) or any object's list of components changes:
// while it stays, the objects and their components are the same, in the same
// order (what they hold, and whether they are active, may still change).
uint64_t scene_layout_epoch();

}  // namespace tq
