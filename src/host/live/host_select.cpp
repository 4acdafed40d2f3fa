#include "host/live/host_select.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include "host/common/descriptors.h"
#include "host/common/dos_drive.h"
#include "host/common/font.h"
#include "host/common/null_host.h"
#include "host/common/pacer.h"
#include "host/common/terminal.h"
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
    if (*v == "window") {
      settings.host = HostKind::kWindow;
    } else if (*v == "terminal") {
      settings.host = HostKind::kTerminal;
    } else if (*v == "headless") {
      settings.host = HostKind::kHeadless;
    } else {
      Warn(warnings, "VORINTRO_HOST", *v, "window, terminal or headless");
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
  if (auto v = value_of("VORINTRO_SCREENSHOTS")) settings.screenshots = std::string(*v);
  return settings;
}

HostChoice ChooseHost(HostKind requested, const HostEnvironment& environment) {
  switch (requested) {
    case HostKind::kHeadless:
      return {HostKind::kHeadless, ""};
    case HostKind::kTerminal:
      if (environment.terminal) return {HostKind::kTerminal, ""};
      return {HostKind::kHeadless, "no terminal to draw on; running without picture"};
    case HostKind::kAuto:
    case HostKind::kWindow:
      break;
  }
  if (environment.display) return {HostKind::kWindow, ""};
  std::string why = "no display (" + environment.display_issue + ")";
  if (environment.terminal)
    return {HostKind::kTerminal, why + "; showing the intro in the terminal"};
  return {HostKind::kHeadless, why + " and no terminal; running without picture"};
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
  std::vector<std::string> warnings;
  HostSettings settings =
      ParseHostSettings([](const char* name) { return std::getenv(name); }, &warnings);
  CommandLine command_line = ParseCommandLine(argc, argv, settings);
  if (!command_line.play) return command_line.status;
  std::string why;
  if (!EnsureDescriptorLimit(kDescriptorsNeeded, &why)) {
    std::fprintf(stderr, "vorintro: %s\n", why.c_str());
    return kUsageError;
  }
  std::optional<std::string> folder = DosFolder(settings.dir, &why);
  if (!folder) {
    std::fprintf(stderr, "vorintro: %s: %s\n", command_line.dir_source, why.c_str());
    return kUsageError;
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

  platform::MachineConfig config;
  config.start_time_of_day_ns = LocalTimeOfDayNs();
  config.dos_directory = *folder;
  int status = 0;
  std::string error;
  std::optional<Font> font;
  if (choice.kind != HostKind::kHeadless) {
    font = chosen_font ? std::move(chosen_font) : FindTextFont(&error);
    if (!font) {
      std::fprintf(stderr, "vorintro: %s; the text screen shows no characters\n", error.c_str());
      font.emplace();
    }
  }
  // A thread that cannot be started (a small `ulimit -u`) ends the host before the run, with
  // the terminal given back as the host's own objects unwind.
  try {
    if (choice.kind == HostKind::kHeadless) {
      NullHost presenter;
      RealTimePacer pacer;
      status = RunIntroOn(presenter, pacer, config);
    } else {
      status = choice.kind == HostKind::kWindow
                   ? RunWindowHost(settings, config, *font)
                   : RunTerminalHost(settings, config, *font, terminal_fd);
    }
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "vorintro: cannot start a thread: %s\n", e.what());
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
