// Where key presses come from: the script, the display back end, and the terminal after text mode.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/backend.h"
#include "host/internal.h"
#include "platform/platform.h"

#ifdef __EMSCRIPTEN__
static constexpr bool kTerminalAfterGraphics = false;  // the page stays, and its keys with it
#else
static constexpr bool kTerminalAfterGraphics = true;
#endif

static size_t gnNextScriptedKey;

void ResetScriptedKeys() { gnNextScriptedKey = 0; }

void FeedScriptedKeys(int64_t tNowNs) {
  while (gnNextScriptedKey < gSettings.vKeys.size() && gSettings.vKeys[gnNextScriptedKey].tNs <= tNowNs) {
    PushKey(gSettings.vKeys[gnNextScriptedKey++].nCode);
  }
}

void PollKeys() {
  CatchUpClock();
  if (ActiveDisplay().Poll) ActiveDisplay().Poll();
  FeedScriptedKeys(NowNs());
}

// After the program has gone back to text mode a real-time display has no window: the key
// comes from the terminal, read raw without echo, or not at all when there is no terminal.
static int TerminalKey() {
  if (!isatty(STDIN_FILENO)) return kKeyEscape;
  std::fflush(stdout);
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios raw = saved;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  unsigned char c = kKeyEscape;
  for (;;) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&fd, 1, 100);
    if (gnEndingSignal) {
      // The terminal as it was, then the run ends for the signal.
      tcsetattr(STDIN_FILENO, TCSANOW, &saved);
      EndIfSignalled();
    }
    if (ready > 0) {
      if (read(STDIN_FILENO, &c, 1) != 1) c = kKeyEscape;
      break;
    }
    if (ready < 0 && errno != EINTR) break;
    CatchUpClock();
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return c == '\n' ? kKeyEnter : c;
}

// The program waits for a key and none is queued.
int WaitForKey() {
  int code = kKeyEscape;
  if (ActiveDisplay().bRealTime && gVga.nMode != kBiosModeMCGA && kTerminalAfterGraphics) return TerminalKey();
  if (ActiveDisplay().bRealTime) {
    while (!PopKey(&code)) {
      AdvanceTo(NextRetraceStartNs());
      PollKeys();
    }
    return code;
  }
  if (gnNextScriptedKey < gSettings.vKeys.size()) {
    AdvanceTo(gSettings.vKeys[gnNextScriptedKey].tNs);  // the next scripted key is due then
    FeedScriptedKeys(NowNs());
    PopKey(&code);
  }  // a headless run with no key left reads Escape at once
  return code;
}
