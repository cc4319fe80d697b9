// VGASPIN_CAPTURE in the browser: each picture goes to the page as colour indices and the DAC
// (the page keeps them, or turns them into files); the folder's name is not used.
#include "display/web/web.h"
#include "host/consumer.h"
#include "host/host.h"
#include "host/internal.h"

bool OpenCapture(const std::string&, std::string*) { return true; }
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
