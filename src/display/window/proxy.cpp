// The window display as the program holds it: its module is loaded the first time a run asks
// for the window or looks whether one can run, and every entry is handed on to the module's.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "display/display.h"
#include "display/window/module.h"

namespace {

const TDisplayBackend* gpModule;
std::string gsLoadError;  // why the module could not be loaded, once tried

// The folder of the running program, from the kernel's link to it; empty when unknown.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || size_t(length) >= path.size()) return {};
  path.resize(size_t(length));
  return path.substr(0, path.rfind('/'));
}

// Next to the program (the build tree), then where an installation puts it.
bool LoadModule() {
  if (gpModule) return true;
  if (!gsLoadError.empty()) return false;
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    gsLoadError = "the program's own folder is unknown, so its window module cannot be found";
    return false;
  }
  std::string errors;
  for (const std::string& dir : {folder, folder + "/" VGASPIN_WINDOW_MODULE_FROM_BIN}) {
    const std::string file = dir + "/" + kWindowModuleFile;
    if (access(file.c_str(), F_OK) != 0) continue;
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      errors = dlerror();
      continue;
    }
    const auto entry = reinterpret_cast<TWindowModuleEntry>(dlsym(module, kWindowModuleEntry));
    const TDisplayBackend* display =
        entry ? entry(VGASPIN_VERSION, sizeof(TDisplayBackend)) : nullptr;
    if (!display) {
      errors = file + " belongs to another build of vgaspin";
      dlclose(module);
      continue;
    }
    gpModule = display;
    return true;
  }
  gsLoadError = errors.empty() ? std::string("no ") + kWindowModuleFile + " in " + folder +
                                     " or " + folder + "/" VGASPIN_WINDOW_MODULE_FROM_BIN
                               : errors;
  return false;
}

// A window needs a graphical display to open on; without one the module is not even loaded.
bool GraphicalDisplay() {
#if defined(_WIN32) || defined(__APPLE__)
  return true;  // the window itself knows
#endif
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

bool Available() { return GraphicalDisplay() && LoadModule() && gpModule->Available(); }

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
