// Raw pictures with their times in a Matroska stream, as ffmpeg reads it from a pipe: each
// picture is sent once, for as long as it stays on the screen, instead of once per frame
// period. Only what such a stream needs: the EBML header, a Segment of unknown size (it is
// written as it goes), one uncompressed video track, then one Cluster per picture holding one
// SimpleBlock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace host {

struct RawTrack {
  int width = 0, height = 0;
  // The pixel layout as its FOURCC: "I420" (planar YUV 4:2:0) or "PAL\x08" (indices, then
  // 256 colours as 32-bit 0xAARRGGBB).
  std::array<char, 4> fourcc{};
  std::int64_t frame_ns = 0;  // the nominal time of a frame, Matroska's DefaultDuration
};

// Times in the stream count microseconds.
constexpr std::int64_t kRawMatroskaTickNs = 1'000;

// The stream's start: the EBML header, the Segment's opening, its Info and its one track.
std::vector<std::uint8_t> RawMatroskaHeader(const RawTrack& track);

// What goes before a picture of `picture_bytes` bytes shown from `time_ns` (rounded to the
// stream's microseconds; never negative): a Cluster at that time and the opening of its
// SimpleBlock. The picture's bytes follow it as they are.
std::vector<std::uint8_t> RawMatroskaBlockHeader(std::int64_t time_ns, std::size_t picture_bytes);

}  // namespace host
