// CreditsScene: types the four credit lines on the text screen a character at a time, each with
// a low buzz and a light-green streak to column 79 that is wiped again, then holds the text and
// dims palette entries 0 to 16. Nothing in the typing waits on a clock: its pace is the
// processor's (the delay loop and the console writes).
#include "intro/intro.h"
#include "intro/scenes.h"
#include "platform/pc.h"
#include "util/util.h"

namespace intro {

namespace {

constexpr int kLineSpacing = 3;        // rows between the lines: they land on rows 4, 7, 10, 13
constexpr int kLastStreakColumn = 79;  // column 80 is never written: it would wrap the cursor
constexpr char kStreak = static_cast<char>(196);  // CP437 light horizontal line
constexpr int kCharacterColour = 2;               // green
constexpr int kStreakColour = 10;                 // light green
constexpr int kBuzzBaseHz = 100 - 10;             // plus a draw of 0-19
constexpr int kBuzzSpread = 20;
constexpr std::int32_t kBuzzLoopPasses = 5001;  // the empty loop over 0..5000
constexpr int kHoldTicks = 90;
constexpr int kFadeSteps = 32;
constexpr std::uint8_t kFadeFirst = 0;
constexpr std::uint8_t kFadeLast = 16;

// The BIOS video service's set-cursor-position function, on display page 0; column and row from
// 0. Row 25 lies below the screen's last row, which hides the cursor.
void ParkCursor(std::uint8_t column, std::uint8_t row) {
  platform::Registers regs;
  regs.set_ah(0x02);
  regs.bx = 0;  // BH: page 0
  regs.dx = static_cast<std::uint16_t>(row << 8 | column);
  platform::Intr(0x10, regs);
}

void WriteRun(char ch, int count) {
  for (int i = 0; i < count; ++i) platform::WriteChar(ch);
}

// One character j (from 1) of a line of n: the character in green, the buzz, then the streak
// from the next column to column 79 and its wipe, both from left to right.
void TypeCharacter(char ch, std::int16_t j, std::int16_t n) {
  platform::TextColor(kCharacterColour);
  const std::int16_t x = CreditColumn(j, n);
  platform::GotoXY(x, platform::WhereY());
  platform::WriteChar(ch);
  platform::TextColor(kStreakColour);

  platform::Sound(kBuzzBaseHz + platform::Random(kBuzzSpread));
  platform::CountedLoop(kBuzzLoopPasses);
  platform::NoSound();  // before the next write, whatever happens at it

  const std::int16_t c = static_cast<std::int16_t>(x + 1);  // where the cursor now stands
  if (c <= kLastStreakColumn) WriteRun(kStreak, 80 - c);
  platform::GotoXY(c, platform::WhereY());
  if (c <= kLastStreakColumn) WriteRun(' ', 80 - c);
}

}  // namespace

void CreditsScene() {
  vga13::ReadPalette(CurrentPalette);
  vga13::PaletteBuffer target;
  target.fill(0);
  platform::GotoXY(1, 1);

  for (std::string_view line : CreditLines) {
    platform::GotoXY(1, platform::WhereY() + kLineSpacing);
    const auto n = static_cast<std::int16_t>(line.size());
    for (std::int16_t j = 1; j <= n; ++j) TypeCharacter(line[j - 1], j, n);
  }

  ParkCursor(0, 25);
  util::WaitTicks(kHoldTicks);
  for (int step = 0; step < kFadeSteps; ++step) {
    vga13::FadeStep(CurrentPalette, target, kFadeFirst, kFadeLast);
    vga13::WritePalette(CurrentPalette, kFadeFirst, kFadeLast);
    util::WaitTicks(1);
  }
}

}  // namespace intro
