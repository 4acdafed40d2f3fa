// The built `vorintro` as a person starts it: in a window on a (private) X server, without a
// display from a terminal (the terminal host, on a pseudo-terminal) or from nowhere (headless),
// and what it says, shows and returns in each case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "intro/intro.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "support/wait.h"
#include "support/x_server.h"

namespace {

using vorintro_testing::ChildProcess;
using vorintro_testing::ScratchDir;
using vorintro_testing::TerminalSize;
using vorintro_testing::WaitUntil;
using vorintro_testing::XServer;
using Environment = std::map<std::string, std::optional<std::string>>;

constexpr auto kRunLimit = std::chrono::seconds(60);
const char kAlternateScreen[] = "\x1b[?1049h";
const char kGivenBack[] = "\x1b[0m\x1b[?25h\x1b[?1049l";  // colours, cursor, main screen

// No display of any kind, and no sound device to open; a terminal that takes 24-bit colour.
Environment Displayless() {
  return {{"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt},
          {"SDL_VIDEODRIVER", std::nullopt}, {"SDL_AUDIODRIVER", "dummy"},
          {"VORINTRO_HOST", std::nullopt},   {"TERM", "xterm-256color"},
          {"COLORTERM", "truecolor"},        {"NO_COLOR", std::nullopt}};
}

int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// Whether any 24-bit colour set in `ansi` is clearly green (the credits' colours).
bool HasGreen(const std::string& ansi) {
  std::size_t at = 0;
  while ((at = ansi.find(";2;", at)) != std::string::npos) {
    int r = 0, g = 0, b = 0;
    if (std::sscanf(ansi.c_str() + at, ";2;%d;%d;%dm", &r, &g, &b) == 3 && g > r + 40 &&
        g > b + 40) {
      return true;
    }
    at += 3;
  }
  return false;
}

// Whether a window named "vorintro" is on `display` now.
bool WindowShown(const std::string& display) {
  std::string command =
      "DISPLAY=" + display + " xdotool search --name '^vorintro( |$)' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

class Vorintro : public ::testing::Test {
 protected:
  void CopyDataFile() {
    std::filesystem::copy_file(VORINTRO_DATA_FILE, scratch_.path() / intro::StarFrameFile);
  }
  std::string directory() const { return scratch_.path().string(); }

  ScratchDir scratch_;
};

TEST_F(Vorintro, InAWindowItSaysWhatTheIntroSaysAndEndsWithItsStatus) {
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "could not start Xvfb (install the xvfb package)";
  Environment environment = Displayless();
  environment["DISPLAY"] = x.display();

  // Without the data file in the folder asked for: the intro's message and the host's hint
  // where it looked, status 1, nothing on standard output.
  {
    ChildProcess run(VORINTRO_BINARY, directory(), environment, std::nullopt, {"--dir", "."});
    EXPECT_EQ(run.Wait(kRunLimit), 1);
    EXPECT_NE(run.standard_error().find(intro::StarFrameFile), std::string::npos)
        << run.standard_error();
    EXPECT_EQ(Lines(run.standard_error()), 2) << run.standard_error();
    EXPECT_EQ(run.standard_output(), "");
  }
  // With it, the signals: SIGTERM and SIGHUP are the operating system's break request, SIGINT
  // the same with DOS's "^C" echo. All end at once with 255.
  CopyDataFile();
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    ChildProcess run(VORINTRO_BINARY, directory(), environment);
    ASSERT_TRUE(WaitUntil([&] { return run.Catches(signal_number) && WindowShown(x.display()); }))
        << "signal " << signal_number;
    run.Signal(signal_number);
    auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(run.Wait(kRunLimit), 255) << "signal " << signal_number;
    // At once, not after the ~18 s the intro had left; the bound leaves room for the window's
    // teardown, which takes seconds in the sanitizer build (the OpenGL driver's).
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(10));
    EXPECT_EQ(run.standard_error(), "") << "signal " << signal_number;
    EXPECT_EQ(run.standard_output(), "");
  }
}

// The size of the window named "vorintro" on `display`, waiting for it to appear.
std::string WindowGeometry(const std::string& display) {
  std::string command =
      "DISPLAY=" + display +
      " xdotool search --sync --name '^vorintro( |$)' getwindowgeometry 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  std::size_t at = out.find("Geometry: ");
  if (at == std::string::npos) return "";
  return out.substr(at + 10, out.find('\n', at) - at - 10);
}

TEST_F(Vorintro, TheWindowStartsAsTheSettingsSayAndWithoutSoundPlaysSilent) {
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "could not start Xvfb (install the xvfb package)";
  CopyDataFile();
  struct Case {
    Environment settings;
    const char* geometry;
  };
  const Case cases[] = {
      {{}, "960x720"},
      {{{"VORINTRO_SCALE", "2"}}, "640x480"},
      {{{"VORINTRO_SCALE", "5"}}, "1280x960"},  // 1600 x 1200 would not fit the screen
  };
  for (const Case& c : cases) {
    Environment environment = Displayless();
    environment["DISPLAY"] = x.display();
    for (const auto& [name, value] : c.settings) environment[name] = value;
    ChildProcess run(VORINTRO_BINARY, directory(), environment);
    EXPECT_EQ(WindowGeometry(x.display()), c.geometry);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(kRunLimit), 255);
  }

