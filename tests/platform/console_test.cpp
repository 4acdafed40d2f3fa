/*
 * Checks console output in its two states: before the first mode switch characters go to the
 * host's terminal as UTF-8, afterwards into the emulated text memory as character and attribute
 * pairs. The fixture switches to text mode first, so its tests read results straight from that
 * memory. Other tests use a fresh machine to see the terminal state and a pending Ctrl-Break. The
 * last two drive a Console directly over an array, without a machine.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <array>

#include "test_machine.h"

namespace platform {
namespace {

class ConsoleCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    Registers regs;
    // AH = 0 sets the video mode and AL = 3 is 80 x 25 colour text. Without this call the writes
    // would go to the terminal and the cells would stay empty.
    regs.ax = 0x0003;
    Intr(0x10, regs);
  }
  int Ch(int column, int row) const { return t_.machine.text_memory()[Cell(column, row)]; }
  int Attr(int column, int row) const { return t_.machine.text_memory()[Cell(column, row) + 1]; }
  // Byte offset of a cell from 1-based coordinates, two bytes a cell: (10, 3) gives (2 * 80 + 9) *
  // 2 = 338, with its attribute at 339.
  static int Cell(int column, int row) { return ((row - 1) * 80 + column - 1) * 2; }
  testing::TestMachine t_;
};

TEST_F(ConsoleCalls, WritesAtTheCursorInTheAttributeAndAdvances) {
  GotoXY(10, 3);
  TextColor(2);
  WriteChar('A');
  TextColor(10);
  WriteChar('\xC4');
  EXPECT_EQ(Ch(10, 3), 'A');
  EXPECT_EQ(Attr(10, 3), 0x02);
  EXPECT_EQ(Ch(11, 3), 0xC4);
  EXPECT_EQ(Attr(11, 3), 0x0A);
  EXPECT_EQ(WhereX(), 12);
  EXPECT_EQ(WhereY(), 3);
  EXPECT_TRUE(t_.host.console.empty());  // after a mode switch nothing goes to the terminal
}

TEST_F(ConsoleCalls, ColourKeepsTheBackgroundAndClearsBlink) {
  // Start from attribute 07h: TextColor sets bits 0-3 and clears bit 7.
  TextColor(0x8F);
  EXPECT_EQ(t_.machine.console().attribute(), 0x0F);
  // The new colour replaces the low four bits and is not merged into them: 0Fh becomes 02h.
  TextColor(2);
  EXPECT_EQ(t_.machine.console().attribute(), 0x02);
}

TEST_F(ConsoleCalls, MovesOutsideTheWindowAreIgnored) {
  GotoXY(5, 5);
  // The limits are 1 to 80 and 1 to 25. In the last pair row 1 is valid, yet the row stays 5: a
  // bad column rejects the whole move.
  for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-3, 1}}) {
    GotoXY(x, y);
    EXPECT_EQ(WhereX(), 5);
    EXPECT_EQ(WhereY(), 5);
  }
  GotoXY(80, 25);
  EXPECT_EQ(WhereX(), 80);
  EXPECT_EQ(WhereY(), 25);
}

TEST_F(ConsoleCalls, WrapsAfterColumn80AndScrollsAtTheBottom) {
  GotoXY(80, 1);
  WriteChar('x');
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 2);
  GotoXY(1, 1);
  WriteChar('t');  // on the top row, to be scrolled away
  GotoXY(1, 25);
  WriteChar('b');
  GotoXY(80, 25);
  // Filling the last cell scrolls at once, not at the next write, so 'b' and 'z' both end up on
  // row 24 and row 25 is blank.
  WriteChar('z');
  EXPECT_EQ(WhereY(), 25);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(Ch(1, 24), 'b');
  EXPECT_EQ(Ch(80, 24), 'z');
  EXPECT_EQ(Ch(1, 25), ' ');
  EXPECT_EQ(Ch(1, 1), ' ');  // the top row's 't' scrolled away; row 2 moved up
  EXPECT_EQ(Ch(80, 1), ' ');
}

TEST_F(ConsoleCalls, CarriageReturnAndLineFeed) {
  GotoXY(7, 4);
  WriteChar('\r');
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 4);
  WriteChar('\n');
  EXPECT_EQ(WhereY(), 5);
  GotoXY(3, 25);
  // On the bottom row a line feed scrolls the text and leaves the cursor's row at 25.
  WriteChar('\n');
  EXPECT_EQ(WhereY(), 25);
  EXPECT_EQ(Ch(3, 25), ' ');
}

TEST_F(ConsoleCalls, EachWriteCostsTheProcessorsTime) {
  std::int64_t before = t_.machine.now_ns();
  for (int i = 0; i < 10; ++i) WriteChar('.');
  EXPECT_EQ(t_.machine.now_ns() - before, 10 * kConsoleWriteNs);
}

TEST(ConsoleBeforeTheFirstModeSwitch, GoesToTheTerminalAsUtf8) {
  testing::TestMachine t;
  // C4h and B0h are code page 437 bytes, a horizontal line and a light shade, and come out as
  // U+2500 and U+2591. The carriage return is dropped, so the line ends in a bare newline.
  for (char c : std::string("Hi \xC4\xB0\r\n")) WriteChar(c);
  EXPECT_EQ(t.host.console, "Hi \u2500\u2591\n");
  EXPECT_EQ(t.machine.text_memory()[0], 0);  // the emulated screen is not shown yet
}

TEST(CtrlBreak, IsActedOnRightAfterTheNextConsoleWrite) {
  testing::TestMachine t;
  Registers regs;
  regs.ax = 0x0003;
  Intr(0x10, regs);
  t.machine.PressCtrlBreak();
  Sound(100);
  EXPECT_EQ(t.machine.speaker().hz(), 100);  // noted only: the program goes on
  NoSound();
  // The character is written before the break is acted on, so 'A' stands in the first cell and
  // "^C" after it. The program then ends with status 255.
  int status = testing::ExitStatusOf([] { WriteChar('A'); });
  EXPECT_EQ(status, 255);
  const std::uint8_t* text = t.machine.text_memory();
  EXPECT_EQ(text[0], 'A');
  EXPECT_EQ(text[2], '^');  // "^C" at the cursor, then a line end
  EXPECT_EQ(text[4], 'C');
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 2);
}

// The device alone, over a text memory of its own.
TEST(Console, WritesToTextMemoryOnlyOnceBoundToTheScreen) {
  testing::RecordingHost host;
  std::array<std::uint8_t, kTextColumns * kTextRows * 2> memory{};
  Console console(host, TraceSink(host), memory);
  console.Put('a', 10);
  EXPECT_EQ(host.console, "a");
  EXPECT_EQ(memory[0], 0);
  EXPECT_TRUE(console.on_terminal());
  console.BindToScreen();
  EXPECT_EQ(console.WhereX(), 1);  // homed
  console.TextColor(0x0E);
  console.Put('b', 20);
  EXPECT_EQ(host.console, "a");
  EXPECT_EQ(memory[0], 'b');
  EXPECT_EQ(memory[1], 0x0E);
  // One event for each Put, of a kind that tells where the character went; binding and changing
  // the colour add none.
  EXPECT_EQ(host.Kinds(), (std::vector<TraceKind>{TraceKind::kConsole, TraceKind::kCell}));
}

TEST(Console, ACursorOffTheScreenComesBackToTheLastRow) {
  testing::RecordingHost host;
  std::array<std::uint8_t, kTextColumns * kTextRows * 2> memory{};
  Console console(host, TraceSink(host), memory);
  console.BindToScreen();
  // Row and column count from 0 here, unlike GotoXY. The row is corrected only by the next Put,
  // which draws in column 2 of the last row and moves on to column 3, which WhereX reports as 4.
  console.SetCursor(30, 2, 0);  // the BIOS takes any row; the window does not
  EXPECT_EQ(console.cursor_row(), 30);
  console.Put('x', 0);
  EXPECT_EQ(memory[((kTextRows - 1) * kTextColumns + 2) * 2], 'x');
  EXPECT_EQ(console.WhereY(), kTextRows);
  EXPECT_EQ(console.WhereX(), 4);
}

}  // namespace
}  // namespace platform
