// ZMBV in Matroska, for exact archives: lossless, at the picture's own size.
#include "capture/video.h"

namespace {

void* Open(const TRecordOptions& options, const std::string& tempPath, std::string*) {
  return OpenVideo(options, tempPath, true);
}

}  // namespace

const TRecordFormat gMkvFormat = {".mkv", Open, VideoFrame, CloseVideo, AbortVideo};
