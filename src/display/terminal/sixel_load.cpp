// The sixel drawing as the program holds it: its module (libsixel and the libraries it brings)
// is loaded only when a run draws sixels, and every call is handed on to the module's drawer.
#include "display/terminal/terminal.h"
#include "host/module.h"

namespace {

const TTerminalDrawer* gpModule;
std::string gsLoadError;  // why the module could not be loaded, once tried

bool Layout(const TTerminalSize& size, std::string* pError) {
  if (!LoadSixelDrawer(pError)) return false;
  return gpModule->Layout(size, pError);
}
void Draw(const TShownPicture& picture, std::string* pOut) {
  if (gpModule) gpModule->Draw(picture, pOut);
}
void Finish(std::string* pOut) {
  if (gpModule) gpModule->Finish(pOut);
}

}  // namespace

bool LoadSixelDrawer(std::string* pError) {
  if (!gpModule && gsLoadError.empty()) {
    gpModule = static_cast<const TTerminalDrawer*>(
        LoadProgramModule("vgaspin-sixel.so", "VgaspinSixelDrawer", sizeof(TTerminalDrawer), &gsLoadError));
  }
  if (!gpModule) *pError = "sixel drawing cannot be loaded: " + gsLoadError;
  return gpModule != nullptr;
}

const TTerminalDrawer gSixelDrawer = {"sixel", Layout, Draw, Finish};
