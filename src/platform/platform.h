// The machine as vgaspin sees it: VGA ports and video memory, the video BIOS, the console, delay and exit.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/vga/registers.h"

// BIOS video modes.
inline constexpr uint8_t kBiosModeText = 0x03;
inline constexpr uint8_t kBiosModeMCGA = 0x13;

// DOS key codes.
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyEnter = 13;

// Exit statuses of the process.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;     // a data file that cannot be used
inline constexpr int kExitBadSetting = 2;  // an environment setting or display that cannot be used
inline constexpr int kExitOutputFailed = 74;  // an output (trace, capture, ...) could not be written
inline constexpr int kExitTimeout = 124;   // VGASPIN_TIMEOUT reached
inline constexpr int kExitInterrupted = 130;  // SIGINT; SIGTERM 143 and SIGHUP 129, 128 + the signal

// Port I/O. A 16-bit output to an index port writes the low byte to it and the high byte to the
// data port just above, as the VGA takes it.
inline void OutPortByte(uint16_t port, uint8_t value);
inline void OutPortWord(uint16_t port, uint16_t value);
uint8_t InPortByte(uint16_t port);
// Reads Input Status 1 until its retrace bit is set (inside) or clear. The same time passes as
// in a loop of InPortByte; while the tests log the traffic, it is that loop, read by read.
void PollRetraceBit(bool inside);

// The processor's 64 KB window onto video memory at segment A000h. Writes go to the planes the
// sequencer's Map Mask enables, reads come from the plane Read Map Select names (unchained), or
// from the plane that the low address bits pick (chained, as mode 13h sets it).
inline void PokeVideoByte(uint16_t offset, uint8_t value);
void PokeVideoWord(uint16_t offset, uint16_t value);
uint8_t PeekVideoByte(uint16_t offset);
// A string store (rep stosb / rep stosw): count writes to consecutive offsets from offset,
// wrapping at 65536. Same effect as count single writes, much cheaper.
void FillVideoBytes(uint16_t offset, uint8_t value, uint32_t count);
void FillVideoWords(uint16_t offset, uint16_t value, uint32_t count);

// INT 10h, AH = 0: set video mode (0x13 or 0x03).
void BiosSetMode(uint8_t mode);

// Console.
bool KeyWaiting();   // a key press is waiting; does not consume it
int ReadKey();       // waits for one key press, returns its DOS code, no echo
void ConsoleWrite(const char* text);
void ConsoleEndLine();  // end of line and flush
void DelayMs(uint32_t milliseconds);
// Opens a data file by name from DOS's current folder, for reading ("rt" or "rb"), only when
// it is a regular file: a folder, a FIFO or a device is refused without waiting for it. Null on
// a refusal, with *pszWhy saying why ("it is a folder, not a file", "it cannot be opened:
// Permission denied"; valid until the next call), or null when the file does not exist: the
// host has then said where it looked.
FILE* OpenDosFile(const char* name, const char* mode, const char** pszWhy);
[[noreturn]] void ExitProgram(int status);

// Brings the machine up for the program: reads the VGASPIN_* settings, opens the display they
// select, starts trace and capture. On a setting that cannot be used it prints why and exits
// with kExitBadSetting.
void StartMachine();
// The same, after the host has read the command line: --help and --version answer, the options
// become their settings and the folder named becomes DOS's current folder.
void StartMachine(int argc, char** argv);

// The Map Mask writes and masked stores of every span, inline.
#include "platform/vga/hotpath.h"