  // A sound driver that cannot open: one line, and the intro goes on without sound.
  Environment environment = Displayless();
  environment["DISPLAY"] = x.display();
  environment["SDL_AUDIODRIVER"] = "no-such-driver";
  ChildProcess run(VORINTRO_BINARY, directory(), environment);
  ASSERT_TRUE(WaitUntil([&] { return run.Catches(SIGTERM) && WindowShown(x.display()); }));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(kRunLimit), 255);
  EXPECT_EQ(Lines(run.standard_error()), 1) << run.standard_error();
  EXPECT_NE(run.standard_error().find("no sound device"), std::string::npos)
      << run.standard_error();
  EXPECT_NE(run.standard_error().find("playing silent"), std::string::npos);
}

TEST_F(Vorintro, WhereOpenGLIsTooOldForTheCrtLookTheWindowIsSharpAndSaysSo) {
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "could not start Xvfb (install the xvfb package)";
  CopyDataFile();
  Environment environment = Displayless();
  environment["DISPLAY"] = x.display();
  environment["VORINTRO_LOOK"] = "crt";
  // Mesa's software rasteriser, offering no more than OpenGL 2.1 and OpenGL ES 2.0.
  environment["LIBGL_ALWAYS_SOFTWARE"] = "1";
  environment["MESA_GL_VERSION_OVERRIDE"] = "2.1";
  environment["MESA_GLES_VERSION_OVERRIDE"] = "2.0";
  ChildProcess run(VORINTRO_BINARY, directory(), environment);
  ASSERT_TRUE(WaitUntil([&] { return run.Catches(SIGTERM) && WindowShown(x.display()); }));
  ASSERT_TRUE(WaitUntil([&] { return Lines(run.standard_error()) > 0; }));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(kRunLimit), 255);
  EXPECT_EQ(Lines(run.standard_error()), 1) << run.standard_error();
  EXPECT_TRUE(run.standard_error().starts_with("vorintro: no OpenGL for the CRT look ("))
      << run.standard_error();
  EXPECT_NE(run.standard_error().find("showing the sharp look"), std::string::npos);
}

// Keys pressed into the window named "vorintro" on `display`, once it is there.
int PressKeys(const std::string& display, const std::string& keys) {
  std::string command =
      "DISPLAY=" + display +
      " xdotool search --sync --name '^vorintro( |$)' windowfocus --sync %1 key " + keys +
      " 2>/dev/null";
  return std::system(command.c_str());
}

