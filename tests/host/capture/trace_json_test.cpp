/*
 * Pins down the exact text that the trace functions produce, first as whole JSON lines for a table
 * of events, then piece by piece for strings, seconds and real numbers. The line and string cases
 * are compared character for character, so key order, spacing and digit counts are part of the
 * format. Real numbers are instead parsed back and compared by value.
 */
#include "host/capture/trace_json.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace host {
namespace {

using platform::TraceEvent;
using platform::TraceKind;

// An event with no time set is written at 0.000000000, and a line holds only the fields that
// belong to its kind. The expected lines have no newline at the end.
TEST(TraceJson, EachEventAsOneLine) {
  TraceEvent start = TraceEvent::Of(TraceKind::kStart).WithText("12:34:56.78");
  start.size = 614400;
  // Character and attribute come out as decimal numbers: 0xDB as 219 and 0x0A as 10.
  TraceEvent cell = TraceEvent::Of(TraceKind::kCell).WithX(3).WithY(24).WithCh(0xDB).WithAttr(0x0A);
  cell.time_ns = 1'234'567'891;
  TraceEvent draw = TraceEvent::Of(TraceKind::kRandom).WithN(320).WithValue(17);
  // This flag selects the form of a random event: with it the line has the whole number 17 and its
  // "n" of 320, without it just a real "value", as in the 0.1 case below.
  draw.integer_draw = true;
  TraceEvent alloc = TraceEvent::Of(TraceKind::kAlloc);
  alloc.size = 9556;
  alloc.ok = false;
  TraceEvent open = TraceEvent::Of(TraceKind::kOpen).WithText("DAZAREVI.DAT");
  open.access = 2;
  open.error = 2;
  // A short read is not an error: 100 of 9556 bytes arrive and the error stays 0.
  TraceEvent read = TraceEvent::Of(TraceKind::kRead);
  read.requested = 9556, read.got = 100, read.error = 0;
  TraceEvent exit = TraceEvent::Of(TraceKind::kExit).WithStatus(255);
  // Twenty seconds in nanoseconds does not fit in 32 bits.
  exit.time_ns = 20'000'000'000;
  struct Case {
    TraceEvent event;
    const char* line;
  };
  const Case cases[] = {
      {start, R"({"t":0.000000000,"ev":"start","time_of_day":"12:34:56.78","memory":614400})"},
      {TraceEvent::Of(TraceKind::kMode).WithMode(19), R"({"t":0.000000000,"ev":"mode","mode":19})"},
      {TraceEvent::Of(TraceKind::kFrame).WithN(7).WithMode(3),
       R"({"t":0.000000000,"ev":"frame","n":7,"mode":3})"},
      {cell, R"({"t":1.234567891,"ev":"cell","x":3,"y":24,"ch":219,"attr":10})"},
      {TraceEvent::Of(TraceKind::kCursor).WithX(0).WithY(25),
       R"({"t":0.000000000,"ev":"cursor","x":0,"y":25})"},
      {TraceEvent::Of(TraceKind::kTone).WithHz(104), R"({"t":0.000000000,"ev":"tone","hz":104})"},
      {TraceEvent::Of(TraceKind::kToneOff), R"({"t":0.000000000,"ev":"tone_off"})"},
      {TraceEvent::Of(TraceKind::kRandom).WithValue(0.1),
       R"({"t":0.000000000,"ev":"random","value":0.10000000000000001})"},
      {draw, R"({"t":0.000000000,"ev":"random","value":17,"n":320})"},
      {TraceEvent::Of(TraceKind::kRandomize), R"({"t":0.000000000,"ev":"randomize"})"},
      {alloc, R"({"t":0.000000000,"ev":"alloc","size":9556,"ok":false})"},
      {open, R"({"t":0.000000000,"ev":"open","name":"DAZAREVI.DAT","access":2,"error":2})"},
      {read, R"({"t":0.000000000,"ev":"read","requested":9556,"got":100,"error":0})"},
      {TraceEvent::Of(TraceKind::kClose), R"({"t":0.000000000,"ev":"close","error":0})"},
      {TraceEvent::Of(TraceKind::kBreak), R"({"t":0.000000000,"ev":"break"})"},
      {TraceEvent::Of(TraceKind::kTerminate), R"({"t":0.000000000,"ev":"terminate"})"},
      {exit, R"({"t":20.000000000,"ev":"exit","status":255})"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTraceLine(c.event), c.line);
}

// Each byte of a malformed sequence becomes its own U+FFFD, so the two-byte cut sequence gives two
// and the three-byte surrogate three. 0x7F is escaped too, though JSON does not demand it.
TEST(TraceJson, ConsoleTextIsEscapedUtf8) {
  struct Case {
    const char* text;
    const char* json;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a \"quoted\" \\ back", R"("a \"quoted\" \\ back")"},
      {"line\n", R"("line\n")"},
      {"\r\t\b", R"("\r\t\b")"},
      {"\x01\x1F\x7F", R"("\u0001\u001f\u007f")"},
      {"\xE2\x96\x91 \xC3\xA9", "\"\xE2\x96\x91 \xC3\xA9\""},        // U+2591, U+00E9 kept
      {"\xFF", "\"\xEF\xBF\xBD\""},                                  // not UTF-8: U+FFFD
      {"\xE2\x96", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // a cut sequence
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // an overlong form
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
  };
  for (const Case& c : cases) {
    // The function appends, so each case starts from an empty string.
    std::string out;
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, c.json) << c.text;
  }
}

TEST(TraceJson, SecondsKeepEveryNanosecond) {
  EXPECT_EQ(FormatSeconds(0), "0.000000000");
  EXPECT_EQ(FormatSeconds(1), "0.000000001");
  EXPECT_EQ(FormatSeconds(86'399'999'999'999), "86399.999999999");
  // The sign is written once, before the whole part, and the fraction stays positive.
  EXPECT_EQ(FormatSeconds(-1'500'000'000), "-1.500000000");
}

TEST(TraceJson, RealsReadBackExactly) {
  // Includes the largest double below 1, the smallest normal one and the smallest subnormal, where
  // too few digits would read back as a neighbouring value.
  for (double v : {0.0, 1.0, 0.1, 1.0 / 3.0, 0.9999999999999999, 2.2250738585072014e-308,
                   0.5772156649015329, 5e-324}) {
    std::string text = FormatReal(v);
    // Exact equality is intended; EXPECT_DOUBLE_EQ would let a few units in the last place slip
    // by.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
}

}  // namespace
}  // namespace host
