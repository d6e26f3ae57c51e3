// Memory for what play makes and drops all the time (objects and components of
// missiles and effects, the physics library's bodies, shapes and pair
// caches): blocks of a few sizes that go on a free list when they are given
// back and serve the next request of their size. A steady match asks the C
// allocator for nothing once each list holds as many blocks as were ever in
// use at once; the lists keep their blocks until the process ends.
#pragma once

#include <cstddef>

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

}  // namespace tq::detail
