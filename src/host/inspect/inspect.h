// What the inspector shows, read straight from the modelled machine and the program: registers
// and their meaning, pages and planes of video memory, the palette's uses, the recent events,
// the last frame; and the pause and the steps of the model's clock. Nothing here needs a window.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- registers ----

enum class EUnit : uint8_t { Sequencer, Graphics, Crtc, Misc };

// One register, its name, its value and what that value does, in a few words.
struct TRegisterRow {
  EUnit eUnit;
  uint8_t nIndex;
  const char* szName;
  uint8_t nValue;
  char szMeaning[72];
};
inline constexpr int kRegisterRows = 5 + 9 + 25 + 1;  // sequencer, graphics, CRTC, Misc Output
// Fills every register row, in unit and index order; returns how many (kRegisterRows).
int DescribeRegisters(TRegisterRow* pRows);
const char* UnitName(EUnit unit);

// What the registers make of the picture.
struct TPictureSummary {
  bool bGraphics;          // graphics, not text
  bool bChain4;            // Memory Mode chain-4: the low address bits pick the plane
  bool bUnchained256;      // 256 colours with chain-4 off: Mode X and its kin
  int nWidth;              // pixels across (text: character columns)
  int nRows;               // pixel rows (text: character rows)
  int nScanLinesPerRow;
  int nDisplayLines;       // scan lines shown
  int nLinesPerFrame;
  double rDotClockHz;
  double rRefreshHz;
  uint16_t wStart;         // CRTC start address
  int nRowBytes;           // addresses from one row to the next (the CRTC Offset, doubled)
  uint8_t nMapMask;        // planes written
  uint8_t nReadMap;        // plane read
  const char* szMode;      // the mode in words
};
TPictureSummary SummariseRegisters();

// ---- video memory ----

inline constexpr int kPageWidth = 320;
inline constexpr int kPlaneRowBytes = 80;
inline constexpr int kPlaneRows = (65536 + kPlaneRowBytes - 1) / kPlaneRowBytes;  // 820, the last short

// The two pages of the program: which is on display (the CRTC start address) and which is
// being drawn (gwHiddenPage).
struct TPageMarks {
  uint16_t wShown;
  uint16_t wDrawing;
};
TPageMarks PageMarks();
// The page at plane offset `start` as the display reads it in Mode X (byte mode, the CRTC's row
// pitch): kPageWidth x rows colour indices into pOut.
void ReadPage(uint16_t start, int rows, uint8_t* pOut);
// Plane `plane` as it lies in memory: kPlaneRowBytes x kPlaneRows bytes into pOut, the end of
// the last row past the plane's 64 KB left 0.
void ReadPlane(int plane, uint8_t* pOut);

// ---- palette ----

// The DAC now: an entry's three 6-bit levels, and all 256 as 0xAARRGGBB (levels widened to 8 bits
// as the captures widen them).
struct TDacEntry {
  uint8_t r, g, b;
};
TDacEntry DacEntry(int index);
void DacColours(uint32_t* pOut);

enum class EPaletteUse : uint8_t { Free, Ramp, RampCopy, Background, BackgroundCopy };
// What the program uses a DAC entry for: the object's shading ramp, the copy of it the picture
// merge moves object pixels to, the background, or nothing of its own.
EPaletteUse PaletteUse(int index);
const char* PaletteUseName(EPaletteUse use);

// ---- events ----

enum class EEvent : uint8_t { Retrace, Flip, Dac, Delay, Key };
struct TEvent {
  int64_t tNs;     // model time
  EEvent eKind;
  int32_t nValue;  // retrace number, new start address, -, milliseconds, key code
};
// The ring of recent events is kept only while it is on; off it costs one test where the trace
// is fed.
void KeepEvents(bool on);
extern bool gbKeepEvents;
void RecordEvent(EEvent kind, int64_t tNs, int32_t value);
// A retrace's start address and DAC: a Flip or Dac event where they differ from the last ones
// given (kept whether or not the ring is on, so that it starts from the truth).
void RecordShownChanges(int64_t tNs, uint16_t wStart, const uint8_t (*pDac)[3]);
void ForgetShownChanges();  // at a reset: the next one given is the first
// The events of the last `spanNs` before `nowNs`, oldest first; at most `max`; returns how many.
size_t RecentEvents(int64_t nowNs, int64_t spanNs, TEvent* pOut, size_t max);
const char* EventName(EEvent kind);
inline constexpr size_t kEventRing = 4096;

// ---- the last frame ----

// The stages: spin and projection, light, selection and sort, fill, page flip (with its waits).
inline constexpr int kFrameStages = 5;
struct TFrameReport {
  int nFaces;     // faces in the object
  int nVisible;   // facing the viewer: light level above 1
  int nDrawn;     // sorted and handed to the fill
  uint64_t nFrames;
  int64_t naStageNs[kFrameStages];  // host time of each stage of the last complete frame
};
// Times the frames' stages while on (the inspector is open); off the engine's hooks do nothing.
void TimeFrames(bool on);
TFrameReport FrameReport();
const char* StageName(int stage);

// ---- the model's clock ----

// Paused, the model's time stands still: the program runs until it waits for time, then waits.
void PauseModel(bool paused);
bool ModelPaused();
// While paused: lets the model run to the start of the next retrace, or on to the next retrace
// that shows another start address (a page flip), then stand still again.
void StepRetrace();
void StepFlip();
// Retraces begun since the start, for the window's messages.
uint64_t ModelRetraces();
