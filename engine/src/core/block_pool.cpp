// Free lists by size: 16-byte steps up to 1 KiB (objects, components, small
// arrays), then powers of two up to 1 MiB (arrays that double as they grow).
#include "core/block_pool.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace tq::detail {
namespace {

constexpr std::size_t kStep = 16;
constexpr std::size_t kSmallLimit = 1024;
constexpr int kSmallClasses = static_cast<int>(kSmallLimit / kStep);  // 1..64
constexpr int kLargeShiftFirst = 11;                                   // 2 KiB
constexpr int kLargeShiftLast = 20;                                    // 1 MiB
constexpr std::size_t kLargest = std::size_t{1} << kLargeShiftLast;
constexpr int kClasses = kSmallClasses + 1 + (kLargeShiftLast - kLargeShiftFirst + 1);
// In front of a block given back without its size; keeps the block aligned.
constexpr std::size_t kHeader = alignof(std::max_align_t) > kStep ? alignof(std::max_align_t) : kStep;

struct FreeBlock {
  FreeBlock* next;
};

struct Lists {
  std::mutex lock;
  FreeBlock* free[kClasses] = {};
  std::size_t free_count[kClasses] = {};
  std::size_t made = 0;
};

// Never destroyed: blocks given back during exit still find their list.
Lists& lists() {
  static Lists* l = new Lists();
  return *l;
}

// The class of a request of `bytes` (at most kLargest), and the size its blocks have.
int class_of(std::size_t bytes, std::size_t& block_bytes) {
  if (bytes <= kSmallLimit) {
    const std::size_t steps = bytes == 0 ? 1 : (bytes + kStep - 1) / kStep;
    block_bytes = steps * kStep;
    return static_cast<int>(steps);
  }
  const int shift = std::bit_width(bytes - 1);  // 2^shift >= bytes
  block_bytes = std::size_t{1} << shift;
  return kSmallClasses + 1 + (shift - kLargeShiftFirst);
}

}  // namespace

void* pool_allocate(std::size_t bytes) {
  if (bytes > kLargest) {
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
  }
  std::size_t block_bytes = 0;
  const int k = class_of(bytes, block_bytes);
  Lists& l = lists();
  {
    std::lock_guard<std::mutex> hold(l.lock);
    if (FreeBlock* b = l.free[k]) {
      l.free[k] = b->next;
      --l.free_count[k];
      return b;
    }
    ++l.made;
  }
  void* p = std::malloc(block_bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

void pool_release(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes > kLargest) {
    std::free(p);
    return;
  }
  std::size_t block_bytes = 0;
  const int k = class_of(bytes, block_bytes);
  Lists& l = lists();
  std::lock_guard<std::mutex> hold(l.lock);
  auto* b = static_cast<FreeBlock*>(p);
  b->next = l.free[k];
  l.free[k] = b;
  ++l.free_count[k];
}

void pool_reserve(const std::vector<std::pair<std::size_t, std::size_t>>& bytes_and_counts) {
  std::size_t want[kClasses] = {};
  std::size_t block_bytes_of[kClasses] = {};
  for (const auto& [bytes, count] : bytes_and_counts) {
    if (bytes > kLargest) continue;
    std::size_t block_bytes = 0;
    const int k = class_of(bytes, block_bytes);
    want[k] += count;
    block_bytes_of[k] = block_bytes;
  }
  Lists& l = lists();
  for (int k = 0; k < kClasses; ++k) {
    while (true) {
      {
        std::lock_guard<std::mutex> hold(l.lock);
        if (l.free_count[k] >= want[k]) break;
        ++l.made;
      }
      void* p = std::malloc(block_bytes_of[k]);
      if (!p) throw std::bad_alloc();
      pool_release(p, block_bytes_of[k]);
    }
  }
}

void* pool_allocate_sized_inside(std::size_t bytes) {
  const std::size_t whole = bytes + kHeader;
  auto* base = static_cast<unsigned char*>(pool_allocate(whole));
  *reinterpret_cast<std::size_t*>(base) = whole;
  return base + kHeader;
}

void pool_release_sized_inside(void* p) noexcept {
  if (!p) return;
  unsigned char* base = static_cast<unsigned char*>(p) - kHeader;
  pool_release(base, *reinterpret_cast<std::size_t*>(base));
}

std::size_t pool_blocks_made() {
  Lists& l = lists();
  std::lock_guard<std::mutex> hold(l.lock);
  return l.made;
}

}  // namespace tq::detail
