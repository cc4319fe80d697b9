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

// The frame with the extended precision in integers, alone and in turns with the x87's.
inline constexpr const char* kFramePortableBench = "FramePortable";
inline constexpr const char* kFramePortableVsX87Bench = "FramePortableVsX87";

// Single rows.
inline constexpr const char* kScanOutBench = "ScanOut";  // picture and RGB together
inline constexpr const char* kScanOutPictureBench = "ScanOutPicture";
inline constexpr const char* kPictureToRgbBench = "PictureToRgb32";
inline constexpr const char* kFirstFrameBench = "StartToFirstFrame";           // in the process
inline constexpr const char* kProgramFirstFrameBench = "ProgramToFirstFrame";  // a whole process
inline constexpr const char* kProgramRunBench = "ProgramRun";

void RegisterFrameBenchmarks();
void RegisterMachineBenchmarks();
void RegisterRunBenchmarks();
void RegisterExtendedBenchmarks();
