// The capture's outputs as its table lists them, and what the rows share inside src/capture/.
#pragma once

#include <string>

#include "host/consumer.h"

// The series VGASPIN_CAPTURE asks for: a picture at every retrace whose picture changed, as a
// PNG in the folder (png.cpp), or handed to the page in the browser build (page.cpp).
bool OpenCapture(const std::string& dir, std::string* pError);
void CloseCapture();
extern const TPictureConsumer gCaptureConsumer;

extern const TPictureOutput gCaptureSeriesOutput;  // VGASPIN_CAPTURE
extern const TPictureOutput gRunRecordingOutput;   // VGASPIN_RECORD
