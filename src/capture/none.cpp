// A build without giflib and FFmpeg: the settings refuse a recording, the window's key says why.
#include <cstdio>

#include "capture/capture.h"
#include "capture/recorder.h"

bool LoadRecorder(std::string*) { return true; }  // a recording is refused by the settings
void StartRunRecording(const TRecordOptions&) {}

void ToggleNumberedRecording(const TRecordOptions&, const TShownPicture*) {
  std::fputs("vgaspin: no recording: this build of vgaspin records nothing\n", stderr);
}
