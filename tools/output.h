// Writing the generated files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "art.h"

namespace assets {

// A C++ source file that defines `intro::LogoImage`, the logo's image record, as constant data.
std::string LogoSource(const Image& logo);

// Writes `bytes` to `path` through a temporary file beside it that is then renamed, so that the
// final name never holds a partly written file. Throws std::runtime_error on failure.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace assets
