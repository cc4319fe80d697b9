// ZMBV in Matroska, for exact archives: lossless, at the picture's own size.
#include "capture/video.h"

namespace {

void* Open(const TRecordOptions& options, const std::string& tempPath, std::string*) {
  return OpenVideo(options, tempPath, true);
}

}  // namespace

const TRecordEncoder gMkvEncoder = {"zmbv", Open, VideoFrame, CloseVideo, AbortVideo};
