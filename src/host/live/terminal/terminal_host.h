// The terminal host: the intro drawn in the terminal it was started from, for a machine with no
// display.
//
// The text screen, wherever the terminal has its 80 columns, is drawn as what it is: the
// characters (code page 437 as Unicode) in their colours, the terminal's cursor standing for
// the VGA's; centred, and in fewer than 25 rows from its top (the intro's text lies on rows 4
// to 13), the bottom rows dropped. Anything else is a picture of two pixels in each character
// cell, one above the other, as an upper half block (U+2580): its foreground the upper pixel,
// its background the lower; the largest 4:3 picture that fits the terminal (cells are taken
// as twice as tall as wide), centred. Where it has fewer pixels than the frame, each shows a
// lone lit pixel it covers whole (so that every star stays lit), else their mean (CellScaler).
// Either is redrawn at most ~30 times a second, sending only the cells that changed, and laid out
// afresh whenever the terminal changes its size, down to a single cell.
//
// Colours go out as deep as the terminal says it takes them: 24-bit, xterm's 256 colours or
// the 16 ANSI colours; NO_COLOR shows the text screen as plain characters
// (host/live/terminal/colours.h).
//
// Console text before the first mode switch is printed as usual; the picture then takes the
// terminal's alternate screen, with the cursor hidden and the keyboard's echo off, and every
// end of the run gives the terminal back as it was (settings, colours, cursor, the main
// screen), where the last text screen's lines then stay (run_edges.h). Ctrl+Z gives it back the
// same way and stops the program; `fg` takes it again and redraws at once. A stopped run picks
// up where it stopped: the pacer moves its origin by the time the stop took
// (host/common/pacer.h), so no frame is skipped and none hurried, and from there the emulated
// clock keeps the wall's pace again. The speaker plays through SDL audio as in the window (its
// stream starts afresh after a stop). Keys: Esc quits; Ctrl+C (the terminal's SIGINT) is DOS's
// Ctrl-C break request.
#pragma once

#include "host/common/font.h"
#include "host/live/host_select.h"
#include "platform/machine.h"

namespace host {

// Runs the intro in the terminal: `terminal_fd` is where the picture goes (the controlling
// terminal, or standard error when that is one). Returns the intro's exit status with the
// terminal restored.
int RunTerminalHost(const HostSettings& settings, const platform::MachineConfig& config,
                    const Font& font, int terminal_fd);

}  // namespace host
