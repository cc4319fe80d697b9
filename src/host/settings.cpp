// The VGASPIN_* settings: every one read and checked here.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/backend.h"
#include "host/command_line.h"
#include "host/internal.h"
#include "platform/platform.h"

TSettings gSettings;

static constexpr int64_t kDefaultTimeoutMs = 600000;
static constexpr int64_t kMaxMs = int64_t(1) << 40;  // far beyond any run, and no overflow in ns

static bool ParseMs(const std::string& text, int64_t* pMs) {
  const auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
  if (text.empty() || text.size() > 13 || !std::all_of(text.begin(), text.end(), digit)) return false;
  *pMs = std::stoll(text);
  return *pMs <= kMaxMs;
}

static bool KeyCode(const std::string& name, int* pCode) {
  static const struct { const char* szName; int nCode; } kNames[] = {
      {"esc", 27}, {"escape", 27}, {"enter", 13}, {"space", 32}, {"tab", 9}, {"backspace", 8}};
  if (name.size() == 1) {
    *pCode = static_cast<unsigned char>(name[0]);
    return true;
  }
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (const auto& key : kNames) {
    if (lower == key.szName) {
      *pCode = key.nCode;
      return true;
    }
  }
  int64_t code = 0;
  if (ParseMs(name, &code) && code <= 255) {
    *pCode = int(code);
    return true;
  }
  return false;
}

bool ParseKeyScript(const std::string& text, std::vector<TKeyEvent>* pKeys, std::string* pError) {
  pKeys->clear();
  size_t at = 0;
  while (at <= text.size() && !text.empty()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const size_t colon = item.find(':');
    int64_t ms = 0;
    int code = 0;
    if (colon == std::string::npos || !ParseMs(item.substr(0, colon), &ms) ||
        !KeyCode(item.substr(colon + 1), &code)) {
      *pError = "'" + item + "' is not TIME:KEY (milliseconds, then Esc, Enter, Space, Tab, "
                "Backspace, one character or a decimal code 0-255)";
      return false;
    }
    pKeys->push_back({ms * 1000000, code});
    at = end + 1;
  }
  std::stable_sort(pKeys->begin(), pKeys->end(),
                   [](const TKeyEvent& a, const TKeyEvent& b) { return a.tNs < b.tNs; });
  return true;
}

void SetVirtualTimeLimit(int64_t tNs) { gSettings.tTimeoutNs = tNs; }

void BadSetting(const std::string& message) {
  std::fprintf(stderr, "vgaspin: %s\n", AsGiven(message).c_str());
  FinishConsumers();
  CloseTrace(false);  // the run never began
  std::exit(kExitBadSetting);
}

const char* Setting(const char* szName) {
  const char* value = std::getenv(szName);
  return value && *value ? value : nullptr;
}

// The names of the table's back ends, as "a, b or c".
static std::string DisplayNames() {
  std::string names;
  for (size_t i = 0; i < gnDisplayChoices; ++i) {
    if (i > 0) names += i + 1 == gnDisplayChoices ? " or " : ", ";
    names += gaDisplayChoices[i].pDisplay->szName;
  }
  return names;
}

void ReadSettings() {
  gSettings.tTimeoutNs = kDefaultTimeoutMs * 1000000;
  if (const char* keys = Setting("VGASPIN_KEYS")) {
    std::string error;
    if (!ParseKeyScript(keys, &gSettings.vKeys, &error)) BadSetting("VGASPIN_KEYS: " + error);
  }
  if (const char* timeout = Setting("VGASPIN_TIMEOUT")) {
    int64_t ms = 0;
    if (!ParseMs(timeout, &ms) || ms == 0) {
      BadSetting(std::string("VGASPIN_TIMEOUT='") + timeout + "' is not a positive number of milliseconds");
    }
    gSettings.tTimeoutNs = ms * 1000000;
    gSettings.bTimeoutGiven = true;
  }
  if (const char* name = Setting("VGASPIN_DISPLAY")) {
    bool known = false;
    for (size_t i = 0; i < gnDisplayChoices; ++i) {
      known = known || std::strcmp(name, gaDisplayChoices[i].pDisplay->szName) == 0;
    }
    if (!known) BadSetting(std::string("VGASPIN_DISPLAY='") + name + "' names no display: use " + DisplayNames());
    gSettings.display = name;
  }
  if (const char* trace = Setting("VGASPIN_TRACE")) gSettings.trace = trace;
  if (const char* capture = Setting("VGASPIN_CAPTURE")) gSettings.capture = capture;
  // fit: the largest 4:3 area, the default; integer: whole window pixels per picture pixel.
  if (const char* scale = Setting("VGASPIN_SCALE")) {
    const std::string value = scale;
    if (value != "fit" && value != "integer") BadSetting("VGASPIN_SCALE='" + value + "' is neither fit nor integer");
    gSettings.bIntegerScale = value == "integer";
  }
  // 1: the window display opens with its inspector beside the picture; 0: closed (F1 opens it).
  if (const char* inspect = Setting("VGASPIN_INSPECT")) {
    const std::string value = inspect;
    if (value != "0" && value != "1") BadSetting("VGASPIN_INSPECT='" + value + "' is neither 0 nor 1");
    gSettings.bInspect = value == "1";
  }
  // sharp: the exact pixels, the default; crt: as a monitor of the time showed them.
  if (const char* look = Setting("VGASPIN_LOOK")) {
    if (!ParseLook(look, &gSettings.eLook)) BadSetting(std::string("VGASPIN_LOOK='") + look + "' is neither sharp nor crt");
  }
  // The terminal display's way of drawing; without it the terminal is asked what it can do.
  if (const char* drawing = Setting("VGASPIN_TERMINAL")) {
    const std::string value = drawing;
    if (value != "sixel" && value != "kitty" && value != "blocks") {
      BadSetting("VGASPIN_TERMINAL='" + value + "' is none of sixel, kitty and blocks");
    }
    gSettings.terminalDrawing = value;
  }
  // The file's extension names the format; the window's recordings take the same format.
  std::string recordError;
  if (!ParseRecordOptions(Setting("VGASPIN_RECORD"), Setting("VGASPIN_RECORD_SCALE"),
                          Setting("VGASPIN_RECORD_QUALITY"), &gSettings.record, &recordError)) {
    BadSetting(recordError);
  }
  // The CRT look is for watching: an MP4 takes it; the GIF and the MKV stay exact.
  if (const char* look = Setting("VGASPIN_RECORD_LOOK")) {
    if (!ParseLook(look, &gSettings.record.eLook)) {
      BadSetting(std::string("VGASPIN_RECORD_LOOK='") + look + "' is neither sharp nor crt");
    }
    if (gSettings.record.eLook == ELook::Crt && !gSettings.record.pFormat->bTakesLook) {
      BadSetting("VGASPIN_RECORD_LOOK=crt: only an .mp4 recording takes the CRT look (a .gif and a .mkv stay exact)");
    }
  }
}
