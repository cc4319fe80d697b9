// The VGA's registers as the inspector lists them: names, values and what each value does.
#include <cstdio>
#include <cstring>

#include "host/inspect/inspect.h"
#include "platform/vga/vga.h"

namespace {

// A name's position is its register index: DescribeRegisters reads the name and the register with
// the same i, so a name added, dropped or moved here mislabels every row after it.
const char* const kSeqNames[5] = {"Reset", "Clocking Mode", "Map Mask", "Character Map Select", "Memory Mode"};
const char* const kGcNames[9] = {"Set/Reset",     "Enable Set/Reset", "Color Compare",
                                 "Data Rotate",   "Read Map Select",  "Graphics Mode",
                                 "Miscellaneous", "Color Don't Care", "Bit Mask"};
const char* const kCrtcNames[25] = {
    "Horizontal Total",      "Horizontal Display End", "Start Horizontal Blank", "End Horizontal Blank",
    "Start Horizontal Retrace", "End Horizontal Retrace", "Vertical Total",      "Overflow",
    "Preset Row Scan",       "Maximum Scan Line",      "Cursor Start",           "Cursor End",
    "Start Address High",    "Start Address Low",      "Cursor Location High",   "Cursor Location Low",
    "Vertical Retrace Start", "Vertical Retrace End",  "Vertical Display End",   "Offset",
    "Underline Location",    "Start Vertical Blank",   "End Vertical Blank",     "Mode Control",
    "Line Compare"};

// A ten-bit vertical value: the register's eight bits, bits 8 and 9 from the Overflow register.
int Vertical(uint8_t low, int bit8, int bit9) {
  // Line numbers need ten bits but the registers hold eight, so the caller names the Overflow bits
  // that carry bits 8 and 9. With Vertical Display End 8Fh and Overflow 1Fh, bit 1 is set and bit
  // 6 clear: 143 + 256 = 399, which the caller turns into 400 lines shown.
  const uint8_t overflow = gVga.naCrtc[kCrtcOverflow];
  return low | (((overflow >> bit8) & 1) << 8) | (((overflow >> bit9) & 1) << 9);
}

// Writes the planes of the low four mask bits in words; higher bits are ignored. The longest text,
// "planes 0 1 2 3", takes 15 bytes with its terminator.
void Planes(uint8_t mask, char* out, size_t size) {
  if (!(mask & 15)) {
    std::snprintf(out, size, "no plane");
    return;
  }
  // One set bit gives the singular: mask 4 reads "plane 2", mask 5 "planes 0 2". snprintf returns
  // the length it wanted to write, so the loop checks `at` against size before size - at is used,
  // which would otherwise wrap round.
  size_t at = std::snprintf(out, size, "plane%s", (mask & 15) == 1 || (mask & 15) == 2 || (mask & 15) == 4 || (mask & 15) == 8 ? "" : "s");
  for (int p = 0; p < 4 && at < size; ++p) {
    if (mask & (1 << p)) at += std::snprintf(out + at, size - at, " %d", p);
  }
}

bool Graphics() { return (gVga.naGc[kGcMiscellaneous] & kGcGraphics) != 0; }
bool Chain4() { return (gVga.naSeq[kSeqMemoryMode] & kMemoryChain4) != 0; }
// Bit 6 of the Graphics Mode register, the same one GcMeaning words as the 256-colour shift.
bool Colours256() { return (gVga.naGc[5] & 0x40) != 0; }

// There is no default case: DescribeRegisters passes indices 0 to 4 only and has zeroed the text
// beforehand.
void SeqMeaning(int index, uint8_t v, char* out, size_t size) {
  switch (index) {
    // Bits 0 and 1 are two separate resets, and the sequencer runs only with both set.
    case 0: std::snprintf(out, size, "%s", (v & 3) == 3 ? "running" : "held in reset"); break;
    case 1:
      std::snprintf(out, size, "%d-dot characters%s%s", v & 1 ? 8 : 9, v & 8 ? ", dot clock halved" : "",
                    v & 0x20 ? ", screen off" : "");
      break;
    case 2: {
      char planes[24];
      Planes(v, planes, sizeof planes);
      std::snprintf(out, size, "writes go to %s", planes);
      break;
    }
    case 3: std::snprintf(out, size, "font %d / %d", v & 3, (v >> 2) & 3); break;
    case 4:
      // Bit 2 works the other way round from its neighbours: set, it turns odd/even addressing
      // off.
      std::snprintf(out, size, "chain-4 %s, odd/even %s%s", v & kMemoryChain4 ? "on" : "off (unchained)",
                    v & 4 ? "off" : "on", v & 2 ? ", 256 KB" : "");
      break;
  }
}

void GcMeaning(int index, uint8_t v, char* out, size_t size) {
  static const char* const kMaps[4] = {"A0000h, 128 KB", "A0000h, 64 KB", "B0000h, 32 KB", "B8000h, 32 KB"};
  static const char* const kOps[4] = {"replace", "AND", "OR", "XOR"};
  switch (index) {
    // Bits 0-2 are the rotate count, bits 3-4 pick the operation: 18h reads "rotate 0, XOR".
    case 3: std::snprintf(out, size, "rotate %d, %s", v & 7, kOps[(v >> 3) & 3]); break;
    case 4: std::snprintf(out, size, "reads come from plane %d", v & 3); break;
    case 5:
      std::snprintf(out, size, "write mode %d, read mode %d%s%s", v & 3, (v >> 3) & 1, v & 0x10 ? ", odd/even" : "",
                    v & 0x40 ? ", 256-colour shift" : "");
      break;
    // Bits 2-3 pick the memory window: 05h gives graphics and map 1, "A0000h, 64 KB".
    case 6: std::snprintf(out, size, "%s, memory at %s", v & 1 ? "graphics" : "text", kMaps[(v >> 2) & 3]); break;
    case 8: std::snprintf(out, size, "bits written: %02Xh", v); break;
    // Indices 0, 1, 2 and 7 end here and show their value without a meaning.
    default: out[0] = '\0';
  }
}

// Several rows depend on more than their own register, so a write to one CRTC register can change
// the words shown beside another. Those values come from CurrentTiming, Vertical or the register
// array rather than from v alone.
void CrtcMeaning(int index, uint8_t v, char* out, size_t size) {
  const TVgaTiming timing = CurrentTiming();
  const uint8_t* crtc = gVga.naCrtc;
  switch (index) {
    // The register holds the total less five: 5Fh is 95, so 100 character clocks.
    case 0x00: std::snprintf(out, size, "%d character clocks a line", v + 5); break;
    case 0x01:
      // In 256 colours a character clock yields four pixels: 4Fh gives 80 characters and 320
      // pixels.
      if (Graphics() && Colours256()) {
        std::snprintf(out, size, "%d characters shown: %d pixels wide", v + 1, 4 * (v + 1));
      } else {
        std::snprintf(out, size, "%d characters shown", v + 1);
      }
      break;
    // v is just the low eight bits of the total, so the full count is taken from the timing.
    case 0x06: std::snprintf(out, size, "%d scan lines a frame", timing.nLinesPerFrame); break;
    case 0x07: std::snprintf(out, size, "bits 8 and 9 of the vertical values"); break;
    case 0x09:
      // The low five bits hold the count less one, so 41h reads "2 scan lines a row"; bit 7 adds
      // the doubling.
      std::snprintf(out, size, "%d scan line%s a row%s", (v & 0x1F) + 1, (v & 0x1F) ? "s" : "",
                    v & 0x80 ? ", each doubled" : "");
      break;
    case 0x0C:
    // Both halves show the whole address, since neither means much alone: 3Eh and 80h make 3E80h,
    // 16000.
    case 0x0D: std::snprintf(out, size, "display starts at %u", unsigned((crtc[0x0C] << 8) | crtc[0x0D])); break;
    case 0x10: std::snprintf(out, size, "retrace from line %d", Vertical(v, 2, 7)); break;
    case 0x11:
      std::snprintf(out, size, "retrace %d lines%s", timing.nRetraceLines, v & kCrtcProtect ? ", registers 0-7 locked" : "");
      break;
    case 0x12: std::snprintf(out, size, "%d scan lines shown", Vertical(v, 1, 6) + 1); break;
    // The Offset counts in units of two addresses: 28h gives a pitch of 80.
    case 0x13: std::snprintf(out, size, "row pitch %d addresses", 2 * v); break;
    case 0x14: std::snprintf(out, size, "doubleword addressing %s", v & 0x40 ? "on" : "off"); break;
    case 0x15: std::snprintf(out, size, "blank from line %d", v | ((crtc[7] >> 3) & 1) << 8); break;
    case 0x17:
      std::snprintf(out, size, "%s addressing%s", v & 0x40 ? "byte" : "word", v & 0x80 ? "" : ", retrace off");
      break;
    default: out[0] = '\0';
  }
}

void MiscMeaning(uint8_t v, char* out, size_t size) {
  // Bits 2-3 select the clock.
  static const char* const kClocks[4] = {"25.175 MHz", "28.322 MHz", "external", "reserved"};
  const bool hNeg = v & 0x40, vNeg = v & 0x80;
  // A set bit means a negative sync, and the pair of polarities tells a VGA monitor the line
  // count. For 63h bit 6 is set and bit 7 clear, giving "syncs -+ (400 lines)"; E3h sets both,
  // giving 480.
  const char* lines = !hNeg && !vNeg ? "" : hNeg && !vNeg ? " (400 lines)" : !hNeg && vNeg ? " (350 lines)" : " (480 lines)";
  std::snprintf(out, size, "I/O at %s, RAM %s, dot clock %s, syncs %c%c%s", v & 1 ? "3Dxh" : "3Bxh",
                v & 2 ? "on" : "off", kClocks[(v >> 2) & 3], hNeg ? '-' : '+', vNeg ? '-' : '+', lines);
}

}  // namespace

