/*
 * Turns one platform event into one line of JSON text. FormatTraceLine builds the line in a Line
 * object, whose constructor writes the time and the event's name; a switch on the kind then
 * appends that kind's own fields, and Done closes the object. Strings pass through
 * AppendJsonString, which copies only well-formed UTF-8 as Utf8Length judges it. Nothing is kept
 * between calls, so a line depends on its event alone.
 */
#include "host/capture/trace_json.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace host {

namespace {

using platform::TraceKind;

// The object under construction, kept open until Done. Each setter returns the Line itself, so
// calls chain and fields appear in call order. Keys are written unescaped and not checked for
// repeats, so they must be plain, distinct literals.
class Line {
 public:
  // Since "t" and "ev" are already in place, Key can put a comma before every later field without
  // asking whether it is the first.
  explicit Line(const platform::TraceEvent& event) {
    out_ = "{\"t\":" + FormatSeconds(event.time_ns) + ",\"ev\":\"";
    out_ += TraceEventName(event.kind);
    out_ += '"';
  }
  Line& Int(const char* key, std::int64_t v) {
    Key(key);
    out_ += std::to_string(v);
    return *this;
  }
  Line& Bool(const char* key, bool v) {
    Key(key);
    out_ += v ? "true" : "false";
    return *this;
  }
  Line& Text(const char* key, std::string_view v) {
    Key(key);
    AppendJsonString(out_, v);
    return *this;
  }
  Line& Real(const char* key, double v) {
    Key(key);
    out_ += FormatReal(v);
    return *this;
  }
  // Moves the buffer out, so it must be the last call on a Line.
  std::string Done() { return std::move(out_) + "}"; }

 private:
  void Key(const char* key) {
    out_ += ",\"";
    out_ += key;
    out_ += "\":";
  }
  std::string out_;
};

// Length of the valid UTF-8 sequence at text[at], or 0 if there is none.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(at);
  std::size_t length;
  char32_t min;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only code points past
  // 0x10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which would otherwise read past the end of a cut-off sequence.
  if (text.size() - at < length) return 0;
  // The mask keeps the lead's payload bits: 0x0F for three bytes. E2 82 AC gives 0x2, then 0x82,
  // then 0x20AC.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(at + i) & 0x3F);
  }
  // Rejects what the lead byte cannot show: overlong forms such as E0 80 80, and surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string_view TraceEventName(TraceKind kind) {
  switch (kind) {
    case TraceKind::kStart:
      return "start";
    case TraceKind::kMode:
      return "mode";
    case TraceKind::kFrame:
      return "frame";
    case TraceKind::kConsole:
      return "console";
    case TraceKind::kCell:
      return "cell";
    case TraceKind::kCursor:
      return "cursor";
    case TraceKind::kTone:
      return "tone";
    case TraceKind::kToneOff:
      return "tone_off";
    case TraceKind::kRandom:
      return "random";
    case TraceKind::kRandomize:
      return "randomize";
    case TraceKind::kAlloc:
      return "alloc";
    case TraceKind::kFree:
      return "free";
    case TraceKind::kOpen:
      return "open";
    case TraceKind::kRead:
      return "read";
    case TraceKind::kClose:
      return "close";
    case TraceKind::kBreak:
      return "break";
    case TraceKind::kTerminate:
      return "terminate";
    case TraceKind::kExit:
      return "exit";
  }
  // Reached only by a value that is none of the enumerators above.
  return "unknown";
}

std::string FormatTraceLine(const platform::TraceEvent& e) {
  Line line(e);
  switch (e.kind) {
    case TraceKind::kStart:
      line.Text("time_of_day", e.text).Int("memory", e.size);
      break;
    case TraceKind::kMode:
      line.Int("mode", e.mode);
      break;
    case TraceKind::kFrame:
      line.Int("n", e.n).Int("mode", e.mode);
      break;
    case TraceKind::kConsole:
      line.Text("text", e.text);
      break;
    case TraceKind::kCell:
      line.Int("x", e.x).Int("y", e.y).Int("ch", e.ch).Int("attr", e.attr);
      break;
    case TraceKind::kCursor:
      line.Int("x", e.x).Int("y", e.y);
      break;
    case TraceKind::kTone:
      line.Int("hz", e.hz);
      break;
    case TraceKind::kRandom:
      // An integer draw drops any fraction and adds "n"; a real draw has no "n".
      if (e.integer_draw) {
        line.Int("value", static_cast<std::int64_t>(e.value)).Int("n", e.n);
      } else {
        line.Real("value", e.value);
      }
      break;
    case TraceKind::kAlloc:
      line.Int("size", e.size).Bool("ok", e.ok);
      break;
    case TraceKind::kFree:
      line.Int("size", e.size);
      break;
    case TraceKind::kOpen:
      line.Text("name", e.text).Int("access", e.access).Int("error", e.error);
      break;
    case TraceKind::kRead:
      line.Int("requested", e.requested).Int("got", e.got).Int("error", e.error);
      break;
    case TraceKind::kClose:
      line.Int("error", e.error);
      break;
    case TraceKind::kExit:
      line.Int("status", e.status);
      break;
    case TraceKind::kToneOff:
    case TraceKind::kRandomize:
    case TraceKind::kBreak:
    case TraceKind::kTerminate:
      break;
  }
  return line.Done();
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    std::size_t length = Utf8Length(text, at);
    // Skips a single byte, so that text after a broken sequence survives: E2 82 41 becomes two
    // U+FFFD and "A".
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++at;
      continue;
    }
    if (length > 1) {
      out.append(text.substr(at, length));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\b') {
      out += "\\b";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
    at += length;
  }
  out += '"';
}

std::string FormatSeconds(std::int64_t ns) {
  char text[40];
  const char* sign = ns < 0 ? "-" : "";
  // Negating as unsigned is defined even for the lowest int64. The separate sign survives a zero
  // whole part: -500,000,000 gives "-0.500000000".
  std::uint64_t magnitude =
      ns < 0 ? -static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%09" PRIu64, sign, magnitude / 1'000'000'000,
                magnitude % 1'000'000'000);
  return text;
}

// NaN becomes null too. Whole values print without a point: 3.0 gives "3".
std::string FormatReal(double value) {
  if (!std::isfinite(value)) return "null";  // JSON has no infinities
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace host
