// The built `vorintro` in the first minute and at the last frame, as a person meets it: the
// command line (help, version and bad options end at once, with no window and no sound), the
// quick ways out (SIGINT, a window that goes away), the folder
// the emulated DOS looks in, the hint for a missing data file, and a closed standard output.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vorintro_testing::ChildProcess;
using vorintro_testing::ScratchDir;
using vorintro_testing::TerminalSize;
using vorintro_testing::WaitUntil;
using vorintro_testing::XServer;
using Environment = std::map<std::string, std::optional<std::string>>;
using Clock = std::chrono::steady_clock;

constexpr auto kAtOnce = std::chrono::seconds(10);  // what "ends at once" may take at most
constexpr auto kRunLimit = std::chrono::seconds(60);
const char kMissingMessage[] = "Sorry, but you need to have DAZAREVI.DAT to run this intro.";

// No display of any kind and no sound device: nothing a run could open.
Environment Displayless() {
  return {{"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt},
          {"SDL_VIDEODRIVER", std::nullopt}, {"SDL_AUDIODRIVER", "dummy"},
          {"VORINTRO_HOST", std::nullopt},   {"VORINTRO_DIR", std::nullopt}};
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

class FirstMinute : public ::testing::Test {
 protected:
  // The build's data file (or its first `bytes`) in `folder`.
  static void PutDataFile(const fs::path& folder, std::size_t bytes = 391'796) {
    std::ifstream in(VORINTRO_DATA_FILE, std::ios::binary);
    std::string data(std::istreambuf_iterator<char>(in), {});
    std::ofstream(folder / intro::StarFrameFile, std::ios::binary) << data.substr(0, bytes);
  }
  std::string directory() const { return scratch_.path().string(); }

  ScratchDir scratch_;
};

TEST_F(FirstMinute, HelpVersionAndBadOptionsEndAtOnceWithoutPlaying) {
  PutDataFile(scratch_.path());  // a run that played would last 20 s, not end at once
  // The help page: its options, keys, data folder rule and statuses, wrapped between words to
  // the terminal's width, or to 80 columns without a terminal.
  for (int columns : {0, 60, 132}) {
    std::optional<TerminalSize> terminal;
    if (columns > 0) terminal = TerminalSize{columns, 24};
    ChildProcess run(VORINTRO_BINARY, directory(), Displayless(), terminal, {"--help"});
    EXPECT_EQ(run.Wait(kAtOnce), 0) << columns;
    std::string page = columns > 0 ? run.terminal_output() : run.standard_output();
    std::erase(page, '\r');
    for (const char* part : {"--help",         "--version",
                             "--host",         "--fullscreen",
                             "--scale",        "--hold",
                             "--audio",        "--look",
                             "VORINTRO_LOOK",  "--font",
                             "--dir",          "--screenshots",
                             "VORINTRO_HOLD",  "Esc",
                             "Ctrl+C",         "Ctrl+Break",
                             "Alt+Enter, F11", "F9",
                             "Ctrl+F5",        "Alt+Pause",
                             "Data file:",     "../share/vorintro",
                             "Exit status:",   "255"}) {
      EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    std::size_t widest = 0;
    for (std::size_t at = 0, end; (end = page.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string line = page.substr(at, end - at);
      widest = std::max(widest, line.size());
      EXPECT_FALSE(line.ends_with("-") && !line.ends_with(" -")) << line;
    }
    std::size_t width = columns > 0 ? static_cast<std::size_t>(columns) : 80;
    EXPECT_LE(widest, width) << page;
    EXPECT_GT(widest, width - 12) << page;  // it fills the width it has
    EXPECT_EQ(run.standard_error(), "");
  }
  {
    ChildProcess run(VORINTRO_BINARY, directory(), Displayless(), std::nullopt, {"--version"});
    EXPECT_EQ(run.Wait(kAtOnce), 0);
    EXPECT_TRUE(run.standard_output().starts_with("vorintro ")) << run.standard_output();
    EXPECT_EQ(Lines(run.standard_output()), 1);
  }
  const std::string missing = directory() + "/no-such-folder";
  struct Case {
    std::vector<std::string> arguments;
    Environment environment;
  };
  const Case cases[] = {
      {{"--colour"}, {}},
      {{"stray"}, {}},
      {{"--host", "tv"}, {}},
      {{"--host"}, {}},
      {{"--scale", "0"}, {}},
      {{"--scale", "17"}, {}},
      {{"--scale", "two"}, {}},
      {{"--audio", "loud"}, {}},
      {{"--look", "soft"}, {}},
      {{"--font", missing + "/font.psf"}, {}},
      {{"--dir", missing}, {}},
      {{"--dir", intro::StarFrameFile}, {}},  // a file, not a folder
      {{}, {{"VORINTRO_DIR", missing}}},
      {{"--scale", "3", "--scale", "4"}, {}},
  };
  for (const Case& c : cases) {
    Environment environment = Displayless();
    for (const auto& [name, value] : c.environment) environment[name] = value;
    ChildProcess run(VORINTRO_BINARY, directory(), environment, std::nullopt, c.arguments);
    std::string what = c.arguments.empty() ? "VORINTRO_DIR" : c.arguments[0];
    EXPECT_EQ(run.Wait(kAtOnce), 64) << what;
    EXPECT_EQ(run.standard_output(), "") << what;
    std::string said = run.standard_error();
    EXPECT_EQ(Lines(said), 1) << what << ": " << said;
    EXPECT_TRUE(said.starts_with("vorintro: ")) << what << ": " << said;
    EXPECT_EQ(said.find("required"), std::string::npos) << said;  // in our words, not the parser's
  }
}

TEST_F(FirstMinute, SigintDuringTheStarfieldEndsTheRunAtOnce) {
  PutDataFile(scratch_.path());
  // In the terminal host the text screen is drawn as text and mode 13h as half blocks: the first
  // half block is the starfield. A Ctrl-Break there would wait for the end, 7 s later; the
  // Ctrl-C break request does not.
  ChildProcess run(VORINTRO_BINARY, directory(), Displayless(), TerminalSize{100, 30},
                   {"--host", "terminal"});
  ASSERT_TRUE(WaitUntil(
      [&] {
        return run.Catches(SIGINT) &&
               run.terminal_output().find("\xE2\x96\x80") != std::string::npos;
      },
      std::chrono::seconds(30)));
  auto signalled = Clock::now();
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(kRunLimit), 255);
  EXPECT_LT(Seconds(Clock::now() - signalled), 0.5);
}

TEST_F(FirstMinute, DirIsTheFolderTheIntroLooksIn) {
  // A short data file ends the run at once with the loader's report: proof of where it looked.
  ScratchDir data;
  PutDataFile(data.path(), 1000);
  std::string folder = data.path().string();
  for (const auto& [arguments, environment] :
       std::vector<std::pair<std::vector<std::string>, Environment>>{
           {{"--dir", folder}, {}},
           {{}, {{"VORINTRO_DIR", folder}}},
           {{"--dir", folder}, {{"VORINTRO_DIR", directory()}}},
       }) {
    Environment settings = Displayless();
    for (const auto& [name, value] : environment) settings[name] = value;
    std::vector<std::string> args = arguments;
    args.insert(args.end(), {"--host", "headless"});
    ChildProcess run(VORINTRO_BINARY, directory(), settings, std::nullopt, args);
    EXPECT_EQ(run.Wait(kAtOnce), 100);
    EXPECT_TRUE(run.standard_output().starts_with("Runtime error 100 at "))
        << run.standard_output();
  }
}

TEST_F(FirstMinute, AMissingDataFileGetsOneLineOfHintOnStandardError) {
  // A folder asked for is taken whatever it holds (without one, the program would take the
  // folder of its own data file instead).
  ChildProcess run(VORINTRO_BINARY, directory(), Displayless(), std::nullopt,
                   {"--host", "headless", "--dir", "."});
  EXPECT_EQ(run.Wait(kAtOnce), 1);
  EXPECT_EQ(run.standard_output(), "");
  std::string said = run.standard_error();
  ASSERT_TRUE(said.starts_with(std::string(kMissingMessage) + "\n")) << said;
  std::string hint = said.substr(sizeof kMissingMessage);
  EXPECT_EQ(Lines(hint), 1) << hint;
  EXPECT_TRUE(hint.starts_with("vorintro: looked for DAZAREVI.DAT in " + directory())) << hint;
  // The build knows where its own data file lies, and says how to play it.
  std::string build = fs::path(VORINTRO_DATA_FILE).parent_path().string();
  EXPECT_NE(hint.find("vorintro --dir " + build), std::string::npos) << hint;
}

// A standard output whose reader has gone: the report fails to arrive, but the program ends
// with the intro's status instead of being killed by SIGPIPE.
TEST_F(FirstMinute, AClosedStandardOutputDoesNotKillTheProgram) {
  PutDataFile(scratch_.path(), 1000);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string dir = directory();
  std::vector<std::string> args = {VORINTRO_BINARY, "--host", "headless", "--dir", dir};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, VORINTRO_BINARY, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 100);
}

// What a shell command writes to its standard output.
std::string CommandOutput(const std::string& command) {
  std::string text;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

// The window of `display` named "vorintro", waiting for it; 0 when none appears.
unsigned long WaitForWindow(const std::string& display) {
  return std::strtoul(CommandOutput("DISPLAY=" + display +
                                    " xdotool search --sync --name '^vorintro( |$)' 2>/dev/null")
                          .c_str(),
                      nullptr, 10);
}

// Whether the window `id` of `display` shows anything but black yet: then it is made, with its
// renderer, and drawing the credits.
bool WindowDraws(const std::string& display, unsigned long id) {
  return std::atof(CommandOutput("DISPLAY=" + display + " import -window " + std::to_string(id) +
                                 " -colorspace gray -format '%[fx:mean]' info: 2>/dev/null")
                       .c_str()) > 0;
}

TEST_F(FirstMinute, AWindowThatGoesAwayEndsTheRunWith255AndOneLine) {
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "could not start Xvfb (install the xvfb package)";
  PutDataFile(scratch_.path());
  // Destroyed by another client, and the connection to the X server lost, each said as such;
  // playing, or paused, which holds the machine.
  const struct {
    const char* how;
    const char* says;
    bool paused;
  } cases[] = {{"windowclose", "the window was closed from outside", false},
               {"windowkill", "the connection to the X server was lost", false},
               {"windowclose", "the window was closed from outside", true},
               {"windowkill", "the connection to the X server was lost", true}};
  for (const auto& [how, says, paused] : cases) {
    Environment environment = Displayless();
    environment["DISPLAY"] = x.display();
    ChildProcess run(VORINTRO_BINARY, directory(), environment);
    unsigned long window = WaitForWindow(x.display());
    ASSERT_NE(window, 0u) << how;
    ASSERT_TRUE(WaitUntil([&] { return WindowDraws(x.display(), window); })) << how;
    std::string xdotool = "DISPLAY=" + x.display() + " xdotool ";
    std::string id = std::to_string(window);
    if (paused) {
      std::string pause = xdotool + "windowfocus --sync " + id + " key space";
      ASSERT_EQ(std::system(pause.c_str()), 0) << pause;
      ASSERT_TRUE(WaitUntil([&] {
        std::string name = CommandOutput(xdotool + "getwindowname " + id + " 2>/dev/null");
        return name.find("paused") != std::string::npos;
      })) << how
          << ": the run did not pause";
    }
    std::string command = xdotool + how + " " + id;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(run.Wait(kRunLimit), 255) << how;
    EXPECT_EQ(run.standard_output(), "") << how;
    std::string said = run.standard_error();
    EXPECT_EQ(Lines(said), 1) << how << ": " << said;
    EXPECT_TRUE(said.starts_with(std::string("vorintro: ") + says)) << how << ": " << said;
  }
}

}  // namespace
