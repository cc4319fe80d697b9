// The DOS console: the keyboard buffer, key waiting and reading, standard output.
#include <cstdio>
#include <deque>

#include "platform/dos/dos.h"
#include "platform/hooks.h"
#include "platform/platform.h"

// Queues key codes in arrival order and echoes written text to both stdout and the machine hooks;
// both key readers poll the hooks before looking at the queue.
static std::deque<int> gKeyQueue;

void PushKey(int code) { gKeyQueue.push_back(code); }

bool PopKey(int* pCode) {
  if (gKeyQueue.empty()) return false;
  *pCode = gKeyQueue.front();
  gKeyQueue.pop_front();
  return true;
}

void ResetKeyboard() { gKeyQueue.clear(); }

bool KeyWaiting() {
  gMachineHooks.PollKeys();
  return !gKeyQueue.empty();
}

int ReadKey() {
  gMachineHooks.PollKeys();
  int code = 0;
  // Queued keys go first; the hook supplies a code only when polling left the queue empty.
  if (!PopKey(&code)) code = gMachineHooks.WaitForKey();
  gMachineHooks.KeyRead(code);
  return code;
}

void ConsoleWrite(const char* text) {
  std::fputs(text, stdout);
  gMachineHooks.Wrote(text);
}

void ConsoleEndLine() {
  std::fputc('\n', stdout);
  // Text from ConsoleWrite may sit in stdout's buffer until this flush.
  std::fflush(stdout);
  gMachineHooks.Wrote("\n");
}
