// The terminal host in a real terminal: the built `vorintro` in panes of a private tmux server,
// looked at through tmux as a person would see them: the credits as text, the stars as lit
// cells, the colours the terminal says it takes, any size and any resize, Ctrl+Z and `fg`
// from a shell. And the recorder's progress bar in a narrow pane.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"
#include "support/tmux_server.h"

namespace {

using namespace std::chrono_literals;
using host::ShellWord;
using vorintro_testing::ScratchDir;
using vorintro_testing::TmuxServer;

constexpr auto kWholeRun = 45s;  // the intro takes about 20 s of wall-clock time
const char kUpperHalf[] = "\xE2\x96\x80";

// The credit lines and the text rows (from 0) they stand on.
const struct {
  int row;
  const char* text;
} kCredits[] = {{3, "-=VOR=-"},
                {6, "Brenk/Velumarix- Davezov"},
                {9, "Old Mirewick - Davezov"},
                {12, "Zemo4 - Intros/Cracking"}};

// The shell command that runs the intro in the terminal host, silent, with `colours` (settings
// such as "TERM=xterm-256color") in an environment without a display or colour settings of
// the test's own.
std::string IntroCommand(const std::string& colours) {
  return "env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM -u NO_COLOR SDL_AUDIODRIVER=dummy "
         "VORINTRO_HOST=terminal VORINTRO_AUDIO=off " +
         colours + " " + ShellWord(VORINTRO_BINARY);
}

class TerminalHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxServer::Available()) GTEST_SKIP() << "no tmux";
    std::filesystem::copy_file(VORINTRO_DATA_FILE, scratch_.path() / "DAZAREVI.DAT");
  }
  bool Start(const std::string& name, int columns, int rows, const std::string& command) {
    return tmux_.Start(name, columns, rows, command, scratch_.path());
  }
  bool CreditsShown(const std::string& name, int count = 4) {
    std::vector<std::string> screen = tmux_.Screen(name);
    for (int i = 0; i < count; ++i) {
      if (static_cast<int>(screen.size()) <= kCredits[i].row) return false;
      if (screen[kCredits[i].row].find(kCredits[i].text) == std::string::npos) return false;
    }
    return true;
  }
  bool ShowsPicture(const std::string& name) {
    return tmux_.ScreenText(name).find(kUpperHalf) != std::string::npos;
  }

  ScratchDir scratch_;
  TmuxServer tmux_{scratch_.path()};
};

// --- reading colours back from tmux ---------------------------------------------------------

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The colour of an SGR palette index: the 16 VGA colours in ANSI order, the 6 x 6 x 6 cube, the
// greys.
Rgb PaletteColour(int index) {
  if (index < 16) {
    int level = index >= 8 ? 0x55 : 0;
    int full = index >= 8 ? 0xFF : 0xAA;
    Rgb c{index & 1 ? full : level, index & 2 ? full : level, index & 4 ? full : level};
    if (index == 3) c.g = 0x55;  // brown
    return c;
  }
  if (index < 232) {
    static const int kLevels[] = {0, 95, 135, 175, 215, 255};
    int i = index - 16;
    return {kLevels[i / 36], kLevels[i / 6 % 6], kLevels[i % 6]};
  }
  int grey = 8 + 10 * (index - 232);
  return {grey, grey, grey};
}

bool IsBlack(const Rgb& c) {
  return c.r == 0 && c.g == 0 && c.b == 0;
}

// One row of `capture-pane -e` as cells: each with what it shows and its colours (the
// terminal's default colours taken as black).
struct ShownCell {
  std::string ch;
  Rgb foreground, background;
};
std::vector<ShownCell> ParseRow(const std::string& row) {
  std::vector<ShownCell> cells;
  Rgb foreground, background;
  for (std::size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      std::size_t end = row.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
      if (end == std::string::npos) break;
      if (row[end] == 'm') {
        std::vector<int> p;
        std::string params = row.substr(i + 2, end - i - 2);
        std::size_t at = 0;
        do {
          std::size_t next = params.find_first_of(";:", at);
          std::string field = params.substr(at, next - at);
          p.push_back(field.empty() ? 0 : std::stoi(field));
          at = next == std::string::npos ? next : next + 1;
        } while (at != std::string::npos);
        for (std::size_t k = 0; k < p.size(); ++k) {
          int v = p[k];
          Rgb* target = v == 38 || (v >= 30 && v <= 37) || (v >= 90 && v <= 97) || v == 39
                            ? &foreground
                            : &background;
          if (v == 0) {
            foreground = background = {};
          } else if (v == 39 || v == 49) {
            *target = {};
          } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            *target = PaletteColour(p[k + 2]);
            k += 2;
          } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            *target = {p[k + 2], p[k + 3], p[k + 4]};
            k += 4;
          } else if ((v >= 30 && v <= 37) || (v >= 40 && v <= 47)) {
            *target = PaletteColour(v % 10);
          } else if ((v >= 90 && v <= 97) || (v >= 100 && v <= 107)) {
            *target = PaletteColour(8 + v % 10);
          }
        }
      }
      i = end + 1;
      continue;
    }
    auto byte = static_cast<unsigned char>(row[i]);
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    cells.push_back({row.substr(i, length), foreground, background});
    i += length;
  }
  return cells;
}

