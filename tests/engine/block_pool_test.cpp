// The free lists behind objects, components and the physics library's memory.
#include <gtest/gtest.h>

#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstring>

#include "core/block_pool.h"

namespace tq {
namespace {

struct SizeCase {
  const char* name;
  std::size_t bytes;
  std::size_t same_list;   // another request served by the same list
  std::size_t other_list;  // a request the list does not serve
};

class BlockPool : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BlockPool, AGivenBackBlockServesTheNextRequestOfItsSizeAndNoOther) {
  const SizeCase& c = GetParam();
  void* a = detail::pool_allocate(c.bytes);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(std::max_align_t), 0u);
  std::memset(a, 0xab, c.bytes);  // the whole request is usable
  detail::pool_release(a, c.bytes);

  void* other = detail::pool_allocate(c.other_list);
  EXPECT_NE(other, a);
  const std::size_t made = detail::pool_blocks_made();
  void* again = detail::pool_allocate(c.same_list);
  EXPECT_EQ(again, a);
  EXPECT_EQ(detail::pool_blocks_made(), made);
  detail::pool_release(again, c.same_list);
  detail::pool_release(other, c.other_list);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BlockPool,
    ::testing::Values(SizeCase{"Small", 200, 193, 209}, SizeCase{"LastSmallStep", 1008, 993, 1024},
                      SizeCase{"PowerOfTwo", 3000, 4096, 4097},
                      SizeCase{"Largest", (1u << 20) - 100, 1u << 20, 300000}),
    [](const ::testing::TestParamInfo<SizeCase>& i) { return std::string(i.param.name); });

TEST(BlockPoolSizeInside, BlocksGivenBackWithoutTheirSizeReturnToTheirList) {
  void* a = detail::pool_allocate_sized_inside(5000);
  std::memset(a, 0x5a, 5000);
  detail::pool_release_sized_inside(a);
  const std::size_t made = detail::pool_blocks_made();
  void* b = detail::pool_allocate_sized_inside(4500);  // the same 8 KiB list
  EXPECT_EQ(b, a);
  EXPECT_EQ(detail::pool_blocks_made(), made);
  detail::pool_release_sized_inside(b);
}

TEST(BlockPoolSizeInside, RequestsPastTheLargestListGoStraightToTheCAllocator) {
  const std::size_t made = detail::pool_blocks_made();
  const std::size_t big = (3u << 20);
  void* a = detail::pool_allocate_sized_inside(big);
  std::memset(a, 1, big);
  detail::pool_release_sized_inside(a);
  EXPECT_EQ(detail::pool_blocks_made(), made);
}

// The physics library asks the lists, so a body or shape made and dropped
// over and over takes its memory from the C allocator once.
TEST(BlockPoolSizeInside, ThePhysicsLibraryTakesItsMemoryFromTheLists) {
  const std::size_t made = detail::pool_blocks_made();
  void* first = btAlignedAlloc(24000, 16);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(detail::pool_blocks_made(), made + 1);
  btAlignedFree(first);
  for (int i = 0; i < 10; ++i) {
    void* p = btAlignedAlloc(24000, 16);
    EXPECT_EQ(p, first);
    btAlignedFree(p);
  }
  EXPECT_EQ(detail::pool_blocks_made(), made + 1);
}

}  // namespace
}  // namespace tq
