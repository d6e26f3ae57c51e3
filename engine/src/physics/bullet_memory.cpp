// Bullet's memory (bodies, shapes, broadphase proxies and tree nodes, the
// arrays of every new pair's algorithms) comes from the engine's free lists:
// a match makes and drops them with every missile and effect, and every
// overlap query makes a fresh algorithm for each compound it meets. The
// allocator is installed before any other static is made, so every block
// Bullet gives back came from the lists.
#include <LinearMath/btAlignedAllocator.h>

#include "core/block_pool.h"
#include "physics/physics_world.h"

namespace tq::physics_detail {
namespace {

void* bullet_allocate(size_t bytes) { return detail::pool_allocate_sized_inside(bytes); }
void bullet_release(void* p) { detail::pool_release_sized_inside(p); }

struct BulletMemory {
  BulletMemory() { btAlignedAllocSetCustom(bullet_allocate, bullet_release); }
};
BulletMemory bullet_memory __attribute__((init_priority(101)));

}  // namespace

void use_pooled_bullet_memory() {}

}  // namespace tq::physics_detail
