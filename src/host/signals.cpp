// The signals that end a run: SIGINT, SIGTERM and SIGHUP end it with 128 + their number once
// the outputs are finished; SIGPIPE is ignored, so a closed console costs nothing but its text.
#include <csignal>
#include <cstdio>

#include "host/internal.h"
#include "platform/platform.h"

volatile std::sig_atomic_t gnEndingSignal;

static void OnEndingSignal(int signal) { gnEndingSignal = signal; }

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a call blocked outside the clock (opening a FIFO, a write to a full pipe, a
  // read of the terminal) returns, and its caller looks for the signal.
  action.sa_flags = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

void EndIfSignalled() {
  static bool bEnding = false;  // finishing the outputs may be interrupted again: end only once
  const int signal = gnEndingSignal;
  if (signal == 0 || bEnding) return;
  bEnding = true;
  const char* what = signal == SIGINT ? "interrupted" : signal == SIGHUP ? "hung up" : "terminated";
  std::fprintf(stderr, "\nvgaspin: %s\n", what);
  ExitProgram(128 + signal);
}
