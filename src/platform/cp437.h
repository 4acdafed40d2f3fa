// Code page 437, the PC's character set, as Unicode: what the text screen shows for each byte.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The code point shown for byte `ch` on the PC's text screen (0x00 shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t ch);
// Appends `ch` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace platform
