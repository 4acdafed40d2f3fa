/*
 * Converts between tick indexes and nanoseconds, and between time-of-day text and nanoseconds, in
 * integers throughout. Edges round up while counts round down, so a tick's edge counts as that
 * tick and the nanosecond before it as the previous one. The parser uses the same edges to find
 * where the BIOS day ends.
 */
#include "platform/clock.h"

#include <cstdio>

namespace platform {

namespace {
__extension__ typedef __int128 Wide;  // products of a tick index and 65536e9 overflow 64 bits

// Rounds up only for a >= 0 and b > 0.
std::int64_t CeilDiv(Wide a, Wide b) {
  return static_cast<std::int64_t>((a + b - 1) / b);
}

// Two decimal digits (from_chars alone would take "-1" too).
bool ParseField(std::string_view text, int& out) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
    return false;
  out = (text[0] - '0') * 10 + (text[1] - '0');
  return true;
}
}  // namespace

std::int64_t TickEdgeNs(std::int64_t k) {
  // Tick 1 falls at 54,925,401.15 ns and is rounded up to 54,925,402; rounding down would make
  // TicksAt return 0 there.
  return CeilDiv(static_cast<Wide>(k) * kPitTickDivisor * kNsPerSecond, kPitHz);
}

std::int64_t TicksAt(std::int64_t ns) {
  return static_cast<std::int64_t>(static_cast<Wide>(ns) * kPitHz /
                                   (static_cast<Wide>(kPitTickDivisor) * kNsPerSecond));
}

std::int64_t DayLengthNs() {
  return TickEdgeNs(kTicksPerDay);
}

std::optional<std::int64_t> ParseTimeOfDay(std::string_view text) {
  if (text.size() < 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  int h = 0, m = 0, s = 0;
  if (!ParseField(text.substr(0, 2), h) || !ParseField(text.substr(3, 2), m) ||
      !ParseField(text.substr(6, 2), s))
    return std::nullopt;
  if (h > 23 || m > 59 || s > 59) return std::nullopt;
  std::int64_t frac_ns = 0;
  if (text.size() > 8) {
    std::string_view frac = text.substr(9);
    if (text[8] != '.' || frac.empty() || frac.size() > 9) return std::nullopt;
    std::int64_t scale = kNsPerSecond;
    for (char c : frac) {
      if (c < '0' || c > '9') return std::nullopt;
      // Each digit is worth a tenth of the one before: ".25" adds 200,000,000 and 50,000,000. The
      // ninth digit brings scale to 1, hence the limit of nine.
      scale /= 10;
      frac_ns += (c - '0') * scale;
    }
  }
  std::int64_t ns = ((h * 60LL + m) * 60 + s) * kNsPerSecond + frac_ns;
  // The BIOS day ends a little before 24:00:00; a start in that last fraction is midnight.
  if (ns >= DayLengthNs()) ns = 0;
  return ns;
}

std::string FormatTimeOfDay(std::int64_t ns) {
  std::int64_t hundredths = ns / (kNsPerSecond / 100);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", static_cast<int>(hundredths / 360000),
                static_cast<int>(hundredths / 6000 % 60), static_cast<int>(hundredths / 100 % 60),
                static_cast<int>(hundredths % 100));
  return buf;
}

}  // namespace platform
