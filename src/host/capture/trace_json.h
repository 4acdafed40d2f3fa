// The recorder's trace: one JSON object a line (JSON Lines) per platform event, in emulated-time
// order. Every object starts with "t" (seconds since the program started, to the nanosecond)
// and "ev" (the event's name), then the event's own fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace host {

// The event's name in the trace: "start", "mode", "frame", "console", "cell", "cursor", "tone",
// "tone_off", "random", "randomize", "alloc", "free", "open", "read", "close", "break",
// "terminate", "exit".
std::string_view TraceEventName(platform::TraceKind kind);

// One trace line for `event`, without the line end.
std::string FormatTraceLine(const platform::TraceEvent& event);

// Appends `text` as a JSON string (quotes included). Bytes that are not valid UTF-8 become
// U+FFFD, control characters \uXXXX escapes, so the result is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text);

// Nanoseconds as decimal seconds with all nine fraction digits: "12.345678901".
std::string FormatSeconds(std::int64_t ns);

// A real with 17 significant digits, enough to read back the same double.
std::string FormatReal(double value);

}  // namespace host
