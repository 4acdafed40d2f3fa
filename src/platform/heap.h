// The run-time library's heap over the free conventional memory that DOS gave the program.
// Blocks are carved in 8-byte units, as a real-mode heap manager keeps them, so a block of
// 9,556 bytes uses 9,560 bytes of the free memory. That memory is host memory reserved once,
// when the heap is made (so that a host short of memory fails then, not mid-run as if DOS had
// run out); blocks are placed in it first fit, freed neighbours joined again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace platform {

// What a DOS machine of the time left free for a program's heap: 600 KiB.
inline constexpr std::int64_t kDefaultFreeMemory = 600 * 1024;
inline constexpr std::int64_t kHeapGranule = 8;

class Heap {
 public:
  // Reserves `free_bytes` of host memory; throws std::bad_alloc when the host has not got it.
  explicit Heap(std::int64_t free_bytes);
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // A zero-filled block of `size` bytes, or null when it does not fit in what is left.
  void* Allocate(std::size_t size);
  // Releases `block`; `size` must be the size it was allocated with. A block this heap did not
  // hand out, or a wrong size, is a program fault (fault.h) saying which.
  void Release(void* block, std::size_t size);

  std::int64_t free_bytes() const { return free_bytes_; }
  std::size_t blocks() const { return blocks_.size(); }

  static std::int64_t Footprint(std::size_t size);

 private:
  std::int64_t free_bytes_;
  std::unique_ptr<std::uint8_t[]> memory_;
  std::map<std::int64_t, std::int64_t> holes_;  // offset -> length, in bytes (whole granules)
  std::map<void*, std::size_t> blocks_;         // what was handed out, with its size
};

}  // namespace platform
