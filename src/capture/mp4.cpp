// H.264 in MP4, for playing: the recording's size (1280x960 unless the settings say), x264's quality.
#include "capture/video.h"

namespace {

void* Open(const TRecordOptions& options, const std::string& tempPath, std::string*) {
  return OpenVideo(options, tempPath, false);
}

}  // namespace

const TRecordFormat gMp4Format = {".mp4", Open, VideoFrame, CloseVideo, AbortVideo};
