#include "platform/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "test_machine.h"

namespace platform {
namespace {

TEST(Heap, AllocatesUntilTheFreeMemoryRunsOut) {
  // 41 frame buffers of 9,556 bytes take 41 * 9,560 bytes in 8-byte units.
  Heap exact(41 * 9560);
  std::vector<void*> blocks;
  for (int i = 0; i < 41; ++i) blocks.push_back(exact.Allocate(9556));
  for (void* b : blocks) EXPECT_NE(b, nullptr);
  EXPECT_EQ(exact.free_bytes(), 0);
  EXPECT_EQ(exact.Allocate(1), nullptr);

  Heap short_by_one(41 * 9560 - 1);
  for (int i = 0; i < 40; ++i) EXPECT_NE(short_by_one.Allocate(9556), nullptr);
  EXPECT_EQ(short_by_one.Allocate(9556), nullptr);
  EXPECT_EQ(Heap(0).Allocate(1), nullptr);
}

TEST(Heap, ReleaseReturnsTheMemory) {
  Heap heap(kDefaultFreeMemory);
  void* block = heap.Allocate(100);
  EXPECT_EQ(heap.free_bytes(), kDefaultFreeMemory - 104);
  heap.Release(block, 100);
  EXPECT_EQ(heap.free_bytes(), kDefaultFreeMemory);
  EXPECT_EQ(heap.blocks(), 0u);
}

// The memory is the heap's own from the start: blocks are placed first fit in it, and the
// holes freed blocks leave are joined with their neighbours.
TEST(Heap, BlocksArePlacedFirstFitInItsOwnMemory) {
  Heap heap(3 * 1000);
  auto* a = static_cast<std::uint8_t*>(heap.Allocate(1000));
  auto* b = static_cast<std::uint8_t*>(heap.Allocate(1000));
  auto* c = static_cast<std::uint8_t*>(heap.Allocate(1000));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(b, a + 1000);
  EXPECT_EQ(c, b + 1000);
  heap.Release(b, 1000);
  EXPECT_EQ(heap.Allocate(2000), nullptr);  // 1,000 free, in one piece
  heap.Release(a, 1000);
  EXPECT_EQ(heap.Allocate(2000), a);  // a's and b's joined
  heap.Release(c, 1000);
  heap.Release(a, 2000);
  EXPECT_EQ(heap.free_bytes(), 3000);
  EXPECT_EQ(heap.Allocate(3000), a);
}

// A wrong release is a program fault: one line on standard error, then abort.
TEST(HeapDeathTest, AWrongReleaseIsAProgramFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto wrong_size = [] {
    Heap heap(kDefaultFreeMemory);
    heap.Release(heap.Allocate(100), 99);
  };
  auto twice = [] {
    Heap heap(kDefaultFreeMemory);
    void* block = heap.Allocate(100);
    heap.Release(block, 100);
    heap.Release(block, 100);
  };
  auto not_from_heap = [] {
    Heap heap(kDefaultFreeMemory);
    int local = 0;
    heap.Release(&local, 4);
  };
  EXPECT_DEATH(wrong_size(),
               "^vorintro: program fault: heap: block of 100 bytes released with size 99\n$");
  EXPECT_DEATH(twice(), "program fault: heap: release of a block that was not allocated");
  EXPECT_DEATH(not_from_heap(), "program fault: heap: release of a block that was not allocated");
}

TEST(Heap, AllocationsAndReleasesAreTraced) {
  testing::TestMachine t({.free_memory = 20000});
  void* a = GetMem(9556);
  void* b = GetMem(9556);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(GetMem(9556), nullptr);
  FreeMem(a, 9556);
  EXPECT_NE(GetMem(9556), nullptr);
  EXPECT_EQ(t.host.Count(TraceKind::kAlloc), 4);
}

}  // namespace
}  // namespace platform
