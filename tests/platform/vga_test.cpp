/*
 * Checks the emulated display at two levels. The first tests drive a Vga directly and pass in each
 * time, since it is the caller who says when a retrace is shown. The later ones go through a bound
 * machine with interrupts and ports, where the machine's clock decides what the status port reads
 * and when frames reach the host.
 */
#include "platform/vga.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/pc.h"
#include "test_machine.h"

namespace platform {
namespace {

using testing::TestMachine;

TEST(Vga, NoDisplayRunsBeforeTheFirstModeSwitch) {
  Vga vga;
  EXPECT_EQ(vga.mode(), 0);
  // -1 stands for no retrace scheduled.
  EXPECT_EQ(vga.next_retrace_ns(), -1);
  EXPECT_EQ(vga.InputStatus1(1'000'000'000), 0);
  EXPECT_EQ(vga.dac().entry(0x3F, 0), 0x3F);  // the text palette stands from power-on
  EXPECT_FALSE(vga.SetMode(0x12, 0));         // not emulated: nothing changes
  EXPECT_EQ(vga.mode(), 0);
  EXPECT_EQ(vga.next_retrace_ns(), -1);
}

TEST(Vga, EachShownFrameIsCountedAndTheNextScheduledFromTheModeSwitch) {
  Vga vga;
  constexpr std::int64_t kSwitch = 123'456;
  ASSERT_TRUE(vga.SetMode(kModeText, kSwitch));
  CrtTiming crt = CrtTimingForMode(kModeText);
  for (int k = 0; k < 3; ++k) {
    std::int64_t at = vga.next_retrace_ns();
    // RetraceStartNs counts from the mode switch, so the switch's time is added; ShowFrame below
    // moves the schedule on to retrace k + 1.
    ASSERT_EQ(at, kSwitch + RetraceStartNs(crt, k));
    EXPECT_EQ(vga.InputStatus1(at), 0x08);
    EXPECT_EQ(vga.InputStatus1(at - 1), 0);
    Frame frame = vga.ShowFrame(at, 24, 79);
    // n counts from 1 over all modes, frames_in_mode from 0 within the current one.
    EXPECT_EQ(frame.n, k + 1);
    EXPECT_EQ(frame.time_ns, at);
    EXPECT_EQ(frame.frames_in_mode, k);
    EXPECT_EQ(frame.cells, vga.text_memory());
    EXPECT_EQ(frame.pixels, nullptr);
    EXPECT_EQ(frame.cursor_row, 24);
    EXPECT_EQ(frame.cursor_column, 79);
    EXPECT_EQ(frame.cursor_start_line, 13);
    EXPECT_EQ(frame.cursor_end_line, 14);
  }
  // A new mode restarts the scan and the blink phase, not the frame count.
  ASSERT_TRUE(vga.SetMode(kModeGraphics, 2 * kSwitch));
  Frame frame = vga.ShowFrame(vga.next_retrace_ns(), 3, 4);
  EXPECT_EQ(frame.n, 4);
  EXPECT_EQ(frame.frames_in_mode, 0);
  EXPECT_EQ(frame.pixels, vga.graphics_memory());
  EXPECT_EQ(frame.cells, nullptr);
  EXPECT_EQ(frame.cursor_row, 0);  // no cursor in mode 13h
  EXPECT_EQ(vga.frames_shown(), 4);
}

TEST(Vga, OnlyTheVideoSegmentsAndTheDacPortsAreThere) {
  Vga vga;
  EXPECT_EQ(vga.Segment(kSegGraphics), vga.graphics_memory());
  EXPECT_EQ(vga.Segment(kSegText), vga.text_memory());
  // A800h lies within the address range of mode 13h's memory and still gives null: a segment has
  // to match exactly, not merely fall inside.
  for (std::uint16_t seg : std::to_array<std::uint16_t>({0x0000, 0xA800, 0xB000, 0xC000}))
    EXPECT_EQ(vga.Segment(seg), nullptr);
  vga.Out(0x3C8, 1);
  EXPECT_EQ(vga.In(0x3C7), 0x03);  // set up for writing
  vga.Out(0x3D4, 0x0A);            // the CRT controller is not emulated
  EXPECT_EQ(vga.In(0x3D5), 0xFF);
  EXPECT_EQ(vga.In(0x60), 0xFF);
}

TEST(ModeSwitch, ClearsMemoryLoadsThePaletteAndHomesTheCursor) {
  testing::TestMachine t;
  Registers regs;
  regs.ax = 0x0013;
  Intr(0x10, regs);
  // Leaves a pixel and a changed palette entry behind, so that the second switch, to the same
  // mode, has something to clear and reload.
  Ptr(kSegGraphics, 0)[123] = 9;
  PortOut(0x3C8, 0);
  PortOut(0x3C9, 63);
  regs.ax = 0x0013;
  Intr(0x10, regs);
  EXPECT_EQ(t.machine.graphics_memory()[123], 0);
  EXPECT_EQ(t.machine.dac().entry(0, 0), 0);
  EXPECT_EQ(t.machine.dac().entry(32, 2), 0x3F);

  regs.ax = 0x0003;
  Intr(0x10, regs);
  const std::uint8_t* text = t.machine.text_memory();
  for (int i = 0; i < kTextColumns * kTextRows; ++i) {
    ASSERT_EQ(text[i * 2], ' ');
    ASSERT_EQ(text[i * 2 + 1], 0x07);
  }
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  // Entry 3Ah is 111010 in binary; both its green bits, 1 and 4, are set, which gives the full 2Ah
  // + 15h = 3Fh.
  EXPECT_EQ(t.machine.dac().entry(0x3A, 1), 0x3F);
}

TEST(RetracePort, ReadsClearBeforeAnyModeAndFollowsTheBeamAfter) {
  TestMachine t;
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0);
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0);
  EXPECT_EQ(t.machine.now_ns(), 0);  // no display yet: polling does not move the clock
  Registers regs;
  regs.ax = 0x0013;
  Intr(0x10, regs);
  CrtTiming crt = CrtTimingForMode(kModeGraphics);
  // The mode switch starts the count of equal reads over. Were the two reads before it still
  // counted, this one would be the third and would already skip ahead.
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0);
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0);
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0x08);  // the spin skipped to the retrace's start
  EXPECT_EQ(t.machine.now_ns(), RetraceStartNs(crt, 0));
  // The read that skipped was the first to bring 08h and this is the second, so the next one is
  // the third and skips again.
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0x08);
  EXPECT_EQ(PortIn(0x3DA) & 0x08, 0);  // and to its end
  EXPECT_EQ(t.machine.now_ns(), NextRetraceEdge(crt, RetraceStartNs(crt, 0)));
}

