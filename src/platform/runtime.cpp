// The free functions of pc.h: each is one service of the runtime bound to the calling thread.
#include "platform/runtime.h"

#include "platform/fault.h"
#include "platform/pc.h"

namespace platform {

namespace {
// Each thread has its own pointer, null until a Binding is made there, so a runtime bound on one
// thread is not seen from another.
thread_local Runtime* bound_runtime = nullptr;
}  // namespace

// The initializer saves the old pointer before the body overwrites it, which lets bindings nest.
Runtime::Binding::Binding(Runtime& runtime) : previous_(bound_runtime) {
  bound_runtime = &runtime;
}

// Nested bindings must end in reverse order on the thread that made them, or a stale pointer comes
// back.
Runtime::Binding::~Binding() {
  bound_runtime = previous_;
}

Runtime& Runtime::Bound() {
  // Each free function below passes through this check, so an unbound call ends with a message
  // instead of a null dereference.
  if (bound_runtime == nullptr)
    ProgramFault("a PC service was called with no machine bound to this thread");
  return *bound_runtime;
}

// The record goes by reference because services return their results in it, including the carry
// flag of a failed DOS call.
void Intr(std::uint8_t vector, Registers& regs) {
  Runtime::Bound().Interrupt(vector, regs);
}
std::uint8_t PortIn(std::uint16_t port) {
  return Runtime::Bound().In(port);
}
void PortOut(std::uint16_t port, std::uint8_t value) {
  Runtime::Bound().Out(port, value);
}
// The word goes on whole and Machine::OutWord splits it: 1234h to port 3C8h becomes 34h to 3C8h,
// then 12h to 3C9h.
void PortOutW(std::uint16_t port, std::uint16_t value) {
  Runtime::Bound().OutWord(port, value);
}
std::uint8_t* Ptr(std::uint16_t seg, std::uint16_t ofs) {
  return Runtime::Bound().Address(seg, ofs);
}
void DisableInterrupts() {
  Runtime::Bound().SetInterruptFlag(false);
}
void EnableInterrupts() {
  Runtime::Bound().SetInterruptFlag(true);
}

void* GetMem(std::size_t size) {
  return Runtime::Bound().Allocate(size);
}
void FreeMem(void* block, std::size_t size) {
  Runtime::Bound().Release(block, size);
}
void GotoXY(int column, int row) {
  Runtime::Bound().ConsoleGoTo(column, row);
}
int WhereX() {
  return Runtime::Bound().ConsoleColumn();
}
int WhereY() {
  return Runtime::Bound().ConsoleRow();
}
void TextColor(int colour) {
  Runtime::Bound().ConsoleColour(colour);
}
int WriteChar(char ch) {
  Runtime::Bound().ConsoleWrite(ch);
  return 0;
}
void Sound(int hz) {
  Runtime::Bound().SpeakerOn(hz);
}
void NoSound() {
  Runtime::Bound().SpeakerOff();
}
void CountedLoop(std::int32_t passes) {
  Runtime::Bound().DelayLoop(passes);
}
double RandomReal() {
  return Runtime::Bound().DrawReal();
}
int Random(int n) {
  return Runtime::Bound().DrawInt(n);
}
void Randomize() {
  Runtime::Bound().Seed();
}
// Exit leaves by throwing in the machine, so this must not become noexcept.
void Halt(std::uint8_t status, std::string_view report) {
  Runtime::Bound().Exit(status, report);
  ProgramFault("the program's end returned");  // a runtime's Exit never does
}

}  // namespace platform
