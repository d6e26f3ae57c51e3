// The engine-wide handle table: slot index + generation per object/component.
#include <algorithm>
#include <vector>

#include "engine/handle.h"

namespace tq::detail {
namespace {

struct Slot {
  void* ptr = nullptr;
  uint32_t generation = 0;
  HandleKind kind = HandleKind::kObject;
};

struct Table {
  std::vector<Slot> slots{1};  // slot 0 is never used
  std::vector<uint32_t> free_list;
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

Handle register_handle(void* ptr, HandleKind kind) {
  Table& t = table();
  uint32_t index;
  if (!t.free_list.empty()) {
    index = t.free_list.back();
    t.free_list.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  Slot& s = t.slots[index];
  s.ptr = ptr;
  s.kind = kind;
  if (++s.generation == 0) s.generation = 1;
  return Handle{index, s.generation};
}

void release_handle(Handle h) {
  Table& t = table();
  if (h.is_null() || h.index >= t.slots.size()) return;
  Slot& s = t.slots[h.index];
  if (s.generation != h.generation) return;
  s.ptr = nullptr;
  // The generation moves on at the next registration, so old handles stay stale.
  if (++s.generation == 0) s.generation = 1;
  t.free_list.push_back(h.index);
}

void reserve_handles(std::size_t count) {
  Table& t = table();
  const std::size_t reused = std::min(count, t.free_list.size());
  t.slots.reserve(t.slots.size() + (count - reused));
  // Every slot but the unused first may be free at once.
  t.free_list.reserve(t.slots.capacity());
}

void* resolve_handle(Handle h, HandleKind kind) {
  const Table& t = table();
  if (h.is_null() || h.index >= t.slots.size()) return nullptr;
  const Slot& s = t.slots[h.index];
  if (s.generation != h.generation || s.kind != kind) return nullptr;
  return s.ptr;
}

}  // namespace tq::detail
