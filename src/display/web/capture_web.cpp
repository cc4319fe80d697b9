// VGASPIN_CAPTURE in the browser: each picture goes to the page as colour indices and the DAC
// (the page keeps them or turns them into PNG files); the folder's name is not used.
#include "display/web/web.h"
#include "platform/internal.h"

static bool gbCaptureOn;

bool OpenCapture(const std::string&, std::string*) {
  gbCaptureOn = true;
  return true;
}

void CloseCapture() { gbCaptureOn = false; }
bool CaptureOn() { return gbCaptureOn; }

void CapturePicture(uint64_t retrace, const TShownPicture& picture) {
  vgaspin_web_capture(double(retrace), picture.pPixels, picture.nWidth, picture.nRows, &picture.pDac[0][0]);
}
