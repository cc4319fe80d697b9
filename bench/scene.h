// What the benchmarks share: the meshes, the machine brought up as the program does it, one
// frame taken apart into its stages, and the spans of that frame for the memset baseline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"

// One object file to benchmark: a generated torus or the bundled object.
struct TBenchMesh {
  std::string sName;  // as the table shows it
  std::string sPath;  // an object file
  int nFaces;
};

// The tori of about 500 to 5461 faces, and the bundled object when its file is there. The tori
// are written once into a scratch folder that is removed at exit.
const std::vector<TBenchMesh>& BenchMeshes();
std::string ScratchFolder();

// The machine reset as a fresh process has it and brought up by the program's own start-up
// (StartScreenAndCamera, the object, StartEngineToFirstFrame), then kWarmUpFrames more frames,
// so every benchmark starts from the same turned object. The object file is read again only
// when the mesh changes.
inline constexpr int kWarmUpFrames = 40;
void BringUpScene(const TBenchMesh& mesh);
// The program's start-up alone, up to its first shown frame; always reads the object file.
void StartUpToFirstFrame(const char* objectFile);

// The machine's virtual clock never stops a benchmark.
void LiftVirtualTimeout();

// The stages of RunVectorEngine, called one by one; together they make the same frame.
void StepMatrices();
void StageTransform();
void StageLight();
// Selection and both sort passes; the second pass pops the faces in drawing order into order[].
int16_t StageSelectSort(int16_t* order);
// The faces in drawing order filled into the drawing page, as the frame fills them.
void StageFill(const int16_t* order, int16_t count);

// One horizontal span of a page, as a run of bytes of a plain 320x400 picture.
struct TSpan {
  uint32_t nOffset;  // 320 * y + x1
  uint16_t nLength;  // x2 - x1 + 1
  uint8_t nColour;
};

inline constexpr int kPageWidth = 320;
inline constexpr int kPageRows = 400;
inline constexpr int kPagePixels = kPageWidth * kPageRows;

// The frame the stage benchmarks replay: its drawing order and its spans.
struct TBenchFrame {
  std::vector<int16_t> vOrder;  // faces in drawing order
  std::vector<TSpan> vSpans;    // every span the fill writes, in order
  int nPixels;                  // pixels written by all spans
};

// Runs one frame stage by stage from the scene's state and checks that it is the frame
// RunVectorEngine makes from the same state, pixel for pixel, and that the spans written with
// memset into a plain picture give the same page. Leaves video memory and the pages as they were
// before the frame, and the matrices and object arrays as the frame made them, so that each stage
// can be run again on exactly this frame. False with a message when anything differs.
bool CaptureFrame(TBenchFrame* frame, std::string* error);

// The fill without the machine model: the same edge walk, each span a memset into picture.
void WalkFillPlain(const int16_t* order, int16_t count, uint8_t* picture);
// The spans alone, a memset each.
void WriteSpansPlain(const std::vector<TSpan>& spans, uint8_t* picture);

// The drawing page as a plain picture: with the planes side by side, byte mode puts a page's
// 128000 pixels in one run of video memory.
const uint8_t* PagePixels(uint16_t page);
