// The run-time library's console: a window of 80 x 25 over the whole screen, positions from 1,
// one character written at the cursor in the current attribute and shown at once, wrap after
// column 80, scroll at the bottom, CR and LF. Until the first mode switch the console is bound
// to the screen the program was started on, which for this program on a modern machine is the
// user's terminal: its text goes to the host as UTF-8. The attribute starts as 07h (light grey
// on black), the attribute of a freshly cleared text screen, since a terminal's cell under the
// cursor cannot be read.
#include "platform/cp437.h"
#include "platform/machine.h"

namespace platform {

void Machine::ConsoleGotoXY(int column, int row) {
  NoteActivity();
  if (column < 1 || column > kTextColumns || row < 1 || row > kTextRows) return;
  SetCursor(row - 1, column - 1);
}

void Machine::ConsoleTextColor(int colour) {
  NoteActivity();
  text_attr_ = (text_attr_ & 0x70) | (colour & 0x0F);
}

// One write: the character, the processor's time for it, then a noted Ctrl-Break is acted on.
void Machine::ConsoleWrite(char ch) {
  NoteActivity();
  ConsolePut(static_cast<std::uint8_t>(ch));
  AdvanceBy(kConsoleWriteNs);
  if (break_noted_) Exit(255, {});  // the exit steps write "^C" and a line end
}

void Machine::ConsolePut(std::uint8_t ch) {
  if (console_on_terminal_) ConsoleToTerminal(ch);
  // The cursor is the BIOS cursor; one that stands off the screen comes back to the last row.
  if (cursor_row_ >= kTextRows) cursor_row_ = kTextRows - 1;
  switch (ch) {
    case '\r':
      cursor_column_ = 0;
      return;
    case '\n':
      if (++cursor_row_ == kTextRows) ConsoleScroll();
      return;
    case 0x07:  // bell: the console beeps; nothing is drawn
      return;
    case 0x08:
      if (cursor_column_ > 0) --cursor_column_;
      return;
    default:
      break;
  }
  if (!console_on_terminal_) {
    std::size_t at = static_cast<std::size_t>(cursor_row_ * kTextColumns + cursor_column_) * 2;
    seg_b800_[at] = ch;
    seg_b800_[at + 1] = static_cast<std::uint8_t>(text_attr_);
    Trace(TraceEvent::Of(TraceKind::kCell)
              .WithX(cursor_column_)
              .WithY(cursor_row_)
              .WithCh(ch)
              .WithAttr(text_attr_));
  }
  if (++cursor_column_ == kTextColumns) {
    cursor_column_ = 0;
    if (++cursor_row_ == kTextRows) ConsoleScroll();
  }
}

// Moves the window's rows up by one and blanks the last in the current attribute.
void Machine::ConsoleScroll() {
  cursor_row_ = kTextRows - 1;
  if (console_on_terminal_) return;
  constexpr std::size_t kRowBytes = kTextColumns * 2;
  std::copy(seg_b800_.begin() + kRowBytes, seg_b800_.begin() + kRowBytes * kTextRows,
            seg_b800_.begin());
  for (std::size_t i = kRowBytes * (kTextRows - 1); i < kRowBytes * kTextRows; i += 2) {
    seg_b800_[i] = ' ';
    seg_b800_[i + 1] = static_cast<std::uint8_t>(text_attr_);
  }
}

// A carriage return is left to the terminal's own line discipline: a line end is "\n".
void Machine::ConsoleToTerminal(std::uint8_t ch) {
  std::string text;
  if (ch == '\n') {
    text = "\n";
  } else if (ch == '\r' || ch == 0x07) {
    return;
  } else if (ch == 0x08) {
    text = "\b";
  } else {
    AppendUtf8(text, Cp437ToUnicode(ch));
  }
  host_.OnConsoleText(text);
  Trace(TraceEvent::Of(TraceKind::kConsole).WithText(text));
}

}  // namespace platform
