// The live hosts' settings from the environment, and the choice between window, terminal
// and headless.
#include "host/live/host_select.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/live/command_line.h"

namespace host {
namespace {

// --- Settings and the choice of host ----------------------------------------------------------

struct SettingsCase {
  // Variables missing from the map are unset for the parser, which is different from being present
  // with an empty value, though both must give the default.
  std::map<std::string, std::string> environment;
  HostKind host;
  bool fullscreen;
  int scale;
  AudioMode audio;
  // One warning is expected for each variable that cannot be read, so the row with a bad host,
  // fullscreen and audio expects 3.
  int warnings;
};

// A value that cannot be read costs only its own setting, which keeps its default, and the reading
// goes on with the others. For the scale, 16 is taken, while 0, 17, -2 and the half-numeric 3x
// each give the default and one warning.
TEST(HostSettings, ReadFromTheEnvironmentWithDefaultsForWhatCannotBeRead) {
  const SettingsCase cases[] = {
      {{}, HostKind::kAuto, false, kDisplayWindowScale, AudioMode::kFiltered, 0},
      {{{"VORINTRO_HOST", "terminal"},
        {"VORINTRO_FULLSCREEN", "1"},
        {"VORINTRO_SCALE", "2"},
        {"VORINTRO_AUDIO", "raw"}},
       HostKind::kTerminal,
       true,
       2,
       AudioMode::kRaw,
       0},
      {{{"VORINTRO_HOST", "headless"}, {"VORINTRO_AUDIO", "off"}, {"VORINTRO_SCALE", "16"}},
       HostKind::kHeadless,
       false,
       16,
       AudioMode::kOff,
       0},
      {{{"VORINTRO_HOST", "window"}, {"VORINTRO_FULLSCREEN", "0"}, {"VORINTRO_AUDIO", "filtered"}},
       HostKind::kWindow,
       false,
       kDisplayWindowScale,
       AudioMode::kFiltered,
       0},
      // Empty is unset.
      {{{"VORINTRO_HOST", ""}, {"VORINTRO_SCALE", ""}},
       HostKind::kAuto,
       false,
       kDisplayWindowScale,
       AudioMode::kFiltered,
       0},
      {{{"VORINTRO_HOST", "tv"}, {"VORINTRO_FULLSCREEN", "yes"}, {"VORINTRO_AUDIO", "loud"}},
       HostKind::kAuto,
       false,
       kDisplayWindowScale,
       AudioMode::kFiltered,
       3},
      {{{"VORINTRO_SCALE", "0"}},
       HostKind::kAuto,
       false,
       kDisplayWindowScale,
       AudioMode::kFiltered,
       1},
      {{{"VORINTRO_SCALE", "17"}},
       HostKind::kAuto,
       false,
       kDisplayWindowScale,
       AudioMode::kFiltered,
       1},
      {{{"VORINTRO_SCALE", "3x"}},
       HostKind::kAuto,
       false,
       kDisplayWindowScale,
       AudioMode::kFiltered,
       1},
      {{{"VORINTRO_SCALE", "-2"}},
       HostKind::kAuto,
       false,
       kDisplayWindowScale,
       AudioMode::kFiltered,
       1},
  };
  for (const SettingsCase& c : cases) {
    std::vector<std::string> warnings;
    HostSettings s = ParseHostSettings(
        [&](const char* name) -> const char* {
          // The pointer returned leads into the map's own string, so it holds only while the
          // case's map is left unchanged. An absent name gives null, as the real getenv does.
          auto it = c.environment.find(name);
          return it == c.environment.end() ? nullptr : it->second.c_str();
        },
        &warnings);
    // The rows share these assertions, so the whole environment is printed to tell which row
    // failed.
    std::string where = ::testing::PrintToString(c.environment);
    EXPECT_EQ(s.host, c.host) << where;
    EXPECT_EQ(s.fullscreen, c.fullscreen) << where;
    EXPECT_EQ(s.scale, c.scale) << where;
    EXPECT_EQ(s.audio, c.audio) << where;
    EXPECT_EQ(static_cast<int>(warnings.size()), c.warnings) << where;
  }
}

// The hold after the end, in seconds from VORINTRO_HOLD, and --hold over it.
TEST(HostSettings, TheHoldIsSecondsFrom0To3600) {
  const struct {
    // Null leaves the variable unset. The default is 3 seconds, so a row with 3 and one warning
    // shows a refused value, and 3 with none shows an unset one. Both ends, 0 and 3600, are
    // accepted.
    const char* value;
    double seconds;
    std::size_t warnings;
  } cases[] = {{nullptr, 3, 0}, {"0", 0, 0}, {"2.5", 2.5, 0}, {"3600", 3600, 0},
               {"-1", 3, 1},    {"x", 3, 1}, {"4000", 3, 1},  {"1s", 3, 1}};
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    HostSettings settings = ParseHostSettings(
        [&](const char* name) -> const char* {
          // Each other variable reads as unset, so a warning counted here can only come from the
          // hold.
          return std::string(name) == "VORINTRO_HOLD" ? c.value : nullptr;
        },
        &warnings);
    EXPECT_EQ(settings.hold_seconds, c.seconds) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(warnings.size(), c.warnings) << (c.value ? c.value : "(unset)");
  }
  HostSettings settings;
  // The count passed with this includes the program's name, so the option and its value are the
  // second and third entries. The 0 must be taken as a real value and not as a hold left unsaid.
  const char* zero[] = {"vorintro", "--hold", "0"};
  EXPECT_TRUE(ParseCommandLine(3, zero, settings).play);
  EXPECT_EQ(settings.hold_seconds, 0);
}

TEST(HostSettings, AWarningNamesTheVariableAndItsValue) {
  std::vector<std::string> warnings;
  ParseHostSettings(
      [](const char* name) -> const char* {
        return std::string(name) == "VORINTRO_SCALE" ? "huge" : nullptr;
      },
      &warnings);
  // This has to stop the test on failure, because the next line reads the first warning and an
  // empty list has none.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("VORINTRO_SCALE=huge"), std::string::npos) << warnings[0];
}

// The settings are filled from the environment first and then handed to the command line, which
// changes only what its options name. That order gives the option its precedence; the other way
// round, the environment would have the last word.
TEST(HostSettings, TheScreenshotFolderComesFromTheEnvironmentUnlessTheCommandLineNamesOne) {
  std::map<std::string, std::string> environment = {{"VORINTRO_SCREENSHOTS", "/from/env"}};
  // The map is captured by reference, so clearing it further down changes what this same lookup
  // answers.
  auto getenv = [&](const char* name) -> const char* {
    auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
  };
  HostSettings settings = ParseHostSettings(getenv, nullptr);
  EXPECT_EQ(settings.screenshots, "/from/env");
  // A command line with no options must leave the folder from the environment as it was.
  const char* none[] = {"vorintro"};
  EXPECT_TRUE(ParseCommandLine(1, none, settings).play);
  EXPECT_EQ(settings.screenshots, "/from/env");
  const char* named[] = {"vorintro", "--screenshots", "/from/option"};
  EXPECT_TRUE(ParseCommandLine(3, named, settings).play);
  EXPECT_EQ(settings.screenshots, "/from/option");
  environment.clear();
  EXPECT_EQ(ParseHostSettings(getenv, nullptr).screenshots, "");  // the default folder
}

TEST(HostSettings, TheLookComesFromTheEnvironmentAndTheCommandLineOverIt) {
  std::map<std::string, std::string> environment;
  auto getenv = [&](const char* name) -> const char* {
    auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
  };
  struct Case {
    const char* variable;  // null: unset
    std::vector<const char*> options;
    Look look;
    int warnings;
  };
  // The names are matched by case: "CRT" is refused with a warning and leaves the sharp look. The
  // fifth row sets both sources to different looks, and the option wins without a warning.
  const Case cases[] = {
      {nullptr, {}, Look::kSharp, 0},
      {"crt", {}, Look::kCrt, 0},
      {"sharp", {}, Look::kSharp, 0},
      {"CRT", {}, Look::kSharp, 1},
      {"crt", {"--look", "sharp"}, Look::kSharp, 0},
      {nullptr, {"--look", "crt"}, Look::kCrt, 0},
  };
  for (const Case& c : cases) {
    // The map outlives each round, so without this the variable of one row would still be set in a
    // later row that wants it unset.
    environment.clear();
    if (c.variable != nullptr) environment["VORINTRO_LOOK"] = c.variable;
    std::vector<std::string> warnings;
    HostSettings settings = ParseHostSettings(getenv, &warnings);
    // The program's name comes first, as in a real argument list, so a row without options still
    // passes one entry.
    std::vector<const char*> argv = {"vorintro"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    EXPECT_TRUE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), settings).play);
    std::string where = c.variable != nullptr ? c.variable : "(unset)";
    EXPECT_EQ(settings.look, c.look) << where;
    EXPECT_EQ(static_cast<int>(warnings.size()), c.warnings) << where;
  }
}

