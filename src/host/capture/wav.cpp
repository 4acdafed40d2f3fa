/*
 * Builds a mono 16-bit WAV file wholly in memory and passes the finished bytes to the atomic file
 * writer. The helpers append the least significant byte first by shifting, so the result is the
 * same on a processor of either byte order.
 */
#include "host/capture/wav.h"

#include "host/common/output_file.h"

namespace host {

namespace {
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}
}  // namespace

std::vector<std::uint8_t> EncodeWav(std::span<const std::int16_t> samples, int rate_hz) {
  constexpr std::uint32_t kChannels = 1, kBytesPerSample = 2;
  std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * kBytesPerSample);
  std::vector<std::uint8_t> out;
  out.reserve(44 + data_bytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out the tag and itself, 8 of the 44 header bytes. Two samples make 4 data
  // bytes, so 40 is written here in a file of 48.
  Put32(out, 36 + data_bytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, kChannels);
  Put32(out, static_cast<std::uint32_t>(rate_hz));
  Put32(out, static_cast<std::uint32_t>(rate_hz) * kChannels * kBytesPerSample);
  Put16(out, kChannels * kBytesPerSample);
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, data_bytes);
  for (std::int16_t s : samples) Put16(out, static_cast<std::uint16_t>(s));
  return out;
}

bool WriteWavFile(const std::string& path, std::span<const std::int16_t> samples, int rate_hz,
                  std::string* error) {
  std::vector<std::uint8_t> bytes = EncodeWav(samples, rate_hz);
  return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}

}  // namespace host
