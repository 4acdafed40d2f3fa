// The console font files a native host reads the text screen's font from (gzip'd or not).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/common/font.h"

namespace host {

// Larger font files are refused: console fonts are a few kilobytes.
inline constexpr std::size_t kMaxFontFileBytes = 1 << 20;

// The whole file at `path`, inflated when it is gzip'd (a plain file is read as it is). Empty,
// with the reason in `error`, when it cannot be read or is larger than kMaxFontFileBytes.
std::optional<std::vector<std::uint8_t>> ReadMaybeGzipped(const std::string& path,
                                                          std::string* error);

std::optional<Font> LoadFontFile(const std::string& path, std::string* error);

// The font for the text screen: the file VORINTRO_FONT names when it is set (and only that),
// else default8x16.psf.gz of the console-data package, else console-setup's Uni2-VGA16.psf.gz,
// each looked for in /usr/share/consolefonts, /usr/share/kbd/consolefonts and
// /lib/kbd/consolefonts. Empty, with one line saying what failed in `error`, when none loads.
// `path_used`, if given, receives the file that was loaded.
std::optional<Font> FindTextFont(std::string* error, std::string* path_used = nullptr);

}  // namespace host