// Cells that show some light: a half block with either half lit, any other character on a lit
// background or (when not a blank) in a lit colour.
int LitCells(const std::vector<std::string>& screen) {
  int lit = 0;
  for (const std::string& row : screen) {
    for (const ShownCell& cell : ParseRow(row)) {
      bool blank = cell.ch == " ";
      if (!IsBlack(cell.background) || (!blank && !IsBlack(cell.foreground))) ++lit;
    }
  }
  return lit;
}

// --- the terminal host ------------------------------------------------------------------------

// At 80 x 24 the text screen is text, shown from its top row (one row short); the starfield's
// stars each stay a lit cell, though a cell stands for 5 x 4 of its pixels; after the end the
// terminal is as it was.
TEST_F(TerminalHost, At80x24TheCreditsAreTextAndTheStarsStayLit) {
  ASSERT_TRUE(Start("intro", 80, 24, IntroCommand("TERM=xterm-256color COLORTERM=truecolor")));
  EXPECT_TRUE(TmuxServer::WaitFor([&] { return CreditsShown("intro"); }, 15s))
      << tmux_.ScreenText("intro");

  // The first 1.8 s of pictures are the stars in flight, before their fade.
  ASSERT_TRUE(TmuxServer::WaitFor([&] { return ShowsPicture("intro"); }, 10s))
      << tmux_.ScreenText("intro");
  int most_lit = 0;
  auto flight_end = std::chrono::steady_clock::now() + 1800ms;
  while (std::chrono::steady_clock::now() < flight_end) {
    most_lit = std::max(most_lit, LitCells(tmux_.Screen("intro", true)));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GE(most_lit, 15) << tmux_.ScreenText("intro");

  EXPECT_EQ(tmux_.WaitForExit("intro", kWholeRun), 0);
  EXPECT_EQ(tmux_.Show("intro", "#{alternate_on} #{cursor_flag}"), "0 1");
}

// The colours are sent as the terminal says it takes them: 24-bit only where COLORTERM says so,
// the 256-colour palette where TERM does, else the 16 colours; NO_COLOR leaves the text screen
// plain. Pictures (below 80 columns) follow the same depth.
TEST_F(TerminalHost, TheColoursFollowWhatTheTerminalSays) {
  const struct {
    const char* name;
    const char* settings;
    int columns, rows;
    bool true_colour, palette_256, any_colour;
  } cases[] = {
      {"truecolor", "TERM=xterm-256color COLORTERM=truecolor", 80, 24, true, false, true},
      {"24bit", "TERM=xterm COLORTERM=24bit", 80, 24, true, false, true},
      {"256", "TERM=xterm-256color", 80, 24, false, true, true},
      {"16", "TERM=xterm", 80, 24, false, false, true},
      {"nocolor", "TERM=xterm-256color NO_COLOR=1", 80, 24, false, false, false},
      {"picture256", "TERM=tmux-256color", 60, 20, false, true, true},
      {"picture16", "TERM=screen", 60, 20, false, false, true},
  };
  for (const auto& c : cases)
    ASSERT_TRUE(Start(c.name, c.columns, c.rows, IntroCommand(c.settings)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool picture = c.columns < 80;
    EXPECT_TRUE(TmuxServer::WaitFor(
        [&] { return picture ? ShowsPicture(c.name) : CreditsShown(c.name, 1); }, 10s))
        << tmux_.ScreenText(c.name);
    std::string shown = tmux_.ScreenText(c.name, true);
    // Read before the run is ended: after it the terminal shows its own screen again.
    int lit = LitCells(tmux_.Screen(c.name, true));
    tmux_.Signal(c.name, SIGTERM);
    EXPECT_EQ(shown.find(";2;") != std::string::npos, c.true_colour) << shown;
    EXPECT_EQ(shown.find(";5;") != std::string::npos, c.palette_256) << shown;
    EXPECT_EQ(shown.find("\x1b[") != std::string::npos, c.any_colour) << shown;
    if (!picture && c.any_colour) {
      EXPECT_GT(lit, 0) << "no light at all";
    }
  }
  for (const auto& c : cases) EXPECT_EQ(tmux_.WaitForExit(c.name, 10s), 255) << c.name;
}

// Any size, from the start or by a resize at any moment, down to a single cell: the run goes on
// to its end, and the picture is laid out afresh for each size.
TEST_F(TerminalHost, AnySizeAndAnyResizeRunToTheEnd) {
  ASSERT_TRUE(Start("one", 1, 1, IntroCommand("TERM=xterm-256color")));
  ASSERT_TRUE(Start("resized", 80, 24, IntroCommand("TERM=xterm-256color")));
  const struct {
    std::chrono::milliseconds at;
    int columns, rows;
  } resizes[] = {{1500ms, 1, 24},  {4000ms, 79, 1}, {6000ms, 1, 1},    {8000ms, 120, 40},
                 {10500ms, 1, 30}, {11500ms, 2, 1}, {12500ms, 40, 12}, {15000ms, 1, 1}};
  auto start = std::chrono::steady_clock::now();
  for (const auto& r : resizes) {
    std::this_thread::sleep_until(start + r.at);
    tmux_.Resize("resized", r.columns, r.rows);
  }
  std::this_thread::sleep_until(start + 16000ms);
  tmux_.Resize("resized", 100, 30);  // the logo, drawn again at the new size
  EXPECT_TRUE(TmuxServer::WaitFor(
      [&] {
        std::vector<std::string> screen = tmux_.Screen("resized");
        return screen.size() == 30 && LitCells(tmux_.Screen("resized", true)) > 100;
      },
      2s))
      << tmux_.ScreenText("resized");
  EXPECT_EQ(tmux_.WaitForExit("one", kWholeRun), 0);
  EXPECT_EQ(tmux_.WaitForExit("resized", kWholeRun), 0);
  EXPECT_EQ(tmux_.Show("one", "#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_EQ(tmux_.Show("resized", "#{alternate_on} #{cursor_flag}"), "0 1");
}

// Ctrl+Z from a shell gives the terminal back at once (the shell's screen, its cursor, its
// prompt); `fg` takes it again and the intro is drawn again straight away.
TEST_F(TerminalHost, CtrlZGivesTheTerminalBackAndFgRepaints) {
  ASSERT_TRUE(Start("shell", 80, 24, "env PS1='$ ' bash --norc --noprofile -i"));
  ASSERT_TRUE(TmuxServer::WaitFor(
      [&] { return tmux_.ScreenText("shell").find('$') != std::string::npos; }, 5s));
  tmux_.Keys("shell", {IntroCommand("TERM=xterm-256color"), "Enter"});
  ASSERT_TRUE(TmuxServer::WaitFor([&] { return CreditsShown("shell", 1); }, 10s))
      << tmux_.ScreenText("shell");

  tmux_.Keys("shell", {"C-z"});
  EXPECT_TRUE(TmuxServer::WaitFor(
      [&] {
        return tmux_.Show("shell", "#{alternate_on} #{cursor_flag}") == "0 1" &&
               tmux_.ScreenText("shell").find("Stopped") != std::string::npos;
      },
      3s))
      << tmux_.ScreenText("shell");
  std::string stopped = tmux_.ScreenText("shell");
  EXPECT_EQ(stopped.find("-=VOR=-"), std::string::npos) << stopped;
  std::this_thread::sleep_for(1s);

  tmux_.Keys("shell", {"fg", "Enter"});
  EXPECT_TRUE(TmuxServer::WaitFor(
      [&] { return tmux_.Show("shell", "#{alternate_on}") == "1" && CreditsShown("shell", 1); },
      1500ms))
      << tmux_.ScreenText("shell");

  tmux_.Keys("shell", {"C-c"});
  ASSERT_TRUE(
      TmuxServer::WaitFor([&] { return tmux_.Show("shell", "#{alternate_on}") == "0"; }, 10s));
  tmux_.Keys("shell", {"echo status=$?", "Enter"});
  EXPECT_TRUE(TmuxServer::WaitFor(
      [&] { return tmux_.ScreenText("shell").find("status=255") != std::string::npos; }, 5s))
      << tmux_.ScreenText("shell");
  EXPECT_EQ(tmux_.Show("shell", "#{cursor_flag}"), "1");
}

// Started through a wrapper (`sh -c`, as `make play` does), which stops at once at Ctrl+Z so
// that the shell takes the terminal back while the intro is still giving it back: each `fg`
// takes it again and draws, every time, and the run still ends as it should.
TEST_F(TerminalHost, CtrlZThroughAWrapperAndFgAgainAndAgain) {
  ASSERT_TRUE(Start("wrapped", 80, 24, "env PS1='$ ' bash --norc --noprofile -i"));
  ASSERT_TRUE(TmuxServer::WaitFor(
      [&] { return tmux_.ScreenText("wrapped").find('$') != std::string::npos; }, 5s));
  tmux_.Keys("wrapped", {"sh -c " + ShellWord(IntroCommand("TERM=xterm-256color")), "Enter"});
  ASSERT_TRUE(TmuxServer::WaitFor([&] { return CreditsShown("wrapped", 1); }, 10s))
      << tmux_.ScreenText("wrapped");
  for (int round = 0; round < 4; ++round) {
    // The shell's own "Stopped" may land on the alternate screen the intro then leaves: ask.
    tmux_.Keys("wrapped", {"C-z"});
    EXPECT_TRUE(
        TmuxServer::WaitFor([&] { return tmux_.Show("wrapped", "#{alternate_on}") == "0"; }, 5s))
        << round << ": " << tmux_.ScreenText("wrapped");
    tmux_.Keys("wrapped", {"clear; jobs", "Enter"});
    EXPECT_TRUE(TmuxServer::WaitFor(
        [&] { return tmux_.ScreenText("wrapped").find("Stopped") != std::string::npos; }, 5s))
        << round << ": " << tmux_.ScreenText("wrapped");
    tmux_.Keys("wrapped", {"clear; fg", "Enter"});
    EXPECT_TRUE(TmuxServer::WaitFor(
        [&] {
          return tmux_.Show("wrapped", "#{alternate_on}") == "1" && CreditsShown("wrapped", 1);
        },
        5s))
        << round << ": " << tmux_.ScreenText("wrapped");
  }
  tmux_.Keys("wrapped", {"Escape"});  // Ctrl+C would end the wrapper too, with its own status
  ASSERT_TRUE(
      TmuxServer::WaitFor([&] { return tmux_.Show("wrapped", "#{alternate_on}") == "0"; }, 10s));
  tmux_.Keys("wrapped", {"echo status=$?", "Enter"});
  EXPECT_TRUE(TmuxServer::WaitFor(
      [&] { return tmux_.ScreenText("wrapped").find("status=255") != std::string::npos; }, 5s))
      << tmux_.ScreenText("wrapped");
}

// No thread to be had (a user of its own with `ulimit -u 1`): one line and 64, and the
// terminal's settings as they were (ECHOCTL still on).
TEST_F(TerminalHost, NoThreadIsOneLineAndLeavesTheTerminalAsItWas) {
  if (::geteuid() != 0 || std::system("setpriv --help >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root and setpriv to run as a user of its own";
  std::string user = std::to_string(50'000 + ::getpid() % 10'000);
  std::string limited =
      "setpriv --reuid=" + user + " --regid=" + user +
      " --clear-groups bash -c 'ulimit -u 1 && ASAN_OPTIONS=detect_leaks=0 exec " +
      IntroCommand("TERM=xterm-256color") + "'";
  ASSERT_TRUE(Start("limited", 80, 24,
                    "stty echoctl; " + limited +
                        "; s=$?; stty -a | tr ' ' '\\n' | grep -x -e echoctl -e -echoctl; "
                        "(exit $s)"));
  std::optional<int> status = tmux_.WaitForExit("limited", kWholeRun);
  std::string screen = tmux_.ScreenText("limited");
  if (status == 126 || status == 127) GTEST_SKIP() << "another user cannot run the build here";
  EXPECT_EQ(status, 64) << screen;
  EXPECT_NE(screen.find("vorintro: cannot start a thread"), std::string::npos) << screen;
  std::vector<std::string> lines = tmux_.Screen("limited");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "echoctl"), lines.end()) << screen;
}

// --- the player's keys ----------------------------------------------------------------------

// The window's keys in the terminal: Space pauses, Home goes to the start (the empty screen of
// the first frame), two Rights and a Shift+Left to 9 s (the four lines, dimming), a Right and a
// Shift+Right on to 15 s (the logo, a picture); paused, a frame back and forth keeps the logo;
// Space resumes and the run plays on to its end and its status. (Not 10 s: the credits end
// between 9.99 and 10.05 s, by where the start of the run falls between two ticks of the
// clock, and the frame for 10 s is then the starfield's dark first one.)
TEST_F(TerminalHost, TheArrowsSeekSpacePausesAndHomeGoesToTheStart) {
  ASSERT_TRUE(Start("intro", 80, 24, IntroCommand("TERM=xterm-256color")));
  ASSERT_TRUE(TmuxServer::WaitFor([&] { return CreditsShown("intro", 1); }, 10s))
      << tmux_.ScreenText("intro");
  tmux_.Keys("intro", {"Space", "Home"});
  EXPECT_TRUE(TmuxServer::WaitFor(
      [&] { return tmux_.ScreenText("intro").find("-=VOR=-") == std::string::npos; }, 5s))
      << tmux_.ScreenText("intro");
  tmux_.Keys("intro", {"Right", "Right", "S-Left"});
  EXPECT_TRUE(TmuxServer::WaitFor([&] { return CreditsShown("intro"); }, 5s))
      << tmux_.ScreenText("intro") << "ended: " << tmux_.ExitStatus("intro").value_or(-1);
  tmux_.Keys("intro", {"Right", "S-Right", ",", "."});
  EXPECT_TRUE(TmuxServer::WaitFor([&] { return ShowsPicture("intro"); }, 5s))
      << tmux_.ScreenText("intro");
  tmux_.Keys("intro", {"Space"});
  EXPECT_EQ(tmux_.WaitForExit("intro", kWholeRun), 0);
}

// --- the recorder's progress bar -----------------------------------------------------------

// In a 40-column terminal the bar fits its line and is redrawn in place; at the end it gives
// way to the one line that says what was written.
TEST_F(TerminalHost, TheRecordersProgressFitsANarrowTerminalAndLeavesOneLine) {
  std::filesystem::path script = scratch_.path() / "record";
  std::ofstream(script) << "#!/bin/sh\nexec " << ShellWord(VORINTRO_CAPTURE)
                        << " --realtime --terminate-at 2 --trace t.jsonl\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ASSERT_TRUE(Start("shell", 40, 10, "env PS1='$ ' bash --norc --noprofile -i"));
  ASSERT_TRUE(TmuxServer::WaitFor(
      [&] { return tmux_.ScreenText("shell").find('$') != std::string::npos; }, 5s));
  tmux_.Keys("shell", {"./record", "Enter"});

  auto trimmed = [](std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  };
  int bars = 0;
  TmuxServer::WaitFor(
      [&] {
        std::vector<std::string> screen = tmux_.Screen("shell");
        if (screen.size() < 3 || trimmed(screen[1]).find(" s of ") == std::string::npos) {
          return screen.size() >= 2 && trimmed(screen[1]).starts_with("wrote");
        }
        ++bars;
        EXPECT_EQ(trimmed(screen[0]), "$ ./record");
        EXPECT_LT(trimmed(screen[1]).size(), 40u * 3) << screen[1];  // bytes: '#' or UTF-8
        EXPECT_EQ(trimmed(screen[2]), "") << "the bar wrapped: " << screen[2];
        return false;
      },
      10s);
  EXPECT_GT(bars, 3);

  ASSERT_TRUE(TmuxServer::WaitFor(
      [&] {
        std::vector<std::string> screen = tmux_.Screen("shell");
        return screen.size() >= 3 && trimmed(screen[2]) == "$";
      },
      10s))
      << tmux_.ScreenText("shell");
  std::vector<std::string> screen = tmux_.Screen("shell");
  EXPECT_EQ(trimmed(screen[0]), "$ ./record");
  EXPECT_TRUE(screen[1].starts_with("wrote t.jsonl (2.0")) << screen[1];
  for (std::size_t row = 3; row < screen.size(); ++row) EXPECT_EQ(trimmed(screen[row]), "") << row;
}

}  // namespace
