// The benchmark groups and the names by which the summary finds their rows.
#pragma once

#include <benchmark/benchmark.h>

// Rows "<name>/<mesh>".
inline constexpr const char* kFrameBench = "Frame";
inline constexpr const char* kMinimalBench = "Minimal";  // the least code for the same pages
inline constexpr int kMinimalCheckFrames = 300;           // checked pixel for pixel first
inline constexpr const char* kTransformBench = "Transform";
inline constexpr const char* kLightBench = "Light";
inline constexpr const char* kSelectSortBench = "SelectSort";
inline constexpr const char* kFillMemsetBench = "FillMemset";
inline constexpr const char* kFillBench = "Fill";  // with the fill without the model, in turns
inline constexpr const char* kFlipClearBench = "FlipClear";

// The whole frame in interleaved pairs with the minimal frame: blocks of kFramesInBlock each.
inline constexpr const char* kFrameVsMinimalBench = "FrameVsMinimal";
inline constexpr int kFramesInBlock = 16;

// Single rows.
inline constexpr const char* kScanOutBench = "ScanOut";  // picture and RGB together
inline constexpr const char* kScanOutPictureBench = "ScanOutPicture";
inline constexpr const char* kPictureToRgbBench = "PictureToRgb32";
inline constexpr const char* kFirstFrameBench = "StartToFirstFrame";           // in the process
inline constexpr const char* kProgramFirstFrameBench = "ProgramToFirstFrame";  // a whole process
inline constexpr const char* kProgramRunBench = "ProgramRun";
// Whole processes in interleaved pairs: the portable build's run against this build's, and the
// start-up to the first frame against an empty process.
inline constexpr const char* kPortableRunBench = "PortableVsX87Run";
inline constexpr const char* kStartVsTrueBench = "FirstFrameVsTrue";

void RegisterFrameBenchmarks();
void RegisterMachineBenchmarks();
void RegisterRunBenchmarks();
