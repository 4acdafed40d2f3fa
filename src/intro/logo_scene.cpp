#include "intro/intro.h"
#include "platform/pc.h"

namespace intro {

void ResetScenesState() {}

void LogoScene() {
  for (int i = 1; i <= FrameCount; ++i) platform::FreeMem(StarFrames[i - 1], FrameRecordSize);
}

}  // namespace intro