TEST_F(Vorintro, OnADisplayWithSoftwareOpenGlOnlyF9SaysTheCrtLookWantsItFromTheStart) {
  // Xvfb offers no direct rendering: a window started sharp is made without OpenGL.
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "could not start Xvfb (install the xvfb package)";
  CopyDataFile();
  Environment environment = Displayless();
  environment["DISPLAY"] = x.display();
  ChildProcess run(VORINTRO_BINARY, directory(), environment);
  ASSERT_TRUE(WaitUntil([&] { return run.Catches(SIGTERM) && WindowShown(x.display()); }));
  ASSERT_EQ(PressKeys(x.display(), "F9"), 0);
  ASSERT_TRUE(WaitUntil([&] { return Lines(run.standard_error()) > 0; }));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(kRunLimit), 255);
  EXPECT_EQ(Lines(run.standard_error()), 1) << run.standard_error();
  EXPECT_NE(run.standard_error().find("--look crt starts in the CRT look"), std::string::npos)
      << run.standard_error();
}

TEST_F(Vorintro, CtrlF5SavesIntoTheXdgPicturesFolderAndSaysWhereAndASignalEndsAPause) {
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "could not start Xvfb (install the xvfb package)";
  CopyDataFile();
  const std::filesystem::path home = scratch_.path() / "home";
  std::filesystem::create_directories(home / ".config");
  std::filesystem::create_directories(home / "Pictures");
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
  Environment environment = Displayless();
  environment["DISPLAY"] = x.display();
  environment["HOME"] = home.string();
  environment["XDG_CONFIG_HOME"] = std::nullopt;
  environment["VORINTRO_SCREENSHOTS"] = std::nullopt;
  ChildProcess run(VORINTRO_BINARY, directory(), environment);
  ASSERT_EQ(PressKeys(x.display(), "ctrl+F5"), 0);
  // The file and the line come together; wait for the line.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (run.standard_error().find('\n') == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(home / "Pictures")) {
    files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(run.standard_error(), "vorintro: screenshot saved to " + files[0].string() + "\n");
  EXPECT_EQ(files[0].extension(), ".png");

  // Paused, the machine cannot get to its end, so a signal ends the pause first.
  ASSERT_EQ(PressKeys(x.display(), "alt+Pause"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run.Signal(SIGTERM);
  auto signalled = std::chrono::steady_clock::now();
  EXPECT_EQ(run.Wait(kRunLimit), 255);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(10));
  EXPECT_EQ(run.standard_output(), "");
}

TEST_F(Vorintro, WithNeitherDisplayNorTerminalItRunsHeadlessAndSaysSoInOneLine) {
  CopyDataFile();
  ChildProcess run(VORINTRO_BINARY, directory(), Displayless());
  ASSERT_TRUE(WaitUntil([&] { return run.Catches(SIGTERM); }));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(kRunLimit), 255);
  std::string said = run.standard_error();
  EXPECT_EQ(Lines(said), 1) << said;
  EXPECT_NE(said.find("no display"), std::string::npos) << said;
  EXPECT_NE(said.find("running without picture"), std::string::npos) << said;
  EXPECT_EQ(run.standard_output(), "");
}

// What a terminal shows after `ansi`, from its switch to the alternate screen on: the
// characters at each row and column (cursor moves, clearing and UTF-8 text are followed;
// colours and modes are ignored).
std::vector<std::vector<std::string>> TerminalScreen(const std::string& ansi, int columns,
                                                     int rows) {
  std::vector<std::vector<std::string>> screen(rows, std::vector<std::string>(columns, " "));
  std::size_t i = ansi.find(kAlternateScreen);
  if (i == std::string::npos) return screen;
  int row = 0, column = 0;
  while (i < ansi.size()) {
    if (ansi[i] == '\x1b' && i + 1 < ansi.size() && ansi[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < ansi.size() && !std::isalpha(static_cast<unsigned char>(ansi[end]))) ++end;
      std::string parameters = ansi.substr(i + 2, end - i - 2);
      char command = end < ansi.size() ? ansi[end] : '\0';
      if (command == 'H') {
        int r = 1, c = 1;
        std::sscanf(parameters.c_str(), "%d;%d", &r, &c);
        row = r - 1;
        column = c - 1;
      } else if (command == 'J' && parameters == "2") {
        for (auto& line : screen) std::fill(line.begin(), line.end(), " ");
      } else if (command == 'l' && parameters == "?1049") {
        break;  // back to the main screen
      }
      i = end + 1;
      continue;
    }
    std::size_t length = 1;
    auto byte = static_cast<unsigned char>(ansi[i]);
    if (byte >= 0xF0)
      length = 4;
    else if (byte >= 0xE0)
      length = 3;
    else if (byte >= 0xC0)
      length = 2;
    if (row >= 0 && row < rows && column >= 0 && column < columns) {
      screen[row][column] = ansi.substr(i, length);
    }
    ++column;
    i += length;
  }
  return screen;
}

