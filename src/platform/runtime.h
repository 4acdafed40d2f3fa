// The DOS-style runtime's one door: each call of pc.h goes to one service below, the same way
// for all of them, on the runtime bound to the calling thread (runtime.cpp). The Machine is that
// runtime; it binds itself for Run (and for tests, through Machine::Binding). A service notes
// the activity, calls its device and traces; the contracts are those of pc.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc.h"

namespace platform {

class Runtime {
 public:
  // Ports, interrupts, memory and the interrupt flag.
  virtual void Interrupt(std::uint8_t vector, Registers& regs) = 0;
  virtual std::uint8_t In(std::uint16_t port) = 0;
  virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
  virtual void OutWord(std::uint16_t port, std::uint16_t value) = 0;
  virtual std::uint8_t* Address(std::uint16_t seg, std::uint16_t ofs) = 0;
  virtual void SetInterruptFlag(bool enabled) = 0;

  // The run-time library: heap, console, speaker, delay, random source, program end.
  virtual void* Allocate(std::size_t size) = 0;
  virtual void Release(void* block, std::size_t size) = 0;
  virtual void ConsoleGoTo(int column, int row) = 0;
  virtual int ConsoleColumn() = 0;
  virtual int ConsoleRow() = 0;
  virtual void ConsoleColour(int colour) = 0;
  virtual void ConsoleWrite(char ch) = 0;
  virtual void SpeakerOn(int hz) = 0;
  virtual void SpeakerOff() = 0;
  virtual void DelayLoop(std::int32_t passes) = 0;
  virtual double DrawReal() = 0;
  virtual int DrawInt(int n) = 0;
  virtual void Seed() = 0;
  [[noreturn]] virtual void Exit(std::uint8_t status, std::string_view report) = 0;

  // The runtime bound to the calling thread; none bound is a program fault.
  static Runtime& Bound();

 protected:
  Runtime() = default;
  ~Runtime() = default;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Binds `runtime` to the calling thread while it lives; the one bound before comes back after.
  class Binding {
   public:
    explicit Binding(Runtime& runtime);
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

   private:
    Runtime* previous_;
  };
};

}  // namespace platform
