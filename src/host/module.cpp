// Finding and loading the program's modules: next to the program, then where an installation puts them.
#include "host/module.h"

#include <dlfcn.h>
#include <unistd.h>

namespace {

// The folder of the running program, from the kernel's link to it; empty when unknown.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || size_t(length) >= path.size()) return {};
  path.resize(size_t(length));
  return path.substr(0, path.rfind('/'));
}

}  // namespace

const void* LoadProgramModule(const char* szFile, const char* szEntry, size_t nRecordSize, std::string* pError) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    *pError = std::string("the program's own folder is unknown, so its ") + szFile + " cannot be found";
    return nullptr;
  }
  std::string errors;
  for (const std::string& dir : {folder, folder + "/" VGASPIN_MODULE_FROM_BIN}) {
    const std::string file = dir + "/" + szFile;
    if (access(file.c_str(), F_OK) != 0) continue;
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      errors = dlerror();
      continue;
    }
    const auto entry = reinterpret_cast<TModuleEntry>(dlsym(module, szEntry));
    const void* record = entry ? entry(VGASPIN_VERSION, nRecordSize) : nullptr;
    if (!record) {
      errors = file + " belongs to another build of vgaspin";
      dlclose(module);
      continue;
    }
    return record;
  }
  *pError = errors.empty() ? std::string("no ") + szFile + " in " + folder + " or " + folder +
                                 "/" VGASPIN_MODULE_FROM_BIN
                           : errors;
  return nullptr;
}
