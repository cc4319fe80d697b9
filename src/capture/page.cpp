// VGASPIN_CAPTURE in the browser: each picture goes to the page as colour indices and the DAC
// (the page keeps them, or turns them into files); the folder's name is not used.
#include "capture/capture.h"
#include "capture/outputs.h"
#include "host/host.h"

// The page's (web/library.js): one captured picture, retrace number, width x rows colour
// indices, the DAC's 6-bit levels, and the model's time it is shown at; the capture's end at
// the model's time tNs (the run's end).
extern "C" void PageCapture(double retrace, const uint8_t* pPixels, int width, int rows, const uint8_t* pDac,
                            double tNs);
extern "C" void PageCaptureEnd(double tNs);

bool OpenCapture(const std::string&, std::string*) { return true; }
bool LoadPngEncoder(std::string*) { return true; }  // the page makes the files
void CloseCapture() {}

static bool CapturePicture(uint64_t retrace, int64_t tNs, const TShownPicture& picture) {
  PageCapture(double(retrace), picture.pPixels, picture.nWidth, picture.nRows, &picture.pDac[0][0], double(tNs));
  return true;
}

// The run's end time, where a recording's last frame ends.
static bool FinishCapture() {
  PageCaptureEnd(double(NowNs()));
  return true;
}

const TPictureConsumer gCaptureConsumer = {"capture", CapturePicture, FinishCapture};
