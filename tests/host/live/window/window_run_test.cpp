// The window host running the real intro on a private X server: when the window opens, what it
// shows (screenshots of the window against the recorder's frames of the same run, scaled as
// the window scales them), how long the run takes, the speaker through SDL's disk audio driver
// against the recorder's synthesis, and the keys and the close button.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/common/crt_look.h"
#include "host/common/dos_drive.h"
#include "host/common/font.h"
#include "host/common/font_file.h"
#include "host/common/png_encoder.h"
#include "host/common/render.h"
#include "host/common/speaker_stream.h"
#include "host/common/speaker_synth.h"
#include "host/live/frame_slot.h"
#include "host/live/window/sharp_scaler.h"
#include "host/live/window/window_host.h"
#include "host/live/window/window_watch.h"
#include "intro/intro.h"
#include "platform/machine.h"
#include "support/bursts.h"
#include "support/recording_host.h"
#include "support/scratch_dir.h"
#include "support/wait.h"
#include "support/x_server.h"

namespace host {
namespace {

using vorintro_testing::Burst;
using vorintro_testing::Bursts;

using Clock = std::chrono::steady_clock;
using host::ShellWord;
using vorintro_testing::ScratchDir;
using vorintro_testing::WaitUntil;
using vorintro_testing::WindowWatch;
using vorintro_testing::XServer;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kNoon = 12LL * 3600 * kSecond;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

platform::MachineConfig NoonConfig() {
  platform::MachineConfig config;
  config.start_time_of_day_ns = kNoon;  // the same starfield in the window and the recording
  return config;
}

// --- The recorder's view of the same run ------------------------------------------------------

// Runs the intro as the recorder does (no pacing) and keeps its frames within the given
// emulated windows, its end, the switch to mode 13h, and in each mode the longest stretch of
// frames that look alike (the credits' hold, the logo's hold); the recording host under it
// keeps the speaker's changes and the trace.
class Reference final : public vorintro_testing::RecordingHost {
 public:
  struct Window {
    std::int64_t from_ns, to_ns;
  };
  struct Stretch {
    std::int64_t start_ns = 0, end_ns = 0;
    std::int64_t middle() const { return (start_ns + end_ns) / 2; }
    std::int64_t length() const { return end_ns - start_ns; }
  };
  explicit Reference(std::vector<Window> keep = {}) : keep_(std::move(keep)) {}

  void OnFrame(const platform::Frame& frame) override {
    for (const Window& w : keep_) {
      if (frame.time_ns >= w.from_ns && frame.time_ns <= w.to_ns) {
        kept.emplace_back(frame.time_ns, FrameCopy(frame));
        break;
      }
    }
    if (previous_.empty() || !FramesLookAlike(frame, previous_.view())) run_start_ = frame.time_ns;
    Stretch& still = frame.mode == platform::kModeText ? text_still : graphics_still;
    if (frame.time_ns - run_start_ > still.length()) still = {run_start_, frame.time_ns};
    previous_.Assign(frame);
  }
  void OnFinalFrame(const platform::Frame& frame) override { final_frame.Assign(frame); }
  void OnTrace(const platform::TraceEvent& event) override {
    RecordingHost::OnTrace(event);
    if (event.kind == platform::TraceKind::kMode && event.mode == platform::kModeGraphics &&
        graphics_at < 0) {
      graphics_at = event.time_ns;
    }
    if (event.kind == platform::TraceKind::kExit) end_ns = event.time_ns;
  }

  int Run(const platform::MachineConfig& config) { return PlayIntro(config); }

  std::vector<std::pair<std::int64_t, FrameCopy>> kept;
  FrameCopy final_frame;  // the screen as the program left it
  std::int64_t end_ns = 0;
  std::int64_t graphics_at = -1;
  Stretch text_still, graphics_still;

 private:
  std::vector<Window> keep_;
  FrameCopy previous_;
  std::int64_t run_start_ = 0;
};

// --- Watching the window ----------------------------------------------------------------------

struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// The window's contents as the X server has them, through ImageMagick's import.
std::optional<Screenshot> CaptureWindow(unsigned long x_window, const std::filesystem::path& file) {
  char command[512];
  // Bounded: import can wait for ever on a window that has gone meanwhile.
  std::snprintf(command, sizeof command,
                "timeout 10 import -window 0x%lx -depth 8 ppm:%s 2>/dev/null", x_window,
                file.c_str());
  if (std::system(command) != 0) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int max_value = 0;
  Screenshot shot;
  in >> magic >> shot.width >> shot.height >> max_value;
  in.get();
  if (magic != "P6" || max_value != 255 || shot.width <= 0 || shot.height <= 0) return std::nullopt;
  shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
  in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
  if (!in) return std::nullopt;
  return shot;
}

// `frame` as the window draws it sharp without a graphics processor, letterboxed into the
// shot's size: 0x00RRGGBB pixels.
std::vector<std::uint32_t> SharpPicture(const Screenshot& shot, const platform::Frame& frame,
                                        const Font& font) {
  IndexedImage indices;
  RenderIndices(frame, font, indices);
  std::vector<std::uint32_t> colours(indices.pixels.size());
  IndicesToXrgb(indices.pixels, frame.dac, colours.data());
  PixelRect picture = LetterboxRect({shot.width, shot.height});
  std::vector<std::uint32_t> scaled(static_cast<std::size_t>(shot.width) * shot.height, 0);
  SharpScaler scaler(indices.width, indices.height, picture.width, picture.height);
  scaler.Scale(colours.data(),
               &scaled[static_cast<std::size_t>(picture.y) * shot.width + picture.x], shot.width);
  return scaled;
}

// How far `shot` is from `frame` as the window draws it: the mean difference of a colour
// channel, 0-255.
double Distance(const Screenshot& shot, const platform::Frame& frame, const Font& font) {
  std::vector<std::uint32_t> scaled = SharpPicture(shot, frame, font);
  double sum = 0.0;
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      int expected = static_cast<int>((scaled[i] >> (16 - 8 * c)) & 0xFF);
      sum += std::abs(expected - shot.rgb[i * 3 + c]);
    }
  }
  return sum / (static_cast<double>(scaled.size()) * 3);
}

