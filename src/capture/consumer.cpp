// The recorder's module: the recordings as consumers of the shown pictures, the whole run's and
// the window's toggle.
#include <unistd.h>

#include <cstdio>

#include "capture/capture.h"
#include "capture/encoder.h"
#include "capture/module.h"
#include "host/backend.h"
#include "host/consumer.h"
#include "host/host.h"

namespace {

// Connects up to two recordings, one for the whole run and one toggled from the window, to the
// stream of shown pictures. Each has a global pointer that is null while it is not recording, and
// a consumer record pairing a picture callback with a finish callback. Starting sets the pointer
// before attaching the consumer; finishing clears it. The host reaches the two entry points
// through the exported module record.
TRecording* gpRunRecording;
TRecording* gpNumberedRecording;

bool RunPicture(uint64_t, int64_t tNs, const TShownPicture& picture) {
  return gpRunRecording && RecordPicture(gpRunRecording, tNs, picture, !ActiveDisplay().bRealTime);
}

bool FinishRun() {
  TRecording* recording = gpRunRecording;
  // Cleared before finishing, so a second call finds null and reports success instead of finishing
  // the same recording twice.
  gpRunRecording = nullptr;
  return !recording || FinishRecording(recording, NowNs());
}

bool NumberedPicture(uint64_t, int64_t tNs, const TShownPicture& picture) {
  return gpNumberedRecording && RecordPicture(gpNumberedRecording, tNs, picture, !ActiveDisplay().bRealTime);
}

// The name was taken by an empty file at the start; the recording replaces it, or, when it
// failed, the empty file goes too.
bool FinishNumbered() {
  TRecording* recording = gpNumberedRecording;
  gpNumberedRecording = nullptr;
  if (!recording) return true;
  // The path is copied before FinishRecording, because the message or the unlink needs it
  // afterwards.
  const std::string name = RecordingPath(recording);
  const bool ok = FinishRecording(recording, NowNs());
  if (ok) {
    std::fprintf(stderr, "vgaspin: recorded %s\n", name.c_str());
  } else {
    unlink(name.c_str());
  }
  return ok;
}

const TPictureConsumer kRunConsumer = {"record", RunPicture, FinishRun};
const TPictureConsumer kNumberedConsumer = {"record-window", NumberedPicture, FinishNumbered};

void StartRun(const TRecordOptions& options) {
  gpRunRecording = StartRecording(options);
  if (gpRunRecording) AttachConsumer(kRunConsumer);
}

void ToggleNumbered(const TRecordOptions& settings, const TShownPicture* pShown) {
  if (gpNumberedRecording) {
    // Detached first, so the consumer is no longer registered when its recording is finished.
    DetachConsumer(kNumberedConsumer);
    FinishNumbered();
    return;
  }
  TRecordOptions options = settings;
  std::string error;
  if (!CreateNumberedFile(options.pFormat->szExtension, &options.sPath, &error)) {
    std::fprintf(stderr, "vgaspin: no recording: %s\n", error.c_str());
    return;
  }
  gpNumberedRecording = StartRecording(options);
  if (!gpNumberedRecording) {
    // Removes the empty file that reserved the name, since no recording will replace it.
    unlink(options.sPath.c_str());
    return;
  }
  std::fprintf(stderr, "vgaspin: recording %s\n", options.sPath.c_str());
  // Recorded before attaching, so the picture already on screen comes ahead of those the consumer
  // delivers.
  if (pShown) RecordPicture(gpNumberedRecording, NowNs(), *pShown, false);
  AttachConsumer(kNumberedConsumer);
}

const TRecorderModule kRecorder = {StartRun, ToggleNumbered};

}  // namespace

extern "C" [[gnu::visibility("default")]] const void* VgaspinRecorder(const char* szVersion, size_t nRecordSize) {
  return ModuleRecord<VgaspinRecorder>(kRecorder, VGASPIN_VERSION, szVersion, nRecordSize);
}
