// The recordings as the program holds them: the recorder's module is loaded the first time a
// run asks for a recording, and the calls are handed on to it.
#include <cstdio>
#include <string>

#include "capture/capture.h"
#include "capture/module.h"

namespace {

const TRecorderModule* gpModule;
std::string gsLoadError;  // why the module could not be loaded, once tried

bool LoadModule() {
  if (gpModule) return true;
  if (!gsLoadError.empty()) return false;
  gpModule = static_cast<const TRecorderModule*>(
      LoadProgramModule(kRecordModuleFile, kRecordModuleEntry, sizeof(TRecorderModule), &gsLoadError));
  return gpModule != nullptr;
}

}  // namespace

bool LoadRecorder(std::string* pError) {
  if (LoadModule()) return true;
  *pError = "the recorder cannot be loaded: " + gsLoadError;
  return false;
}

void StartRunRecording(const TRecordOptions& options) {
  if (LoadModule()) gpModule->StartRun(options);
}

void ToggleNumberedRecording(const TRecordOptions& options, const TShownPicture* pShown) {
  if (!LoadModule()) {
    std::fprintf(stderr, "vgaspin: no recording: the recorder cannot be loaded: %s\n", gsLoadError.c_str());
    return;
  }
  gpModule->ToggleNumbered(options, pShown);
}
