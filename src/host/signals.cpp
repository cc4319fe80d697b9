// The signals that end a run: SIGINT, SIGTERM, SIGHUP and the others whose default ends the
// program end it with 128 + their number once the outputs are finished; SIGPIPE is ignored, so a
// closed console costs nothing but its text, and SIGXFSZ, so a file too large fails as a write.
#include <csignal>
#include <cstdio>

#include "host/internal.h"
#include "platform/platform.h"

volatile std::sig_atomic_t gnEndingSignal;

// Every signal whose default ends the program, but for the faults and SIGQUIT (which keep their
// default, the terminal put back on the way).
static constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR};

static void OnEndingSignal(int signal) { gnEndingSignal = signal; }

static const char* SignalWords(int signal) {
  switch (signal) {
    case SIGINT: return "interrupted";
    case SIGHUP: return "hung up";
    case SIGTERM: return "terminated";
    case SIGUSR1: return "ended by SIGUSR1";
    case SIGUSR2: return "ended by SIGUSR2";
    case SIGALRM: return "ended by SIGALRM";
    case SIGVTALRM: return "ended by SIGVTALRM";
    case SIGPROF: return "ended by SIGPROF";
    case SIGXCPU: return "ended by SIGXCPU (the processor time limit)";
    default: return "ended by SIGPWR";
  }
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a call blocked outside the clock (opening a FIFO, a write to a full pipe, a
  // read of the terminal) returns, and its caller looks for the signal.
  action.sa_flags = 0;
  for (const int signal : kEndingSignals) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // A write past `ulimit -f` then fails with EFBIG, said and counted as any output's failure.
  std::signal(SIGXFSZ, SIG_IGN);
}

void EndIfSignalled() {
  static bool bEnding = false;  // finishing the outputs may be interrupted again: end only once
  const int signal = gnEndingSignal;
  if (signal == 0 || bEnding) return;
  bEnding = true;
  std::fprintf(stderr, "\nvgaspin: %s\n", SignalWords(signal));
  ExitProgram(128 + signal);
}