TEST(RetracePort, AWaitBegunDuringARetraceEndsWithThatRetrace) {
  TestMachine t;
  Registers regs;
  regs.ax = 0x0013;
  Intr(0x10, regs);
  CrtTiming crt = CrtTimingForMode(kModeGraphics);
  // The mode was set at time 0, so retrace times serve as clock times without an offset.
  t.machine.AdvanceTo(RetraceStartNs(crt, 5) + 1000);  // inside retrace 5
  // Ends on its first read, as the retrace is already running; the second loop then polls until a
  // skip takes the clock to the retrace's end.
  while ((PortIn(0x3DA) & 0x08) == 0) {
  }
  while ((PortIn(0x3DA) & 0x08) != 0) {
  }
  EXPECT_EQ(t.machine.now_ns(), NextRetraceEdge(crt, RetraceStartNs(crt, 5)));
}

TEST(RetracePort, EveryRetraceStartIsShownAsAFrame) {
  TestMachine t;
  Registers regs;
  regs.ax = 0x0003;
  Intr(0x10, regs);
  CrtTiming crt = CrtTimingForMode(kModeText);
  t.machine.AdvanceTo(RetraceStartNs(crt, 9));
  // Retraces 0 to 9 make ten frames: the one that starts exactly at the time advanced to is shown
  // too.
  ASSERT_EQ(t.host.frames.size(), 10u);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(t.host.frames[k].time_ns, RetraceStartNs(crt, k));
}

}  // namespace
}  // namespace platform
