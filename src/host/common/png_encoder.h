// Indexed PNG images of displayed frames: what the recorder writes for each frame and the
// window saves as a screenshot, byte for byte the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/font.h"
#include "host/common/render.h"
#include "platform/host.h"

namespace host {

// Encodes `image` as an 8-bit indexed PNG whose PLTE is the 256 entries of `dac` (6-bit values,
// written as 8 bits by Dac6To8). False, with the reason, if libpng fails.
bool EncodeIndexedPng(const IndexedImage& image, const std::uint8_t* dac,
                      std::vector<std::uint8_t>& png, std::string* error);

// `frame` as the recorder writes it: rendered to indices (RenderIndices, into `image`, reused from
// call to call) and encoded by EncodeIndexedPng. The window's screenshots come from here too.
bool EncodeFramePng(const platform::Frame& frame, const Font& font, IndexedImage& image,
                    std::vector<std::uint8_t>& png, std::string* error);

}  // namespace host
