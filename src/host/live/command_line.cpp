#include "host/live/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

namespace {
std::vector<std::string> HostNameList() {
  std::vector<std::string> names;
  for (const HostRow& row : Hosts()) names.emplace_back(row.name);
  return names;
}

std::string HostName(HostKind kind) {
  return kind == HostKind::kAuto ? "" : HostOf(kind).name;
}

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
}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv, HostSettings& settings) {
  CLI::App app{
      "Plays the intro in a window with sound; without a display in the terminal, or headless. "
      "Each option's default is its environment variable (VORINTRO_HOST, VORINTRO_FULLSCREEN, "
      "VORINTRO_SCALE, VORINTRO_AUDIO, VORINTRO_FONT, VORINTRO_DIR, VORINTRO_SCREENSHOTS). Ends "
      "with the intro's exit "
      "status: 0 after a complete run, 1 without the data file, 255 after a break or a quit, "
      "the error number after a fatal error; 64: a bad option.",
      "vorintro"};
  std::string host = HostName(settings.host);
  std::string audio = AudioName(settings.audio);
  app.add_option("--host", host,
                 "where to show the intro (default: a window, else the terminal, else headless)")
      ->type_name("KIND")
      ->check(CLI::IsMember(HostNameList()));
  app.add_flag("--fullscreen", settings.fullscreen, "start the window in fullscreen");
  app.add_option("--scale", settings.scale, "start the window at N x 320 x 240")
      ->type_name("N")
      ->check(CLI::Range(1, kMaxWindowScale));
  app.add_option("--audio", audio,
                 "the speaker through a small-speaker filter, bare, or not at all")
      ->type_name("MODE")
      ->check(CLI::IsMember({"filtered", "raw", "off"}));
  app.add_option("--font", settings.font, "a PSF console font for the text screen")
      ->type_name("FILE")
      ->check(CLI::Validator(CLI::ExistingFile).description(""));
  CLI::Option* dir =
      app.add_option("--dir", settings.dir,
                     "the folder the emulated DOS takes as its current directory, where the intro "
                     "looks for DAZAREVI.DAT (default: the current directory)")
          ->type_name("DIR");
  app.add_option("--screenshots", settings.screenshots,
                 "the folder Ctrl+F5 saves the picture into, made if missing (default: the XDG "
                 "pictures folder, else the current one)")
      ->type_name("DIR");
  app.set_version_flag("--version", std::string("vorintro ") + VORINTRO_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(e);
      return {false, 0};
    }
    std::fprintf(stderr, "vorintro: %s (see --help)\n", e.what());
    return {false, kUsageError};
  }
  if (const HostRow* row = FindHost(host)) settings.host = row->kind;
  settings.audio = audio == "raw"   ? AudioMode::kRaw
                   : audio == "off" ? AudioMode::kOff
                                    : AudioMode::kFiltered;
  CommandLine result;
  if (dir->count() > 0) result.dir_source = "--dir";
  return result;
}

}  // namespace host
