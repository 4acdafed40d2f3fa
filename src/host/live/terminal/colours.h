// Colours for the terminal, as deep as it says it takes them: 24-bit where COLORTERM says
// "truecolor" or "24bit", else xterm's 256-colour palette where TERM names a 256-colour
// terminal, else the 16 ANSI colours, each colour the palette's nearest (by a weighted RGB
// distance in the 256-colour palette, in Oklab with the hue kept among the 16). NO_COLOR (set and
// not empty) shows the text screen as plain characters; pictures, which are nothing but colour,
// keep theirs.
#pragma once

#include <cstdint>
#include <string>

namespace host {

enum class ColourDepth { k16, k256, kTrue };

struct TerminalColours {
  ColourDepth depth = ColourDepth::k16;
  bool text_in_colour = true;
  bool operator==(const TerminalColours&) const = default;
};

// The colours for a terminal with these TERM, COLORTERM and NO_COLOR values (null: unset).
TerminalColours TerminalColoursFor(const char* term, const char* colorterm, const char* no_color);

// The index (16-255) of xterm's palette nearest `rgb` (0xRRGGBB): its 6 x 6 x 6 cube or its 24
// greys; the first 16, which each terminal sets its own way, are left out.
int Nearest256(std::uint32_t rgb);
std::uint32_t Palette256Colour(int index);  // 0xRRGGBB of xterm's palette entry (0-255)

// The ANSI colour (0-7, 8-15 bright) nearest `rgb`, taking the 16 as the VGA's own colours
// (ANSI order: black, red, green, brown, blue, magenta, cyan, light grey; then the bright ones).
// Nearest in Oklab, a muted colour's chroma raised first: the logo's grey-greens come out green
// and light green, not grey and white; greys stay greys.
int Nearest16(std::uint32_t rgb);
std::uint32_t Ansi16Colour(int index);  // 0xRRGGBB

// The colour a terminal of `depth` shows for `rgb`: itself in 24-bit, else its nearest.
std::uint32_t ShownColour(std::uint32_t rgb, ColourDepth depth);

// Appends the SGR sequence that sets the foreground (or background) to `rgb` at `depth`.
void AppendColour(std::string& out, bool foreground, std::uint32_t rgb, ColourDepth depth);

}  // namespace host
