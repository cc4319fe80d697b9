// The VGA's ports, register indices and the bits the model and the program use, each once.
#pragma once

#include <cstdint>

// VGA I/O ports.
inline constexpr uint16_t kPortMiscOutput = 0x3C2;    // Miscellaneous Output (write)
inline constexpr uint16_t kPortSeqIndex = 0x3C4;      // sequencer index; data at +1
inline constexpr uint16_t kPortSeqData = 0x3C5;
inline constexpr uint16_t kPortDacReadIndex = 0x3C7;  // DAC entry for the next reads
inline constexpr uint16_t kPortDacWriteIndex = 0x3C8; // DAC entry for the next writes
inline constexpr uint16_t kPortDacData = 0x3C9;       // r, g, b, then the next entry
inline constexpr uint16_t kPortMiscOutputRead = 0x3CC;  // Miscellaneous Output read-back
inline constexpr uint16_t kPortGcIndex = 0x3CE;       // graphics controller index; data at +1
inline constexpr uint16_t kPortGcData = 0x3CF;
inline constexpr uint16_t kPortCrtcIndex = 0x3D4;     // CRT controller index (colour); data at +1
inline constexpr uint16_t kPortCrtcData = 0x3D5;
inline constexpr uint16_t kPortInputStatus1 = 0x3DA;  // bit 3: vertical retrace

// Register indices: the registers the program programs, by block.
inline constexpr uint8_t kSeqReset = 0x00;
inline constexpr uint8_t kSeqClockingMode = 0x01;
inline constexpr uint8_t kSeqMapMask = 0x02;
inline constexpr uint8_t kSeqMemoryMode = 0x04;
inline constexpr uint8_t kGcReadMapSelect = 0x04;
inline constexpr uint8_t kGcMiscellaneous = 0x06;
inline constexpr uint8_t kCrtcHorizontalTotal = 0x00;
inline constexpr uint8_t kCrtcHorizontalDisplayEnd = 0x01;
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
inline constexpr uint8_t kCrtcLastRegister = 0x18;

// Bits.
inline constexpr uint8_t kStatusRetrace = 0x08;          // input status 1, vertical retrace
inline constexpr uint8_t kStatusDisplayDisabled = 0x01;  // input status 1, no pixels going out
inline constexpr uint8_t kCrtcProtect = 0x80;            // Vertical Retrace End: registers 0-7 read-only
inline constexpr uint8_t kOverflowLineCompare8 = 0x10;   // Overflow: line compare bit 8, never protected
inline constexpr uint8_t kGcGraphics = 0x01;             // Miscellaneous: graphics rather than text
inline constexpr uint8_t kMemoryChain4 = 0x08;           // Memory Mode: the low address bits pick the plane
