// The VGASPIN_* settings and the machine's start for the program.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/internal.h"
#include "platform/platform.h"

// Turns the VGASPIN_* environment variables into a running machine. StartMachine resets the
// machine, parses the key script and the time limit into gSettings, picks a display, opens trace
// and capture, and then opens the display and starts the clock. The parsers report failure by
// returning false, and StartMachine turns each refusal into a message on stderr and exit status
// kExitBadSetting through BadSetting.
TSettings gSettings;

static constexpr int64_t kDefaultTimeoutMs = 600000;
static constexpr int64_t kMaxMs = int64_t(1) << 40;  // far beyond any run, and no overflow in ns

// Accepts decimal digits alone, so a sign, a space or a fraction is refused. The limit of 13
// digits, as many as kMaxMs has, keeps std::stoll from overflowing and throwing. Above kMaxMs the
// result is false although *pMs has been written.
static bool ParseMs(const std::string& text, int64_t* pMs) {
  if (text.empty() || text.size() > 13 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
  *pMs = std::stoll(text);
  return *pMs <= kMaxMs;
}

static bool KeyCode(const std::string& name, int* pCode) {
  static const struct { const char* szName; int nCode; } kNames[] = {
      {"esc", 27}, {"escape", 27}, {"enter", 13}, {"space", 32}, {"tab", 9}, {"backspace", 8}};
  // One character stands for itself, digits included: "7" gives 55, the code of the character,
  // while "07" falls through to the decimal branch and gives 7.
  if (name.size() == 1) {
    *pCode = static_cast<unsigned char>(name[0]);
    return true;
  }
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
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
  // The bound is <= so that a trailing comma leaves one last empty item, which is refused: after
  // "5:a," at is 4, equal to the size. Empty text skips the loop and gives an empty script.
  while (at <= text.size() && !text.empty()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    // The first colon splits the item, so "100::" presses the colon key. A comma always ends an
    // item, so that key has to be written as its code, 44.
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
  // Items may be written in any order; the stable sort keeps keys with equal times in the order
  // written.
  std::stable_sort(pKeys->begin(), pKeys->end(),
                   [](const TKeyEvent& a, const TKeyEvent& b) { return a.tNs < b.tNs; });
  return true;
}

void SetVirtualTimeLimit(int64_t tNs) { gSettings.tTimeoutNs = tNs; }

[[noreturn]] static void BadSetting(const std::string& message) {
  std::fprintf(stderr, "vgaspin: %s\n", message.c_str());
  std::exit(kExitBadSetting);
}

// A variable set to nothing counts as unset.
static const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Only sets a flag, since a signal handler may do little else safely.
static void OnInterrupt(int) { gbInterruptRequested = 1; }

static const TDisplayBackend* const kDisplays[] = {
#ifdef VGASPIN_HAVE_WEB
    &gWebDisplay,
#endif
    &gWindowDisplay, &gTerminalDisplay, &gHeadlessDisplay};

static const TDisplayBackend& ChooseDisplay() {
  // A display asked for by name is returned without asking whether it is available; its Open then
  // reports any failure.
  if (const char* name = Setting("VGASPIN_DISPLAY")) {
    for (const TDisplayBackend* display : kDisplays) {
      if (std::strcmp(name, display->szName) == 0) return *display;
    }
    BadSetting(std::string("VGASPIN_DISPLAY='") + name + "' names no display: use window, terminal or headless");
  }
  // By default the window where a graphical display is there, else the terminal; headless
  // runs only when asked for. In the browser build, the page.
#ifdef VGASPIN_HAVE_WEB
  if (gWebDisplay.Available()) return gWebDisplay;
#endif
  if (gWindowDisplay.Available()) return gWindowDisplay;
  if (gTerminalDisplay.Available()) return gTerminalDisplay;
  BadSetting(isatty(STDOUT_FILENO)
                 ? "no display to show on: no graphical display, and this build has no terminal "
                   "display yet; set VGASPIN_DISPLAY=headless to run without one"
                 : "no display to show on: no graphical display and standard output is no terminal; "
                   "set VGASPIN_DISPLAY=headless to run without one");
}

void StartMachine() {
  ResetMachine();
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
  }
  // Chosen before trace and capture open, so a bad display name ends the run before either is
  // started.
  const TDisplayBackend& display = ChooseDisplay();
  std::string error;
  if (const char* trace = Setting("VGASPIN_TRACE"); trace && !OpenTrace(trace, &error)) {
    BadSetting("VGASPIN_TRACE: " + error);
  }
  if (const char* capture = Setting("VGASPIN_CAPTURE"); capture && !OpenCapture(capture, &error)) {
    BadSetting("VGASPIN_CAPTURE: " + error);
  }
  const char* openError = nullptr;
  if (!display.Open(&openError)) {
    BadSetting(std::string("the ") + display.szName + " display cannot open: " +
               (openError ? openError : "unknown error") + " (VGASPIN_DISPLAY chooses another)");
  }
  SelectDisplay(display);
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  ResetClock();  // time starts now
}
