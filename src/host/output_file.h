// Output files that fail cleanly: written under a temporary name in their folder and renamed
// when whole, so that a failed output leaves nothing under its name.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct TOutputFile {
  FILE* pFile = nullptr;
  std::string path;  // the name asked for
  std::string temp;  // the name written, renamed to path when whole; empty when path is
                     // written directly (a device or a FIFO, which cannot be renamed onto)
};

// Opens path for writing ("w" or "wb"): a temporary file beside it, or path itself when it
// names a device or a FIFO (opening a FIFO waits for its reader; a signal ends that wait and
// the run). False with the system's reason in *pReason.
bool OpenOutputFile(const std::string& path, const char* mode, TOutputFile* pFile, std::string* pReason);
// Writes n bytes; false with the reason when they could not all be written.
bool WriteOutputFile(TOutputFile* pFile, const void* data, size_t n, std::string* pReason);
// Flushes and closes the file and gives it its name. False with the reason when any of that
// failed; the file is then gone, as after AbandonOutputFile.
bool CommitOutputFile(TOutputFile* pFile, std::string* pReason);
// Closes the file without writing what is still buffered, and removes the temporary file.
void AbandonOutputFile(TOutputFile* pFile);
