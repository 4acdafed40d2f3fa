// What happens next when a program is interrupted. DOS has two ways: the console's Ctrl-Break,
// which is only noted and acted on by the console (after its next write, when a call that waits
// gives up, or at the exit's flush), and the operating system's Ctrl-C break request, which ends
// the program at once, echoing "^C" and a line end; a quit is that request without the echo.
// The machine asks this rule each time it looks at its input and does what it says, until it
// says to go on; the rule itself keeps no state and touches nothing.
#pragma once

namespace platform {

// The interrupting input as it stands when the machine looks.
struct BreakInput {
  bool quit = false;         // a break request without the echo came and was not yet taken
  bool ctrl_c = false;       // a Ctrl-C break request came and was not yet taken
  bool ctrl_break = false;   // the Ctrl-Break key was pressed and not yet noted
  bool break_noted = false;  // a noted Ctrl-Break waits for the console
};

// Where the machine looks.
enum class BreakPoint {
  kBetweenSteps,  // the clock moved or a service was called: a noted Ctrl-Break waits
  kConsole,       // right after a console write, or a call that waited gave up: it is acted on
};

enum class BreakStep {
  kGoOn,        // nothing to act on: the program goes on
  kNoteBreak,   // note the Ctrl-Break (traced), then look again
  kQuit,        // the break request, traced: the exit steps end with 255 (writing "^C" first
                // for a Ctrl-Break noted before it)
  kCtrlC,       // the break request, traced, and "^C" with a line end, which stands for a
                // Ctrl-Break noted before it too: the exit steps end with 255
  kActOnBreak,  // the noted Ctrl-Break: the exit steps write "^C" and end with 255
};

// A break request is taken before a Ctrl-Break that came with it (the quit first, then Ctrl-C);
// a noted Ctrl-Break ends the program only at the console.
BreakStep NextBreakStep(const BreakInput& input, BreakPoint at);

}  // namespace platform
