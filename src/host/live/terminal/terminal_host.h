// The terminal host: the intro drawn in the terminal it was started from, for a machine with no
// display. A picture shows two pixels in each character cell, one above the other, as an upper
// half block (U+2580) in 24-bit ANSI colours: its foreground the upper pixel, its background
// the lower. The frame is scaled down by area to the largest 4:3 picture that fits the
// terminal (cells are taken as twice as tall as wide), centred. The text screen, where the
// terminal has room for its 80 x 25 cells, is drawn as what it is: the characters (code page
// 437 as Unicode) in their colours, the terminal's cursor standing for the VGA's. Either is
// redrawn at most ~30 times a second, sending only the cells that changed.
//
// Console text before the first mode switch is printed as usual; the picture then takes the
// terminal's alternate screen, with the cursor hidden and the keyboard's echo off, and every
// end of the run gives the terminal back as it was (colours, cursor, the main screen). The
// speaker plays through SDL audio as in the window.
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