// The peak signal-to-noise ratio of `shot` against `expected` (RGB of the shot's size), in dB.
double Psnr(const Screenshot& shot, const std::vector<std::uint8_t>& expected) {
  double sum = 0;
  for (std::size_t i = 0; i < expected.size() && i < shot.rgb.size(); ++i) {
    double d = static_cast<double>(expected[i]) - shot.rgb[i];
    sum += d * d;
  }
  double mse = sum / static_cast<double>(expected.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The peak signal-to-noise ratio of `shot` against `frame` in the CRT look's reference, drawn
// into the shot's picture as the window letterboxes it, in dB.
double CrtPsnr(const Screenshot& shot, const platform::Frame& frame, const Font& font) {
  IndexedImage indices;
  RenderIndices(frame, font, indices);
  PixelRect picture = LetterboxRect({shot.width, shot.height});
  CrtLook look(indices.width, indices.height, BeamLinesPerRow(frame.mode), picture.width,
               picture.height);
  std::vector<std::uint8_t> drawn(static_cast<std::size_t>(picture.width) * picture.height * 3);
  look.Render(indices.pixels, frame.dac, drawn.data());
  std::vector<std::uint8_t> expected(shot.rgb.size(), 0);
  for (int y = 0; y < picture.height; ++y) {
    std::copy_n(&drawn[static_cast<std::size_t>(y) * picture.width * 3], picture.width * 3,
                &expected[(static_cast<std::size_t>(picture.y + y) * shot.width + picture.x) * 3]);
  }
  return Psnr(shot, expected);
}

// The same against the sharp look, as the window draws it without a graphics processor.
double SharpPsnr(const Screenshot& shot, const platform::Frame& frame, const Font& font) {
  std::vector<std::uint8_t> expected;
  for (std::uint32_t pixel : SharpPicture(shot, frame, font)) {
    for (int shift : {16, 8, 0}) expected.push_back(static_cast<std::uint8_t>(pixel >> shift));
  }
  return Psnr(shot, expected);
}

std::size_t LitPixels(const Screenshot& shot) {
  std::size_t lit = 0;
  for (std::size_t i = 0; i < shot.rgb.size(); i += 3) {
    lit += shot.rgb[i] + shot.rgb[i + 1] + shot.rgb[i + 2] > 48;
  }
  return lit;
}

// xdotool typing into the window, as a person's keyboard would (the XTEST extension).
void PressKeys(unsigned long x_window, const std::string& keys) {
  char command[256];
  std::snprintf(command, sizeof command, "xdotool windowfocus --sync %lu key %s", x_window,
                keys.c_str());
  ASSERT_EQ(std::system(command), 0) << command;
}

// --- The fixture ------------------------------------------------------------------------------

class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(x_.display().empty()) << "could not start Xvfb (install the xvfb package)";
    ::setenv("DISPLAY", x_.display().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    audio_file_ = scratch_.path() / "speaker.raw";
    ::setenv("SDL_DISKAUDIOFILE", audio_file_.c_str(), 1);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::string error;
    std::optional<Font> font = FindTextFont(&error);
    ASSERT_TRUE(font) << error;
    font_ = *font;
    settings_.audio = AudioMode::kRaw;
    settings_.hold_seconds = 0;  // the hold's own test holds
    watch_ = std::make_unique<WindowWatch>();
  }
  void TearDown() override {
    watch_.reset();
    SDL_Quit();
  }

  void CopyDataFile() {
    std::filesystem::copy_file(VORINTRO_DATA_FILE, scratch_.path() / intro::StarFrameFile);
  }

  // Waits for the window to show the credits typing: a picture with something lit in it.
  bool WaitForCredits() {
    return WaitUntil([&] {
      std::optional<Screenshot> shot =
          CaptureWindow(watch_->x_window(), scratch_.path() / "credits.ppm");
      return shot && LitPixels(*shot) > 0;
    });
  }

  // RunWindowHost on this thread, with `alongside` on another while it runs.
  int Run(const platform::MachineConfig& config, const std::function<void()>& alongside = {}) {
    std::thread helper;
    watch_->Reset();
    started_ = Clock::now();
    if (alongside) helper = std::thread(alongside);
    int status = RunWindowHost(settings_, config, font_);
    ended_ = Clock::now();
    if (helper.joinable()) helper.join();
    return status;
  }

  XServer x_;
  ScratchDir scratch_;
  std::filesystem::path audio_file_;
  Font font_;
  HostSettings settings_;
  std::unique_ptr<WindowWatch> watch_;
  Clock::time_point started_, ended_;
};

TEST_F(WindowRun, NoWindowOpensWhenTheIntroEndsBeforeItsFirstModeSwitch) {
  // Without the data file the intro says so and ends with 1; with too little memory for the
  // frames it ends with the fatal error 203. Neither switches the mode: no window flashes.
  EXPECT_EQ(Run(NoonConfig()), 1);
  EXPECT_FALSE(watch_->seen());

  CopyDataFile();
  platform::MachineConfig small = NoonConfig();
  small.free_memory = 100'000;
  EXPECT_EQ(Run(small), 203);
  EXPECT_FALSE(watch_->seen());
}

TEST_F(WindowRun, ShowsTheWholeIntroAtItsOwnPaceAndEndsWithItsStatus) {
  CopyDataFile();
  Reference plan;
  ASSERT_EQ(plan.Run(NoonConfig()), 0);
  ASSERT_GT(plan.graphics_at, 0);
  ASSERT_GT(plan.text_still.length(), kSecond) << "no still stretch in text mode";
  ASSERT_GT(plan.graphics_still.length(), kSecond) << "no still stretch in mode 13h";
  // Three moments: the credits' hold, the starfield, the logo's hold.
  const std::int64_t moments[] = {plan.text_still.middle(), plan.graphics_at + 6 * kSecond / 5,
                                  plan.graphics_still.middle()};
  std::vector<Reference::Window> keep;
  for (std::int64_t t : moments) keep.push_back({t - 2 * kSecond / 5, t + 2 * kSecond / 5});
  Reference reference(keep);
  ASSERT_EQ(reference.Run(NoonConfig()), 0);

  std::vector<std::optional<Screenshot>> shots;
  int status = Run(NoonConfig(), [&] {
    ASSERT_TRUE(watch_->WaitForWindow(std::chrono::seconds(10)));
    for (std::size_t k = 0; k < std::size(moments); ++k) {
      std::this_thread::sleep_until(started_ + std::chrono::nanoseconds(moments[k]));
      shots.push_back(CaptureWindow(watch_->x_window(), scratch_.path() / "shot.ppm"));
      // Keys other than Ctrl+Break, Ctrl+C, Esc and Alt+Enter change nothing.
      if (k == 0) PressKeys(watch_->x_window(), "shift+Escape q Return F1 ctrl+Return");
    }
  });
  EXPECT_EQ(status, 0);

  // The run lasts its emulated length.
  double wall = Seconds(ended_ - started_);
  double emulated = static_cast<double>(reference.end_ns) / kSecond;
  EXPECT_NEAR(wall / emulated, 1.0, 0.05) << wall << " s for " << emulated << " s";

  // Each screenshot is one of the recorder's frames near its moment, as the window scales it.
  ASSERT_EQ(shots.size(), std::size(moments));
  for (std::size_t k = 0; k < shots.size(); ++k) {
    ASSERT_TRUE(shots[k]) << "screenshot " << k;
    EXPECT_EQ(shots[k]->width, 960);
    EXPECT_EQ(shots[k]->height, 720);
    EXPECT_GT(LitPixels(*shots[k]), 50u) << "screenshot " << k << " is dark";
    double best = 1e9;
    for (const auto& [time_ns, frame] : reference.kept) {
      if (std::abs(time_ns - moments[k]) <= 2 * kSecond / 5) {
        best = std::min(best, Distance(*shots[k], frame.view(), font_));
      }
    }
    EXPECT_LT(best, 0.5) << "screenshot " << k << " at " << static_cast<double>(moments[k]) / 1e9
                         << " s";
  }
}

TEST_F(WindowRun, AResizedWindowShowsThePictureAt43WithBars) {
  CopyDataFile();
  Reference plan;
  ASSERT_EQ(plan.Run(NoonConfig()), 0);
  const std::int64_t moment = plan.text_still.middle();  // the credits stand still
  Reference reference({{moment - 2 * kSecond / 5, moment + 2 * kSecond / 5}});
  platform::MachineConfig config = NoonConfig();
  config.terminate_at_ns = moment + 5 * kSecond;  // room for the waits below, even under ASan
  ASSERT_EQ(reference.Run(config), 255);

  // Wider than 4:3, then taller: bars at the sides, then above and below. (Fullscreen needs a
  // window manager to act on SDL's request, which the bare test server has not.)
  const std::pair<int, int> sizes[] = {{1000, 600}, {500, 700}};
  ASSERT_FALSE(reference.kept.empty());
  const FrameCopy& still = reference.kept[reference.kept.size() / 2].second;
  std::vector<std::optional<Screenshot>> shots;
  int status = Run(config, [&] {
    ASSERT_TRUE(watch_->WaitForWindow(std::chrono::seconds(10)));
    std::this_thread::sleep_until(started_ + std::chrono::nanoseconds(moment - kSecond / 2));
    for (auto [width, height] : sizes) {
      char command[128];
      std::snprintf(command, sizeof command, "xdotool windowsize --sync %lu %d %d",
                    watch_->x_window(), width, height);
      ASSERT_EQ(std::system(command), 0) << command;
      // The window redraws at its next present: wait for a screenshot of the new size that
      // shows the credits' hold (any of its frames: they differ only in the cursor's blink).
      std::optional<Screenshot> shot;
      WaitUntil(
          [&] {
            shot = CaptureWindow(watch_->x_window(), scratch_.path() / "resized.ppm");
            if (!shot || shot->width != width || shot->height != height) return false;
            return Distance(*shot, still.view(), font_) < 0.5;
          },
          std::chrono::seconds(2));
      shots.push_back(std::move(shot));
    }
  });
  EXPECT_EQ(status, 255);
  ASSERT_EQ(shots.size(), std::size(sizes));
  for (std::size_t k = 0; k < shots.size(); ++k) {
    ASSERT_TRUE(shots[k]);
    EXPECT_EQ(shots[k]->width, sizes[k].first);
    EXPECT_EQ(shots[k]->height, sizes[k].second);
    double best = 1e9;
    for (const auto& [time_ns, frame] : reference.kept) {
      best = std::min(best, Distance(*shots[k], frame.view(), font_));
    }
    EXPECT_LT(best, 0.5) << sizes[k].first << "x" << sizes[k].second;
  }
}

TEST_F(WindowRun, TheCrtLookShowsItsReferencePictureAndF9TogglesIt) {
  CopyDataFile();
  Reference plan;
  ASSERT_EQ(plan.Run(NoonConfig()), 0);
  // The credits' hold (text mode, a beam line a row) and the logo's (mode 13h, two a row).
  const std::int64_t credits = plan.text_still.middle(), logo = plan.graphics_still.middle();
  Reference reference({{credits - 3 * kSecond / 5, credits + 3 * kSecond / 5},
                       {logo - 2 * kSecond / 5, logo + 2 * kSecond / 5}});
  platform::MachineConfig config = NoonConfig();
  config.terminate_at_ns = logo + kSecond;
  ASSERT_EQ(reference.Run(config), 255);
  // The best PSNR of `shot` against the frames near `moment` in one look, in dB (each picture
  // once: the holds repeat theirs but for the cursor's blink).
  std::vector<std::pair<std::int64_t, const FrameCopy*>> pictures;
  for (const auto& [time_ns, frame] : reference.kept) {
    if (pictures.empty() || !FramesLookAlike(frame.view(), pictures.back().second->view())) {
      pictures.emplace_back(time_ns, &frame);
    }
  }
  auto best = [&](const Screenshot& shot, std::int64_t moment, auto&& psnr) {
    double found = 0;
    for (const auto& [time_ns, frame] : pictures) {
      if (std::abs(time_ns - moment) > 3 * kSecond / 5) continue;
      found = std::max(found, psnr(shot, frame->view(), font_));
    }
    return found;
  };

  settings_.look = Look::kCrt;
  std::optional<Screenshot> crt_credits, sharp_credits, crt_logo;
  int status = Run(config, [&] {
    ASSERT_TRUE(watch_->WaitForWindow(std::chrono::seconds(10)));
    std::this_thread::sleep_until(started_ + std::chrono::nanoseconds(credits - kSecond / 5));
    crt_credits = CaptureWindow(watch_->x_window(), scratch_.path() / "crt.ppm");
    // F9: the sharp look, as soon as the window presents again.
    PressKeys(watch_->x_window(), "F9");
    WaitUntil(
        [&] {
          sharp_credits = CaptureWindow(watch_->x_window(), scratch_.path() / "sharp.ppm");
          return sharp_credits && best(*sharp_credits, credits, SharpPsnr) >= 50;
        },
        std::chrono::seconds(2));
    // F9 again: the CRT look, still there at the logo.
    PressKeys(watch_->x_window(), "F9");
    std::this_thread::sleep_until(started_ + std::chrono::nanoseconds(logo));
    crt_logo = CaptureWindow(watch_->x_window(), scratch_.path() / "logo.ppm");
  });
  EXPECT_EQ(status, 255);
  ASSERT_TRUE(crt_credits && sharp_credits && crt_logo);
  // Each shot is its look's picture, and far nearer it than the other look's (on a screen mostly
  // black, where any two pictures of the credits are within 40 dB of each other).
  struct Shot {
    const char* what;
    const Screenshot& shot;
    std::int64_t moment;
    bool crt;
  };
  for (const Shot& s : {Shot{"the credits in the CRT look", *crt_credits, credits, true},
                        Shot{"the credits, sharp", *sharp_credits, credits, false},
                        Shot{"the logo in the CRT look", *crt_logo, logo, true}}) {
    double crt = best(s.shot, s.moment, CrtPsnr), sharp = best(s.shot, s.moment, SharpPsnr);
    EXPECT_GE(s.crt ? crt : sharp, 35.0) << s.what;
    EXPECT_GT(s.crt ? crt - sharp : sharp - crt, 10.0)
        << s.what << ": " << crt << " dB from the CRT look, " << sharp << " dB from the sharp one";
  }
}

TEST_F(WindowRun, TheCloseButtonEndsTheRunWith255) {
  CopyDataFile();
  int status = Run(NoonConfig(), [&] {
    ASSERT_TRUE(watch_->WaitForWindow(std::chrono::seconds(10)));
    ASSERT_TRUE(WaitForCredits());
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = watch_->sdl_id();
    SDL_PushEvent(&close);
  });
  EXPECT_EQ(status, 255);
  // At once, not after the whole 20 s run; room for the sanitizer build's slow teardown.
  EXPECT_LT(Seconds(ended_ - started_), 10.0);
}

TEST_F(WindowRun, CtrlBreakCtrlCAndEscInTheWindowBreakTheIntro) {
  CopyDataFile();
  Reference reference;
  ASSERT_EQ(reference.Run(NoonConfig()), 0);
  const double typing_ends = static_cast<double>(reference.speaker.back().time_ns) / kSecond;
  struct Case {
    const char* keys;
    bool at_once;
  };
  // The Ctrl-Break key is noted and acted on at the next character the console writes, else at
  // the end; Ctrl+C (DOS's break request) and Esc (the quit key) end the run at once. Either
  // way the status is 255.
  for (const Case& c : {Case{"ctrl+Pause", false}, Case{"ctrl+c", true}, Case{"Escape", true}}) {
    Clock::time_point pressed;
    int status = Run(NoonConfig(), [&] {
      ASSERT_TRUE(watch_->WaitForWindow(std::chrono::seconds(10)));
      ASSERT_TRUE(WaitForCredits());
      pressed = Clock::now();
      PressKeys(watch_->x_window(), c.keys);
    });
    EXPECT_EQ(status, 255) << c.keys;
    if (c.at_once || Seconds(pressed - started_) < typing_ends - 0.5) {
      // Soon, not at the end ~17 s later; room for the sanitizer build's slow teardown.
      EXPECT_LT(Seconds(ended_ - pressed), 10.0) << c.keys;
    }
  }
}

// The window's title, as the window manager reads it.
std::string WindowTitle(unsigned long x_window) {
  char command[128];
  std::snprintf(command, sizeof command, "xdotool getwindowname %lu 2>/dev/null", x_window);
  std::string title;
  if (FILE* out = ::popen(command, "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) title += buffer;
    ::pclose(out);
  }
  if (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

// After Ctrl+C the window keeps the screen the program left, "^C" below the credits, and says
// in its title that the run ended and how, until a key; the status stays the intro's. With no
// hold the window closes at once.
TEST_F(WindowRun, TheWindowKeepsTheScreenTheProgramLeftUntilAKey) {
  CopyDataFile();
  settings_.hold_seconds = 60;
  std::optional<Screenshot> held;
  std::string title;
  Clock::time_point key_pressed;
  int status = Run(NoonConfig(), [&] {
    ASSERT_TRUE(watch_->WaitForWindow(std::chrono::seconds(10)));
    ASSERT_TRUE(WaitForCredits());
    PressKeys(watch_->x_window(), "ctrl+c");
    ASSERT_TRUE(WaitUntil([&] {
      title = WindowTitle(watch_->x_window());
      return title.find("ended") != std::string::npos;
    })) << title;
    held = CaptureWindow(watch_->x_window(), scratch_.path() / "held.ppm");
    key_pressed = Clock::now();
    PressKeys(watch_->x_window(), "space");
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(title, "vorintro - ended with status 255 (a key closes)");
  EXPECT_LT(Seconds(ended_ - key_pressed), 10.0);  // the key, not the 60 s
  ASSERT_TRUE(held);
  EXPECT_GT(LitPixels(*held), 0u);  // the credits and the echo, not a black or closed window

  settings_.hold_seconds = 0;
  Clock::time_point pressed;
  status = Run(NoonConfig(), [&] {
    ASSERT_TRUE(watch_->WaitForWindow(std::chrono::seconds(10)));
    ASSERT_TRUE(WaitForCredits());
    pressed = Clock::now();
    PressKeys(watch_->x_window(), "ctrl+c");
  });
  EXPECT_EQ(status, 255);
  EXPECT_LT(Seconds(ended_ - pressed), 10.0);
}

// A Ctrl-Break after the credits are typed is acted on at the end: the window then keeps the
// empty text screen with "^C" at its top left, as the recorder's last frame of a run broken so.
TEST_F(WindowRun, AfterACtrlBreakTheHeldScreenIsTheRecordersLastFrame) {
  CopyDataFile();
  Reference reference;
  platform::MachineConfig broken = NoonConfig();
  broken.break_at_ns = 10 * kSecond;  // in the starfield
  ASSERT_EQ(reference.Run(broken), 255);
  ASSERT_FALSE(reference.final_frame.empty());
  const double typing_ends = static_cast<double>(reference.speaker.back().time_ns) / kSecond;

  settings_.hold_seconds = 60;
  std::optional<Screenshot> held;
  std::string title;
  int status = Run(NoonConfig(), [&] {
    ASSERT_TRUE(watch_->WaitForWindow(std::chrono::seconds(10)));
    ASSERT_TRUE(WaitUntil([&] { return Seconds(Clock::now() - started_) > typing_ends + 1; }));
    PressKeys(watch_->x_window(), "ctrl+Pause");
    ASSERT_TRUE(WaitUntil(
        [&] {
          title = WindowTitle(watch_->x_window());
          return title.find("ended") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << title;
    held = CaptureWindow(watch_->x_window(), scratch_.path() / "held.ppm");
    PressKeys(watch_->x_window(), "space");
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(title, "vorintro - ended with status 255 (a key closes)");
  ASSERT_TRUE(held);
  // The same picture, but for the cursor, which blinks on in the window meanwhile; nearer it
  // than the last frame of a whole run, which has no "^C".
  Reference whole;
  ASSERT_EQ(whole.Run(NoonConfig()), 0);
  double from_broken = Distance(*held, reference.final_frame.view(), font_);
  EXPECT_LT(from_broken, 1.0);
  EXPECT_LT(from_broken, Distance(*held, whole.final_frame.view(), font_));
  EXPECT_GT(LitPixels(*held), 0u);
}

// An Esc held down from before the window opened (its autorepeat reaching the window as presses
// once it has the focus) does not quit; once let go, Esc does.
TEST_F(WindowRun, AKeyHeldSinceBeforeTheWindowOpenedDoesNotCount) {
  CopyDataFile();
  // xdotool holds Esc down, touches a file once it is, and ends when another file appears.
  const std::filesystem::path down = scratch_.path() / "esc-down";
  const std::filesystem::path release = scratch_.path() / "esc-release";
  std::vector<std::string> args = {"xdotool",
                                   "keydown",
                                   "Escape",
                                   "exec",
                                   "--sync",
                                   "sh",
                                   "-c",
                                   "touch " + ShellWord(down.string()) + "; until [ -e " +
                                       ShellWord(release.string()) + " ]; do sleep 0.05; done"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t holder = -1;
  ASSERT_EQ(::posix_spawnp(&holder, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(down); }));

  std::size_t lit_at_focus = 0, lit_later = 0;
  Clock::time_point pressed;
  int status = Run(NoonConfig(), [&] {
    ASSERT_TRUE(watch_->WaitForWindow(std::chrono::seconds(10)));
    char focus[128];
    std::snprintf(focus, sizeof focus, "xdotool windowfocus --sync %lu", watch_->x_window());
    ASSERT_EQ(std::system(focus), 0);
    std::optional<Screenshot> shot = CaptureWindow(watch_->x_window(), scratch_.path() / "a.ppm");
    lit_at_focus = shot ? LitPixels(*shot) : 0;
    // The credits go on typing under the held key's repeats (which begin after the server's
    // autorepeat delay, 660 ms by default, then come 25 times a second).
    auto focused = Clock::now();
    EXPECT_TRUE(WaitUntil([&] {
      std::optional<Screenshot> later =
          CaptureWindow(watch_->x_window(), scratch_.path() / "b.ppm");
      lit_later = later ? LitPixels(*later) : 0;
      return Clock::now() - focused > std::chrono::seconds(2) && lit_later > lit_at_focus;
    }));
    std::ofstream(release).put('x');
    ::waitpid(holder, nullptr, 0);
    holder = -1;
    ASSERT_EQ(std::system("xdotool keyup Escape"), 0);  // the server keeps it down till then
    pressed = Clock::now();
    PressKeys(watch_->x_window(), "Escape");
  });
  if (holder > 0) {
    ::kill(holder, SIGTERM);
    ::waitpid(holder, nullptr, 0);
  }
  EXPECT_EQ(status, 255);
  EXPECT_GT(lit_later, lit_at_focus);
  EXPECT_LT(Seconds(ended_ - pressed), 10.0);  // the fresh Esc, not the end of the run
}

// --- The speaker ------------------------------------------------------------------------------

// The device's own account of its pace: how many samples it had taken (the disk driver writes
// each block it takes), read while the run plays.
struct DevicePace {
  std::vector<std::pair<double, double>> taken;  // (steady seconds, samples)

  // Samples per second of the wall clock while the device took samples `from` to `to`: the
  // least-squares slope over the readings between them.
  double RateBetween(double from, double to) const {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : taken) {
      if (y < from || y > to) continue;
      n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    return n < 2 ? 0.0 : (n * sxy - sx * sy) / (n * sxx - sx * sx);
  }
};

TEST_F(WindowRun, TheSpeakerPlaysTheRecordersSamplesEachToneAtItsTime) {
  CopyDataFile();
  platform::MachineConfig config = NoonConfig();
  config.terminate_at_ns = 9 * kSecond / 2;  // the typing of the credits and its 76 buzzes
  Reference reference;
  ASSERT_EQ(reference.Run(config), 255);
  std::vector<std::int16_t> expected = RenderSpeaker(reference.speaker, 0, reference.end_ns);
  DevicePace pace;
  std::atomic<bool> ended{false};
  std::thread reader([&] {
    while (!ended.load()) {
      std::error_code error;
      std::uintmax_t bytes = std::filesystem::file_size(audio_file_, error);
      if (!error) {
        pace.taken.emplace_back(Seconds(Clock::now().time_since_epoch()),
                                static_cast<double>(bytes / sizeof(std::int16_t)));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  int status = Run(config);
  ended = true;
  reader.join();
  EXPECT_EQ(status, 255);

  std::ifstream in(audio_file_, std::ios::binary);
  std::vector<std::int16_t> played;
  std::int16_t sample;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) played.push_back(sample);

  // Every tone, sample for sample as the recorder synthesises it.
  std::vector<Burst> want = Bursts(expected), got = Bursts(played);
  ASSERT_EQ(want.size(), 76u);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t b = 0; b < want.size(); ++b) {
    EXPECT_TRUE(got[b].end - got[b].begin == want[b].end - want[b].begin &&
                std::equal(played.begin() + static_cast<std::ptrdiff_t>(got[b].begin),
                           played.begin() + static_cast<std::ptrdiff_t>(got[b].end),
                           expected.begin() + static_cast<std::ptrdiff_t>(want[b].begin)))
        << "tone " << b;
  }

  // And each at its time. The disk driver takes samples at its own rate (SDL's runs several
  // per cent fast), so the stream adds silence between the tones to keep them on the wall
  // clock: the tones' places in the file follow their emulated times at the rate the driver
  // took samples while they played (its own readings, not the run's length, whose start and
  // teardown take their own time on a busy machine), each within a few tens of milliseconds.
  // (Without the corrections they would follow at rate 1 and drift away from the picture.)
  // The stream's fine timing is tested against a simulated device.
  double device_rate = pace.RateBetween(static_cast<double>(got.front().begin),
                                        static_cast<double>(got.back().end)) /
                       kAudioRateHz;
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  std::vector<std::pair<double, double>> onsets;
  for (std::size_t b = 0; b < want.size(); ++b) {
    double x = static_cast<double>(want[b].begin) / kAudioRateHz;
    double y = static_cast<double>(got[b].begin) / kAudioRateHz;
    onsets.emplace_back(x, y);
    n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
  }
  double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  double intercept = (sy - slope * sx) / n;
  EXPECT_NEAR(slope, device_rate, 0.015);
  double worst = 0;
  for (const auto& [x, y] : onsets) worst = std::max(worst, std::abs(y - intercept - slope * x));
  EXPECT_LT(worst / slope, 0.025) << "a tone " << worst * 1000 << " ms from its time";
}

// --- The player's keys ------------------------------------------------------------------------

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(WindowRun, CtrlF5SavesTheRecordersFrameOfThatMoment) {
  CopyDataFile();
  Reference plan;
  ASSERT_EQ(plan.Run(NoonConfig()), 0);
  // The credits' hold and the starfield, where every frame differs from the one before.
  const std::int64_t moments[] = {plan.text_still.middle(), plan.graphics_at + 6 * kSecond / 5};
  std::vector<Reference::Window> keep;
  for (std::int64_t t : moments) keep.push_back({t - kSecond / 2, t + kSecond / 2});
  platform::MachineConfig config = NoonConfig();
  config.terminate_at_ns = moments[1] + kSecond;
  Reference reference(keep);
  ASSERT_EQ(reference.Run(config), 255);
  // The recorder's file of each of those frames.
  std::vector<std::pair<std::int64_t, std::string>> recorded;
  for (const auto& [time_ns, frame] : reference.kept) {
    IndexedImage indices;
    RenderIndices(frame.view(), font_, indices);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(EncodeIndexedPng(indices, frame.view().dac, png, nullptr));
    recorded.emplace_back(time_ns, std::string(png.begin(), png.end()));
  }

  const std::filesystem::path shots = scratch_.path() / "shots";
  settings_.screenshots = shots.string();
  std::vector<std::string> titles;
  int status = Run(config, [&] {
    ASSERT_TRUE(watch_->WaitForWindow(std::chrono::seconds(10)));
    for (std::int64_t t : moments) {
      std::this_thread::sleep_until(started_ + std::chrono::nanoseconds(t));
      PressKeys(watch_->x_window(), "ctrl+F5");
      std::string title;
      WaitUntil([&] {  // the title says where it went, for a while
        title = WindowTitle(watch_->x_window());
        return title.find(" - saved ") != std::string::npos;
      });
      titles.push_back(title);
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the next second's name
    }
  });
  EXPECT_EQ(status, 255);
  for (const std::string& title : titles) {
    EXPECT_NE(title.find(" - saved " + shots.string() + "/vorintro-"), std::string::npos) << title;
  }

  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(shots))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), std::size(moments));
  for (std::size_t k = 0; k < files.size(); ++k) {
    EXPECT_TRUE(
        std::regex_match(files[k].filename().string(),
                         std::regex("vorintro-\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.png")))
        << files[k];
    const std::string bytes = ReadAll(files[k]);
    std::int64_t matched = -1;
    for (const auto& [time_ns, png] : recorded) {
      if (std::abs(time_ns - moments[k]) <= kSecond / 2 && png == bytes) matched = time_ns;
    }
    EXPECT_GE(matched, 0) << files[k] << " is none of the recorder's frames near "
                          << static_cast<double>(moments[k]) / 1e9 << " s";
  }
}

// The position the window's title gives, in seconds ("vorintro - 12.40 s - ..."); -1 without.
double TitleSeconds(const std::string& title) {
  double seconds = -1;
  if (std::sscanf(title.c_str(), "vorintro - %lf s", &seconds) != 1) return -1;
  return seconds;
}

// The pause is timed by what the run shows, not by the wall clock: it starts once the title
// says the typing is half done, and lasts for 2 s of the audio device's own samples (the disk
// driver writes each block it takes, silence too).
TEST_F(WindowRun, APauseHoldsThePictureSilencesTheSpeakerAndLengthensTheRunByItself) {
  CopyDataFile();
  platform::MachineConfig config = NoonConfig();
  config.terminate_at_ns = 9 * kSecond / 2;  // the typing of the credits and its 76 buzzes
  Reference reference;
  ASSERT_EQ(reference.Run(config), 255);
  std::vector<std::int16_t> expected = RenderSpeaker(reference.speaker, 0, reference.end_ns);
  // In the middle of the typing, where no silence lasts longer than a few tens of milliseconds.
  const std::int64_t pause_at =
      (reference.speaker.front().time_ns + reference.speaker.back().time_ns) / 2;
  auto device_samples = [&] {
    std::error_code error;
    std::uintmax_t bytes = std::filesystem::file_size(audio_file_, error);
    return error ? std::uintmax_t{0} : bytes / sizeof(std::int16_t);
  };
  constexpr std::uintmax_t kPauseSamples = 2 * kAudioRateHz;

  std::uintmax_t paused = 0, resumed = 0;
  std::optional<Screenshot> early, late;
  std::string paused_title, resumed_title;
  int status = Run(config, [&] {
    ASSERT_TRUE(watch_->WaitForWindow(std::chrono::seconds(10)));
    ASSERT_TRUE(WaitUntil([&] {
      return TitleSeconds(WindowTitle(watch_->x_window())) >=
             static_cast<double>(pause_at) / kSecond;
    }));
    PressKeys(watch_->x_window(), "alt+Pause");
    ASSERT_TRUE(WaitUntil([&] {
      paused_title = WindowTitle(watch_->x_window());
      return paused_title.find(" - paused") != std::string::npos;
    }));
    paused = device_samples();
    // The frame of the paused moment may reach the screen just after the title says so: the
    // picture is the one two captures in a row agree on (which the typing, going on, never gives).
    ASSERT_TRUE(WaitUntil([&] {
      std::optional<Screenshot> before =
          std::exchange(early, CaptureWindow(watch_->x_window(), scratch_.path() / "early.ppm"));
      return before && early && before->rgb == early->rgb;
    }));
    ASSERT_TRUE(WaitUntil([&] { return device_samples() >= paused + kPauseSamples * 17 / 20; }));
    late = CaptureWindow(watch_->x_window(), scratch_.path() / "late.ppm");
    ASSERT_TRUE(WaitUntil([&] { return device_samples() >= paused + kPauseSamples; }));
    resumed = device_samples();
    PressKeys(watch_->x_window(), "alt+Pause");
    ASSERT_TRUE(WaitUntil([&] {
      resumed_title = WindowTitle(watch_->x_window());
      return resumed_title.find(" - paused") == std::string::npos;
    }));
  });
  EXPECT_EQ(status, 255);
  // The title says where the run stands, and that it is paused.
  EXPECT_TRUE(paused_title.starts_with("vorintro - ") &&
              paused_title.ends_with(" s - credits - paused (Alt+Pause goes on)"))
      << paused_title;
  EXPECT_GE(TitleSeconds(paused_title), static_cast<double>(pause_at) / kSecond);
  EXPECT_TRUE(resumed_title.starts_with("vorintro - ") &&
              resumed_title.find("paused") == std::string::npos)
      << resumed_title;

  // The picture stays as it was while the typing stands still.
  ASSERT_TRUE(early && late);
  EXPECT_GT(LitPixels(*early), 50u);
  EXPECT_EQ(early->rgb, late->rgb);

  // The speaker falls silent for the pause (the device plays silence at its own rate), and the
  // tones' samples still come out, none added and none lost, but for what the stream drops to
  // mend a stall of the audio thread on a busy machine (at most a block).
  std::ifstream in(audio_file_, std::ios::binary);
  std::vector<std::int16_t> played;
  std::int16_t sample;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) played.push_back(sample);
  auto sounding = [](const std::vector<std::int16_t>& s) {
    return std::count_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; });
  };
  EXPECT_LE(sounding(played), sounding(expected));
  EXPECT_GE(sounding(played), sounding(expected) - kAudioBlockSamples);
  // The run takes its emulated length plus the pause: the silence of the pause lies between two
  // of the typing's tones, at least as long as the device played while the title said paused
  // (the driver writes through a buffer of a few blocks); without the pause taken out of the
  // pacing, the machine would race to catch up and the tones after it be lost.
  std::vector<Burst> got = Bursts(played);
  ASSERT_GE(got.size(), 2u);
  std::size_t longest = 0;
  for (std::size_t b = 1; b < got.size(); ++b) {
    longest = std::max(longest, got[b].begin - got[b - 1].end);
  }
  EXPECT_GE(longest + std::size_t{8} * kAudioBlockSamples, resumed - paused)
      << "no silence of the pause's length between the tones";
}

// --- Seeking --------------------------------------------------------------------------------

// The recorder's frame for `ns`: the first displayed at or after it.
const FrameCopy* FrameFor(const Reference& reference, std::int64_t ns) {
  for (const auto& [time_ns, frame] : reference.kept)
    if (time_ns >= ns) return &frame;
  return nullptr;
}

// Paused at the start, two 5 s seeks and one of 1 s land on the recorder's frames for 10 s and
// 11 s; a step forward and one back there show the frames after and before; the title says
// where, in which scene; resumed, the run plays on to its end and its status.
TEST_F(WindowRun, SeeksAndStepsLandOnTheRecordersFramesAndTheTitleSaysWhere) {
  CopyDataFile();
  Reference reference({{10 * kSecond, 11 * kSecond + kSecond / 10}});
  ASSERT_EQ(reference.Run(NoonConfig()), 0);
  const FrameCopy* at10 = FrameFor(reference, 10 * kSecond);
  const FrameCopy* at11 = FrameFor(reference, 11 * kSecond);
  ASSERT_TRUE(at10 && at11);
  const FrameCopy* after11 = FrameFor(reference, at11->view().time_ns + 1);
  ASSERT_TRUE(after11);

  struct Step {
    const char* keys;
    const char* title;
    const FrameCopy* frame;
  };
  auto seconds = [](const FrameCopy* f) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(f->view().time_ns) / 1e9);
    return std::string(text);
  };
  const std::string paused = " - paused (Alt+Pause goes on)";
  const std::string at10_title = "vorintro - " + seconds(at10) + " s - credits" + paused;
  const std::string at11_title = "vorintro - " + seconds(at11) + " s - starfield" + paused;
  const std::string after11_title = "vorintro - " + seconds(after11) + " s - starfield" + paused;
  const Step steps[] = {
      {"space Home Right Right", at10_title.c_str(), at10},
      {"shift+Right", at11_title.c_str(), at11},
      {"period", after11_title.c_str(), after11},
      {"comma", at11_title.c_str(), at11},
  };
  std::vector<std::string> titles;
  std::vector<double> distances;
  int status = Run(NoonConfig(), [&] {
    ASSERT_TRUE(watch_->WaitForWindow(std::chrono::seconds(10)));
    ASSERT_TRUE(WaitForCredits());
    for (const Step& step : steps) {
      PressKeys(watch_->x_window(), step.keys);
      std::string title;
      WaitUntil([&] { return (title = WindowTitle(watch_->x_window())) == step.title; },
                std::chrono::seconds(5));
      titles.push_back(title);
      // Paused, the picture stands: the frame the seek landed on.
      std::optional<double> distance;
      WaitUntil(
          [&] {
            std::optional<Screenshot> shot =
                CaptureWindow(watch_->x_window(), scratch_.path() / "seek.ppm");
            if (shot) distance = Distance(*shot, step.frame->view(), font_);
            return distance && *distance < 0.5;
          },
          std::chrono::seconds(5));
      distances.push_back(distance.value_or(1e9));
    }
    PressKeys(watch_->x_window(), "space");
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(titles.size(), std::size(steps));
  for (std::size_t k = 0; k < std::size(steps); ++k) {
    EXPECT_EQ(titles[k], steps[k].title) << steps[k].keys;
    EXPECT_LT(distances[k], 0.5) << steps[k].keys;
  }
  // The step forward showed another picture: the stars move from frame to frame.
  EXPECT_FALSE(FramesLookAlike(at11->view(), after11->view()));
}

}  // namespace
}  // namespace host