// Only the automatic choice moves on, from window to terminal to headless, and it gives a notice
// whenever it does not get the window. A host asked for by name is kept as the chosen kind even
// when it is refused, so callers must look at the refusal and not at the kind alone.
TEST(ChooseHost, TheAutomaticChoiceFallsBackAndAHostAskedForIsHadOrRefused) {
  struct Case {
    HostKind requested;
    bool display, terminal;
    HostKind chosen;
    bool notice;
    // Rows that leave this out expect no refusal.
    bool refused = false;
  };
  const Case cases[] = {
      {HostKind::kAuto, true, true, HostKind::kWindow, false},
      {HostKind::kAuto, true, false, HostKind::kWindow, false},
      {HostKind::kAuto, false, true, HostKind::kTerminal, true},
      {HostKind::kAuto, false, false, HostKind::kHeadless, true},
      // A host asked for is that host or none.
      {HostKind::kWindow, false, true, HostKind::kWindow, true, true},
      {HostKind::kWindow, false, false, HostKind::kWindow, true, true},
      {HostKind::kTerminal, true, true, HostKind::kTerminal, false},
      {HostKind::kTerminal, false, false, HostKind::kTerminal, true, true},
      {HostKind::kHeadless, true, true, HostKind::kHeadless, false},
  };
  for (const Case& c : cases) {
    // The reason for having no display is filled in only when there is none, as the notice may
    // quote it.
    HostEnvironment environment{c.display, c.display ? "" : "no X", c.terminal};
    HostChoice choice = ChooseHost(c.requested, environment);
    std::string where = std::to_string(static_cast<int>(c.requested)) + " display " +
                        std::to_string(c.display) + " terminal " + std::to_string(c.terminal);
    EXPECT_EQ(choice.kind, c.chosen) << where;
    EXPECT_EQ(choice.refused, c.refused) << where;
    EXPECT_EQ(!choice.notice.empty(), c.notice) << where << ": " << choice.notice;
    // The notice has to stay on one line in each case, refusals included.
    EXPECT_EQ(choice.notice.find('\n'), std::string::npos);
  }
  // Falling back without a display, the notice must carry both the reason it was given and the
  // host taken instead.
  HostChoice choice = ChooseHost(HostKind::kAuto, {false, "no X", true});
  EXPECT_NE(choice.notice.find("no X"), std::string::npos) << choice.notice;
  EXPECT_NE(choice.notice.find("terminal"), std::string::npos) << choice.notice;
}

// The three flags stand for x11, wayland and kmsdrm in that order, and the names come out in the
// same order, joined by commas without spaces. With the last two set the result is
// "wayland,kmsdrm", and with none it is an empty string.
TEST(ChooseHost, VideoDriversAreThoseWithADisplayToReach) {
  EXPECT_EQ(VideoDriverCandidates(true, false, false), "x11");
  EXPECT_EQ(VideoDriverCandidates(true, true, false), "x11,wayland");
  EXPECT_EQ(VideoDriverCandidates(false, true, true), "wayland,kmsdrm");
  EXPECT_EQ(VideoDriverCandidates(false, false, true), "kmsdrm");
  EXPECT_EQ(VideoDriverCandidates(false, false, false), "");
}

}  // namespace
}  // namespace host
