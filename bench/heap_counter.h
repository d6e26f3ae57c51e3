// Counts every heap allocation of the process: the C allocator's entry points
// are replaced for the whole program, so operator new (which calls malloc),
// Bullet's aligned allocator, SQLite and the C++ library are all seen. Include
// it in exactly one source file of a program; other files of the same program
// that read the count define TQ_HEAP_COUNTER_COUNT_ONLY before including it.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace tq::bench {

inline std::atomic<long long> g_heap_allocations{0};

// Allocations made so far; benchmarks read the difference over what they time.
inline long long heap_allocations() { return g_heap_allocations.load(std::memory_order_relaxed); }

inline void count_allocation() { g_heap_allocations.fetch_add(1, std::memory_order_relaxed); }

}  // namespace tq::bench

#ifndef TQ_HEAP_COUNTER_COUNT_ONLY
extern "C" {

void* malloc(std::size_t n) {
  tq::bench::count_allocation();
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  tq::bench::count_allocation();
  return __libc_calloc(n, size);
}
// A realloc that only shrinks or frees still goes through; any call may move
// the block, so each counts.
void* realloc(void* p, std::size_t n) {
  tq::bench::count_allocation();
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(std::size_t align, std::size_t n) {
  tq::bench::count_allocation();
  return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) {
  tq::bench::count_allocation();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
  tq::bench::count_allocation();
  void* p = __libc_memalign(align, n);
  if (!p && n) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"
#endif  // TQ_HEAP_COUNTER_COUNT_ONLY
