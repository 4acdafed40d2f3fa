#include "platform/console.h"

#include <algorithm>
#include <string>

#include "platform/cp437.h"

namespace platform {

void Console::GotoXY(int column, int row, std::int64_t now_ns) {
  if (column < 1 || column > kTextColumns || row < 1 || row > kTextRows) return;
  SetCursor(row - 1, column - 1, now_ns);
}

void Console::SetCursor(int row, int column, std::int64_t now_ns) {
  row_ = row;
  column_ = column;
  trace_.Emit(TraceEvent::Of(TraceKind::kCursor).WithX(column).WithY(row), now_ns);
}

void Console::BindToScreen() {
  row_ = column_ = 0;
  on_terminal_ = false;
}

void Console::Put(std::uint8_t ch, std::int64_t now_ns) {
  if (on_terminal_) ToTerminal(ch, now_ns);
  // A cursor that stands off the screen comes back to the last row.
  if (row_ >= kTextRows) row_ = kTextRows - 1;
  switch (ch) {
    case '\r':
      column_ = 0;
      return;
    case '\n':
      if (++row_ == kTextRows) Scroll();
      return;
    case 0x07:  // bell: the console beeps; nothing is drawn
      return;
    case 0x08:
      if (column_ > 0) --column_;
      return;
    default:
      break;
  }
  if (!on_terminal_) {
    std::size_t at = static_cast<std::size_t>(row_ * kTextColumns + column_) * 2;
    text_memory_[at] = ch;
    text_memory_[at + 1] = static_cast<std::uint8_t>(attribute_);
    trace_.Emit(
        TraceEvent::Of(TraceKind::kCell).WithX(column_).WithY(row_).WithCh(ch).WithAttr(attribute_),
        now_ns);
  }
  if (++column_ == kTextColumns) {
    column_ = 0;
    if (++row_ == kTextRows) Scroll();
  }
}

// Moves the window's rows up by one and blanks the last in the current attribute.
void Console::Scroll() {
  row_ = kTextRows - 1;
  if (on_terminal_) return;
  constexpr std::size_t kRowBytes = kTextColumns * 2;
  std::copy(text_memory_.begin() + kRowBytes, text_memory_.begin() + kRowBytes * kTextRows,
            text_memory_.begin());
  for (std::size_t i = kRowBytes * (kTextRows - 1); i < kRowBytes * kTextRows; i += 2) {
    text_memory_[i] = ' ';
    text_memory_[i + 1] = static_cast<std::uint8_t>(attribute_);
  }
}

// A carriage return is left to the terminal's own line discipline: a line end is "\n".
void Console::ToTerminal(std::uint8_t ch, std::int64_t now_ns) {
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
  trace_.Emit(TraceEvent::Of(TraceKind::kConsole).WithText(text), now_ns);
}

}  // namespace platform
