// The machine as vgaspin sees it: VGA ports and video memory, the video BIOS, the console, delay and exit.
#pragma once

#include <cstdint>

// VGA I/O ports.
inline constexpr uint16_t kPortMiscOutput = 0x3C2;    // Miscellaneous Output (write)
inline constexpr uint16_t kPortSeqIndex = 0x3C4;      // sequencer index; data at +1
inline constexpr uint16_t kPortSeqData = 0x3C5;
inline constexpr uint16_t kPortDacReadIndex = 0x3C7;  // DAC entry for the next reads
inline constexpr uint16_t kPortDacWriteIndex = 0x3C8; // DAC entry for the next writes
inline constexpr uint16_t kPortDacData = 0x3C9;       // r, g, b, then the next entry
inline constexpr uint16_t kPortGcIndex = 0x3CE;       // graphics controller index; data at +1
inline constexpr uint16_t kPortGcData = 0x3CF;
inline constexpr uint16_t kPortCrtcIndex = 0x3D4;     // CRT controller index (colour); data at +1
inline constexpr uint16_t kPortCrtcData = 0x3D5;
inline constexpr uint16_t kPortInputStatus1 = 0x3DA;  // bit 3: vertical retrace

// Register indices used by the system.
inline constexpr uint8_t kSeqReset = 0x00;
inline constexpr uint8_t kSeqClockingMode = 0x01;
inline constexpr uint8_t kSeqMapMask = 0x02;
inline constexpr uint8_t kSeqMemoryMode = 0x04;
inline constexpr uint8_t kGcReadMapSelect = 0x04;
inline constexpr uint8_t kCrtcHorizontalTotal = 0x00;
inline constexpr uint8_t kCrtcVerticalTotal = 0x06;
inline constexpr uint8_t kCrtcOverflow = 0x07;
inline constexpr uint8_t kCrtcMaxScanLine = 0x09;
inline constexpr uint8_t kCrtcStartHigh = 0x0C;
inline constexpr uint8_t kCrtcStartLow = 0x0D;
inline constexpr uint8_t kCrtcRetraceStart = 0x10;
inline constexpr uint8_t kCrtcRetraceEnd = 0x11;
inline constexpr uint8_t kCrtcDisplayEnd = 0x12;
inline constexpr uint8_t kCrtcOffset = 0x13;
inline constexpr uint8_t kCrtcUnderline = 0x14;
inline constexpr uint8_t kCrtcStartBlank = 0x15;
inline constexpr uint8_t kCrtcEndBlank = 0x16;
inline constexpr uint8_t kCrtcModeControl = 0x17;
inline constexpr uint8_t kStatusRetrace = 0x08;       // input status 1, vertical retrace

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
inline constexpr int kExitTimeout = 124;   // VGASPIN_TIMEOUT reached
inline constexpr int kExitInterrupted = 130;

// Port I/O. A 16-bit output to an index port writes the low byte to it and the high byte to the
// data port just above, as the VGA takes it.
inline void OutPortByte(uint16_t port, uint8_t value);
inline void OutPortWord(uint16_t port, uint16_t value);
uint8_t InPortByte(uint16_t port);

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
[[noreturn]] void ExitProgram(int status);

// Brings the machine up for the program: reads the VGASPIN_* settings, opens the display they
// select, starts trace and capture. On a setting that cannot be used it prints why and exits
// with kExitBadSetting.
void StartMachine();

// The Map Mask writes and masked stores of every span, inline.
#include "platform/hotpath.h"
