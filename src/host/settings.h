// The VGASPIN_* settings of a run, each read and checked in one place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/record/record.h"
#include "look/look.h"

struct TKeyEvent {
  int64_t tNs;
  int nCode;
};
// Parses a VGASPIN_KEYS value; on an error returns false and a message in *pError.
bool ParseKeyScript(const std::string& text, std::vector<TKeyEvent>* pKeys, std::string* pError);

struct TSettings {
  std::vector<TKeyEvent> vKeys;  // VGASPIN_KEYS
  int64_t tTimeoutNs;            // VGASPIN_TIMEOUT
  bool bTimeoutGiven;            // VGASPIN_TIMEOUT was set
  std::string display;           // VGASPIN_DISPLAY, empty for the default
  std::string trace;             // VGASPIN_TRACE, empty for none
  std::string capture;           // VGASPIN_CAPTURE, empty for none
  bool bIntegerScale;            // VGASPIN_SCALE=integer (fit otherwise)
  bool bInspect;                 // VGASPIN_INSPECT=1: the window opens with the inspector
  ELook eLook;                   // VGASPIN_LOOK: the window's look, sharp by default
  TRecordOptions record;         // VGASPIN_RECORD (no path for none), _SCALE and _QUALITY
  std::string terminalDrawing;   // VGASPIN_TERMINAL: sixel, kitty, blocks, or empty to ask the terminal
};
extern TSettings gSettings;

// Reads every VGASPIN_* variable into gSettings; on one that cannot be used prints why and
// exits with kExitBadSetting.
void ReadSettings();
// Says why a setting cannot be used and exits with kExitBadSetting.
[[noreturn]] void BadSetting(const std::string& message);
