#include "host/live/terminal/terminal_host.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "host/common/fatal_signals.h"
#include "host/common/geometry.h"
#include "host/common/render.h"
#include "host/common/speaker_stream.h"
#include "host/common/tty.h"
#include "host/common/write_all.h"
#include "host/live/frame_slot.h"
#include "host/live/presenter.h"
#include "host/live/seekable_intro.h"
#include "host/live/session.h"
#include "host/live/terminal/ansi.h"
#include "host/live/terminal/cell_scaler.h"
#include "host/live/terminal/colours.h"
#include "host/live/terminal/run_edges.h"
#include "host/live/terminal/terminal_signals.h"

namespace host {

namespace {

constexpr auto kPresentPeriod = std::chrono::milliseconds(33);  // at most ~30 pictures a second
constexpr auto kIdleWait = std::chrono::milliseconds(250);

// The terminal's side of the machine: wakes the presenting thread through the signals' pipe,
// so that a frame and a signal wake it alike.
class TerminalPresenter final : public Presenter {
 public:
  TerminalPresenter(SpeakerStream& speaker, TerminalSignals& signals)
      : Presenter(speaker), signals_(signals) {}

 private:
  void Wake() override { signals_.Wake(); }

  TerminalSignals& signals_;
};

// Whether this process's group has the terminal `fd` (its job is the shell's foreground one);
// true for a descriptor that is no terminal.
bool InForeground(int fd) {
  pid_t group = ::tcgetpgrp(fd);
  return group < 0 || group == ::getpgrp();
}

// While it lives, SIGTTOU is ignored: the terminal is given back even when the shell has
// already taken it (a wrapper that stopped at once at Ctrl+Z), instead of stopping the
// process half way through.
class TtouIgnored {
 public:
  TtouIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, &previous_);
  }
  ~TtouIgnored() { sigaction(SIGTTOU, &previous_, nullptr); }
  TtouIgnored(const TtouIgnored&) = delete;
  TtouIgnored& operator=(const TtouIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};

// The terminal while it shows the picture: the alternate screen, no cursor, no echo. The
// settings are taken as the user had them when it is made; Leave (or the destructor) gives
// them back with the main screen, Enter takes the terminal (again, after a stop).
class PictureScreen {
 public:
  static constexpr char kGiveBack[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

  explicit PictureScreen(int fd) : fd_(fd) {
    saved_valid_ = ::isatty(fd_) && ::tcgetattr(fd_, &saved_) == 0;
  }
  ~PictureScreen() { Leave(); }
  PictureScreen(const PictureScreen&) = delete;
  PictureScreen& operator=(const PictureScreen&) = delete;

  void Enter() {
    if (entered_) return;
    entered_ = true;
    if (saved_valid_) {
      struct termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ECHOCTL);
      termios_changed_ = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
    }
    if (saved_valid_) fatal_guard_.emplace(fd_, saved_, kGiveBack);
    WriteAll(fd_, "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J");
  }
  void Leave() {
    if (!entered_) return;
    entered_ = false;
    TtouIgnored ttou;
    WriteAll(fd_, kGiveBack);
    if (termios_changed_) ::tcsetattr(fd_, TCSADRAIN, &saved_);
    termios_changed_ = false;
    fatal_guard_.reset();
  }
  bool entered() const { return entered_; }

 private:
  int fd_;
  bool saved_valid_ = false;
  bool entered_ = false;
  bool termios_changed_ = false;
  struct termios saved_ {};
  std::optional<FatalSignalTerminal> fatal_guard_;  // the same, should a signal end the process
};

// Draws frames into the terminal and sends only what changed, laid out by LayOutTerminal.
class TerminalPainter {
 public:
  TerminalPainter(int fd, const Font& font, TerminalColours colours)
      : fd_(fd), font_(font), colours_(colours) {}

  // Shows `frame` if it looks different from the one shown; with null, redraws the last one
  // only when the terminal changed its size or Forget was called.
  void Paint(const platform::Frame* frame);
  // The terminal's screen is unknown (after a stop): the next Paint draws everything.
  void Forget() { forgotten_ = true; }

 private:
  PixelSize TerminalSize() const;
  void PaintPicture(const platform::Frame& frame, const TerminalLayout& layout);

