// The recordings as consumers of the shown pictures: the whole run's, and the window's toggle.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display/record/record.h"
#include "host/consumer.h"
#include "host/host.h"

namespace {

TRecording* gpRunRecording;
TRecording* gpNumberedRecording;

bool RunPicture(uint64_t, int64_t tNs, const TShownPicture& picture) {
  return gpRunRecording && RecordPicture(gpRunRecording, tNs, picture);
}

bool FinishRun() {
  TRecording* recording = gpRunRecording;
  gpRunRecording = nullptr;
  return !recording || FinishRecording(recording, NowNs());
}

bool NumberedPicture(uint64_t, int64_t tNs, const TShownPicture& picture) {
  return gpNumberedRecording && RecordPicture(gpNumberedRecording, tNs, picture);
}

// The name was taken by an empty file at the start; the recording replaces it, or, when it
// failed, the empty file goes too.
bool FinishNumbered() {
  TRecording* recording = gpNumberedRecording;
  gpNumberedRecording = nullptr;
  if (!recording) return true;
  const std::string name = RecordingPath(recording);
  const bool ok = FinishRecording(recording, NowNs());
  if (ok) {
    std::fprintf(stderr, "vgaspin: recorded %s\n", name.c_str());
  } else {
    unlink(name.c_str());
  }
  return ok;
}

const TPictureConsumer kRunConsumer = {"record", RunPicture, FinishRun};
const TPictureConsumer kNumberedConsumer = {"record-window", NumberedPicture, FinishNumbered};

}  // namespace

void StartRunRecording(const TRecordOptions& options) {
  gpRunRecording = StartRecording(options);
  if (gpRunRecording) AttachConsumer(kRunConsumer);
}

void ToggleNumberedRecording(const TRecordOptions& settings, const TShownPicture* pShown) {
  if (gpNumberedRecording) {
    DetachConsumer(kNumberedConsumer);
    FinishNumbered();
    return;
  }
  // vgaspin-0001 and on, as the screenshots are numbered: the first name no file has, taken
  // at once so that nothing overwrites.
  TRecordOptions options = settings;
  options.sPath.clear();
  for (int number = 1; number < 1000000; ++number) {
    char name[40];
    std::snprintf(name, sizeof name, "vgaspin-%04d%s", number, RecordExtension(options.eFormat));
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      std::fprintf(stderr, "vgaspin: no recording: cannot create '%s': %s\n", name, std::strerror(errno));
      return;
    }
    close(fd);
    options.sPath = name;
    break;
  }
  if (options.sPath.empty()) return;
  gpNumberedRecording = StartRecording(options);
  if (!gpNumberedRecording) {
    unlink(options.sPath.c_str());
    return;
  }
  std::fprintf(stderr, "vgaspin: recording %s\n", options.sPath.c_str());
  if (pShown) RecordPicture(gpNumberedRecording, NowNs(), *pShown);
  AttachConsumer(kNumberedConsumer);
}
