// H.264 in MP4, for playing: the recording's size (1280x960 unless the settings say), x264's quality.
#include "capture/video.h"

namespace {

void* Open(const TRecordOptions& options, const std::string& tempPath, std::string*) {
  return OpenVideo(options, tempPath, false);
}

}  // namespace

const TRecordEncoder gMp4Encoder = {"h264", Open, VideoFrame, CloseVideo, AbortVideo};
