// RIFF WAVE files of 16-bit mono PCM.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

// The bytes of a WAV file holding `samples` at `rate_hz`: the 44-byte canonical header (RIFF,
// "fmt " with PCM format 1, one channel, 16 bits, then "data"), samples little-endian.
std::vector<std::uint8_t> EncodeWav(std::span<const std::int16_t> samples, int rate_hz);

// Writes the WAV file through a temporary name. False, with the reason, on failure.
bool WriteWavFile(const std::string& path, std::span<const std::int16_t> samples, int rate_hz,
                  std::string* error);

}  // namespace host
