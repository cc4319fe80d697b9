// The program's own modules: parts built apart from the program (the window, the recorder, the
// sixel drawing), each loaded only when a run uses it, so that other runs never load their libraries.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// Every module has one entry of this kind: its record of functions, or null when the module was
// built for another program (another version, or records of another size).
extern "C" {
typedef const void* (*TModuleEntry)(const char* szVersion, size_t nRecordSize);
}

// What the module's entry kEntry answers: its record when the calling program is of the build it
// was made for (szVersion is szBuiltFor, the module's VGASPIN_VERSION, and the records are of one
// size), else null. Naming the entry checks that it has the loader's TModuleEntry shape.
template <TModuleEntry kEntry, typename TRecord>
const void* ModuleRecord(const TRecord& record, const char* szBuiltFor, const char* szVersion, size_t nRecordSize) {
  return std::strcmp(szVersion, szBuiltFor) == 0 && nRecordSize == sizeof(TRecord) ? &record : nullptr;
}

// The module's file, next to the program (the build tree), then in lib/vgaspin beside the
// installed program's folder; its entry szEntry called with this program's version and
// nRecordSize. Null, with why in *pError, when no file of that name loads and answers.
const void* LoadProgramModule(const char* szFile, const char* szEntry, size_t nRecordSize, std::string* pError);

