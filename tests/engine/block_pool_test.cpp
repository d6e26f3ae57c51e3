// The free lists behind objects, components and the physics library's memory.
#include <gtest/gtest.h>

#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// Spare lists: a take finds, among the newest `look` spares, the smallest that
// holds what is wanted (the newest with `or_newest`); else the list takes new
// memory, or with `or_newest` the newest spare.
TEST(SpareLists, ATakeFindsASpareLargeEnoughAmongTheLooked) {
  struct Case {
    const char* name;
    std::size_t look;
    bool or_newest;
    std::size_t want;
    std::size_t kept_capacity;  // the capacity the taking list ends with; 0: new memory
  };
  // Spares given with room for 40, 8 and 16, in that order (16 the newest).
  const Case cases[] = {
      {"TheNewestWhenItIsLargeEnough", 8, false, 10, 16},
      {"AnOlderOneWhenTheNewestIsTooSmall", 8, false, 20, 40},
      {"NewMemoryWhenNoneLookedAtIsLargeEnough", 2, false, 20, 0},
      {"TheNewestGrownWhenNoneLookedAtIsLargeEnough", 2, true, 20, 16},
      {"TheNewestForAListWithNoMemory", 2, true, 0, 16},
      {"TheSmallestThatHoldsIt", 8, false, 5, 8},
      {"TheNewestThatHoldsItWithOrNewest", 8, true, 5, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detail::SpareLists<std::vector<int>> spares(16, c.look, c.or_newest);
    std::vector<const int*> memory;
    for (std::size_t room : {40u, 8u, 16u}) {
      std::vector<int> v;
      v.reserve(room);
      v.push_back(7);
      memory.push_back(v.data());
      spares.keep(v);
      EXPECT_EQ(v.capacity(), 0u);
    }
    std::vector<int> taker;
    spares.take(taker, c.want);
    EXPECT_GE(taker.capacity(), c.want);
    EXPECT_TRUE(taker.empty());
    if (c.kept_capacity == 0) {
      EXPECT_EQ(std::count(memory.begin(), memory.end(), taker.data()), 0);
    } else {
      const std::size_t i = c.kept_capacity == 40 ? 0 : c.kept_capacity == 8 ? 1 : 2;
      if (c.want <= c.kept_capacity) EXPECT_EQ(taker.data(), memory[i]);
      EXPECT_GE(taker.capacity(), c.kept_capacity);
    }
  }
}

TEST(SpareLists, ATakeKeepsTheEntriesAndAListWithoutMemoryIsNotKept) {
  detail::SpareLists<std::vector<std::string>> spares(1, 8, false);
  std::vector<std::string> none;
  spares.keep(none);  // nothing to keep
  std::vector<std::string> big;
  big.reserve(32);
  const std::string* memory = big.data();
  spares.keep(big);
  std::vector<std::string> more;
  more.reserve(64);
  spares.keep(more);  // past the most kept: left as it was
  EXPECT_EQ(more.capacity(), 64u);
  std::vector<std::string> v{"first", "second"};
  spares.take(v, 10);
  EXPECT_EQ(v.data(), memory);
  EXPECT_EQ(v, (std::vector<std::string>{"first", "second"}));
}

TEST(SpareLists, AStringKeepsOnlyMemoryPastItsInlineRoom) {
  detail::SpareLists<std::string> spares(8, 8, true);
  std::string short_name = "Tank";
  spares.keep(short_name);
  std::string long_name(100, 'x');
  const char* memory = long_name.data();
  spares.keep(long_name);
  std::string taker;
  spares.take(taker, 0);
  EXPECT_EQ(taker.data(), memory);
  std::string next;
  spares.take(next, 0);  // the short name was never kept
  EXPECT_LE(next.capacity(), std::string().capacity());
}

}  // namespace
}  // namespace tq
