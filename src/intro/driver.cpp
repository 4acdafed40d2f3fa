/*
 * Runs the loader and the scenes in a fixed order and ends the process, or turns a fatal error
 * into its report and status.
 */
#include <string>

#include "intro/intro.h"
#include "platform/pc.h"

namespace intro {

namespace {
// Takes the highest digit first and keeps leading zeros, so 0x0142 gives "0142".
void AppendHex4(std::string& out, std::uint16_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(v >> shift) & 0xF];
}
}  // namespace

void RunIntro() {
  ResetIntroState();
  // Must precede LogoScene, which draws these buffers and then frees them.
  LoadStarFrames();
  vga13::SetVideoMode(vga13::kModeText);
  PlayingScene = Scene::kCredits;
  CreditsScene();
  vga13::SetVideoMode(vga13::kModeGraphics);
  PlayingScene = Scene::kStarfield;
  StarfieldScene();
  PlayingScene = Scene::kLogo;
  LogoScene();
  PlayingScene = Scene::kNone;
  vga13::SetVideoMode(vga13::kModeText);
  platform::Halt(0);
}

void FatalError(int number, ErrorPlace place) {
  std::string report = "Runtime error ";
  // Always three digits, zero-padded: 5 gives "005", 203 gives "203".
  report += static_cast<char>('0' + number / 100 % 10);
  report += static_cast<char>('0' + number / 10 % 10);
  report += static_cast<char>('0' + number % 10);
  report += " at ";
  AppendHex4(report, place.segment);
  report += ':';
  AppendHex4(report, place.offset);
  report += ".\r\n";
  platform::Halt(static_cast<std::uint8_t>(number), report);
}

}  // namespace intro
