// Weak handles: a slot in the engine's handle table and its generation. A
// handle to something that was removed reads as empty, so game code never
// keeps a raw pointer to a scene object across frames.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace tq {

class GameObject;
class Component;

struct Handle {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0: the empty handle

  bool is_null() const { return generation == 0; }
  friend bool operator==(const Handle&, const Handle&) = default;
};

struct HandleHash {
  size_t operator()(const Handle& h) const {
    return std::hash<uint64_t>()((uint64_t(h.index) << 32) | h.generation);
  }
};

namespace detail {
enum class HandleKind : uint8_t { kObject, kComponent };
Handle register_handle(void* ptr, HandleKind kind);
void release_handle(Handle h);
// Room in the table for `count` more handles alive at once than now, so that
// registering them takes no memory.
void reserve_handles(std::size_t count);
// Null when the handle is empty, stale, or of the other kind.
void* resolve_handle(Handle h, HandleKind kind);
}  // namespace detail

// Ref<GameObject> or Ref<SomeComponent>. Reads empty once its target is gone.
template <class T>
class Ref {
 public:
  using Target = T;
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) {
    if (p) h_ = p->handle();
  }
  Ref(T& p) : h_(p.handle()) {}
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
  Ref(const Ref<U>& other) : h_(other.handle()) {}

  static Ref from_handle(Handle h) {
    Ref r;
    r.h_ = h;
    return r;
  }

  T* get() const {
    if (h_.is_null()) return nullptr;
    if constexpr (std::is_same_v<T, GameObject>) {
      return static_cast<GameObject*>(detail::resolve_handle(h_, detail::HandleKind::kObject));
    } else {
      auto* c = static_cast<Component*>(detail::resolve_handle(h_, detail::HandleKind::kComponent));
      if constexpr (std::is_same_v<T, Component>) {
        return c;
      } else {
        return dynamic_cast<T*>(c);
      }
    }
  }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const {
    T* p = get();
    assert(p && "dereferenced an empty Ref");
    return p;
  }
  T& operator*() const { return *operator->(); }

  Handle handle() const { return h_; }
  Handle& handle_ref() { return h_; }  // for the template remap
  void reset() { h_ = {}; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.h_ == b.h_; }

 private:
  Handle h_;
};

}  // namespace tq
