#include "host/live/terminal/run_edges.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

#include "host/live/seekable_intro.h"
#include "platform/cp437.h"

namespace host {

TerminalKeys::TerminalKeys()
    : fd_(::open("/dev/tty", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {}

TerminalKeys::~TerminalKeys() {
  if (fd_ >= 0) ::close(fd_);
}

int TerminalKeys::WaitableFd() const {
  return fd_ >= 0 && ::tcgetpgrp(fd_) == ::getpgrp() ? fd_ : -1;
}

TerminalKeys::Typed TerminalKeys::Read(SeekableIntro& intro) {
  Typed typed;
  // A read from the terminal by a job in the background would stop it (SIGTTIN).
  if (fd_ < 0 || ::tcgetpgrp(fd_) != ::getpgrp()) return typed;
  char buffer[64];
  ssize_t n = 0;
  while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
    std::string_view keys(buffer, static_cast<std::size_t>(n));
    if (keys.find('\x03') != std::string_view::npos) {
      intro.PressCtrlC();
      typed.ends = true;
    }
    if (keys == "\x1b") {
      intro.RequestTerminate();
      typed.ends = true;
    }
    for (PlayerAction action : TerminalActions(keys)) typed.actions.push_back(action);
  }
  return typed;
}

std::string FinalScreenLines(const platform::Frame& frame) {
  std::string text;
  if (frame.mode != platform::kModeText || frame.cells == nullptr) return text;
  std::string blank_rows;  // held until a row with something on it follows them
  for (int row = 0; row < platform::kTextRows; ++row) {
    std::u32string line;
    for (int column = 0; column < platform::kTextColumns; ++column) {
      char32_t ch =
          platform::Cp437ToUnicode(frame.cells[(row * platform::kTextColumns + column) * 2]);
      line += ch == 0 ? U' ' : ch;
    }
    line.erase(line.find_last_not_of(U' ') + 1);
    if (line.empty()) {
      if (!text.empty()) blank_rows += '\n';
      continue;
    }
    text += blank_rows;
    blank_rows.clear();
    for (char32_t ch : line) platform::AppendUtf8(text, ch);
    text += '\n';
  }
  return text;
}

}  // namespace host