std::string Row(const std::vector<std::vector<std::string>>& screen, int row) {
  std::string text;
  for (const std::string& cell : screen[row]) text += cell;
  return text;
}

// What stays on the terminal's main screen after the program gave it back: its plain text, with
// the terminal's carriage returns taken out.
std::string LeftOnTheMainScreen(const std::string& shown) {
  std::size_t at = shown.rfind(kGivenBack);
  if (at == std::string::npos) return "(never given back)";
  std::string left;
  for (char c : shown.substr(at + sizeof kGivenBack - 1)) {
    if (c != '\r') left += c;
  }
  return left;
}

// The credit lines, their rows and columns on the text screen (from 1).
const struct {
  int row, column;
  std::string text;
} kCreditLines[] = {{4, 37, "-=VOR=-"},
                    {7, 28, "Brenk/Velumarix- Davezov"},
                    {10, 29, "Old Mirewick - Davezov"},
                    {13, 29, "Zemo4 - Intros/Cracking"}};

// Whether a 100 x 30 terminal shows all the credits after `ansi`: the text screen, centred, its
// row 1 on the terminal's row 3, its column 1 on column 11.
bool CreditsStandTyped(const std::string& ansi) {
  auto screen = TerminalScreen(ansi, 100, 30);
  for (const auto& line : kCreditLines) {
    std::string row = Row(screen, line.row + 1);
    if (row.substr(10 + line.column - 1, line.text.size()) != line.text) return false;
  }
  return true;
}

TEST_F(Vorintro, TheTerminalHostShowsTheTextScreenAsTextAndGivesTheTerminalBack) {
  CopyDataFile();
  ChildProcess run(VORINTRO_BINARY, directory(), Displayless(), TerminalSize{100, 30});
  const auto& lines = kCreditLines;
  auto typed = CreditsStandTyped;
  std::string so_far;
  WaitUntil([&] { return typed(so_far = run.terminal_output()); });  // the credits stand typed
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(kRunLimit), 255);
  std::string shown = run.terminal_output();

  // First the one line saying why, then the text screen on the alternate screen.
  std::size_t alternate = shown.find(kAlternateScreen);
  ASSERT_NE(alternate, std::string::npos);
  std::string before = shown.substr(0, alternate);
  EXPECT_NE(before.find("showing the intro in the terminal"), std::string::npos) << before;
  EXPECT_EQ(Lines(before), 1) << before;
  auto screen = TerminalScreen(so_far, 100, 30);
  for (const auto& line : lines) {
    std::string row = Row(screen, line.row + 1);
    EXPECT_EQ(row.substr(10 + line.column - 1, line.text.size()), line.text) << "[" << row << "]";
  }
  EXPECT_TRUE(HasGreen(so_far)) << "no green text";

  // At the end the terminal is given back as it was, and the last text screen's lines stay on
  // its main screen as plain text, one line each: the credits, which a quit does not echo, with
  // the blank rows between them as on the screen, from the first credit to the last.
  std::string left = LeftOnTheMainScreen(shown);
  std::vector<std::string> left_rows;
  for (std::size_t at = 0, end; (end = left.find('\n', at)) != std::string::npos; at = end + 1) {
    left_rows.push_back(left.substr(at, end - at));
  }
  ASSERT_EQ(left_rows.size(), 10u) << left;
  for (int row = 0; row < 10; ++row) {
    const std::string& shown_row = left_rows[static_cast<std::size_t>(row)];
    if (row % 3 != 0) {
      EXPECT_EQ(shown_row, "") << left;
      continue;
    }
    // The last line's streak may still run beside it when the quit comes.
    const auto& line = lines[row / 3];
    EXPECT_TRUE(shown_row.starts_with(std::string(line.column - 1, ' ') + line.text)) << left;
  }
  EXPECT_EQ(left.find('\x1b'), std::string::npos) << left;
  EXPECT_EQ(left.find("^C"), std::string::npos) << left;
  std::optional<struct termios> settings = run.TerminalSettings();
  ASSERT_TRUE(settings);
  EXPECT_NE(settings->c_lflag & ECHO, 0u);
  EXPECT_NE(settings->c_lflag & ICANON, 0u);
}