const char* UnitName(EUnit unit) {
  switch (unit) {
    case EUnit::Sequencer: return "Sequencer";
    case EUnit::Graphics: return "Graphics";
    case EUnit::Crtc: return "CRTC";
    case EUnit::Misc: return "Misc";
  }
  return "";
}

// pRows must have room for kRegisterRows entries; nothing here checks it.
int DescribeRegisters(TRegisterRow* pRows) {
  int n = 0;
  // n carries on through the three loops while i restarts: sequencer rows are 0-4, graphics 5-13,
  // CRTC 14-38. The empty braces zero szMeaning before the meaning is written into it.
  for (int i = 0; i < 5; ++i, ++n) {
    pRows[n] = {EUnit::Sequencer, uint8_t(i), kSeqNames[i], gVga.naSeq[i], {}};
    SeqMeaning(i, gVga.naSeq[i], pRows[n].szMeaning, sizeof pRows[n].szMeaning);
  }
  for (int i = 0; i < 9; ++i, ++n) {
    pRows[n] = {EUnit::Graphics, uint8_t(i), kGcNames[i], gVga.naGc[i], {}};
    GcMeaning(i, gVga.naGc[i], pRows[n].szMeaning, sizeof pRows[n].szMeaning);
  }
  for (int i = 0; i < 25; ++i, ++n) {
    pRows[n] = {EUnit::Crtc, uint8_t(i), kCrtcNames[i], gVga.naCrtc[i], {}};
    CrtcMeaning(i, gVga.naCrtc[i], pRows[n].szMeaning, sizeof pRows[n].szMeaning);
  }
  pRows[n] = {EUnit::Misc, 0, "Miscellaneous Output", gVga.nMisc, {}};
  MiscMeaning(gVga.nMisc, pRows[n].szMeaning, sizeof pRows[n].szMeaning);
  // n still points at the Misc row, 39, so the count is 40 and must stay equal to kRegisterRows.
  return n + 1;
}

