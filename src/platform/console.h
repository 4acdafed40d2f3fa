// The run-time library's console: a window of 80 x 25 over the whole screen, positions from 1,
// one character written at the cursor in the current attribute and shown at once, wrap after
// column 80, scroll at the bottom, CR and LF. Until the first mode switch the console is bound
// to the screen the program was started on, which for this program on a modern machine is the
// user's terminal: its text goes to the host as UTF-8. From the first switch on it writes to
// the emulated text memory. The attribute starts as 07h (light grey on black), the attribute of a
// freshly cleared text screen, since a terminal's cell under the cursor cannot be read.
//
// The cursor is the BIOS cursor (INT 10h AH=02h sets it too), rows and columns from 0 here.
#pragma once

#include <cstdint>
#include <span>

#include "platform/host.h"
#include "platform/trace_sink.h"

namespace platform {

class Console {
 public:
  // `text_memory` is the B800h segment (kTextColumns * kTextRows cells at least); it must outlive
  // the console.
  Console(Host& host, TraceSink trace, std::span<std::uint8_t> text_memory)
      : host_(host), trace_(trace), text_memory_(text_memory) {}

  // The window's calls, positions from 1. A position outside the window is ignored.
  void GotoXY(int column, int row, std::int64_t now_ns);
  int WhereX() const { return column_ + 1; }
  int WhereY() const { return row_ + 1; }
  // attribute := (attribute AND 70h) OR colour.
  void TextColor(int colour) { attribute_ = (attribute_ & 0x70) | (colour & 0x0F); }
  // Writes one character at the cursor and advances (no time cost, no break check: the
  // machine adds those).
  void Put(std::uint8_t ch, std::int64_t now_ns);

  // The BIOS cursor, from 0. A row past the last (25 and up) takes the cursor off the screen.
  void SetCursor(int row, int column, std::int64_t now_ns);
  // A mode switch: the cursor goes home and the console writes to the emulated screen from now on.
  void BindToScreen();

  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  int attribute() const { return attribute_; }
  bool on_terminal() const { return on_terminal_; }

 private:
  void Scroll();
  void ToTerminal(std::uint8_t ch, std::int64_t now_ns);

  Host& host_;
  TraceSink trace_;
  std::span<std::uint8_t> text_memory_;
  int row_ = 0, column_ = 0;
  int attribute_ = 0x07;
  bool on_terminal_ = true;
};

}  // namespace platform
