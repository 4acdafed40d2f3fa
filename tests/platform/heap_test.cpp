#include "platform/heap.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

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

TEST(Heap, ReleaseReturnsTheMemoryAndChecksTheSize) {
  Heap heap(kDefaultFreeMemory);
  void* block = heap.Allocate(100);
  EXPECT_EQ(heap.free_bytes(), kDefaultFreeMemory - 104);
  EXPECT_THROW(heap.Release(block, 99), std::logic_error);
  heap.Release(block, 100);
  EXPECT_EQ(heap.free_bytes(), kDefaultFreeMemory);
  EXPECT_THROW(heap.Release(block, 100), std::logic_error);  // twice
  int not_from_heap = 0;
  EXPECT_THROW(heap.Release(&not_from_heap, 4), std::logic_error);
}

}  // namespace
}  // namespace platform
