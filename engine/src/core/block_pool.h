// Memory for what play makes and drops all the time (objects and components of
// missiles and effects, the physics library's bodies, shapes and pair
// caches): blocks of a few sizes that go on a free list when they are given
// back and serve the next request of their size. A steady match asks the C
// allocator for nothing once each list holds as many blocks as were ever in
// use at once; the lists keep their blocks until the process ends.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tq::detail {

// A block of at least `bytes`, aligned for any fundamental type. Requests
// past the largest size go straight to the C allocator.
void* pool_allocate(std::size_t bytes);
// Gives back a block from pool_allocate of that same `bytes`.
void pool_release(void* p, std::size_t bytes) noexcept;

// The same for callers that give a block back without its size: the size is
// kept in front of the block.
void* pool_allocate_sized_inside(std::size_t bytes);
void pool_release_sized_inside(void* p) noexcept;

// Blocks the lists ever took from the C allocator (they grow only past their
// busiest moment so far).
std::size_t pool_blocks_made();

// For containers of records made and dropped all through play.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(pool_allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { pool_release(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const {
    return true;
  }
};

// Gives a record type its memory from the lists.
#define TQ_POOLED_RECORD                                                                 \
  static void* operator new(std::size_t bytes) { return ::tq::detail::pool_allocate(bytes); } \
  static void operator delete(void* p, std::size_t bytes) noexcept {                   \
    ::tq::detail::pool_release(p, bytes);                                              \
  }

// Emptied lists of removed components (a renderer's materials, a particle
// system's particles) for the next ones of their kind, which would otherwise
// each take new memory for the same few entries.
template <class T>
class SpareLists {
 public:
  // `v`'s memory joins the spares (its entries are dropped first).
  static void give(std::vector<T>& v) {
    std::vector<std::vector<T>>& s = lists();
    if (v.capacity() == 0 || s.size() >= kMax) return;
    v.clear();
    s.push_back(std::move(v));
    v = std::vector<T>();
  }
  // Makes `v`, keeping its entries, hold at least `want` without growing, with
  // a spare's memory when one is that large.
  static void reserve(std::vector<T>& v, std::size_t want) {
    if (v.capacity() >= want) return;
    std::vector<std::vector<T>>& s = lists();
    for (std::size_t i = s.size(); i-- > 0;) {
      if (s[i].capacity() < want) continue;
      s[i].assign(v.begin(), v.end());
      v.swap(s[i]);
      s[i].swap(s.back());
      s.pop_back();
      return;
    }
    v.reserve(want);
  }

 private:
  static constexpr std::size_t kMax = 1024;
  // Never destroyed: components removed during exit still find it.
  static std::vector<std::vector<T>>& lists() {
    static auto* l = new std::vector<std::vector<T>>();
    return *l;
  }
};

}  // namespace tq::detail
