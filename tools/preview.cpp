/*
 * Renders the logo and the animation frames and saves them as RGB PNG files for viewing. Pictures
 * stay in palette indices while they are drawn and pasted together; the green ramp and the
 * enlargement are applied only as each row is written. A failure throws and ends the run, leaving
 * the files already written in place.
 */
#include "preview.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "art.h"

namespace assets {
namespace {

constexpr int kScale = 4;
constexpr int kSheetScale = 2;
constexpr int kSheetColumns = 3;
constexpr int kScreenWidth = 320, kScreenHeight = 200;
constexpr int kLogoX = 58, kLogoY = 76;  // where the intro draws the logo and the frames

// Writes `image` under the green ramp, each pixel as a `scale` x `scale` block.
void WritePng(const std::filesystem::path& path, const Image& image, int scale) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) throw std::runtime_error("cannot create " + path.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null `info` covers both failed allocations, since it is only requested once `png` exists.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng: out of memory");
  }
  const int width = image.width * scale, height = image.height * scale;
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  // libpng reports errors by jumping back here. `file` and `row` are built before this point so
  // that the throw below still releases them; keep objects with destructors out of the code after
  // it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng: cannot write " + path.string());
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division repeats source pixels: at scale 4, output columns 0 to 3 all read column
      // 0.
      const auto rgb = GreenRampRgb(image.at(x / scale, y / scale));
      for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(x) * 3 + c] = rgb[c];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

// Copies every pixel, background included. Nothing is clipped, so `source` must fit inside
// `target` at this offset.
void Paste(Image& target, const Image& source, int left, int top) {
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) target.at(left + x, top + y) = source.at(x, y);
  }
}

}  // namespace

void WritePreviews(const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  WritePng(directory / "logo.png", DrawLogo(), kScale);
  constexpr int kCellWidth = kFrameWidth + 4, kCellHeight = kFrameHeight + 4;
  // Rounds up: 41 frames in 3 columns need 14 rows.
  constexpr int kSheetRows = (kFrameCount + kSheetColumns - 1) / kSheetColumns;
  Image sheet(kSheetColumns * kCellWidth, kSheetRows * kCellHeight);
  for (int frame = 1; frame <= kFrameCount; ++frame) {
    const Image image = DrawStarFrame(frame);
    char name[32];
    std::snprintf(name, sizeof name, "frame_%02d.png", frame);
    WritePng(directory / name, image, kScale);
    // Frames count from 1, cells from 0: frame 41 is cell 40, in column 1 of row 13, pasted at
    // (205, 678).
    const int cell = frame - 1;
    Paste(sheet, image, (cell % kSheetColumns) * kCellWidth + 2,
          (cell / kSheetColumns) * kCellHeight + 2);
  }
  WritePng(directory / "sheet.png", sheet, kSheetScale);
  Image screen(kScreenWidth, kScreenHeight);
  Paste(screen, DrawLogo(), kLogoX, kLogoY);
  Paste(screen, DrawStarFrame(kFrameCount), kLogoX, kLogoY);
  WritePng(directory / "screen.png", screen, kSheetScale);
}

}  // namespace assets
