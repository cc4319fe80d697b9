// The recording formats behind one record of functions each, as the recorder drives them: one
// file each, and their ordered table (formats.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "capture/recorder.h"

// A format writes one file: opened on a temporary name, fed pictures in order on the
// recording's own thread, then finished. Each returns false with the reason in *pError.
struct TRecordFormat {
  const char* szExtension;  // what a recording's file name ends in, as the settings read it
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

extern const TRecordFormat gGifFormat;  // gif.cpp
extern const TRecordFormat gMp4Format;  // mp4.cpp
extern const TRecordFormat gMkvFormat;  // mkv.cpp

// The format a recording's options ask for: the table's one with their format's extension.
const TRecordFormat& RecordFormatOf(const TRecordOptions& options);
