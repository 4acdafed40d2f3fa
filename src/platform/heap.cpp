#include "platform/heap.h"

#include <cstdlib>
#include <string>

#include "platform/fault.h"

namespace platform {

Heap::~Heap() {
  for (auto& [block, size] : blocks_) std::free(block);
}

std::int64_t Heap::Footprint(std::size_t size) {
  auto s = static_cast<std::int64_t>(size);
  return (s + kHeapGranule - 1) / kHeapGranule * kHeapGranule;
}

void* Heap::Allocate(std::size_t size) {
  std::int64_t need = Footprint(size);
  if (size == 0 || need > free_bytes_) return nullptr;
  void* block = std::calloc(1, size);
  if (block == nullptr) return nullptr;
  blocks_.emplace(block, size);
  free_bytes_ -= need;
  return block;
}

void Heap::Release(void* block, std::size_t size) {
  auto it = blocks_.find(block);
  if (it == blocks_.end()) ProgramFault("heap: release of a block that was not allocated");
  if (it->second != size)
    ProgramFault("heap: block of " + std::to_string(it->second) + " bytes released with size " +
                 std::to_string(size));
  free_bytes_ += Footprint(size);
  std::free(block);
  blocks_.erase(it);
}

}  // namespace platform
