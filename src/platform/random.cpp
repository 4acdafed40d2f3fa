/*
 * Scales each 32-bit generator step to a fraction or a bounded integer.
 */
#include "platform/random.h"

namespace platform {

double RandomSource::NextReal() {
  return Step() / 4294967296.0;
}

int RandomSource::NextInt(int n) {
  if (n <= 0) return 0;
  // Widening comes first, since a 32-bit product would lose the half kept: 80000000h with n = 10
  // gives 5.
  return static_cast<int>((static_cast<std::uint64_t>(Step()) * static_cast<std::uint32_t>(n)) >>
                          32);
}

}  // namespace platform