TPictureSummary SummariseRegisters() {
  const TVgaTiming timing = CurrentTiming();
  const uint8_t* crtc = gVga.naCrtc;
  TPictureSummary s{};
  s.bGraphics = Graphics();
  s.bChain4 = Chain4();
  s.bUnchained256 = s.bGraphics && Colours256() && !s.bChain4;
  s.nScanLinesPerRow = timing.nScanLinesPerRow;
  s.nDisplayLines = timing.nDisplayLines;
  s.nLinesPerFrame = timing.nLinesPerFrame;
  // Whole rows only: 400 lines at 2 a row give 200. The divisor must not be 0.
  s.nRows = timing.nDisplayLines / timing.nScanLinesPerRow;
  const int characters = crtc[kCrtcHorizontalDisplayEnd] + 1;
  s.nWidth = s.bGraphics && Colours256() ? 4 * characters : characters;
  s.rDotClockHz = timing.rDotClockHz;
  s.rRefreshHz = timing.RefreshHz();
  s.wStart = uint16_t((crtc[kCrtcStartHigh] << 8) | crtc[kCrtcStartLow]);
  s.nRowBytes = 2 * crtc[kCrtcOffset];
  s.nMapMask = gVga.naSeq[kSeqMapMask] & 15;
  s.nReadMap = gVga.naGc[kGcReadMapSelect] & 3;
  // The order matters: once text and unchained are ruled out, 256 colours can only mean chain-4 is
  // on.
  s.szMode = !s.bGraphics       ? "text"
             : s.bUnchained256  ? "unchained 256 colours (Mode X)"
             : Colours256()     ? "chained 256 colours (mode 13h)"
                                : "16-colour graphics";
  return s;
}
