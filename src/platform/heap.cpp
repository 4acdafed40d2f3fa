/*
 * Hands out blocks from one reserved array: holes_ keeps its free stretches by offset, blocks_ the
 * sizes handed out. Allocate cuts from the lowest hole that is long enough, and Release checks the
 * block against blocks_ before changing anything. Both move free_bytes_ by the rounded footprint.
 */
#include "platform/heap.h"

#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "platform/fault.h"

namespace platform {

Heap::Heap(std::int64_t free_bytes) : free_bytes_(free_bytes > 0 ? free_bytes : 0) {
  // A tail short of a granule gets no hole: of 20 free bytes, holes_ covers 16.
  std::int64_t granules = free_bytes_ / kHeapGranule;
  if (granules > 0) {
    memory_.reset(new std::uint8_t[static_cast<std::size_t>(granules * kHeapGranule)]);
    holes_.emplace(0, granules * kHeapGranule);
  }
}

std::int64_t Heap::Footprint(std::size_t size) {
  auto s = static_cast<std::int64_t>(size);
  // Rounds up to whole granules: 9 gives (9 + 7) / 8 * 8 = 16.
  return (s + kHeapGranule - 1) / kHeapGranule * kHeapGranule;
}

void* Heap::Allocate(std::size_t size) {
  std::int64_t need = Footprint(size);
  if (size == 0 || need > free_bytes_) return nullptr;
  for (auto it = holes_.begin(); it != holes_.end(); ++it) {
    auto [offset, length] = *it;
    if (length < need) continue;
    // offset and length are copies, so they outlive the erased entry.
    holes_.erase(it);
    if (length > need) holes_.emplace(offset + need, length - need);
    std::uint8_t* block = memory_.get() + offset;
    std::memset(block, 0, size);
    blocks_.emplace(block, size);
    free_bytes_ -= need;
    return block;
  }
  return nullptr;  // enough in all, but in no one piece
}

void Heap::Release(void* block, std::size_t size) {
  auto it = blocks_.find(block);
  if (it == blocks_.end()) ProgramFault("heap: release of a block that was not allocated");
  if (it->second != size)
    ProgramFault("heap: block of " + std::to_string(it->second) + " bytes released with size " +
                 std::to_string(size));
  std::int64_t offset = static_cast<std::uint8_t*>(block) - memory_.get();
  std::int64_t length = Footprint(size);
  free_bytes_ += length;
  blocks_.erase(it);
  // Joined with the holes on either side.
  auto next = holes_.lower_bound(offset);
  // Holes never touch, so one look on each side is enough: freeing bytes 8-15 between holes 0-7
  // and 16-23 leaves one hole of 24.
  if (next != holes_.end() && next->first == offset + length) {
    length += next->second;
    next = holes_.erase(next);
  }
  if (next != holes_.begin()) {
    auto before = std::prev(next);
    if (before->first + before->second == offset) {
      before->second += length;
      return;
    }
  }
  holes_.emplace(offset, length);
}

}  // namespace platform
