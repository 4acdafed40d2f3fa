// vorintro's command line. Every option has its environment variable (host_select.h) as its
// default, so a setting in the environment holds until an option says otherwise:
//
//   --help, --version        print and end at once with status 0; nothing plays
//   --host window|terminal|headless   VORINTRO_HOST
//   --fullscreen             VORINTRO_FULLSCREEN=1
//   --scale N                VORINTRO_SCALE (1-16)
//   --audio filtered|raw|off VORINTRO_AUDIO
//   --look sharp|crt         VORINTRO_LOOK: the window's look (F9 toggles it)
//   --font FILE              VORINTRO_FONT: a PSF font for the text screen
//   --dir DIR                VORINTRO_DIR: the folder the emulated DOS takes as its current
//                            directory (default: the current directory; host/common/dos_drive.h)
//   --screenshots DIR        VORINTRO_SCREENSHOTS: the folder Ctrl+F5 saves into (default: the
//                            XDG pictures folder, else the current one)
//
// An unknown option, a bad value or a stray argument is one line on standard error and status
// 64 (EX_USAGE), and nothing plays.
#pragma once

#include "host/live/host_select.h"

namespace host {

inline constexpr int kUsageError = 64;

struct CommandLine {
  bool play = true;  // false: end now with `status`
  int status = 0;
  const char* dir_source = "VORINTRO_DIR";  // where settings.dir came from, for a message
};

// Reads the options of `argv` over `settings` (filled from the environment before). Prints the
// help, the version or the error itself.
CommandLine ParseCommandLine(int argc, const char* const* argv, HostSettings& settings);

}  // namespace host