  int fd_;
  const Font& font_;
  TerminalColours colours_;
  FrameCopy shown_frame_;
  TerminalLayout layout_;
  PixelSize terminal_size_;
  bool forgotten_ = true;
  IndexedImage indices_;
  std::array<std::uint32_t, 256> colours_of_index_{};
  std::vector<std::uint32_t> scaled_;
  std::optional<CellScaler> scaler_;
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
  bool redraw = resized || forgotten_;
  if (frame != nullptr) {
    if (!redraw && !shown_frame_.empty() && FramesLookAlike(*frame, shown_frame_.view())) return;
    shown_frame_.Assign(*frame);
  } else if (!redraw || shown_frame_.empty()) {
    return;
  }
  platform::Frame shown = shown_frame_.view();
  TerminalLayout layout =
      LayOutTerminal(shown.mode == platform::kModeText, terminal.width, terminal.height);
  out_.clear();
  if (redraw || layout != layout_) {
    terminal_size_ = terminal;
    layout_ = layout;
    forgotten_ = false;
    shown_picture_.reset();
    shown_text_.reset();
    out_ += "\x1b[0m\x1b[?25l\x1b[2J";
  }
  if (layout.way == TerminalLayout::Way::kText) {
    TextScreen next = ToTextScreen(shown);
    AppendTextUpdate(shown_text_ ? &*shown_text_ : nullptr, next, layout.row, layout.column,
                     layout.rows, colours_, out_);
    shown_text_ = std::move(next);
  } else if (layout.way == TerminalLayout::Way::kPicture) {
    PaintPicture(shown, layout);
  }
  WriteAll(fd_, out_);
}

void TerminalPainter::PaintPicture(const platform::Frame& frame, const TerminalLayout& layout) {
  RenderIndices(frame, font_, indices_);
  if (indices_.width == 0 || frame.dac == nullptr) return;
  PixelSize target{layout.columns, layout.rows * 2};
  if (!scaler_ || scaler_->src_width() != indices_.width ||
      scaler_->src_height() != indices_.height || scaler_->dst_width() != target.width ||
      scaler_->dst_height() != target.height) {
    scaler_.emplace(indices_.width, indices_.height, target.width, target.height);
  }
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* entry = frame.dac + 3 * i;
    colours_of_index_[i] = static_cast<std::uint32_t>(Dac6To8(entry[0])) << 16 |
                           static_cast<std::uint32_t>(Dac6To8(entry[1])) << 8 | Dac6To8(entry[2]);
  }
  scaler_->Scale(indices_.pixels.data(), colours_of_index_, scaled_);
  HalfBlockPicture next = ToHalfBlocks(scaled_, target.width, target.height);
  AppendPictureUpdate(shown_picture_ ? &*shown_picture_ : nullptr, next, layout.row, layout.column,
                      colours_.depth, out_);
  shown_picture_ = std::move(next);
}

// The colours of the terminal the program runs in.
TerminalColours ColoursFromEnvironment() {
  return TerminalColoursFor(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
}

}  // namespace

int RunTerminalHost(const HostSettings& settings, const platform::MachineConfig& config,
                    const Font& font, int terminal_fd) {
  LiveSession session(settings.audio);
  TerminalSignals signals;
  TerminalPresenter presenter(session.speaker(), signals);
  int status = 0;
  {
    PictureScreen screen(terminal_fd);  // the settings as they are before the run changes them
    SeekableIntro intro(presenter, session.pacer(), session.speaker(), config);
    TerminalPainter painter(terminal_fd, font, ColoursFromEnvironment());
    TerminalKeys keys;
    FrameCopy frame;
    auto next_present = std::chrono::steady_clock::now();
    while (!presenter.finished()) {
      signals.Wait(keys.WaitAtMost(kIdleWait), keys.WaitableFd());
      // A job the shell runs in the background reads nothing from the terminal and draws
      // nothing on it (either would stop it): it goes on and takes the terminal once it is
      // the foreground job again.
      bool foreground = InForeground(terminal_fd);
      TerminalKeys::Typed typed;
      if (foreground) typed = keys.Read(intro);
      // Whatever ends the run ends a pause first, so the machine can get there.
      if (typed.ends || SignalBridge::AnyReceived()) session.SetPaused(false);
      for (PlayerAction action : typed.actions) {
        bool paused = session.pacer().paused();
        if (action == PlayerAction::kPause) {
          session.SetPaused(!paused);
        } else if (paused ||
                   (action != PlayerAction::kFrameBack && action != PlayerAction::kFrameForward)) {
          intro.Seek(action);
        }
      }
      if (presenter.finished()) break;
      if (signals.TakeStop()) {
        // Ctrl+Z: the terminal as it was, then stopped until the shell continues the process.
        screen.Leave();
        signals.StopProcess();
        painter.Forget();
        foreground = InForeground(terminal_fd);  // `fg`, or `bg`
      }
      if (signals.TakeContinue()) painter.Forget();  // also after a stop from elsewhere
      signals.TakeResize();                          // Paint looks at the size itself
      if (!presenter.mode_switched() || !foreground) continue;
      screen.Enter();
      std::this_thread::sleep_until(next_present);
      bool fresh = presenter.slot().Take(frame);
      platform::Frame view = frame.view();
      painter.Paint(fresh ? &view : nullptr);
      next_present = std::chrono::steady_clock::now() + kPresentPeriod;
    }
    status = intro.Join();
  }  // the terminal is given back here, before the audio closes
  FrameCopy last;
  if (presenter.FinalFrame(last)) WriteAll(terminal_fd, FinalScreenLines(last.view()));
  return status;
}

}  // namespace host
