// The DOS services that pass time and end the process: delay and exit.
#include <cstdio>
#include <cstdlib>

#include "platform/hooks.h"
#include "platform/platform.h"

void DelayMs(uint32_t milliseconds) { gMachineHooks.Delay(milliseconds); }

void ExitProgram(int status) {
  std::fflush(stdout);
  gMachineHooks.Exit(status);
  std::abort();  // the hook never returns
}
