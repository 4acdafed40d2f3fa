// LogoScene: the built-in logo under the green ramp, held for 91 ticks, then overdrawn by the 41
// animation frames from the data file, one per tick, at the same place; then the frame buffers
// are released.
#include <algorithm>
#include <cstring>

#include "intro/intro.h"
#include "intro/logo.h"
#include "intro/scenes.h"
#include "platform/pc.h"
#include "util/util.h"

namespace intro {

namespace {

constexpr int kHoldTicks = 91;
constexpr std::size_t kFramebufferBytes = vga13::kScreenWidth * vga13::kScreenHeight;  // 64,000

std::uint8_t* Framebuffer() {
  return platform::Ptr(platform::kSegGraphics, 0);
}

bool FrameFits(const std::uint8_t* frame) {
  return vga13::ImageWidth(frame) <= FrameMaxWidth && vga13::ImageHeight(frame) <= FrameMaxHeight &&
         vga13::ImageRecordBytes(frame) <= std::size_t{FrameRecordSize};
}

}  // namespace

void DrawStarFrame(const std::uint8_t* frame) {
  std::uint8_t* destination = Framebuffer() + LogoOffset;
  if (FrameFits(frame)) {
    vga13::DrawImage(frame, destination, vga13::kScreenWidth);
    return;
  }

  // Clipped: the record's rows keep their own stride (its width); a row is drawn only if its
  // first `columns` bytes lie in the buffer, and the rows stop at the first that does not.
  const int width = vga13::ImageWidth(frame);
  if (width == 0) return;
  const int columns = std::min(width, FrameMaxWidth);
  const int rows_in_buffer = (FramePixelBytes - columns) / width + 1;
  const int rows = std::min({int{vga13::ImageHeight(frame)}, FrameMaxHeight, rows_in_buffer});
  vga13::CopyBlock(frame + vga13::kImageHeaderBytes, static_cast<std::uint16_t>(width),
                   static_cast<std::uint16_t>(columns), static_cast<std::uint16_t>(rows),
                   destination, vga13::kScreenWidth);
}

void FreeStarFrames() {
  for (int i = 1; i <= FrameCount; ++i) platform::FreeMem(StarFrames[i - 1], FrameRecordSize);
}

void LogoScene() {
  // The palette is still black from the starfield's fade: the clear is not seen.
  std::memset(Framebuffer(), 0, kFramebufferBytes);
  BuildGreenRamp();
  vga13::DrawImage(LogoImage, Framebuffer() + LogoOffset, vga13::kScreenWidth);
  util::WaitTicks(kHoldTicks);

  PlayingScene = Scene::kAnimation;
  for (int f = 1; f <= FrameCount; ++f) {
    util::WaitTicks(1);
    vga13::WaitRetrace();
    DrawStarFrame(StarFrames[f - 1]);
  }
  FreeStarFrames();
}

}  // namespace intro
