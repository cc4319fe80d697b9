// The DOS keyboard buffer as the host and the display back ends fill it.
#pragma once

#include <string>

// A key press arrives (its DOS code; extended keys as 0, then the scan code).
void PushKey(int code);
// Takes the oldest key press waiting; false when none is.
bool PopKey(int* pCode);
// Empties the buffer (a machine reset).
void ResetKeyboard();

// DOS's current folder, where the data files are opened by name; empty for the process's own.
void SetDosCurrentFolder(const std::string& folder);
const std::string& DosCurrentFolder();
