// Where the modelled machine needs the computer it runs on: a record of hooks the host fills.
#pragma once

#include <cstdint>

// One access of the port and memory traffic, for tests that check the exact writes.
enum class EIoKind { OutByte, OutWord, InByte, PokeByte, PokeWord, PeekByte, FillBytes, FillWords };
struct TIoEvent {
  EIoKind eKind;
  uint32_t nAddress;  // port or offset
  uint32_t nValue;
  uint32_t nCount;    // fills only
  uint8_t nMapMask;   // Map Mask in force, for memory writes
  bool operator==(const TIoEvent&) const = default;
};

struct TMachineHooks {
  // Input Status 1 is read: time passes as a port read inside a retrace, or until the next
  // retrace outside one. Returns whether the read found the retrace.
  bool (*ReadRetrace)();
  // Input Status 1 is read again and again until its retrace bit is set (inside) or clear: the
  // time of all those reads passes at once, ending where the last read would.
  void (*AwaitRetraceBit)(bool inside);
  // A DOS delay: the time passes.
  void (*Delay)(uint32_t milliseconds);
  // Keys that arrived by now go into the key queue (PushKey).
  void (*PollKeys)();
  // No key is queued and the program waits for one: time passes until one comes. Returns its code.
  int (*WaitForKey)();
  // The program took a key; it wrote console text.
  void (*KeyRead)(int code);
  void (*Wrote)(const char* text);
  // The BIOS set a mode: the screen follows (a new frame, text mode).
  void (*ModeSet)(uint8_t mode);
  // The program ends with this status: the host finishes its outputs. Must not return (a
  // pointer cannot carry [[noreturn]]; ExitProgram aborts should it return).
  void (*Exit)(int status);
  // The tests' I/O log takes one access (only while gbIoLogOn).
  void (*LogIo)(const TIoEvent& event);
  // A data file could not be opened from DOS's current folder (folder empty: the process's own);
  // the program's own message follows.
  void (*OpenFailed)(const char* name, const char* folder);
};

extern TMachineHooks gMachineHooks;
