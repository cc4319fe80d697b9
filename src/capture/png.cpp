// Indexed PNG pictures of the screen: VGASPIN_CAPTURE's series and single screenshots, written by
// the PNG module, loaded the first time a run asks for a picture file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "capture/capture.h"
#include "capture/outputs.h"
#include "capture/png_module.h"
#include "host/output_file.h"

static std::string gCaptureDir;

namespace {

const TPngModule* gpPngModule;
std::string gsPngLoadError;  // why the module could not be loaded, once tried

}  // namespace

bool LoadPngEncoder(std::string* pError) {
  if (!gpPngModule && gsPngLoadError.empty()) {
    gpPngModule = static_cast<const TPngModule*>(
        VgaspinPng ? VgaspinPng(VGASPIN_VERSION, sizeof(TPngModule))
                   : LoadProgramModule(kPngModuleFile, kPngModuleEntry, sizeof(TPngModule), &gsPngLoadError));
    if (!gpPngModule && gsPngLoadError.empty()) gsPngLoadError = "its record does not match this program";
  }
  if (!gpPngModule) *pError = "the PNG encoder cannot be loaded: " + gsPngLoadError;
  return gpPngModule != nullptr;
}

bool WritePicturePng(const std::string& path, const TShownPicture& picture, std::string* pError, int aspectX,
                     int aspectY) {
  return LoadPngEncoder(pError) && gpPngModule->WritePicture(path, picture, pError, aspectX, aspectY);
}

bool EncodeIndexedPng(const std::vector<uint8_t>& rows, int nWidth, int nRows, const uint8_t (*palette)[3],
                      int nColours, std::vector<uint8_t>* pOut) {
  std::string unused;
  return LoadPngEncoder(&unused) && gpPngModule->EncodeIndexed(rows, nWidth, nRows, palette, nColours, pOut);
}

bool OpenCapture(const std::string& dir, std::string* pError) {
  std::error_code error;
  // A link to a folder not made yet: the folder it names is made where its own folder is, and
  // the link stays.
  if (std::filesystem::is_symlink(dir, error) && !std::filesystem::exists(dir, error)) {
    std::filesystem::create_directory(EndOfLinks(dir), error);
  } else {
    std::filesystem::create_directories(dir, error);
  }
  if (error || !std::filesystem::is_directory(dir)) {
    *pError = "cannot create the capture folder '" + dir + "'";
    return false;
  }
  gCaptureDir = dir;
  return true;
}

void CloseCapture() { gCaptureDir.clear(); }

// A picture file per retrace that changed the picture; a file that cannot be written ends the
// capture, not the run.
static bool CapturePicture(uint64_t retrace, int64_t, const TShownPicture& picture) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(retrace));
  std::string error;
  if (WritePicturePng(gCaptureDir + name, picture, &error)) return true;
  ReportOutputFailure(gCaptureDir + name, error);
  return false;
}

static bool FinishCapture() {
  gCaptureDir.clear();
  return true;
}

const TPictureConsumer gCaptureConsumer = {"capture", CapturePicture, FinishCapture};

bool CreateNumberedFile(const char* szExtension, std::string* pName, std::string* pError) {
  for (int number = 1; number < 1000000; ++number) {
    char name[48];
    std::snprintf(name, sizeof name, "vgaspin-%04d%s", number, szExtension);
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      *pError = std::string("cannot create '") + name + "': " + std::strerror(errno);
      return false;
    }
    close(fd);
    *pName = name;
    return true;
  }
  *pError = "every name from vgaspin-0001 to vgaspin-999999 is taken";
  return false;
}