TEST_F(Vorintro, ATerminalTooSmallForTheTextScreenShowsItAsAPicture) {
  CopyDataFile();
  ChildProcess run(VORINTRO_BINARY, directory(), Displayless(), TerminalSize{60, 20});
  std::string so_far;
  WaitUntil([&] {  // the credits are typing
    so_far = run.terminal_output();
    return so_far.find("\xE2\x96\x80") != std::string::npos && HasGreen(so_far);
  });
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(kRunLimit), 255);
  // Half blocks in 24-bit colour, the credits' green among them, in a 4:3 picture of 53 x 20
  // cells (53 x 40 square pixels) centred in 60 columns: from column 4.
  EXPECT_NE(so_far.find("\xE2\x96\x80"), std::string::npos);
  EXPECT_TRUE(HasGreen(so_far)) << "no green";
  EXPECT_NE(so_far.find("\x1b[1;4H"), std::string::npos);
  EXPECT_EQ(so_far.find("\x1b[1;3H"), std::string::npos);
  std::string shown = run.terminal_output();
  EXPECT_NE(shown.find(kGivenBack), std::string::npos);
}

// Keys in the terminal: Esc quits at once, Ctrl+C (the terminal's SIGINT) is DOS's break
// request, whose "^C" (written where the console's cursor stood) then stays on the main screen
// with the credits.
TEST_F(Vorintro, TheTerminalHostsEscQuitsAndCtrlCBreaksLeavingTheLastScreen) {
  CopyDataFile();
  for (bool ctrl_c : {false, true}) {
    ChildProcess run(VORINTRO_BINARY, directory(), Displayless(), TerminalSize{100, 30});
    ASSERT_TRUE(WaitUntil([&] { return CreditsStandTyped(run.terminal_output()); }));
    auto pressed = std::chrono::steady_clock::now();
    run.WriteTerminal(ctrl_c ? "\x03" : "\x1b");
    EXPECT_EQ(run.Wait(kRunLimit), 255) << ctrl_c;
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(2)) << ctrl_c;
    std::string left = LeftOnTheMainScreen(run.terminal_output());
    EXPECT_NE(left.find(kCreditLines[0].text), std::string::npos) << left;
    // The echo goes where the cursor stands, which may be the last column while the streak
    // runs: "^" ends one row and "C" begins the next, as on a DOS screen.
    std::string joined = left;
    std::erase(joined, '\n');
    EXPECT_EQ(joined.find("^C") != std::string::npos, ctrl_c) << left;
    EXPECT_EQ(left.find('\x1b'), std::string::npos) << left;
  }
}

