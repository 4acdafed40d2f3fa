// The recorder's terminal lines: the progress bar at any terminal width, and the closing line.
#include "host/capture/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

TEST(Progress, TheBarFitsAnyWidthAndGivesWayToTheFiguresWhenNarrow) {
  // A bar line is one character shorter than the terminal. Brackets and figures take 20, so 40
  // columns leave 19 cells, and half of them rounds down to 9.
  const struct {
    int columns;
    std::string line;
  } cases[] = {
      {80, "[#############################..............................]  10.0 s of 20.0 s"},
      {40, "[#########..........]  10.0 s of 20.0 s"},
      {30, "[####.....]  10.0 s of 20.0 s"},
      {29, "10.0 s of 20.0 s"},  // too narrow for a bar of nine
      {12, "10.0 s of 2"},
      {1, ""},
      {0, ""},
      {-5, ""},
  };
  for (const auto& c : cases) {
    std::string line = ProgressLine(10'000'000'000, 20'000'000'000, c.columns);
    EXPECT_EQ(line, c.line) << c.columns << " columns";
    // With zero or negative columns the limit becomes 1, so only an empty line passes.
    EXPECT_LT(static_cast<int>(line.size()), std::max(c.columns, 1)) << c.columns << " columns";
  }
  // Times outside the run are held at its ends. The padded 0.0 keeps the line's length steady as
  // the figures grow.
  EXPECT_EQ(ProgressLine(-1, 20'000'000'000, 40), "[...................]   0.0 s of 20.0 s");
  EXPECT_EQ(ProgressLine(30'000'000'000, 20'000'000'000, 40),
            "[###################]  20.0 s of 20.0 s");
}

TEST(Progress, TheClosingLineNamesWhatWasWritten) {
  EXPECT_EQ(WroteLine({"intro.mp4"}, 20'033'568'185, 1404),
            "wrote intro.mp4 (20.03 s, 1,404 frames)");
  // Commas separate the names except before the last, which gets "and".
  EXPECT_EQ(WroteLine({"frames/", "a.wav", "t.jsonl"}, 3'000'000'000, 210),
            "wrote frames/, a.wav and t.jsonl (3.00 s, 210 frames)");
  // An empty list names the options instead, and a count of one takes the singular.
  EXPECT_EQ(WroteLine({}, 20'000'000, 1),
            "wrote nothing (0.02 s, 1 frame); --frames, --wav, --video or --trace write what it "
            "showed");
  EXPECT_EQ(WroteLine({"a.wav"}, 20'000'000, 2, "/usr/share/vorintro"),
            "wrote a.wav (0.02 s, 2 frames; DOS's current folder /usr/share/vorintro, with the "
            "data file it came with)");
  EXPECT_EQ(GroupThousands(614'400), "614,400");
  EXPECT_EQ(GroupThousands(1'234'567), "1,234,567");
  // Below a thousand no comma appears, and zero still gives a digit.
  EXPECT_EQ(GroupThousands(999), "999");
  EXPECT_EQ(GroupThousands(0), "0");
}

}  // namespace
}  // namespace host
