/*
 * Turns the arguments into settings laid over those passed in, or into an order to end at once
 * with a status. Numbers, flags and paths are bound straight to their settings fields, so the
 * parser writes them itself. Host, audio and look go through strings instead, which are checked
 * against lists of names and become enum values only after the whole parse has succeeded. Help,
 * version and errors are printed here and return with play false, and the caller must look at that
 * before it uses the settings.
 */
#include "host/live/command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/usage.h"

namespace host {

namespace {
// Taken from the table of hosts, so --host accepts a new row there without a change here.
std::vector<std::string> HostNameList() {
  std::vector<std::string> names;
  for (const HostRow& row : Hosts()) names.emplace_back(row.name);
  return names;
}

// kAuto is not looked up but becomes an empty string, meaning no choice. The parser checks only
// values given on the command line, so this starting value passes although it is not in the list
// of names.
std::string HostName(HostKind kind) {
  return kind == HostKind::kAuto ? "" : HostOf(kind).name;
}

// Without a default label a compiler can warn of an enumerator left out. kFiltered leaves the
// switch for the last return, which also serves a value outside the enum.
const char* AudioName(AudioMode mode) {
  switch (mode) {
    case AudioMode::kRaw:
      return "raw";
    case AudioMode::kOff:
      return "off";
    case AudioMode::kFiltered:
      break;
  }
  return "filtered";
}

// The --help page. The options' defaults are written here as the settings' own defaults.
std::string HelpPage(int width) {
  // Each entry is title, paragraph, items; the first two have no title, so their text starts at
  // the left edge. The names and limits are plain text: a new host or another kMaxWindowScale has
  // to be carried over by hand.
  std::vector<HelpSection> sections = {
      {"", "Usage: vorintro [OPTIONS]", {}},
      {"",
       "Plays the intro in a window with sound; without a display, in the terminal, else "
       "headless in real time. Each option's default is its environment variable, named "
       "beside it.",
       {}},
      {"Options:",
       "",
       {{"--host KIND",
         "window, terminal or headless (VORINTRO_HOST; default: a window, else "
         "the terminal, else headless); a host asked for that cannot be had "
         "ends the program with status 64"},
        {"--fullscreen", "start the window in fullscreen (VORINTRO_FULLSCREEN=1)"},
        {"--scale N",
         "start the window at N x 320 x 240, N from 1 to 16 (VORINTRO_SCALE; "
         "default: the largest that fits in about 80 % of the desktop)"},
        {"--hold SECONDS",
         "keep the window open with the screen the program left for this long "
         "after it ends, or until a key, a click or the close button "
         "(VORINTRO_HOLD; default 3; 0 closes at once)"},
        {"--audio MODE",
         "filtered (a small speaker), raw or off (VORINTRO_AUDIO; default "
         "filtered)"},
        {"--look LOOK",
         "sharp (the display's own pixels) or crt (as a VGA monitor showed them; "
         "OpenGL 3.3 or ES 3.0) (VORINTRO_LOOK; default sharp)"},
        {"--font FILE",
         "a PSF console font for the text screen (VORINTRO_FONT; default: the "
         "console's default8x16)"},
        {"--dir DIR",
         "the folder DOS takes as its current directory, where the intro looks "
         "for DAZAREVI.DAT (VORINTRO_DIR; default: see Data file below)"},
        {"--screenshots DIR",
         "the folder Ctrl+F5 saves into, made if missing "
         "(VORINTRO_SCREENSHOTS; default: the XDG pictures folder, else "
         "the current one)"},
        {"-h, --help", "print this help and end"},
        {"--version", "print the version and end"}}},
      {"Keys in the window:",
       "",
       {{"Esc", "quit (the operating system's break request, status 255)"},
        {"Ctrl+C", "DOS's Ctrl-C break: \"^C\" on the screen and the end at once (255)"},
        {"Ctrl+Break",
         "the console's Ctrl-Break: noted, and acted on at the next console write "
         "or at the end (\"^C\", 255)"},
        {"Alt+Enter, F11", "fullscreen on or off"},
        {"F9", "the CRT look on or off (see --look)"},
        {"Ctrl+F5", "save the picture as a PNG (see --screenshots)"},
        {"Alt+Pause", "pause, and again go on"}}},
      {"Data file:",
       "The intro needs DAZAREVI.DAT in DOS's current folder (found in any case of its "
       "letters). With --dir or VORINTRO_DIR that is the folder named, whatever it holds "
       "(one that names no folder is a bad value, 64). "
       "Without either it is the current directory when that holds a DAZAREVI.DAT, else the "
       "folder of the one the program came with (beside the program in its build folder, or "
       "../share/vorintro from an installed program's folder).",
       {}},
      {"Exit status:",
       "",
       {{"0", "the intro ran to its end"},
        {"1", "the intro found no DAZAREVI.DAT"},
        {"255", "a break or a quit"},
        {"64", "a bad option or value, or a host asked for that cannot be had"},
        {"other", "the error number of the intro's fatal error"}}},
  };
  return FormatHelp(sections, width);
}
}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv, HostSettings& settings) {
  CLI::App app{"", "vorintro"};
  // Called without a name, this removes the parser's built-in help flag, so that the one below can
  // print HelpPage. That one is an ordinary flag, read with the rest: a bad option beside --help
  // gives the error and not the page.
  app.set_help_flag();
  bool help = false;
  app.add_flag("-h,--help", help);
  // The three strings start as the names of the present settings, so that an option not given
  // converts back to what was there: kRaw becomes "raw" and then kRaw again.
  std::string host = HostName(settings.host);
  std::string audio = AudioName(settings.audio);
  std::string look = LookName(settings.look);
  // What each option means is the help page's (HelpPage); here only how its value is read.
  app.add_option("--host", host)->check(CLI::IsMember(HostNameList()));
  // Without the flag the field is not written, so a true from the environment stays.
  app.add_flag("--fullscreen", settings.fullscreen);
  // Both ends are included: 1 and kMaxWindowScale pass, 0 does not.
  app.add_option("--scale", settings.scale)->type_name("N")->check(CLI::Range(1, kMaxWindowScale));
  app.add_option("--hold", settings.hold_seconds)
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, kMaxHoldSeconds));
  app.add_option("--audio", audio)->check(CLI::IsMember({"filtered", "raw", "off"}));
  app.add_option("--look", look)->check(CLI::IsMember({"sharp", "crt"}));
  // Refuses a missing path or a directory during the parse; whether the file is a font is not
  // looked at here.
  app.add_option("--font", settings.font)->check(CLI::Validator(CLI::ExistingFile).description(""));
  // Kept to ask after the parse whether the option was given; the value alone can't tell, as it
  // may repeat the folder already set.
  CLI::Option* dir = app.add_option("--dir", settings.dir);
  app.add_option("--screenshots", settings.screenshots);
  app.set_version_flag("--version", std::string("vorintro ") + VORINTRO_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --version also arrives as an exception, with the exit code of success, and app.exit prints
    // its text.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(e);
      return {false, 0};
    }
    // Options handled before the bad one may already have changed settings, so a failed parse does
    // not leave them as they were.
    std::fprintf(stderr, "vorintro: %s (see --help)\n", UsageErrorLine(e.what()).c_str());
    return {false, kUsageError};
  }
  if (help) {
    // The width is that of standard output, where the page goes, so a page sent into a pipe is
    // laid out for 80 columns.
    std::fputs(HelpPage(HelpColumns(STDOUT_FILENO)).c_str(), stdout);
    return {false, 0};
  }
  // A null row leaves settings.host as it came in.
  if (const HostRow* row = FindHost(host)) settings.host = row->kind;
  // Only the three names can get here, from AudioName or past the check, so the last branch means
  // "filtered".
  settings.audio = audio == "raw"   ? AudioMode::kRaw
                   : audio == "off" ? AudioMode::kOff
                                    : AudioMode::kFiltered;
  ParseLook(look, &settings.look);
  CommandLine result;
  // Otherwise the result keeps its default, VORINTRO_DIR, and a message about the folder names the
  // right source.
  if (dir->count() > 0) result.dir_source = "--dir";
  return result;
}

}  // namespace host
