// The recorder's module: giflib, FFmpeg and their libraries are loaded only when a run records.
#pragma once

#include "capture/recorder.h"
#include "host/module.h"

inline constexpr const char* kRecordModuleFile = "vgaspin-record.so";
// Its one entry (a TModuleEntry): the recorder's record.
inline constexpr const char* kRecordModuleEntry = "VgaspinRecorder";

// The run's recordings as the module drives them (see StartRunRecording, ToggleNumberedRecording).
struct TRecorderModule {
  void (*StartRun)(const TRecordOptions& options);
  void (*ToggleNumbered)(const TRecordOptions& options, const TShownPicture* pShown);
};
