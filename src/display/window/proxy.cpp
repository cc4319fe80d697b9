// The window display as the program holds it: its module is loaded the first time a run asks
// for the window or looks whether one can run, and every entry is handed on to the module's.
#include <cstdlib>
#include <string>

#include "display/display.h"
#include "display/window/module.h"
#include "host/module.h"
#include "host/settings.h"

namespace {

const TDisplayBackend* gpModule;
std::string gsLoadError;  // why the module could not be loaded, once tried

// Loaded once; a failure is remembered with its reason.
bool LoadModule() {
  if (gpModule) return true;
  if (!gsLoadError.empty()) return false;
  gpModule = static_cast<const TDisplayBackend*>(
      LoadProgramModule(kWindowModuleFile, kWindowModuleEntry, sizeof(TDisplayBackend), &gsLoadError));
  return gpModule != nullptr;
}

// A window needs a graphical display to open on; without one the module is not even loaded.
bool Available() { return GraphicalDisplayNamed() && LoadModule() && gpModule->Available(); }

bool Open(const char** pszError) {
  if (!LoadModule()) {
    *pszError = gsLoadError.c_str();
    return false;
  }
  return gpModule->Open(pszError);
}

void Close() {
  if (gpModule) gpModule->Close();
}
void Show(const TShownPicture& picture) {
  if (gpModule) gpModule->Show(picture);
}
void WaitUntil(int64_t tNs) {
  if (gpModule) gpModule->WaitUntil(tNs);
}
void Poll() {
  if (gpModule) gpModule->Poll();
}
void EnterTextMode() {
  if (gpModule) gpModule->EnterTextMode();
}

}  // namespace

const TDisplayBackend gWindowDisplay = {"window", true,      Available, Open,         Close,
                                        Show,     WaitUntil, Poll,      EnterTextMode};
