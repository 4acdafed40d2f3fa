/*
 * Checks which step NextBreakStep picks from the flags of a BreakInput and the point where it is
 * asked. A table fixes the answers for chosen inputs, including which flag wins when several are
 * set. A loop then takes the 16 flag combinations at both points and plays the caller's part,
 * feeding a noted break back into the rule.
 */
#include "platform/break_rule.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Quit beats Ctrl-C, and both beat a Ctrl-Break, fresh or noted. Only for a noted break on its own
// does the answer depend on the point.
TEST(BreakRule, SaysWhatHappensNextForEachInputAtEachPoint) {
  constexpr BreakPoint kStep = BreakPoint::kBetweenSteps;
  constexpr BreakPoint kConsole = BreakPoint::kConsole;
  struct Case {
    const char* what;
    BreakInput input;
    BreakPoint at;
    BreakStep next;
  } cases[] = {
      {"nothing came", {}, kStep, BreakStep::kGoOn},
      {"nothing came, at the console", {}, kConsole, BreakStep::kGoOn},
      {"a Ctrl-Break is noted", {.ctrl_break = true}, kStep, BreakStep::kNoteBreak},
      {"a Ctrl-Break is noted at the console too",
       {.ctrl_break = true},
       kConsole,
       BreakStep::kNoteBreak},
      {"a noted Ctrl-Break waits for the console", {.break_noted = true}, kStep, BreakStep::kGoOn},
      {"the console acts on it", {.break_noted = true}, kConsole, BreakStep::kActOnBreak},
      {"a quit ends at once", {.quit = true}, kStep, BreakStep::kQuit},
      {"a Ctrl-C ends at once", {.ctrl_c = true}, kStep, BreakStep::kCtrlC},
      {"a quit over a noted Ctrl-Break",
       {.quit = true, .break_noted = true},
       kConsole,
       BreakStep::kQuit},
      {"a Ctrl-C over a noted Ctrl-Break",
       {.ctrl_c = true, .break_noted = true},
       kConsole,
       BreakStep::kCtrlC},
      {"a quit before a Ctrl-C", {.quit = true, .ctrl_c = true}, kStep, BreakStep::kQuit},
      {"a request before a Ctrl-Break that came with it",
       {.ctrl_c = true, .ctrl_break = true},
       kStep,
       BreakStep::kCtrlC},
      {"everything at once", {true, true, true, true}, kConsole, BreakStep::kQuit},
  };
  for (const auto& c : cases) EXPECT_EQ(NextBreakStep(c.input, c.at), c.next) << c.what;
}

// The machine looks again after each step the rule names, taking what the step took; every
// input ends in going on or an end, after at most one note.
TEST(BreakRule, EveryInputEndsInGoingOnOrAnEnd) {
  for (int bits = 0; bits < 16; ++bits) {
    for (BreakPoint at : {BreakPoint::kBetweenSteps, BreakPoint::kConsole}) {
      // One bit per flag, so 0 to 15 covers all combinations whatever the order of the fields.
      BreakInput input{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
      BreakStep step = NextBreakStep(input, at);
      if (step == BreakStep::kNoteBreak) {
        // The press is consumed and remembered. With ctrl_break alone set, the second answer is
        // kGoOn between steps but kActOnBreak at the console.
        input.ctrl_break = false;
        input.break_noted = true;
        step = NextBreakStep(input, at);
      }
      EXPECT_NE(step, BreakStep::kNoteBreak) << bits;
      // Worked out after the note, so a break noted just above already counts as an end at the
      // console.
      bool ends = input.quit || input.ctrl_c || (input.break_noted && at == BreakPoint::kConsole);
      EXPECT_EQ(step != BreakStep::kGoOn, ends) << bits;
    }
  }
}

}  // namespace
}  // namespace platform
