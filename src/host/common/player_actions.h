// The player's keys, the same in the window and the terminal, and what the window's title says.
//
//   Space          pauses, and again resumes
//   Left, Right    seek 5 s back or forward; with Shift, 1 s
//   , and .        while paused: step one displayed frame back or forward
//   Home           back to the start
//
// A seek replays the run from its start to the moment (host/common/seek.h), so what a moment
// shows never depends on how the player got there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/seek.h"
#include "intro/intro.h"

namespace host {

enum class PlayerAction {
  kNone,
  kPause,  // pauses or resumes
  kBack5,
  kForward5,
  kBack1,
  kForward1,
  kFrameBack,  // while paused only
  kFrameForward,
  kHome,
};

// Where a seek for `action` goes, given the seek the player asked for last: its moves add up
// until the machine has taken them (a second Right before the first landed goes 10 s on).
struct SeekRequest {
  bool absolute = false;  // from `to_ns`; else from the position shown
  std::int64_t to_ns = 0;
  std::int64_t by_ns = 0;  // then moved by this much
  int frames = 0;          // then by this many displayed frames

  // Adds `action`'s move (none for kNone and kPause).
  void Add(PlayerAction action);
  bool empty() const { return !absolute && by_ns == 0 && frames == 0; }
};

// The moment `request` asks for, once the replay that played (`last`, whose log is `log`) has
// stopped: moves count from the moment that replay went to while its frame is still the one
// shown (`shown_ns`), or when it was stopped before it got there (so that seeks in a row add up
// exactly, however fast they come), else from the frame shown; each step back goes to the frame
// before, each step forward to the frame after, counted from the frame for that moment (the
// one shown, or the one a replay stopped on its way was going to). Empty when a step forward
// goes past the frames the log knows.
std::optional<std::int64_t> SeekTarget(const SeekRequest& request, std::int64_t shown_ns,
                                       const SeekFilter& last, const RunLog& log);

// The actions in what a terminal sent (raw bytes, read without waiting): a space, ",", ".", and
// the escape sequences of the arrows (Shift as modifier 2), Home. Other bytes are not actions.
std::vector<PlayerAction> TerminalActions(std::string_view bytes);

// How much of what a terminal sent so far holds whole keys: all of it, or the part before an
// escape sequence that is cut off at its end (ESC, ESC O, ESC [ and parameters), whose rest may
// come with the next read: a key's bytes can come in two reads (a slow link, a full buffer).
std::size_t WholeKeysLength(std::string_view bytes);

// "vorintro - 12.40 s - starfield", and " - paused (Alt+Pause goes on)" while paused; without the
// scene before it begins (or after the last). Plain ASCII: X's title properties take nothing else
// in every locale.
std::string PlayerTitle(std::int64_t position_ns, intro::Scene scene, bool paused);

}  // namespace host
