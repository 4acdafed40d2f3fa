// A fresh emulated PC in mode 13h, bound to the test's thread, for tests of the graphics library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/crt.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "vga13/vga13.h"

class Mode13hTest : public ::testing::Test {
 protected:
  Mode13hTest() {
    vga13::SetVideoMode(vga13::kModeGraphics);
    mode_switch_ns_ = machine_.now_ns();
  }

  // Time since the mode switch, the origin of the CRT timing.
  std::int64_t elapsed_ns() const { return machine_.now_ns() - mode_switch_ns_; }
  void AdvanceToElapsed(std::int64_t ns) { machine_.AdvanceTo(mode_switch_ns_ + ns); }
  // Elapsed time at which the retrace of frame k (from 0) ends.
  std::int64_t RetraceEndNs(std::int64_t k) const {
    return platform::NextRetraceEdge(crt_, platform::RetraceStartNs(crt_, k));
  }

  std::uint8_t* framebuffer() { return platform::Ptr(platform::kSegGraphics, 0); }

  platform::Host host_;
  platform::InstantPacer pacer_;
  platform::Machine machine_{platform::MachineConfig{}, host_, pacer_};
  platform::Machine::Binding binding_{machine_};
  platform::CrtTiming crt_ = platform::CrtTimingForMode(platform::kModeGraphics);
  std::int64_t mode_switch_ns_ = 0;
};
