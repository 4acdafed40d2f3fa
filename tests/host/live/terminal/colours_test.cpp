// The terminal host's pure pieces: how deep its colours go and how a colour is sent at each
// depth, and the scaling that keeps single lit pixels lit.
#include "host/live/terminal/colours.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/live/terminal/cell_scaler.h"

namespace host {
namespace {

TEST(TerminalColours, TheDepthIsWhatTheTerminalSays) {
  const struct {
    const char *term, *colorterm, *no_color;
    ColourDepth depth;
    bool text_in_colour;
  } cases[] = {
      {"xterm-256color", "truecolor", nullptr, ColourDepth::kTrue, true},
      {"xterm", "24bit", nullptr, ColourDepth::kTrue, true},
      {"xterm-256color", nullptr, nullptr, ColourDepth::k256, true},
      {"tmux-256color", "yes", nullptr, ColourDepth::k256, true},
      {"screen", nullptr, nullptr, ColourDepth::k16, true},
      {"linux", "", nullptr, ColourDepth::k16, true},
      {nullptr, nullptr, nullptr, ColourDepth::k16, true},
      {"xterm-256color", nullptr, "1", ColourDepth::k256, false},
      {"xterm-256color", nullptr, "", ColourDepth::k256, true},  // empty: not set
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") + " / " +
                 (c.colorterm ? c.colorterm : "(unset)"));
    TerminalColours colours = TerminalColoursFor(c.term, c.colorterm, c.no_color);
    EXPECT_EQ(colours.depth, c.depth);
    EXPECT_EQ(colours.text_in_colour, c.text_in_colour);
  }
}

TEST(TerminalColours, EachColourIsSentAsThePalettesNearest) {
  const struct {
    std::uint32_t rgb;
    int nearest_256, nearest_16;
  } cases[] = {
      {0x000000, 16, 0},  {0xFFFFFF, 231, 15}, {0x55FF55, 83, 10},  // black, white, light green
      {0x00AA00, 34, 2},  {0xAA5500, 130, 3},  {0x808080, 244, 7},  // green, brown, grey
      {0x0C0C0C, 232, 0}, {0x5F87AF, 67, 12},  {0xFF0000, 196, 9},  // near-black, cube, red
      {0x082008, 233, 0}, {0xAAAAAA, 248, 7},  {0x28322A, 236, 8},  // dim greens
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rgb);
    EXPECT_EQ(Nearest256(c.rgb), c.nearest_256);
    EXPECT_EQ(Nearest16(c.rgb), c.nearest_16);
  }
  // Each palette colour is its own nearest, so a colour as shown is shown the same again.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Nearest16(Ansi16Colour(i)), i);
  for (int i = 16; i < 256; ++i) EXPECT_EQ(Nearest256(Palette256Colour(i)), i) << i;
  for (std::uint32_t rgb : {0x000000u, 0x123456u, 0x55FF55u, 0xFEDCBAu}) {
    for (ColourDepth depth : {ColourDepth::k16, ColourDepth::k256, ColourDepth::kTrue}) {
      std::uint32_t shown = ShownColour(rgb, depth);
      EXPECT_EQ(ShownColour(shown, depth), shown);
      std::string once, twice;
      AppendColour(once, true, rgb, depth);
      AppendColour(twice, true, shown, depth);
      EXPECT_EQ(once, twice);
    }
  }
  EXPECT_EQ(ShownColour(0x123456, ColourDepth::kTrue), 0x123456u);

  std::string out;
  AppendColour(out, true, 0x55FF55, ColourDepth::kTrue);
  AppendColour(out, false, 0x55FF55, ColourDepth::k256);
  AppendColour(out, true, 0x55FF55, ColourDepth::k16);
  AppendColour(out, false, 0x00AA00, ColourDepth::k16);
  EXPECT_EQ(out, "\x1b[38;2;85;255;85m\x1b[48;5;83m\x1b[92m\x1b[42m");
}

// The logo is drawn in muted greens (and its stars in dim ones): among the 16 they keep their
// hue, lighter greens the lighter green, where the nearest by RGB made them grey and white. Greys
// stay greys, and the dimmest go to black.
TEST(TerminalColours, TheLogosGreensStayGreenAmongThe16) {
  const struct {
    std::uint32_t rgb;
    int nearest_16;
  } cases[] = {
      {0x86AA86, 2},  {0x718E71, 2},  {0x657D65, 2},  {0x597159, 2},   // the letters' body
      {0xCEFFCE, 10}, {0xC2F3C2, 10}, {0xAAD7AA, 10}, {0x9EC69E, 10},  // their light edges
      {0x415541, 8},  {0x202820, 8},  {0x141C14, 0},  {0x080C08, 0},   // the dim ones
      {0x808080, 7},  {0x606060, 8},  {0xAAAAAA, 7},  {0xF0F0F0, 15},  // greys
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rgb);
    EXPECT_EQ(Nearest16(c.rgb), c.nearest_16);
  }
}

// One lit pixel in a black 320 x 200 picture stays one lit pixel at every smaller size, the
// brightest of two wins, and a larger picture repeats source pixels whole.
TEST(CellScaler, ASingleLitPixelSurvivesAnySize) {
  std::array<std::uint32_t, 256> colours{};
  colours[13] = 0x080C08;  // a deep star: dim
  colours[200] = 0x28322A;
  std::vector<std::uint8_t> image(320 * 200, 0);
  image[99 * 320 + 159] = 13;
  std::vector<std::uint32_t> out;
  for (auto [w, h] : {std::pair{1, 1}, {1, 2}, {2, 1}, {64, 48}, {53, 40}, {106, 80}, {319, 199}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    CellScaler(320, 200, w, h).Scale(image.data(), colours, out);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(w) * h);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0x080C08u), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0u), w * h - 1);
  }
  image[0] = 200;
  CellScaler(320, 200, 1, 1).Scale(image.data(), colours, out);
  EXPECT_EQ(out, std::vector<std::uint32_t>{0x28322A});

  std::vector<std::uint8_t> two = {13, 200};  // 2 x 1
  CellScaler(2, 1, 5, 2).Scale(two.data(), colours, out);
  std::vector<std::uint32_t> expected = {0x080C08, 0x080C08, 0x080C08, 0x28322A, 0x28322A};
  expected.insert(expected.end(), expected.begin(), expected.end());
  EXPECT_EQ(out, expected);

  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, -1}}) {
    CellScaler scaler(320, 200, w, h);
    scaler.Scale(image.data(), colours, out);
    EXPECT_TRUE(out.empty());
  }
}

// A shape is its area's mean, so a stroke keeps its width: a block fills its cell whole, and a
// one-pixel stroke at the edge of the next cell lights it with its share of the area (a fifth,
// shown at twice that), not whole. A star beside the shape still shows whole.
TEST(CellScaler, ShapesKeepTheirOutlines) {
  std::array<std::uint32_t, 256> colours{};
  colours[1] = 0xC8FFC8;
  colours[2] = 0x80A080;
  // 15 x 4, three cells of 5 x 4: a stroke on the first cell's last column, a block filling the
  // second, a lone star in the third.
  std::vector<std::uint8_t> image(15 * 4, 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 4; x < 10; ++x) image[static_cast<std::size_t>(y * 15 + x)] = 1;
  }
  image[2 * 15 + 12] = 2;
  std::vector<std::uint32_t> out;
  CellScaler(15, 4, 3, 1).Scale(image.data(), colours, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0x506650, 0xC8FFC8, 0x80A080}));
}

}  // namespace
}  // namespace host
