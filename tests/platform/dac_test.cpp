/*
 * Checks the palette registers through the machine's ports, then the two standard palettes. Port
 * 3C8h sets the write index, 3C7h the read index, and 3C9h carries red, green and blue in turn,
 * moving to the next entry after the third byte.
 */
#include "platform/dac.h"

#include <gtest/gtest.h>

#include <array>

#include "test_machine.h"

namespace platform {
namespace {

TEST(Dac, WritesAdvanceEveryThreeBytesAndKeepSixBits) {
  testing::TestMachine t;
  PortOut(0x3C8, 254);
  // Nine bytes fill three entries: 254 gets 1, 2, 3, then 255 gets 04h, 05h, 3Fh, and entry 0 gets
  // 7, 8, 9.
  for (std::uint8_t v : std::to_array<std::uint8_t>({1, 2, 3, 0x44, 0x45, 0xFF, 7, 8, 9}))
    PortOut(0x3C9, v);
  const Dac& dac = t.machine.dac();
  EXPECT_EQ(dac.entry(254, 0), 1);
  EXPECT_EQ(dac.entry(255, 0), 0x04);  // 44h keeps its low 6 bits
  EXPECT_EQ(dac.entry(255, 2), 0x3F);
  EXPECT_EQ(dac.entry(0, 0), 7);  // the index wrapped from 255 to 0
  EXPECT_EQ(dac.entry(0, 2), 9);
}

TEST(Dac, ReadBackAndTheSixteenBitIndexWrite) {
  testing::TestMachine t;
  PortOut(0x3C8, 10);
  for (std::uint8_t v : std::to_array<std::uint8_t>({11, 12, 13, 14, 15, 16})) PortOut(0x3C9, v);
  PortOut(0x3C7, 10);
  for (std::uint8_t v : std::to_array<std::uint8_t>({11, 12, 13, 14, 15, 16}))
    EXPECT_EQ(PortIn(0x3C9), v);
  // A 16-bit write of 0 to 3C7h puts 0 in the read index and 0 in the write index.
  PortOutW(0x3C7, 0);
  EXPECT_EQ(PortIn(0x3C9), t.machine.dac().entry(0, 0));
  // Six bytes from index 10 left the write index at 12, so 33 reaches entry 0 only because the
  // 16-bit write reset it.
  PortOut(0x3C9, 33);
  EXPECT_EQ(t.machine.dac().entry(0, 0), 33);
}

TEST(StandardPalettes, KnownEntries) {
  auto text = TextModePalette();
  auto rgb = [](const auto& p, int i) {
    return std::array<int, 3>{p[i * 3], p[i * 3 + 1], p[i * 3 + 2]};
  };
  EXPECT_EQ(rgb(text, 0x00), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(rgb(text, 0x02), (std::array<int, 3>{0, 0x2A, 0}));        // green
  // The index holds two bits per colour, worth 2Ah and 15h. 14h has the strong red bit and the
  // weak green one, which makes brown; 3Ah has strong green and all three weak bits.
  EXPECT_EQ(rgb(text, 0x14), (std::array<int, 3>{0x2A, 0x15, 0}));     // brown
  EXPECT_EQ(rgb(text, 0x3A), (std::array<int, 3>{0x15, 0x3F, 0x15}));  // light green
  EXPECT_EQ(rgb(text, 0x3F), (std::array<int, 3>{0x3F, 0x3F, 0x3F}));
  EXPECT_EQ(kTextAttributePalette[10], 0x3A);
  EXPECT_EQ(kTextAttributePalette[6], 0x14);

  // Entries 16 to 31 run from black to white in greys. The hues start at 32 in rings of 24, so 56
  // = 32 + 24 opens a paler ring and 104 = 32 + 72 a darker set. Entry 247 is the last hue.
  auto vga = GraphicsModePalette();
  EXPECT_EQ(rgb(vga, 6), (std::array<int, 3>{0x2A, 0x15, 0}));
  EXPECT_EQ(rgb(vga, 9), (std::array<int, 3>{0x15, 0x15, 0x3F}));
  EXPECT_EQ(rgb(vga, 15), (std::array<int, 3>{0x3F, 0x3F, 0x3F}));
  EXPECT_EQ(rgb(vga, 16), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(rgb(vga, 31), (std::array<int, 3>{0x3F, 0x3F, 0x3F}));
  EXPECT_EQ(rgb(vga, 32), (std::array<int, 3>{0, 0, 0x3F}));     // blue
  EXPECT_EQ(rgb(vga, 40), (std::array<int, 3>{0x3F, 0, 0}));     // red
  EXPECT_EQ(rgb(vga, 44), (std::array<int, 3>{0x3F, 0x3F, 0}));  // yellow
  EXPECT_EQ(rgb(vga, 48), (std::array<int, 3>{0, 0x3F, 0}));     // green
  EXPECT_EQ(rgb(vga, 56), (std::array<int, 3>{0x1F, 0x1F, 0x3F}));
  EXPECT_EQ(rgb(vga, 104), (std::array<int, 3>{0, 0, 0x1C}));
  EXPECT_EQ(rgb(vga, 247), (std::array<int, 3>{0x0B, 0x0C, 0x10}));
  EXPECT_EQ(rgb(vga, 248), (std::array<int, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace platform
