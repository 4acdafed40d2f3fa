#include "host/live/terminal/run_edges.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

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
  std::string keys = std::move(cut_off_);
  cut_off_.clear();
  char buffer[256];
  ssize_t n = 0;
  std::size_t before = keys.size();
  while ((n = ::read(fd_, buffer, sizeof buffer)) > 0)
    keys.append(buffer, static_cast<std::size_t>(n));
  auto now = std::chrono::steady_clock::now();
  if (keys.size() > before) came_at_ = now;
  // A sequence cut off keeps its bytes for the next read, until nothing has come for a while:
  // then an ESC alone is the key.
  std::size_t whole = WholeKeysLength(keys);
  if (whole < keys.size() && now - came_at_ < kEscapeWait) {
    cut_off_ = keys.substr(whole);
    keys.resize(whole);
  } else if (whole < keys.size() && keys.substr(whole) == "\x1b") {
    keys.resize(whole);
    intro.RequestTerminate();
    typed.ends = true;
  }
  if (keys.find('\x03') != std::string::npos) {
    intro.PressCtrlC();
    typed.ends = true;
  }
  typed.actions = TerminalActions(keys);
  return typed;
}

std::chrono::milliseconds TerminalKeys::WaitAtMost(std::chrono::milliseconds idle) const {
  if (cut_off_.empty()) return idle;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(came_at_ + kEscapeWait -
                                                           std::chrono::steady_clock::now());
  return std::clamp(left, std::chrono::milliseconds(1), idle);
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
