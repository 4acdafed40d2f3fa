// The free functions of pc.h: each goes to the machine bound to the calling thread. They are the
// machine's friends, the only code outside it that reaches its devices' services.
#include "platform/machine.h"
#include "platform/pc.h"

namespace platform {

void Intr(std::uint8_t vector, Registers& regs) {
  Machine::Bound().Interrupt(vector, regs);
}
std::uint8_t PortIn(std::uint16_t port) {
  return Machine::Bound().In(port);
}
void PortOut(std::uint16_t port, std::uint8_t value) {
  Machine::Bound().Out(port, value);
}

void PortOutW(std::uint16_t port, std::uint16_t value) {
  Machine& m = Machine::Bound();
  m.Out(port, static_cast<std::uint8_t>(value));
  m.Out(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t* Ptr(std::uint16_t seg, std::uint16_t ofs) {
  return Machine::Bound().Segment(seg) + ofs;
}

void DisableInterrupts() {
  Machine::Bound().SetInterruptFlag(false);
}
void EnableInterrupts() {
  Machine::Bound().SetInterruptFlag(true);
}
void* GetMem(std::size_t size) {
  return Machine::Bound().Allocate(size);
}
void FreeMem(void* block, std::size_t size) {
  Machine::Bound().Release(block, size);
}
void GotoXY(int column, int row) {
  Machine& m = Machine::Bound();
  m.NoteActivity();
  m.console_.GotoXY(column, row, m.now_ns_);
}
int WhereX() {
  return Machine::Bound().console_.WhereX();
}
int WhereY() {
  return Machine::Bound().console_.WhereY();
}
void TextColor(int colour) {
  Machine& m = Machine::Bound();
  m.NoteActivity();
  m.console_.TextColor(colour);
}

int WriteChar(char ch) {
  Machine::Bound().ConsoleWrite(ch);
  return 0;
}

void Sound(int hz) {
  Machine& m = Machine::Bound();
  m.NoteActivity();
  m.speaker_.On(hz, m.now_ns_);
}
void NoSound() {
  Machine& m = Machine::Bound();
  m.NoteActivity();
  m.speaker_.Off(m.now_ns_);
}
void CountedLoop(std::int32_t passes) {
  Machine::Bound().DelayLoop(passes);
}
double RandomReal() {
  return Machine::Bound().DrawReal();
}
int Random(int n) {
  return Machine::Bound().DrawInt(n);
}
void Randomize() {
  Machine::Bound().Seed();
}
void Halt(std::uint8_t status, std::string_view report) {
  Machine::Bound().Exit(status, report);
}

}  // namespace platform
