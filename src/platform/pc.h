// The PC as the intro's own code sees it: I/O ports, software interrupts called with a register
// record, the video segments, the interrupt flag, and the run-time library's console, heap,
// speaker, random source and program end. Each call is one service of the runtime bound to the
// calling thread (runtime.h: the machine, which Machine::Run binds); calling with no machine
// bound is a program fault and aborts with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// A register record for Intr. DS:DX, which DOS functions use as a far pointer to a name or a
// buffer, is carried as one host pointer.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  std::uint16_t flags = 0;  // bit 0 is the carry flag: set by DOS when a function fails
  void* ds_dx = nullptr;

  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
  void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
  bool carry() const { return (flags & kCarryFlag) != 0; }

  static constexpr std::uint16_t kCarryFlag = 0x0001;
};

// Software interrupt. Implemented services:
//   10h AH=00h set video mode AL (03h, 13h); AH=02h set cursor: BH page, DH row, DL column.
//   1Ah AH=00h ticks since midnight in CX:DX, midnight flag in AL (cleared by the read).
//   21h AH=06h write DL to standard output; AH=2Ch time of day: CH hour, CL minute,
//       DH second, DL hundredths; AH=3Dh open DS:DX (NUL-terminated name), access AL, handle
//       in AX; AH=3Eh close BX; AH=3Fh read CX bytes from BX into DS:DX, count in AX;
//       AH=4Ch end the process with status AL (after the exit steps).
//   A failing DOS function sets the carry flag and leaves the error number in AX.
void Intr(std::uint8_t vector, Registers& regs);

// I/O ports: 3C7h DAC read index, 3C8h DAC write index, 3C9h DAC data, 3DAh input status 1
// (bit 3: vertical retrace). A 16-bit write puts the low byte on `port`, the high on port + 1.
std::uint8_t PortIn(std::uint16_t port);
void PortOut(std::uint16_t port, std::uint8_t value);
void PortOutW(std::uint16_t port, std::uint16_t value);

inline constexpr std::uint16_t kSegGraphics = 0xA000;  // mode-13h framebuffer, 64,000 bytes
inline constexpr std::uint16_t kSegText = 0xB800;      // text screen: character, attribute pairs

// Real-mode address seg:ofs for the video segments above; the intro writes the framebuffer
// through this pointer as DOS code writes A000:0000. The pointer stays valid while the machine
// lives; it covers the rest of the 64 KiB segment from `ofs`.
std::uint8_t* Ptr(std::uint16_t seg, std::uint16_t ofs);

// CLI / STI. Nothing interrupts the emulated program, but the flag's state is kept and traced in
// the machine's I/O log.
void DisableInterrupts();
void EnableInterrupts();

// --- Run-time library -------------------------------------------------------------------------

// Heap. GetMem returns null when the block does not fit in the free memory left. FreeMem takes
// the block and the size it was allocated with; a size that does not match is a program fault.
void* GetMem(std::size_t size);
void FreeMem(void* block, std::size_t size);

// Console (window 80 x 25, positions from 1). GotoXY outside the window does nothing.
void GotoXY(int column, int row);
int WhereX();
int WhereY();
// attribute := (attribute AND 70h) OR colour, for colour 0-15.
void TextColor(int colour);
// Writes one character at the cursor and advances; CR and LF move the cursor. Acts on a noted
// Ctrl-Break right after the write. Returns 0: the console never fails.
int WriteChar(char ch);

// PC speaker: a tone of `hz` until NoSound.
void Sound(int hz);
void NoSound();

// An empty counting loop of `passes` passes: costs the emulated processor's time, nothing else.
void CountedLoop(std::int32_t passes);

// Pseudo-random source: the same sequence at every start until Randomize.
double RandomReal();  // 0 <= r <= 1
int Random(int n);    // 0 .. n - 1 (0 when n <= 0)
void Randomize();     // seeds from the time of day (DOS function 2Ch)

// Ends the program with `status` through the exit steps; `report`, if not empty, is written to
// standard output a character at a time at the third step (the fatal-error report).
[[noreturn]] void Halt(std::uint8_t status, std::string_view report = {});

}  // namespace platform
