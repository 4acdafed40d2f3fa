#include "host/live/host_select.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "host/common/descriptors.h"
#include "host/common/dos_drive.h"
#include "host/common/font.h"
#include "host/common/font_file.h"
#include "host/common/local_time.h"
#include "host/common/null_host.h"
#include "host/common/pacer.h"
#include "host/common/run_intro.h"
#include "host/common/tty.h"
#include "host/live/command_line.h"
#include "host/live/terminal/terminal_host.h"
#include "host/live/window/window_host.h"
#include "host/live/window/x_connection.h"
#include "intro/intro.h"

namespace host {

namespace {

void Warn(std::vector<std::string>* warnings, const char* name, std::string_view value,
          const char* expected) {
  if (warnings == nullptr) return;
  warnings->push_back(std::string(name) + "=" + std::string(value) + " is not " + expected +
                      "; using the default");
}

// SDL drivers that draw nowhere a person can see.
bool ShowsNothing(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether standard input is a Linux virtual console (/dev/tty1 and so on).
bool OnVirtualConsole() {
  const char* name = ::isatty(STDIN_FILENO) ? ::ttyname(STDIN_FILENO) : nullptr;
  return name != nullptr && std::strncmp(name, "/dev/tty", 8) == 0 && name[8] >= '0' &&
         name[8] <= '9';
}

// Whether `name` is an executable in one of the PATH's folders or /usr/bin.
bool OnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string folders = std::string(path != nullptr ? path : "") + ":/usr/bin";
  std::size_t begin = 0;
  while (begin <= folders.size()) {
    std::size_t end = std::min(folders.find(':', begin), folders.size());
    std::string folder = folders.substr(begin, end - begin);
    if (!folder.empty() && ::access((folder + "/" + std::string(name)).c_str(), X_OK) == 0) {
      return true;
    }
    begin = end + 1;
  }
  return false;
}

// What SDL's video does at its start that the window does not use, left out where the user has
// not asked for it. X's compose tables (some thousand sequences, parsed at every start) serve
// text input, and the window reads keys only. D-Bus is asked for the session bus, which without
// an address (DBUS_SESSION_BUS_ADDRESS, or $XDG_RUNTIME_DIR/bus) it starts dbus-launch to find:
// where there is no dbus-launch either, the search can only fail, after a fork and an exec for
// each folder on the PATH, so it is given an address that fails at once.
void SkipWhatTheWindowDoesNotUse() {
  ::setenv("XCOMPOSEFILE", "/dev/null", 0);
  if (Set("DBUS_SESSION_BUS_ADDRESS")) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0' &&
      ::access((std::string(runtime) + "/bus").c_str(), F_OK) == 0) {
    return;
  }
  if (!OnPath("dbus-launch")) ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/bus", 1);
}

// Initialises SDL's video for the window host; false, with the reason, when there is no
// display to show it on (SDL's video is then shut down again).
bool ProbeDisplay(std::string* issue) {
  if (!Set("SDL_VIDEODRIVER")) {
    std::string drivers =
        VideoDriverCandidates(Set("DISPLAY"), Set("WAYLAND_DISPLAY"), OnVirtualConsole());
    if (drivers.empty()) {
      *issue = "neither DISPLAY nor WAYLAND_DISPLAY is set";
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  SkipWhatTheWindowDoesNotUse();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *issue = SDL_GetError();
    if (issue->empty()) *issue = "SDL found no video driver";
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || ShowsNothing(driver) || SDL_GetNumVideoDisplays() < 1) {
    *issue = std::string("SDL's only video driver is ") + (driver != nullptr ? driver : "none") +
             ", which shows nothing";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

int RunHeadless(const HostRun& run) {
  NullHost presenter;
  RealTimePacer pacer;
  return RunIntroOn(presenter, pacer, run.config);
}

const HostRow kHostRows[] = {
    {HostKind::kWindow, "window", true, false, true, "no display", nullptr,
     [](const HostRun& run) { return RunWindowHost(run.settings, run.config, run.font); }},
    {HostKind::kTerminal, "terminal", false, true, true, "no terminal",
     "showing the intro in the terminal",
     [](const HostRun& run) {
       return RunTerminalHost(run.settings, run.config, run.font, run.terminal_fd);
     }},
    {HostKind::kHeadless, "headless", false, false, false, nullptr, "running without picture",
     RunHeadless},
};

// The terminal to draw on: the controlling terminal, else standard error when it is one; -1
// when there is neither. `owned` tells whether the descriptor must be closed.
int OpenTerminal(bool* owned) {
  int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  *owned = fd >= 0;
  if (fd >= 0) return fd;
  return ::isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
}

}  // namespace

HostSettings ParseHostSettings(const std::function<const char*(const char*)>& getenv,
                               std::vector<std::string>* warnings) {
  HostSettings settings;
  auto value_of = [&](const char* name) -> std::optional<std::string_view> {
    const char* value = getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string_view(value);
  };
  if (auto v = value_of("VORINTRO_HOST")) {
    if (const HostRow* row = FindHost(*v)) {
      settings.host = row->kind;
    } else {
      Warn(warnings, "VORINTRO_HOST", *v, HostNames().c_str());
    }
  }
  if (auto v = value_of("VORINTRO_FULLSCREEN")) {
    if (*v == "1") {
      settings.fullscreen = true;
    } else if (*v != "0") {
      Warn(warnings, "VORINTRO_FULLSCREEN", *v, "1 or 0");
    }
  }
  if (auto v = value_of("VORINTRO_SCALE")) {
    int scale = 0;
    auto [end, error] = std::from_chars(v->data(), v->data() + v->size(), scale);
    if (error == std::errc() && end == v->data() + v->size() && scale >= 1 &&
        scale <= kMaxWindowScale) {
      settings.scale = scale;
    } else {
      Warn(warnings, "VORINTRO_SCALE", *v, "a whole number from 1 to 16");
    }
  }
  if (auto v = value_of("VORINTRO_HOLD")) {
    double seconds = -1;
    auto [end, error] = std::from_chars(v->data(), v->data() + v->size(), seconds);
    if (error == std::errc() && end == v->data() + v->size() && seconds >= 0 &&
        seconds <= kMaxHoldSeconds) {
      settings.hold_seconds = seconds;
    } else {
      Warn(warnings, "VORINTRO_HOLD", *v, "seconds from 0 to 3600");
    }
  }
  if (auto v = value_of(kDirVariable)) settings.dir = std::string(*v);
  if (auto v = value_of("VORINTRO_AUDIO")) {
    if (*v == "filtered") {
      settings.audio = AudioMode::kFiltered;
    } else if (*v == "raw") {
      settings.audio = AudioMode::kRaw;
    } else if (*v == "off") {
      settings.audio = AudioMode::kOff;
    } else {
      Warn(warnings, "VORINTRO_AUDIO", *v, "filtered, raw or off");
    }
  }
  if (auto v = value_of("VORINTRO_LOOK")) {
    if (!ParseLook(*v, &settings.look)) Warn(warnings, "VORINTRO_LOOK", *v, "sharp or crt");
  }
  if (auto v = value_of("VORINTRO_SCREENSHOTS")) settings.screenshots = std::string(*v);
  return settings;
}

std::span<const HostRow> Hosts() {
  return kHostRows;
}

const HostRow* FindHost(std::string_view name) {
  for (const HostRow& row : kHostRows) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

const HostRow& HostOf(HostKind kind) {
  for (const HostRow& row : kHostRows) {
    if (row.kind == kind) return row;
  }
  return kHostRows[0];
}

std::string HostNames() {
  std::string names;
  const std::size_t count = std::size(kHostRows);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) names += i + 1 == count ? " or " : ", ";
    names += kHostRows[i].name;
  }
  return names;
}

HostChoice ChooseHost(HostKind requested, const HostEnvironment& environment) {
  const HostRow* first = requested == HostKind::kAuto ? &kHostRows[0] : &HostOf(requested);
  std::string why;
  for (const HostRow* row = first; row != std::end(kHostRows); ++row) {
    bool runs = (!row->needs_display || environment.display) &&
                (!row->needs_terminal || environment.terminal);
    if (runs) return {row->kind, why.empty() ? why : why + "; " + row->instead};
    if (!why.empty()) why += " and ";
    why += row->lacking;
    if (row->needs_display) why += " (" + environment.display_issue + ")";
    if (requested != HostKind::kAuto) {
      return {requested, std::string("--host ") + row->name + ": " + why, true};
    }
  }
  return {HostKind::kHeadless, why};  // the last row needs nothing
}

std::string VideoDriverCandidates(bool x11_display, bool wayland_display, bool on_console) {
  std::string drivers;
  auto add = [&](bool wanted, const char* name) {
    if (!wanted) return;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  };
  add(x11_display, "x11");
  add(wayland_display, "wayland");
  add(on_console, "kmsdrm");
  return drivers;
}

int RunVorintro(int argc, const char* const* argv) {
  std::string limit_error;  // said only when the run is to go ahead
  bool enough_descriptors = EnsureDescriptorLimit(kDescriptorsNeeded, &limit_error);
  std::vector<std::string> warnings;
  HostSettings settings =
      ParseHostSettings([](const char* name) { return std::getenv(name); }, &warnings);
  CommandLine command_line = ParseCommandLine(argc, argv, settings);
  if (!command_line.play) return command_line.status;
  if (!enough_descriptors) {
    std::fprintf(stderr, "vorintro: %s\n", limit_error.c_str());
    return kUsageError;
  }
  std::string why;
  std::optional<std::string> folder = DosFolder(settings.dir, &why);
  if (!folder) {
    std::fprintf(stderr, "vorintro: %s: %s\n", command_line.dir_source, why.c_str());
    return kUsageError;
  }
  if (settings.dir.empty()) {
    if (std::optional<std::string> own = FirstRunFolder(*folder)) folder = own;
  }
  std::optional<Font> chosen_font;
  if (!settings.font.empty()) {
    chosen_font = LoadFontFile(settings.font, &why);
    if (!chosen_font) {
      std::fprintf(stderr, "vorintro: --font: %s\n", why.c_str());
      return kUsageError;
    }
  }
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "vorintro: %s\n", warning.c_str());
  std::signal(SIGPIPE, SIG_IGN);
  CatchRunSignals();  // a signal before the run ends it at its start; one after, nothing more

  // Signals are the machine's (SignalBridge), not SDL's: SIGINT is the Ctrl-C break request.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "vorintro");
  HostEnvironment environment;
  if (settings.host == HostKind::kAuto || settings.host == HostKind::kWindow) {
    environment.display = ProbeDisplay(&environment.display_issue);
  }
  bool owned_terminal = false;
  int terminal_fd = -1;
  if (!environment.display && settings.host != HostKind::kHeadless) {
    terminal_fd = OpenTerminal(&owned_terminal);
    environment.terminal = terminal_fd >= 0;
  }
  HostChoice choice = ChooseHost(settings.host, environment);
  if (!choice.notice.empty()) std::fprintf(stderr, "vorintro: %s\n", choice.notice.c_str());
  if (choice.refused) {
    if (owned_terminal) ::close(terminal_fd);
    return kUsageError;
  }

  platform::MachineConfig config;
  config.start_time_of_day_ns = LocalTimeOfDayNs();
  config.dos_directory = *folder;
  const HostRow& host = HostOf(choice.kind);
  std::optional<Font> font;
  if (host.shows_text) {
    std::string error;
    font = chosen_font ? std::move(chosen_font) : FindTextFont(&error);
    if (!font) {
      std::fprintf(stderr, "vorintro: %s; the text screen shows no characters\n", error.c_str());
    }
  }
  if (!font) font.emplace();
  // A thread that cannot be started (a small `ulimit -u`) ends the host before the run, with
  // the terminal given back as the host's own objects unwind.
  int status = 0;
  try {
    status = host.run({settings, config, *font, terminal_fd});
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "vorintro: cannot start a thread: %s\n", e.what());
    status = kUsageError;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "vorintro: out of memory\n");  // the machine's memory, before the run
    status = kUsageError;
  }
  if (owned_terminal) ::close(terminal_fd);
  if (!XConnectionLost()) SDL_Quit();  // SDL cannot shut down on a display that went away
  if (status == intro::kMissingDataFileStatus) {
    std::fprintf(stderr, "vorintro: %s\n", MissingDataFileHint(*folder, "vorintro").c_str());
  }
  return status;
}

}  // namespace host
