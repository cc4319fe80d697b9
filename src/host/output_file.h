// Output files that fail cleanly: written under a temporary name in their folder and renamed
// when whole, so that a failed output leaves nothing under its name; every write checked.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct TOutputFile {
  int fd = -1;
  std::string path;  // the name asked for
  std::string temp;  // the name written, renamed to path when whole; empty when path is
                     // written directly (a device or a FIFO, which cannot be renamed onto)
  std::vector<char> vBuffer;  // written out when full, on a flush and at the commit
  size_t nBuffered = 0;
};

// Opens path for writing: a temporary file beside it, or path itself when it names a device or
// a FIFO. Waiting for a FIFO's reader, or for room in a full FIFO, ends the run when a signal
// asks it to. False with the system's reason in *pReason.
bool OpenOutputFile(const std::string& path, TOutputFile* pFile, std::string* pReason);
bool OutputFileOpen(const TOutputFile& file);
// Writes n bytes; false with the reason when they could not all be written.
bool WriteOutputFile(TOutputFile* pFile, const void* data, size_t n, std::string* pReason);
// Writes out what is buffered.
bool FlushOutputFile(TOutputFile* pFile, std::string* pReason);
// Flushes and closes the file and gives it its name. False with the reason when any of that
// failed; the file is then gone, as after AbandonOutputFile.
bool CommitOutputFile(TOutputFile* pFile, std::string* pReason);
// Closes the file without writing what is still buffered, and removes the temporary file.
void AbandonOutputFile(TOutputFile* pFile);
