// The DOS console: key waiting and reading, standard output, delay, exit.
#include <poll.h>
#include <cerrno>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/display.h"
#include "platform/internal.h"
#include "platform/platform.h"

#ifdef __EMSCRIPTEN__
static constexpr bool kTerminalAfterGraphics = false;  // the page stays, and its keys with it
#else
static constexpr bool kTerminalAfterGraphics = true;
#endif

static std::deque<int> gKeyQueue;
static size_t gnNextScriptedKey;

void PushKey(int code) { gKeyQueue.push_back(code); }

void FeedScriptedKeys(int64_t tNowNs) {
  while (gnNextScriptedKey < gSettings.vKeys.size() && gSettings.vKeys[gnNextScriptedKey].tNs <= tNowNs) {
    PushKey(gSettings.vKeys[gnNextScriptedKey++].nCode);
  }
}

void ResetConsole() {
  gKeyQueue.clear();
  gnNextScriptedKey = 0;
}

static void PollKeys() {
  CatchUpClock();
  if (ActiveDisplay().Poll) ActiveDisplay().Poll();
  FeedScriptedKeys(NowNs());
}

bool KeyWaiting() {
  PollKeys();
  return !gKeyQueue.empty();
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
    if (ready > 0) {
      if (read(STDIN_FILENO, &c, 1) != 1) c = kKeyEscape;
      break;
    }
    if (ready < 0 && errno != EINTR) break;
    CatchUpClock();  // lets an interrupt end the run
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return c == '\n' ? kKeyEnter : c;
}

int ReadKey() {
  PollKeys();
  int code = kKeyEscape;
  if (!gKeyQueue.empty()) {
    code = gKeyQueue.front();
    gKeyQueue.pop_front();
  } else if (ActiveDisplay().bRealTime && gVga.nMode != kBiosModeMCGA && kTerminalAfterGraphics) {
    code = TerminalKey();
  } else if (ActiveDisplay().bRealTime) {
    while (gKeyQueue.empty()) {
      AdvanceTo(NextRetraceStartNs());
      PollKeys();
    }
    code = gKeyQueue.front();
    gKeyQueue.pop_front();
  } else if (gnNextScriptedKey < gSettings.vKeys.size()) {
    AdvanceTo(gSettings.vKeys[gnNextScriptedKey].tNs);  // the next scripted key is due then
    FeedScriptedKeys(NowNs());
    code = gKeyQueue.front();
    gKeyQueue.pop_front();
  }  // a headless run with no key left reads Escape at once
  TraceKey(code);
  return code;
}

void ConsoleWrite(const char* text) {
  std::fputs(text, stdout);
  TraceOut(text);
}

void ConsoleEndLine() {
  std::fputc('\n', stdout);
  std::fflush(stdout);
  TraceOut("\n");
}

void DelayMs(uint32_t milliseconds) {
  TraceDelay(milliseconds);
  AdvanceTo(NowNs() + int64_t(milliseconds) * 1000000);
}

void ExitProgram(int status) {
  std::fflush(stdout);
  TraceExit(status);
  CloseTrace();
  if (ActiveDisplay().Close) ActiveDisplay().Close();
  std::exit(status);
}
