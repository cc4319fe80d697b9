// The recording formats' encoders behind one record of functions each, as the recorder drives
// them: one file each, and their table (encoders.cpp), in the recorder's module.
#pragma once

#include <cstdint>
#include <string>

#include "capture/recorder.h"

// An encoder writes one file: opened on a temporary name, fed pictures in order on the
// recording's own thread, then finished. Each returns false with the reason in *pError.
struct TRecordEncoder {
  const char* szName;  // as a format's row names it (TRecordFormat::szEncoder)
  void* (*Open)(const TRecordOptions& options, const std::string& tempPath, std::string* pError);
  // A picture shown from tNs on (ns since the start of the run), until the next one.
  bool (*Frame)(void* pState, int64_t tNs, const TShownPicture& picture, std::string* pError);
  // The run ended at tEndNs: the last picture lasts until then. Frees the state, finished or not.
  bool (*Close)(void* pState, int64_t tEndNs, std::string* pError);
  // Frees the state without finishing the file (after a failure).
  void (*Abort)(void* pState);
};

// A black 320x400 picture: what a format writes when the run showed it none at all, so that its
// file still holds a picture.
inline const TShownPicture& BlackPicture() {
  static const uint8_t kBlack[320 * 400] = {}, kDac[256][3] = {};
  static const TShownPicture black = [] {
    TShownPicture picture{};
    picture.nWidth = 320, picture.nRows = 400, picture.pPixels = kBlack, picture.pDac = kDac;
    return picture;
  }();
  return black;
}

extern const TRecordEncoder gGifEncoder;  // gif.cpp
extern const TRecordEncoder gMp4Encoder;  // mp4.cpp
extern const TRecordEncoder gMkvEncoder;  // mkv.cpp

// The encoder of a format's row; null when the module has none of that name.
const TRecordEncoder* RecordEncoderOf(const TRecordFormat& format);
