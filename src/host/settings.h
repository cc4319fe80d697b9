// The VGASPIN_* settings of a run, each read and checked in one place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "look/look.h"

// A recording format as the settings know it: one row of the ordered table gaRecordFormats,
// which capture/formats.cpp defines (its encoder lives in the recorder's module).
struct TRecordFormat {
  const char* szExtension;    // what a recording's file name ends in, in lower case (".gif")
  const char* szEncoder;      // the name the recorder's module finds the format's encoder by
  bool bOwnSizeOnly;          // the picture's own size only: VGASPIN_RECORD_SCALE=native or unset
  int nMinSize;               // the least width and height VGASPIN_RECORD_SCALE may ask for
  bool bEvenSize;             // the width and height must be even
  int nMaxQuality;            // the greatest VGASPIN_RECORD_QUALITY; -1 when it takes none
  const char* szQualityRange; // the qualities it takes, as a refusal words them
  bool bTakesLook;            // VGASPIN_RECORD_LOOK=crt may shape its pictures (others stay exact)
};
extern const TRecordFormat gaRecordFormats[];  // the first is the default (a window's Shift+F12)
extern const size_t gnRecordFormats;

// What VGASPIN_RECORD, VGASPIN_RECORD_SCALE and VGASPIN_RECORD_QUALITY ask for.
struct TRecordOptions {
  std::string sPath;                // the file to write
  const TRecordFormat* pFormat = &gaRecordFormats[0];
  bool bNative = false;             // the picture's own size (the GIF's aspect byte says its shape)
  int nWidth = 0, nHeight = 0;      // another size; 0 for the format's default
  int nQuality = -1;                // MP4: x264's constant rate factor 0..51; -1 for the default
  ELook eLook = ELook::Sharp;       // VGASPIN_RECORD_LOOK: MP4 only, the CRT look computed here
};

// Reads the settings' values (null when unset). False with a message in *pError when a value
// cannot be used: an extension that names no format, a size the format cannot take.
bool ParseRecordOptions(const char* szPath, const char* szScale, const char* szQuality, TRecordOptions* pOptions,
                        std::string* pError);
// The format a file name's extension names (in any case), null for none.
const TRecordFormat* RecordFormatOfPath(const std::string& path);

// An environment variable's value; null when it is unset or empty (an empty one asks for nothing).
const char* Setting(const char* szName);

// A graphical display the window can reach: X or Wayland named (elsewhere the window itself knows).
inline bool GraphicalDisplayNamed() {
#if defined(_WIN32) || defined(__APPLE__)
  return true;
#else
  return Setting("DISPLAY") || Setting("WAYLAND_DISPLAY");
#endif
}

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
