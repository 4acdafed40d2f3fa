// Screenshots of the window: the frame on the screen as an indexed PNG, exactly as the recorder
// writes that frame (common/png_encoder.h), into the folder the person chose, named by the date
// and the time.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/common/font.h"
#include "platform/host.h"

namespace host {

// "vorintro-2026-12-24-15-04-05.png" for that local time. From the second `attempt` on (a name
// already taken within that second), "vorintro-2026-12-24-15-04-05_2.png" and so on: "_" sorts
// after ".", so in a listing a second shot within the second follows the first.
std::string ScreenshotName(const std::tm& local, int attempt);

// The pictures folder of the XDG user directories in `user_dirs`, the text of user-dirs.dirs:
// the line XDG_PICTURES_DIR="$HOME/Pictures" (or ="/an/absolute/path"), with $HOME replaced by
// `home` and the shell's backslash escapes undone. Empty when there is no such line, or its
// value is neither form, or it needs an empty `home`.
std::optional<std::string> XdgPicturesDir(std::string_view user_dirs, const std::string& home);

// Where screenshots go: `configured` (from --screenshots or VORINTRO_SCREENSHOTS) unless empty;
// else the XDG pictures folder, when user-dirs.dirs ($XDG_CONFIG_HOME, by default ~/.config)
// names one that exists; else the current folder, ".". `getenv` looks up a variable (null when
// unset).
std::string ScreenshotFolder(const std::string& configured,
                             const std::function<const char*(const char*)>& getenv);

// Writes `frame` into `folder` (made if missing) under the first free name for `local`; never
// replaces a file. The path written, or empty with the reason in `error`.
std::optional<std::string> SaveScreenshot(const platform::Frame& frame, const Font& font,
                                          const std::string& folder, const std::tm& local,
                                          std::string* error);

}  // namespace host
