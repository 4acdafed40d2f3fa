// The intro: its entry, its end-of-program handling, and the program-wide tables that the loader
// and the three scenes share. Plain procedural code, talking to the PC through platform/pc.h.
#pragma once

#include <cstdint>

#include "vga13/vga13.h"

namespace intro {

// The program's entry, as every host and test starts it on a fresh machine
// (`machine.Run(&intro::RunIntro)`): the program-wide tables zero, as DOS starts a program
// (ResetIntroState), then it loads the star frames, plays the credits, the starfield and the
// logo with the mode switches between them, and ends the process with status 0. It never
// returns: every end goes through the exit steps (platform::Halt).
[[noreturn]] void RunIntro();

// The exit status of a run that found no data file it could open (the loader's probe failed).
inline constexpr int kMissingDataFileStatus = 1;

// Where a fatal error happened, as the report names it: segment and offset in upper-case hex.
struct ErrorPlace {
  std::uint16_t segment;
  std::uint16_t offset;
};

// The four failing steps of the loader each have a fixed place of their own.
inline constexpr ErrorPlace kPlaceAllocate{0x0001, 0x0142};  // allocating a frame buffer
inline constexpr ErrorPlace kPlaceOpen{0x0001, 0x0198};      // opening the data file
inline constexpr ErrorPlace kPlaceRead{0x0001, 0x01E6};      // reading a frame record
inline constexpr ErrorPlace kPlaceClose{0x0001, 0x0231};     // closing the data file

// Ends the program at once: the exit steps write "Runtime error NNN at SSSS:OOOO." and a line
// end to standard output, and the status is `number` (1-255).
[[noreturn]] void FatalError(int number, ErrorPlace place);

// --- Program-wide state: zero at program start --------------------------------------------------

inline constexpr int FrameCount = 41;
inline constexpr int FrameRecordSize = 9556;
inline constexpr char StarFrameFile[] = "DAZAREVI.DAT";

// Entry i (1-41) is StarFrames[i - 1]: a heap block of FrameRecordSize bytes holding record i of
// the data file. Filled by LoadStarFrames, drawn and released by the logo scene.
extern std::uint8_t* StarFrames[FrameCount];

// The one palette buffer in memory, shared by the three scenes.
extern vga13::PaletteBuffer CurrentPalette;

// The part of the intro that is playing, as its own structure divides it: the driver names each
// scene as it calls it, and the logo scene the animation. kNone before
// the first scene (the loader) and after the last (the switch back to text mode and the end).
// The animation begins when the logo's hold ends.
enum class Scene { kNone, kCredits, kStarfield, kLogo, kAnimation };
extern Scene PlayingScene;

// "credits", "starfield", "logo", "animation"; "" for kNone.
const char* SceneName(Scene scene);

// Sets every program-wide variable back to zero, as at program start, so that one process can
// run the intro more than once (tests, a host that replays).
void ResetIntroState();

// --- The loader and the scenes ------------------------------------------------------------------

void LoadStarFrames();
void CreditsScene();
void StarfieldScene();
void LogoScene();

}  // namespace intro
