#include "host/live/terminal/terminal_host.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "host/common/geometry.h"
#include "host/common/render.h"
#include "host/common/scaler.h"
#include "host/common/terminal.h"
#include "host/live/frame_slot.h"
#include "host/live/presenter.h"
#include "host/live/session.h"
#include "host/live/speaker_stream.h"
#include "host/live/terminal/ansi.h"

namespace host {

namespace {

constexpr auto kPresentPeriod = std::chrono::milliseconds(33);  // at most ~30 pictures a second
constexpr auto kIdleWait = std::chrono::milliseconds(250);

void WriteAll(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a terminal gone away loses the picture; the run goes on
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The terminal's side of the machine: wakes the presenting thread through a condition variable.
class TerminalPresenter final : public Presenter {
 public:
  using Presenter::Presenter;

  // The presenting thread: waits until something happened or `timeout` has passed.
  void WaitForWake(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    woken_.wait_for(lock, timeout, [&] { return wake_; });
    wake_ = false;
  }

 private:
  void Wake() override {
    {
      std::lock_guard lock(mutex_);
      wake_ = true;
    }
    woken_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable woken_;
  bool wake_ = false;
};

// The terminal while it shows the picture: the alternate screen, no cursor, no echo.
// Leave (or the destructor) gives it back as it was.
class PictureScreen {
 public:
  explicit PictureScreen(int fd) : fd_(fd) {}
  ~PictureScreen() { Leave(); }
  PictureScreen(const PictureScreen&) = delete;
  PictureScreen& operator=(const PictureScreen&) = delete;

  void Enter() {
    if (entered_) return;
    entered_ = true;
    if (::isatty(fd_) && ::tcgetattr(fd_, &saved_) == 0) {
      struct termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
      termios_changed_ = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
    }
    WriteAll(fd_, "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J");
  }
  void Leave() {
    if (!entered_) return;
    entered_ = false;
    WriteAll(fd_, "\x1b[0m\x1b[?25h\x1b[?1049l");
    if (termios_changed_) ::tcsetattr(fd_, TCSADRAIN, &saved_);
    termios_changed_ = false;
  }
  bool entered() const { return entered_; }

 private:
  int fd_;
  bool entered_ = false;
  bool termios_changed_ = false;
  struct termios saved_ {};
};

// Draws frames into the terminal and sends only what changed: the text screen as characters
// where the terminal holds 80 x 25 of them, anything else as a picture of half blocks.
class TerminalPainter {
 public:
  TerminalPainter(int fd, const Font& font) : fd_(fd), font_(font) {}

  // Shows `frame` if it looks different from the one shown; with null, redraws only when the
  // terminal changed its size.
  void Paint(const platform::Frame* frame);

 private:
  enum class Way { kNone, kPicture, kText };
  PixelSize TerminalSize() const;
  void PaintPicture(const platform::Frame& frame, PixelSize terminal);

  int fd_;
  const Font& font_;
  FrameCopy shown_frame_;
  Way way_ = Way::kNone;
  PixelSize terminal_size_;
  IndexedImage indices_;
  std::vector<std::uint8_t> rgb_, scaled_;
  std::unique_ptr<AreaScaler> scaler_;
  PixelSize scaled_size_;
  std::optional<HalfBlockPicture> shown_picture_;
  std::optional<TextScreen> shown_text_;
  std::string out_;
};

PixelSize TerminalPainter::TerminalSize() const {
  struct winsize size {};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    return {size.ws_col, size.ws_row};
  }
  return {80, 24};
}

void TerminalPainter::Paint(const platform::Frame* frame) {
  PixelSize terminal = TerminalSize();
  bool resized = terminal.width != terminal_size_.width || terminal.height != terminal_size_.height;
  if (frame != nullptr) {
    if (!resized && !shown_frame_.empty() && FramesLookAlike(*frame, shown_frame_.view())) return;
    shown_frame_.Assign(*frame);
  } else if (!resized || shown_frame_.empty()) {
    return;
  }
  platform::Frame shown = shown_frame_.view();
  Way way = shown.mode == platform::kModeText && terminal.width >= platform::kTextColumns &&
                    terminal.height >= platform::kTextRows
                ? Way::kText
                : Way::kPicture;
  out_.clear();
  if (resized || way != way_) {
    terminal_size_ = terminal;
    way_ = way;
    shown_picture_.reset();
    shown_text_.reset();
    out_ += "\x1b[0m\x1b[?25l\x1b[2J";
  }
  if (way == Way::kText) {
    TextScreen next = ToTextScreen(shown);
    AppendTextUpdate(shown_text_ ? &*shown_text_ : nullptr, next,
                     (terminal.height - platform::kTextRows) / 2 + 1,
                     (terminal.width - platform::kTextColumns) / 2 + 1, out_);
    shown_text_ = std::move(next);
  } else {
    PaintPicture(shown, terminal);
  }
  WriteAll(fd_, out_);
}

void TerminalPainter::PaintPicture(const platform::Frame& frame, PixelSize terminal) {
  RenderIndices(frame, font_, indices_);
  if (indices_.width == 0) return;
  PixelSize cells = TerminalPictureCells(terminal.width, terminal.height);
  PixelSize target{cells.width, cells.height * 2};
  if (!scaler_ || scaler_->src_width() != indices_.width ||
      scaler_->src_height() != indices_.height || target.width != scaled_size_.width ||
      target.height != scaled_size_.height) {
    scaler_ =
        std::make_unique<AreaScaler>(indices_.width, indices_.height, target.width, target.height);
    scaled_size_ = target;
  }
  rgb_.resize(indices_.pixels.size() * 3);
  IndicesToRgb(indices_.pixels, frame.dac, rgb_.data());
  scaled_.resize(static_cast<std::size_t>(target.width) * target.height * 3);
  scaler_->Scale(rgb_.data(), scaled_.data());
  HalfBlockPicture next = ToHalfBlocks(scaled_.data(), target.width, target.height);
  AppendPictureUpdate(shown_picture_ ? &*shown_picture_ : nullptr, next,
                      (terminal.height - cells.height) / 2 + 1,
                      (terminal.width - cells.width) / 2 + 1, out_);
  shown_picture_ = std::move(next);
}

}  // namespace

int RunTerminalHost(const HostSettings& settings, const platform::MachineConfig& config,
                    const Font& font, int terminal_fd) {
  LiveSession session(settings.audio);
  TerminalPresenter presenter(session.speaker());
  IntroThread intro(presenter, session.pacer(), config);
  int status = 0;
  {
    PictureScreen screen(terminal_fd);
    TerminalPainter painter(terminal_fd, font);
    FrameCopy frame;
    auto next_present = std::chrono::steady_clock::now();
    while (!presenter.finished()) {
      presenter.WaitForWake(kIdleWait);
      if (presenter.finished()) break;
      if (!presenter.mode_switched()) continue;
      screen.Enter();
      std::this_thread::sleep_until(next_present);
      bool fresh = presenter.slot().Take(frame);
      platform::Frame view = frame.view();
      painter.Paint(fresh ? &view : nullptr);
      next_present = std::chrono::steady_clock::now() + kPresentPeriod;
    }
    status = intro.Join();
  }  // the terminal is given back here, before the audio closes
  return status;
}

}  // namespace host
