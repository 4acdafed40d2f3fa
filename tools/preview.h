// Pictures of the art for people to look at.
#pragma once

#include <filesystem>

namespace assets {

// Writes into `directory` (created if missing), under the green ramp and scaled up: logo.png,
// frame_01.png to frame_41.png, sheet.png with all frames, and screen.png, the mode-13h screen
// with the last frame in place. Throws std::runtime_error on failure.
void WritePreviews(const std::filesystem::path& directory);

}  // namespace assets
