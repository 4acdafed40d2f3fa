// How `vorintro` shows the intro: the host settings it reads from the environment (the intro
// itself reads no arguments and no environment), and the choice between the window, the
// terminal and the headless host.
//
// The settings, all optional:
//
//   VORINTRO_HOST=window|terminal|headless
//       Which host shows the intro. Unset: the window, or without a display the terminal host
//       where there is a terminal, else headless in real time (said in one line on standard
//       error). A host asked for (`window`, `terminal`) is that host or none: without what it
//       needs, one line and status 64.
//   VORINTRO_FULLSCREEN=1
//       The window starts in (desktop) fullscreen. Alt+Enter toggles it either way.
//   VORINTRO_SCALE=N
//       The window starts at N times 320 x 240 (1-16), never larger than the screen's usable
//       area. Unset: the largest whole N that fits in 90 % of it (StartingWindowSize).
//   VORINTRO_HOLD=SECONDS
//       How long the window keeps the screen the program left after its end, unless a key, a
//       click or the close button ends it first (0 to 3600; default 3; 0 closes at once).
//   VORINTRO_AUDIO=filtered|raw|off
//       The speaker through a gentle small-speaker filter (default), as the bare square wave, or
//       not at all.
//   VORINTRO_FONT=PATH
//       The PSF font of the text screen (read by host::FindTextFont, see host/common/font_file.h).
//   VORINTRO_DIR=DIR
//       The folder the emulated DOS takes as its current directory (host/common/dos_drive.h).
//   VORINTRO_LOOK=sharp|crt
//       The window's look: the display's own pixels, sharp (default), or as a VGA monitor showed
//       them (host/common/crt_look.h). F9 toggles it while the intro plays.
//   VORINTRO_SCREENSHOTS=DIR
//       The folder Ctrl+F5 saves screenshots into (made if missing); unset, the XDG pictures
//       folder, else the current one (host/live/window/screenshot.h).
//
// The command line's options (host/live/command_line.h) take these as their defaults.
// A value that cannot be read is one line on standard error and the default.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/crt_look.h"

namespace platform {
struct MachineConfig;
}

namespace host {

class Font;

enum class HostKind { kAuto, kWindow, kTerminal, kHeadless };
enum class AudioMode { kFiltered, kRaw, kOff };

inline constexpr int kDisplayWindowScale = 0;  // the scale: as the display allows
inline constexpr int kMaxWindowScale = 16;
inline constexpr double kDefaultHoldSeconds = 3;
inline constexpr double kMaxHoldSeconds = 3600;

struct HostSettings {
  HostKind host = HostKind::kAuto;
  bool fullscreen = false;
  int scale = kDisplayWindowScale;
  double hold_seconds = kDefaultHoldSeconds;
  AudioMode audio = AudioMode::kFiltered;
  Look look = Look::kSharp;  // --look or VORINTRO_LOOK: the window's look at the start
  std::string font;         // --font: a PSF font file; empty: FindTextFont's choice (VORINTRO_FONT)
  std::string dir;          // --dir or VORINTRO_DIR; empty: the current directory
  std::string screenshots;  // --screenshots or VORINTRO_SCREENSHOTS; empty: the default folder
};

// The settings from `getenv` (a lookup returning null for an unset name); each unreadable value
// adds one line to `warnings` and keeps its default.
HostSettings ParseHostSettings(const std::function<const char*(const char*)>& getenv,
                               std::vector<std::string>* warnings);

// What can be shown on, as probed at start.
struct HostEnvironment {
  bool display = false;       // SDL opened a video driver that shows something
  std::string display_issue;  // why not, when !display
  bool terminal = false;      // a terminal to draw on: /dev/tty or a terminal on standard error
};

// What a host is run with.
struct HostRun {
  const HostSettings& settings;
  const platform::MachineConfig& config;
  const Font& font;  // the text screen's (blank for a host that shows no text)
  int terminal_fd;   // the terminal to draw on, or -1
};

// One row for each host `vorintro` shows the intro on, in the order of the automatic choice: a
// host that cannot run here falls back to the next row that can. A new host is a row here
// (host_select.cpp) and a room of its own.
struct HostRow {
  HostKind kind;
  const char* name;     // as --host and VORINTRO_HOST name it
  bool needs_display;   // a display for a window (HostEnvironment::display)
  bool needs_terminal;  // a terminal to draw on (HostEnvironment::terminal)
  bool shows_text;      // draws the text screen, so needs the text font
  const char* lacking;  // what is missing when it cannot run, for the notice
  const char* instead;  // the notice's end when it stands in for the host asked for
  int (*run)(const HostRun& run);
};

std::span<const HostRow> Hosts();
// The row named `name`, or null.
const HostRow* FindHost(std::string_view name);
const HostRow& HostOf(HostKind kind);  // not kAuto
// "window, terminal or headless".
std::string HostNames();

struct HostChoice {
  HostKind kind = HostKind::kHeadless;
  std::string notice;    // the line for standard error (without "vorintro: "), or empty
  bool refused = false;  // the host asked for cannot run: `notice` says why, nothing plays
};

// The host for `requested` (never kAuto in the result): the first row from the one asked for
// (the first for kAuto) whose needs `environment` meets. Pure.
HostChoice ChooseHost(HostKind requested, const HostEnvironment& environment);

// The SDL video drivers worth trying, in order, as SDL's comma-separated driver list: X11 where
// DISPLAY is set, Wayland where WAYLAND_DISPLAY is, and KMS/DRM only from a Linux virtual
// console (from anywhere else it would take over the machine's own screen). Empty: no display.
// Naming them keeps SDL from trying the rest (whose libraries print their own complaints) and
// from falling back to its offscreen driver.
std::string VideoDriverCandidates(bool x11_display, bool wayland_display, bool on_console);

// `vorintro`: reads the settings and the command line, probes the display, runs the intro on
// the chosen host and returns the intro's exit status, with the window, the audio and the
// terminal shut down (or 0 after --help and --version, 64 for a bad option). Ignores SIGPIPE:
// a standard output nobody reads any more shows as a failed write, not as the program's end.
int RunVorintro(int argc, const char* const* argv);

}  // namespace host
