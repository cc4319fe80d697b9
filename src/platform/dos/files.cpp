// DOS file services: data files opened by name from DOS's current folder.
#include <cstdio>
#include <string>

#include "platform/dos/dos.h"
#include "platform/hooks.h"
#include "platform/platform.h"

static std::string gsDosFolder;

void SetDosCurrentFolder(const std::string& folder) { gsDosFolder = folder; }
const std::string& DosCurrentFolder() { return gsDosFolder; }

FILE* OpenDosFile(const char* name, const char* mode) {
  std::string path = name;
  if (!gsDosFolder.empty() && name[0] != '/') {
    path = gsDosFolder + (gsDosFolder.back() == '/' ? "" : "/") + name;
  }
  FILE* file = std::fopen(path.c_str(), mode);
  if (!file && gMachineHooks.OpenFailed) gMachineHooks.OpenFailed(name, gsDosFolder.c_str());
  return file;
}
