/*
 * Maps pending input to a single step, the first matching test winning, so their order is the
 * priority.
 */
#include "platform/break_rule.h"

namespace platform {

BreakStep NextBreakStep(const BreakInput& input, BreakPoint at) {
  if (input.quit) return BreakStep::kQuit;
  if (input.ctrl_c) return BreakStep::kCtrlC;
  if (input.ctrl_break) return BreakStep::kNoteBreak;
  if (input.break_noted && at == BreakPoint::kConsole) return BreakStep::kActOnBreak;
  return BreakStep::kGoOn;
}

}  // namespace platform
