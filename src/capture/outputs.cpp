// The ordered table of the outputs that turn shown pictures into files, as the host opens them
// at start-up: a new output is one more line here. Their consumers are attached in this order.
#include "capture/outputs.h"

#include "capture/capture.h"
#include "capture/recorder.h"
#include "host/settings.h"

namespace {

// The PNG encoder's module, like the recorder's, is loaded before any output or the display opens.
bool PrepareCaptureSeries(std::string* pError) {
  std::string error;
  if (gSettings.capture.empty() || LoadPngEncoder(&error)) return true;
  *pError = "VGASPIN_CAPTURE: " + error;
  return false;
}

bool OpenCaptureSeries(std::string* pError) {
  if (gSettings.capture.empty()) return true;
  std::string error;
  if (!OpenCapture(gSettings.capture, &error)) {
    *pError = "VGASPIN_CAPTURE: " + error;
    return false;
  }
  AttachConsumer(gCaptureConsumer);
  return true;
}

// The recorder's module is loaded before any output or the display opens: without it the run
// does not start.
bool PrepareRunRecording(std::string* pError) {
  std::string error;
  if (gSettings.record.sPath.empty() || LoadRecorder(&error)) return true;
  *pError = "VGASPIN_RECORD: " + error;
  return false;
}

void StartTheRunRecording() {
  if (!gSettings.record.sPath.empty()) StartRunRecording(gSettings.record);
}

}  // namespace

const TPictureOutput gCaptureSeriesOutput = {PrepareCaptureSeries, OpenCaptureSeries, nullptr, CloseCapture};
const TPictureOutput gRunRecordingOutput = {PrepareRunRecording, nullptr, StartTheRunRecording, nullptr};

const TPictureOutput* const gapPictureOutputs[] = {&gCaptureSeriesOutput, &gRunRecordingOutput};
const size_t gnPictureOutputs = sizeof gapPictureOutputs / sizeof gapPictureOutputs[0];
