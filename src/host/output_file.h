// Output files that fail cleanly: written under a temporary name in their folder and renamed
// when whole, so that a failed output leaves nothing under its name; every write checked.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

struct TOutputFile {
  int fd = -1;
  std::string path;    // the name asked for, as the messages give it
  std::string target;  // the file renamed onto: path, or the file a link at path names
  std::string temp;    // the name written, renamed to target when whole; empty when path is
                       // written directly (a device or a FIFO, which cannot be renamed onto)
  std::vector<char> vBuffer;  // written out when full, on a flush and at the commit
  size_t nBuffered = 0;
};

// Where an output at path goes, one rule for every output the programs write. A link is
// followed to what it names and stays a link. A regular file, or a new name in an existing
// folder, is replaced whole: *pTarget is the file to rename onto. A device, a FIFO, a terminal
// or a socket is written where it is (*pbDirect). False with the reason for a folder and for a
// link that names nothing that can be written (dangling into a missing folder, a closed
// descriptor behind /proc/self/fd/N).
bool PlaceOutput(const std::string& path, std::string* pTarget, bool* pbDirect, std::string* pReason);
// The name at the end of a chain of links that ends in nothing (path itself when it is no
// link), or "" where the chain loops.
std::string EndOfLinks(std::string path);
extern const char kNothingToWrite[];  // the reason for such a link
// A new file hidden beside target, in its folder so that the rename stays on one file system,
// with the mode (less the umask) a finished file gets. -1 with errno set when it cannot be made.
int CreateTemporaryBeside(const std::string& target, mode_t mode, std::string* pTemp);

// Opens path for writing by PlaceOutput's rule: a temporary file beside it, or path itself when it names a device or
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
