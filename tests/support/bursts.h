// The speaker's tones as they lie in a stream of samples: runs of sound separated by at least
// a millisecond of silence (a tone's own samples are never 48 zeros in a row).
#pragma once

#include <cstdint>
#include <vector>

namespace vorintro_testing {

struct Burst {
  std::size_t begin, end;  // samples [begin, end)
};

inline std::vector<Burst> Bursts(const std::vector<std::int16_t>& s) {
  constexpr std::size_t kGap = 48;
  std::vector<Burst> bursts;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == 0) {
      ++i;
      continue;
    }
    std::size_t end = i + 1, zeros = 0;
    for (std::size_t j = i + 1; j < s.size() && zeros < kGap; ++j) {
      zeros = s[j] == 0 ? zeros + 1 : 0;
      if (s[j] != 0) end = j + 1;
    }
    bursts.push_back({i, end});
    i = end + zeros;
  }
  return bursts;
}

}  // namespace vorintro_testing