TEST_F(Vorintro, TheTerminalHostPrintsTextBeforeTheFirstModeSwitchAsItIs) {
  // No data file: the intro ends with its message before switching the mode, so the terminal
  // never leaves its main screen.
  Environment environment = Displayless();
  environment["VORINTRO_HOST"] = "terminal";
  environment["VORINTRO_DIR"] = ".";
  ChildProcess run(VORINTRO_BINARY, directory(), environment, TerminalSize{80, 25});
  EXPECT_EQ(run.Wait(kRunLimit), 1);
  std::string shown = run.terminal_output();
  EXPECT_NE(shown.find(intro::StarFrameFile), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b["), std::string::npos) << shown;
}

// A small stack (`ulimit -s 64`) plays in each host: nothing large lives on a stack, the
// intro's thread's included (which takes the limit as its size).
TEST_F(Vorintro, ASmallStackPlaysInEachHost) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's run-time needs larger stacks of its own";
#endif
  CopyDataFile();
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "could not start Xvfb (install the xvfb package)";
  struct Case {
    const char* what;
    std::optional<TerminalSize> terminal;
    bool window;
  } cases[] = {{"headless", std::nullopt, false},
               {"the terminal host", TerminalSize{80, 25}, false},
               {"the window", std::nullopt, true}};
  for (const Case& c : cases) {
    Environment environment = Displayless();
    environment["VORINTRO_AUDIO"] = "off";
    if (c.window) environment["DISPLAY"] = x.display();
    ChildProcess run("/bin/sh", directory(), environment, c.terminal,
                     {"-c", "ulimit -s 64 && exec \"$0\"", VORINTRO_BINARY});
    // Playing: the window shown, the text screen's first credit typed, a second gone by.
    auto playing = [&] {
      if (c.window) return WindowShown(x.display());
      if (c.terminal) return run.terminal_output().find("-=VOR=-") != std::string::npos;
      return run.Catches(SIGTERM);
    };
    ASSERT_TRUE(WaitUntil([&] { return run.Catches(SIGTERM) && playing(); })) << c.what;
    if (!c.window && !c.terminal) {
      EXPECT_FALSE(WaitUntil([&] { return !run.Catches(SIGTERM); }, std::chrono::seconds(1)))
          << c.what;
    }
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(kRunLimit), 255) << c.what << ": " << run.standard_error();
  }
}

// A storm of the signals that end the run (a second one while the window closes after the
// first) still gives 255: none ends the process by its default action.
TEST_F(Vorintro, ASignalStormEndsTheWindowWith255) {
  CopyDataFile();
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "could not start Xvfb (install the xvfb package)";
  Environment environment = Displayless();
  environment["DISPLAY"] = x.display();
  environment["VORINTRO_AUDIO"] = "off";
  const int storms[][3] = {{SIGTERM, SIGTERM, SIGTERM},
                           {SIGTERM, SIGHUP, SIGINT},
                           {SIGINT, SIGTERM, SIGHUP},
                           {SIGHUP, SIGINT, SIGINT}};
  for (const auto& storm : storms) {
    std::string what = std::string(strsignal(storm[0])) + " first";
    ChildProcess run(VORINTRO_BINARY, directory(), environment);
    ASSERT_TRUE(WaitUntil([&] { return run.Catches(SIGTERM) && WindowShown(x.display()); }))
        << what;
    for (int signal_number : storm) {
      run.Signal(signal_number);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));  // the storm's own pace
    }
    EXPECT_EQ(run.Wait(kRunLimit), 255) << what << ": " << run.standard_error();
  }
}

// A signal whose default ends the process (from another program) gives the terminal back
// first, then ends the process by that signal as its default would.
TEST_F(Vorintro, AnEndingSignalGivesTheTerminalBackFirst) {
  CopyDataFile();
  for (int signal_number : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    std::string what = strsignal(signal_number);
    Environment environment = Displayless();
    environment["VORINTRO_AUDIO"] = "off";
    ChildProcess run("/bin/sh", directory(), environment, TerminalSize{80, 25},
                     {"-c", "ulimit -c 0 && exec \"$0\"", VORINTRO_BINARY});
    ASSERT_TRUE(WaitUntil([&] {
      return run.terminal_output().find(kAlternateScreen) != std::string::npos;
    })) << what;
    run.Signal(signal_number);
    EXPECT_EQ(run.Wait(kRunLimit), 128 + signal_number) << what;
    std::string shown = run.terminal_output();
    EXPECT_NE(shown.find(kGivenBack, shown.find(kAlternateScreen)), std::string::npos) << what;
    std::optional<struct termios> settings = run.TerminalSettings();
    ASSERT_TRUE(settings) << what;
    EXPECT_NE(settings->c_lflag & ECHO, 0u) << what;
    EXPECT_NE(settings->c_lflag & ICANON, 0u) << what;
    EXPECT_NE(settings->c_lflag & ECHOCTL, 0u) << what;
  }
}

