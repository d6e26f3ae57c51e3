// Memory for what play makes and drops all the time (objects and components of
// missiles and effects, the physics library's bodies, shapes and pair
// caches): blocks of a few sizes that go on a free list when they are given
// back and serve the next request of their size. A steady match asks the C
// allocator for nothing once each list holds as many blocks as were ever in
// use at once; the lists keep their blocks until the process ends.
#pragma once

#include <cstddef>
#include <iterator>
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

// Makes the lists hold at least `count` free blocks for each request of
// `bytes` (requests one list serves are summed), taking what is missing from
// the C allocator now: room for what a level will make at once.
void pool_reserve(const std::vector<std::pair<std::size_t, std::size_t>>& bytes_and_counts);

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

// Emptied lists (vectors, strings) of removed objects and components, kept
// for their memory for the next lists of their kind, which would otherwise
// each take new memory for the same few entries. A take looks at the newest
// `look` spares for one that holds what is wanted without growing: with
// `or_newest`, the newest such one, and when there is none the newest spare,
// which grows once if it must; without, the smallest such one (so that room
// made for lists of several sizes serves them all, whatever order they come
// in), and when there is none new memory.
template <class List>
class SpareLists {
 public:
  SpareLists(std::size_t max, std::size_t look, bool or_newest)
      : max_(max), look_(look), or_newest_(or_newest) {}

  // `v`'s memory joins the spares (its entries are dropped first); a list with
  // no memory of its own (an empty vector, a short string) is left as it is.
  void keep(List& v) {
    if (v.capacity() <= List().capacity() || spares_.size() >= max_) return;
    v.clear();
    spares_.push_back(std::move(v));
    v = List();
  }
  // Makes at least `count` of the spares hold `capacity` entries each; new
  // ones join as the newest.
  void ensure(std::size_t count, std::size_t capacity) {
    std::size_t have = 0;
    for (const List& l : spares_)
      if (l.capacity() >= capacity) ++have;
    for (; have < count && spares_.size() < max_; ++have) {
      List l;
      l.reserve(capacity);
      spares_.push_back(std::move(l));
    }
  }
  // Makes `v`, keeping its entries, hold at least `want` without growing.
  void take(List& v, std::size_t want) {
    if (v.capacity() >= want && !(or_newest_ && v.capacity() <= List().capacity())) return;
    const std::size_t stop = spares_.size() > look_ ? spares_.size() - look_ : 0;
    std::size_t pick = spares_.size();
    for (std::size_t i = spares_.size(); i-- > stop;) {
      const std::size_t room = spares_[i].capacity();
      if (room < want) continue;
      if (pick == spares_.size() || room < spares_[pick].capacity()) pick = i;
      if (!or_newest_ && room > want) continue;  // a smaller one may come
      break;
    }
    if (pick < spares_.size()) {
      adopt(v, spares_[pick]);
      spares_[pick].swap(spares_.back());
      spares_.pop_back();
      return;
    }
    if (or_newest_ && !spares_.empty()) {
      adopt(v, spares_.back());
      spares_.pop_back();
    }
    if (want > v.capacity()) v.reserve(want);
  }

  // The spares that every list of this type shares (components' lists).
  static SpareLists& shared() {
    // Never destroyed: components removed during exit still find it.
    static auto* s = new SpareLists(4096, static_cast<std::size_t>(-1), false);
    return *s;
  }
  static void give(List& v) { shared().keep(v); }
  static void reserve(List& v, std::size_t want) { shared().take(v, want); }

 private:
  // `v`'s entries moved into `spare`'s memory, which `v` then holds.
  static void adopt(List& v, List& spare) {
    spare.assign(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
    v.swap(spare);
  }

  std::vector<List> spares_;
  std::size_t max_, look_;
  bool or_newest_;
};

// The entry of `key` in a node-based map (std::map, std::unordered_map), new:
// made in the memory of a spare entry (taken out of the map earlier with
// extract()) when there is one, its value as that entry left it.
template <class Map>
typename Map::iterator insert_from_spares(Map& map, std::vector<typename Map::node_type>& spares,
                                          const typename Map::key_type& key) {
  if (spares.empty()) return map.emplace(key, typename Map::mapped_type{}).first;
  typename Map::node_type node = std::move(spares.back());
  spares.pop_back();
  node.key() = key;
  return map.insert(std::move(node)).position;
}

}  // namespace tq::detail
