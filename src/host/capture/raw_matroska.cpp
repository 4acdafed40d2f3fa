/*
 * Produces the Matroska bytes that surround uncompressed pictures, without holding the pictures
 * themselves. The stream starts with one RawMatroskaHeader; then each picture is preceded by its
 * own RawMatroskaBlockHeader and must be exactly as long as the size given there. Elements are an
 * ID, a size and a body, so nested ones are built innermost first in separate buffers, whose
 * lengths are then known. The segment alone has no stated length, which lets clusters be appended
 * without going back to patch the start.
 */
#include "host/capture/raw_matroska.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace host {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Element IDs (they carry their own length marker).
constexpr std::uint32_t kEbml = 0x1A45DFA3, kEbmlVersion = 0x4286, kEbmlReadVersion = 0x42F7,
                        kEbmlMaxIdLength = 0x42F2, kEbmlMaxSizeLength = 0x42F3, kDocType = 0x4282,
                        kDocTypeVersion = 0x4287, kDocTypeReadVersion = 0x4285;
constexpr std::uint32_t kSegment = 0x18538067, kInfo = 0x1549A966, kTimestampScale = 0x2AD7B1,
                        kMuxingApp = 0x4D80, kWritingApp = 0x5741;
constexpr std::uint32_t kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kTrackNumber = 0xD7,
                        kTrackUid = 0x73C5, kTrackType = 0x83, kFlagLacing = 0x9C, kCodecId = 0x86,
                        kDefaultDuration = 0x23E383, kVideo = 0xE0, kPixelWidth = 0xB0,
                        kPixelHeight = 0xBA, kColourSpace = 0x2EB524;
constexpr std::uint32_t kCluster = 0x1F43B675, kTimestamp = 0xE7, kSimpleBlock = 0xA3;
constexpr int kVideoTrack = 1;

void PutId(Bytes& out, std::uint32_t id) {
  // The ID's own magnitude gives its length, so 0xAE takes one byte and 0x4286 two, high byte
  // first.
  int bytes = id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
}

// A size as an EBML variable-length integer, in the fewest bytes (all ones is kept for
// "unknown").
void PutSize(Bytes& out, std::uint64_t size) {
  // Each byte added gives seven more bits of value, and the bit set above them tells the reader
  // the length. A size of 126 fits one byte, 0xFE; 127 would be all ones there, so it becomes 0x40
  // 0x7F.
  int bytes = 1;
  while (bytes < 8 && size >= (std::uint64_t{1} << (7 * bytes)) - 1) ++bytes;
  std::uint64_t marked = size | (std::uint64_t{1} << (7 * bytes));
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(marked >> (8 * i)));
}

void PutUint(Bytes& out, std::uint32_t id, std::uint64_t value) {
  // Uses the fewest bytes that hold the value, with one byte even for zero. The limit of 8 also
  // keeps the shift below 64 bits, where it would be undefined.
  int bytes = 1;
  while (bytes < 8 && (value >> (8 * bytes)) != 0) ++bytes;
  PutId(out, id);
  PutSize(out, static_cast<std::uint64_t>(bytes));
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutBytes(Bytes& out, std::uint32_t id, std::string_view bytes) {
  PutId(out, id);
  PutSize(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutMaster(Bytes& out, std::uint32_t id, const Bytes& children) {
  PutId(out, id);
  PutSize(out, children.size());
  out.insert(out.end(), children.begin(), children.end());
}

}  // namespace

Bytes RawMatroskaHeader(const RawTrack& track) {
  Bytes ebml;
  PutUint(ebml, kEbmlVersion, 1);
  PutUint(ebml, kEbmlReadVersion, 1);
  PutUint(ebml, kEbmlMaxIdLength, 4);
  PutUint(ebml, kEbmlMaxSizeLength, 8);
  PutBytes(ebml, kDocType, "matroska");
  PutUint(ebml, kDocTypeVersion, 4);
  PutUint(ebml, kDocTypeReadVersion, 2);

  Bytes info;
  PutUint(info, kTimestampScale, kRawMatroskaTickNs);
  PutBytes(info, kMuxingApp, "vorintro");
  PutBytes(info, kWritingApp, "vorintro");

  Bytes video;
  PutUint(video, kPixelWidth, static_cast<std::uint64_t>(track.width));
  PutUint(video, kPixelHeight, static_cast<std::uint64_t>(track.height));
  PutBytes(video, kColourSpace, std::string_view(track.fourcc.data(), track.fourcc.size()));
  Bytes entry;
  PutUint(entry, kTrackNumber, kVideoTrack);
  PutUint(entry, kTrackUid, kVideoTrack);
  PutUint(entry, kTrackType, 1);  // video
  PutUint(entry, kFlagLacing, 0);
  PutBytes(entry, kCodecId, "V_UNCOMPRESSED");
  // Without a positive frame duration the element is left out, and timing rests on the cluster
  // timestamps alone.
  if (track.frame_ns > 0) {
    PutUint(entry, kDefaultDuration, static_cast<std::uint64_t>(track.frame_ns));
  }
  PutMaster(entry, kVideo, video);
  Bytes tracks;
  PutMaster(tracks, kTrackEntry, entry);

  Bytes out;
  PutMaster(out, kEbml, ebml);
  // PutMaster would write a definite size, so the segment's ID and size are put by hand; info,
  // tracks and all later clusters are its children.
  PutId(out, kSegment);
  out.insert(out.end(), {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // unknown size
  PutMaster(out, kInfo, info);
  PutMaster(out, kTracks, tracks);
  return out;
}

Bytes RawMatroskaBlockHeader(std::int64_t time_ns, std::size_t picture_bytes) {
  // Negative times count as zero, and adding half a tick rounds to the nearest one: 2.6 ticks
  // become 3.
  std::int64_t ticks =
      (std::max<std::int64_t>(time_ns, 0) + kRawMatroskaTickNs / 2) / kRawMatroskaTickNs;
  Bytes timestamp;
  PutUint(timestamp, kTimestamp, static_cast<std::uint64_t>(ticks));
  // The block: its track as a variable-length integer, its time from the cluster's (0), and
  // its flags (a key frame).
  const std::uint8_t block_head[] = {0x80 | kVideoTrack, 0x00, 0x00, 0x80};
  // The picture counts towards both the block's and the cluster's size although the caller writes
  // it. For 1000 bytes at time 0 the block is 1004, its ID and size take 3 bytes and the timestamp
  // 3, so the cluster states 1010.
  std::uint64_t block_size = sizeof block_head + picture_bytes;
  Bytes block_id;
  PutId(block_id, kSimpleBlock);
  PutSize(block_id, block_size);

  Bytes out;
  PutId(out, kCluster);
  PutSize(out, timestamp.size() + block_id.size() + block_size);
  out.insert(out.end(), timestamp.begin(), timestamp.end());
  out.insert(out.end(), block_id.begin(), block_id.end());
  out.insert(out.end(), std::begin(block_head), std::end(block_head));
  return out;
}

}  // namespace host