// The X server dies mid-run: the run ends with 255 and one line (also under ThreadSanitizer,
// which sees how Xlib's lost-connection path treats the display's lock).
TEST_F(Vorintro, AnXServerThatDiesEndsTheRunWith255AndOneLine) {
  CopyDataFile();
  Environment environment = Displayless();
  environment["VORINTRO_AUDIO"] = "off";
  // As the window is being made (its icon is a large request), and once the intro plays.
  for (auto after : {std::chrono::milliseconds(0), std::chrono::milliseconds(1500)}) {
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "could not start Xvfb (install the xvfb package)";
    environment["DISPLAY"] = x.display();
    ChildProcess run(VORINTRO_BINARY, directory(), environment);
    ASSERT_TRUE(WaitUntil([&] { return run.Catches(SIGTERM) && WindowShown(x.display()); }));
    std::this_thread::sleep_for(after);  // the moment of the loss, not a wait for something
    x.Stop();
    EXPECT_EQ(run.Wait(kRunLimit), 255) << run.standard_error();
    std::string said = run.standard_error();
    EXPECT_EQ(Lines(said), 1) << said;
    EXPECT_NE(said.find("connection to the X server was lost"), std::string::npos) << said;
  }
}

// Too low a limit on open files for a run (that the hard limit does not let it raise): one
// line and 64 before anything plays, not a data file reported missing. (Far lower, the dynamic
// loader cannot open the program's libraries, before any of its code runs.)
TEST_F(Vorintro, TooFewDescriptorsIsOneLineAnd64) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own run-time needs more descriptors than these";
#else
  CopyDataFile();
  ChildProcess run("/bin/sh", directory(), Displayless(), std::nullopt,
                   {"-c", "ulimit -n 24 && exec \"$0\"", VORINTRO_BINARY});
  EXPECT_EQ(run.Wait(kRunLimit), 64);
  std::string said = run.standard_error();
  EXPECT_EQ(Lines(said), 1) << said;
  EXPECT_NE(said.find("ulimit -n 24"), std::string::npos) << said;
#endif
}

// No thread to be had (a user of its own with `ulimit -u 1`) in the window: one line and 64.
TEST_F(Vorintro, NoThreadInTheWindowIsOneLineAnd64) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "needs root and setpriv to run as a user of its own";
  CopyDataFile();
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "could not start Xvfb (install the xvfb package)";
  Environment environment = Displayless();
  environment["DISPLAY"] = x.display();
  environment["VORINTRO_AUDIO"] = "off";
  environment["ASAN_OPTIONS"] = "detect_leaks=0";  // its check needs a thread of its own
  std::string user = std::to_string(50'000 + ::getpid() % 10'000);
  ChildProcess run("/usr/bin/setpriv", directory(), environment, std::nullopt,
                   {"--reuid=" + user, "--regid=" + user, "--clear-groups", "bash", "-c",
                    "ulimit -u 1 && exec \"$0\"", VORINTRO_BINARY});
  std::optional<int> status = run.Wait(kRunLimit);
  std::string said = run.standard_error();
  if (status == 126 || status == 127) GTEST_SKIP() << "another user cannot run the build here";
  EXPECT_EQ(status, 64) << said;
  EXPECT_EQ(Lines(said), 1) << said;
  EXPECT_NE(said.find("vorintro: cannot start a thread"), std::string::npos) << said;
}

}  // namespace
