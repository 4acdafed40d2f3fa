/*
 * Turns key presses into seeks and builds the player's title. WholeKeysLength tells how much of
 * the terminal input can be decoded without splitting a key, and TerminalActions decodes such
 * bytes into actions. SeekRequest::Add sums actions into one request, which SeekTarget resolves
 * against the run's log.
 */
#include "host/common/player_actions.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {
constexpr std::int64_t kSecondNs = 1'000'000'000;
}  // namespace

std::optional<std::int64_t> SeekTarget(const SeekRequest& request, std::int64_t shown_ns,
                                       const SeekFilter& last, const RunLog& log) {
  // The replay went to its moment and shows it still, or was stopped on its way there.
  const bool at_its_moment = !last.landed() || shown_ns == last.landed_ns();
  // Counting from the span's start rather than the frame shown keeps repeated jumps from adding
  // the gap between the two.
  std::int64_t at = at_its_moment ? last.span().from_ns : shown_ns;
  if (request.absolute) at = request.to_ns;
  // Only the sum is clamped: at 2 s, back 5 and forward 5 stay at 2 s. Frame steps come after the
  // time jump, whatever the key order, and stepping back stops where no earlier frame exists.
  at = std::max<std::int64_t>(0, at + request.by_ns);
  // The frame for `at` is the first at or after it; the one before it, the last before.
  for (int i = 0; i > request.frames; --i) at = log.FrameBefore(at).value_or(at);
  if (request.frames > 0) return log.FrameFrom(at, request.frames);
  return at;
}

void SeekRequest::Add(PlayerAction action) {
  switch (action) {
    case PlayerAction::kBack5:
      by_ns -= 5 * kSecondNs;
      break;
    case PlayerAction::kForward5:
      by_ns += 5 * kSecondNs;
      break;
    case PlayerAction::kBack1:
      by_ns -= kSecondNs;
      break;
    case PlayerAction::kForward1:
      by_ns += kSecondNs;
      break;
    case PlayerAction::kFrameBack:
      --frames;
      break;
    case PlayerAction::kFrameForward:
      ++frames;
      break;
    case PlayerAction::kHome:
      *this = SeekRequest{true, 0, 0, 0};
      // Home drops the jumps before it, while later ones still add: Home, then forward 5, asks for
      // 5 s.
      break;
    case PlayerAction::kNone:
    case PlayerAction::kPause:
      break;
  }
}

// A CSI sequence: ESC [ parameters final; the arrows are C (right) and D (left), "1;2" their
// Shift; Home is H, "1~" or "7~", and ESC O H in the application cursor mode.
std::vector<PlayerAction> TerminalActions(std::string_view bytes) {
  std::vector<PlayerAction> actions;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == ' ') actions.push_back(PlayerAction::kPause);
    if (c == ',') actions.push_back(PlayerAction::kFrameBack);
    if (c == '.') actions.push_back(PlayerAction::kFrameForward);
    if (c != '\x1b' || i + 1 >= bytes.size()) continue;
    if (bytes[i + 1] == 'O' && i + 2 < bytes.size()) {
      if (bytes[i + 2] == 'H') actions.push_back(PlayerAction::kHome);
      if (bytes[i + 2] == 'C') actions.push_back(PlayerAction::kForward5);
      if (bytes[i + 2] == 'D') actions.push_back(PlayerAction::kBack5);
      // With the loop's own increment this passes the final byte, so that it isn't read as a key
      // too.
      i += 2;
      continue;
    }
    // Only the escape is skipped here, so a space after it still pauses.
    if (bytes[i + 1] != '[') continue;
    std::size_t end = i + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    // An unfinished sequence yields no action, and its bytes are dropped.
    if (end >= bytes.size()) break;
    std::string_view parameters = bytes.substr(i + 2, end - i - 2);
    bool shift = parameters == "1;2";
    switch (bytes[end]) {
      case 'C':
        actions.push_back(shift ? PlayerAction::kForward1 : PlayerAction::kForward5);
        break;
      case 'D':
        actions.push_back(shift ? PlayerAction::kBack1 : PlayerAction::kBack5);
        break;
      case 'H':
        actions.push_back(PlayerAction::kHome);
        break;
      case '~':
        if (parameters == "1" || parameters == "7") actions.push_back(PlayerAction::kHome);
        break;
      default:
        break;
    }
    // Parameter bytes may include a comma or a dot, which must not count as frame steps.
    i = end;
  }
  return actions;
}

// Only the last escape can begin an unfinished sequence. For a comma followed by ESC [1;2 the
// result is 1; once C arrives, all the bytes count.
std::size_t WholeKeysLength(std::string_view bytes) {
  std::size_t escape = bytes.rfind('\x1b');
  if (escape == std::string_view::npos) return bytes.size();
  std::string_view sequence = bytes.substr(escape);
  bool cut_off = sequence.size() == 1 || sequence == "\x1bO";
  if (sequence.size() >= 2 && sequence[1] == '[') {
    // With nothing after the bracket, none_of is true, so a bare ESC [ is cut off too.
    cut_off = std::none_of(sequence.begin() + 2, sequence.end(),
                           [](char c) { return c >= 0x40 && c <= 0x7E; });
  }
  return cut_off ? escape : bytes.size();
}

std::string PlayerTitle(std::int64_t position_ns, intro::Scene scene, bool paused) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s",
                static_cast<double>(position_ns) / static_cast<double>(kSecondNs));
  std::string title = std::string("vorintro - ") + seconds;
  if (scene != intro::Scene::kNone) title += std::string(" - ") + intro::SceneName(scene);
  if (paused) title += " - paused (Alt+Pause goes on)";
  return title;
}

}  // namespace host
