// The run-time library's pseudo-random source: a 32-bit linear congruential generator,
// state := state * 134775813 + 1 (mod 2^32), starting from state 0 at every program start.
// A real draw is the new state / 2^32 (so 0 <= r < 1, inside the promised 0 <= r <= 1); an
// integer draw below n is the high half of the 64-bit product state * n, which is uniform to
// within 2^-32 and never reaches n. Seeding sets the state from the time of day.
#pragma once

#include <cstdint>

namespace platform {

class RandomSource {
 public:
  double NextReal();
  int NextInt(int n);  // 0 when n <= 0, without advancing
  void Seed(std::uint32_t seed) { state_ = seed; }
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t Step() { return state_ = state_ * 134775813u + 1u; }
  std::uint32_t state_ = 0;
};

}  // namespace platform
