// The built-in logo: a 196 x 45 ImageRecord, constant data of the program. Its source is drawn
// by the asset generator in tools/ at build time.
#pragma once

#include <cstdint>

namespace intro {

inline constexpr int LogoWidth = 196;
inline constexpr int LogoHeight = 45;
extern const std::uint8_t LogoImage[4 + LogoWidth * LogoHeight];  // 8,824 bytes

}  // namespace intro
