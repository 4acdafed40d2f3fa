// The recorder's time-of-day parser (--start-time) on any text: it accepts a time of day or
// refuses the text; what it accepts lies within the day and reads back, formatted to the
// hundredth, as the same time truncated to the hundredth.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<std::int64_t> ns = platform::ParseTimeOfDay(text);
  if (!ns) return 0;
  constexpr std::int64_t kDayNs = 86'400'000'000'000;
  if (*ns < 0 || *ns >= kDayNs) {
    std::fprintf(stderr, "accepted a time outside the day: %lld ns\n", static_cast<long long>(*ns));
    std::abort();
  }
  std::optional<std::int64_t> again = platform::ParseTimeOfDay(platform::FormatTimeOfDay(*ns));
  if (!again || *again != *ns / 10'000'000 * 10'000'000) {
    std::fputs("a formatted time does not read back\n", stderr);
    std::abort();
  }
  return 0;
}
