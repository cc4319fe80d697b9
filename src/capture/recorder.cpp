// The recorder: a queue of pictures, a thread that encodes them, and the file put in place at the end.
#include "capture/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "capture/encoder.h"
#include "host/consumer.h"
#include "host/output_file.h"

namespace {

constexpr char kOutOfMemory[] = "out of memory";

// Enough to ride out a slow frame of the encoder without the picture waiting.
constexpr int kQueueSlots = 8;

// A picture waiting to be encoded, copied out of the machine's buffers.
struct TQueuedPicture {
  int64_t tNs = 0;
  TShownPicture picture{};
  std::vector<uint8_t> vPixels;
  uint8_t naDac[256][3];
};

}  // namespace

struct TRecording {
  TRecordOptions options;
  const TRecordEncoder* pCodec = nullptr;  // the encoder of the recording's format
  void* pEncoder = nullptr;
  std::string sTarget;  // the file renamed onto: the path, or what a link there names
  std::string sTempPath;
  std::thread worker;
  std::mutex mutex;
  std::condition_variable wake;   // the worker: a picture, or the end
  std::condition_variable freed;  // the caller: a slot is free
  TQueuedPicture aSlots[kQueueSlots];
  int nFirst = 0, nCount = 0;
  bool bEnd = false;
  bool bFailed = false;      // set by the worker, with its reason
  std::string sError;
  bool bReported = false;
  bool bToldBehind = false;  // that pictures were left out
};

namespace {

void Report(TRecording* recording, const std::string& reason) {
  if (recording->bReported) return;
  recording->bReported = true;
  ReportOutputFailure(recording->options.sPath, reason);
}

void Work(TRecording* recording) {
  std::unique_lock<std::mutex> lock(recording->mutex);
  for (;;) {
    recording->wake.wait(lock, [&] { return recording->nCount > 0 || recording->bEnd; });
    if (recording->nCount == 0) return;
    TQueuedPicture& slot = recording->aSlots[recording->nFirst];
    const bool failed = recording->bFailed;
    lock.unlock();
    std::string error;
    bool ok = failed;
    try {
      ok = ok || recording->pCodec->Frame(recording->pEncoder, slot.tNs, slot.picture, &error);
    } catch (const std::bad_alloc&) {
      error = kOutOfMemory;  // this recording ends; the run goes on
    }
    lock.lock();
    if (!ok) {
      recording->bFailed = true;
      recording->sError = error;
    }
    recording->nFirst = (recording->nFirst + 1) % kQueueSlots;
    --recording->nCount;
    recording->freed.notify_one();
  }
}

}  // namespace

TRecording* StartRecording(const TRecordOptions& options) {
  auto* recording = new TRecording;
  recording->options = options;
  recording->pCodec = RecordEncoderOf(*options.pFormat);
  if (!recording->pCodec) {
    Report(recording, std::string("the recorder has no encoder named ") + options.pFormat->szEncoder);
    delete recording;
    return nullptr;
  }
  // The whole file is renamed into place at the end (onto what a link names; the link stays).
  // The encoders go back to fill in their headers, which a FIFO or a device cannot take.
  bool direct = false;
  std::string reason;
  if (!PlaceOutput(options.sPath, &recording->sTarget, &direct, &reason) || direct) {
    Report(recording, direct ? "it is not a regular file" : reason);
    delete recording;
    return nullptr;
  }
  const int fd = CreateTemporaryBeside(recording->sTarget, 0644, &recording->sTempPath);
  if (fd < 0) {
    Report(recording, std::strerror(errno));
    delete recording;
    return nullptr;
  }
  close(fd);
  std::string error;
  try {
    recording->pEncoder = recording->pCodec->Open(options, recording->sTempPath, &error);
  } catch (const std::bad_alloc&) {
    error = kOutOfMemory;
  }
  if (!recording->pEncoder) {
    Report(recording, error);
    unlink(recording->sTempPath.c_str());
    delete recording;
    return nullptr;
  }
  try {
    recording->worker = std::thread(Work, recording);
  } catch (const std::system_error& e) {  // no room for the thread's stack: this output ends
    Report(recording, std::string("cannot start the encoder: ") + e.code().message());
    recording->pCodec->Abort(recording->pEncoder);
    unlink(recording->sTempPath.c_str());
    delete recording;
    return nullptr;
  }
  return recording;
}

bool RecordPicture(TRecording* recording, int64_t tNs, const TShownPicture& picture, bool bWaitWhenFull) {
  std::unique_lock<std::mutex> lock(recording->mutex);
  if (!bWaitWhenFull && recording->nCount == kQueueSlots && !recording->bFailed) {
    if (!recording->bToldBehind) {
      recording->bToldBehind = true;
      std::fprintf(stderr, "vgaspin: %s: the encoder falls behind the pictures; some are left out\n",
                   recording->options.sPath.c_str());
    }
    return true;
  }
  recording->freed.wait(lock, [&] { return recording->nCount < kQueueSlots || recording->bFailed; });
  if (recording->bFailed) {
    Report(recording, recording->sError);
    return false;
  }
  TQueuedPicture& slot = recording->aSlots[(recording->nFirst + recording->nCount) % kQueueSlots];
  lock.unlock();  // the worker does not touch a slot until it is counted
  const size_t size = size_t(picture.nWidth) * picture.nRows;
  if (slot.vPixels.size() < size) {
    try {
      slot.vPixels.resize(size);
    } catch (const std::bad_alloc&) {
      lock.lock();
      recording->bFailed = true;
      recording->sError = kOutOfMemory;
      Report(recording, kOutOfMemory);
      return false;
    }
  }
  std::memcpy(slot.vPixels.data(), picture.pPixels, size);
  std::memcpy(slot.naDac, picture.pDac, sizeof slot.naDac);
  slot.tNs = tNs;
  slot.picture = picture;
  slot.picture.pPixels = slot.vPixels.data();
  slot.picture.pDac = slot.naDac;
  lock.lock();
  ++recording->nCount;
  recording->wake.notify_one();
  return true;
}

bool FinishRecording(TRecording* recording, int64_t tEndNs) {
  {
    std::lock_guard<std::mutex> lock(recording->mutex);
    recording->bEnd = true;
    recording->wake.notify_one();
  }
  recording->worker.join();
  std::string error = recording->sError;
  bool ok = !recording->bFailed;
  if (ok) {
    try {
      ok = recording->pCodec->Close(recording->pEncoder, tEndNs, &error);
    } catch (const std::bad_alloc&) {
      recording->pCodec->Abort(recording->pEncoder);
      ok = false;
      error = kOutOfMemory;
    }
  } else {
    recording->pCodec->Abort(recording->pEncoder);
  }
  if (ok && std::rename(recording->sTempPath.c_str(), recording->sTarget.c_str()) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    unlink(recording->sTempPath.c_str());
    Report(recording, error);
  }
  delete recording;
  return ok;
}

const std::string& RecordingPath(const TRecording* recording) { return recording->options.sPath; }
