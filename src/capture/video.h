// The video formats' common encoder (video.cpp): FFmpeg's libraries, H.264 in MP4 or ZMBV in
// Matroska. Each format's record (mp4.cpp, mkv.cpp) opens it for its own container.
#pragma once

#include <cstdint>
#include <string>

#include "capture/encoder.h"

// A TRecordEncoder's Open for MP4 (bMkv false) or MKV; the others serve both.
void* OpenVideo(const TRecordOptions& options, const std::string& tempPath, bool bMkv);
bool VideoFrame(void* pState, int64_t tNs, const TShownPicture& picture, std::string* pError);
bool CloseVideo(void* pState, int64_t tEndNs, std::string* pError);
void AbortVideo(void* pState);
