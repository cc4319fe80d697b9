// The terminal's modes while it shows the picture, and putting them back on every way out.
//
// While the picture shows, the terminal is in raw mode (no echo, no line editing: keys come at
// once), on its alternate screen, with the cursor hidden and line wrap off. All of it is put
// back at the end, when the program goes to text mode, at exit, and on a signal that ends the
// run: the signal's handler puts the terminal back, then lets the signal take its course.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstring>

#include "display/terminal/terminal.h"

namespace {

// What gives the terminal back. Its first ESC ends any sequence cut short, so the rest is read
// as it is meant.
constexpr char kLeave[] = "\x1b[m\x1b[?7h\x1b[?25h\x1b[?1049l";
// What ends a picture cut short before that: ST ends a sixel or kitty string, then the
// synchronized update. Sent only then: a terminal takes either one with nothing to end as an
// error in the stream (kitty logs both).
constexpr char kEndCutShort[] = "\x1b\\\x1b[?2026l";
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[m\x1b[2J";

// Signals that end the run without passing through its end. SIGHUP, SIGINT and SIGTERM end it
// through its end (the host's handlers), which gives the terminal back too.
constexpr int kEndingSignals[] = {SIGQUIT, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

int gnControlFd = -1;  // the terminal whose modes change
termios gSaved;
termios gRaw;  // the modes while keys are read raw
volatile sig_atomic_t gbEntered;
volatile sig_atomic_t gbScreen;  // the alternate screen is taken
volatile sig_atomic_t gbResized;
int gnaWake[2] = {-1, -1};
std::atomic<bool> gbCutShort;  // the writer's, read by a signal's handler on any thread
static_assert(std::atomic<bool>::is_always_lock_free);
struct sigaction gaSavedActions[kSignalCount];
struct sigaction gSavedWinch;
bool gbAtExit;
// Standard error while the picture shows, when it is the same terminal: messages written then
// would vanish with the alternate screen, so they are kept in a file and shown after it.
int gnHeldMessages = -1;
int gnStandardError = -1;

// The terminal written through descriptions of its own in non-blocking mode (the shell's stay as
// they were), so that a terminal that stops reading costs a bounded wait and never a hang.
int gnOutFd = -1, gnErrFd = -1;
constexpr int64_t kRestoreNs = 1000000000;  // the restore's whole wait
int64_t gtRestoreEndNs;                     // when the restore under way gives up

int64_t MonotonicNs() {  // async-signal-safe
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A non-blocking description of the terminal at fd, or -1 where it has no name to open.
int OwnDescription(int fd) {
  const char* name = ttyname(fd);
  return name ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
}

// Writes while the restore's time lasts; what is left then is given up. Async-signal-safe.
void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n, size -= size_t(n);
      continue;
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN) return;
    const int64_t left = gtRestoreEndNs - MonotonicNs();
    if (left <= 0) return;
    pollfd room{fd, POLLOUT, 0};
    poll(&room, 1, int(left / 1000000) + 1);
  }
}

void HoldMessages() {
  if (!isatty(STDERR_FILENO) || gnHeldMessages >= 0) return;
  gnHeldMessages = memfd_create("vgaspin-messages", MFD_CLOEXEC);
  if (gnHeldMessages < 0) return;
  gnStandardError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (gnStandardError < 0 || dup2(gnHeldMessages, STDERR_FILENO) < 0) {
    close(gnHeldMessages);
    gnHeldMessages = -1;
  }
}

// Standard error back where it was, and what was said meanwhile written to it.
void ReplayMessages() {
  if (gnHeldMessages < 0) return;
  dup2(gnStandardError, STDERR_FILENO);
  char buffer[4096];
  ssize_t n;
  lseek(gnHeldMessages, 0, SEEK_SET);
  const int fd = gnErrFd >= 0 ? gnErrFd : STDERR_FILENO;
  while ((n = read(gnHeldMessages, buffer, sizeof buffer)) > 0) WriteAll(fd, buffer, size_t(n));
  close(gnHeldMessages);
  close(gnStandardError);
  gnHeldMessages = gnStandardError = -1;
}

// A picture cut short ended, if there is one. Async-signal-safe.
void EndCutShort(int fd) {
  if (gbCutShort.exchange(false)) WriteAll(fd, kEndCutShort, sizeof kEndCutShort - 1);
}

// Async-signal-safe: plain writes, poll, dup2 and tcsetattr. The modes go back first: they cost
// no wait, whatever the terminal reads.
void Restore() {
  if (!gbEntered) return;
  gbEntered = 0;
  tcsetattr(gnControlFd, TCSANOW, &gSaved);
  if (gtRestoreEndNs == 0) gtRestoreEndNs = MonotonicNs() + kRestoreNs;
  if (gbScreen) {
    const int fd = gnOutFd >= 0 ? gnOutFd : STDOUT_FILENO;
    EndCutShort(fd);
    WriteAll(fd, kLeave, sizeof kLeave - 1);
  }
  gbScreen = 0;
  ReplayMessages();
  gtRestoreEndNs = 0;
}

void OnEndingSignal(int signal) {
  const int saved = errno;
  Restore();
  for (int i = 0; i < kSignalCount; ++i) {
    if (kEndingSignals[i] != signal) continue;
    sigaction(signal, &gaSavedActions[i], nullptr);  // what was there before, often the default
  }
  errno = saved;
  raise(signal);  // delivered when this handler returns; a fault recurs at once anyway
}

void OnResize(int) {
  const int saved = errno;
  gbResized = 1;
  Wake();
  errno = saved;
}

// An exit that did not pass through the display's close: the writer stops before the
// terminal is given back (and before its thread's record is destroyed).
void RestoreAtExit() {
  StopWriter();
  Restore();
}

}  // namespace

bool EnterTerminal(int fdControl, std::string* pError) {
  if (gnaWake[0] < 0) {
    if (pipe2(gnaWake, O_CLOEXEC | O_NONBLOCK) != 0) {
      *pError = std::string("no pipe: ") + std::strerror(errno);
      return false;
    }
  }
  if (tcgetattr(fdControl, &gSaved) != 0) {
    *pError = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  gnControlFd = fdControl;
  if (gnOutFd < 0) gnOutFd = OwnDescription(STDOUT_FILENO);
  if (gnErrFd < 0 && isatty(STDERR_FILENO)) gnErrFd = OwnDescription(STDERR_FILENO);
  termios raw = gSaved;
  // Keys at once and without echo; Ctrl+C still interrupts, Ctrl+Z and Ctrl+\ are keys.
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER | SA_RESETHAND;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kEndingSignals[i], &action, &gaSavedActions[i]);
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &gSavedWinch);
  if (!gbAtExit) {
    std::atexit(RestoreAtExit);
    gbAtExit = true;
  }
  gbEntered = 1;  // from here on every way out restores
  tcsetattr(fdControl, TCSANOW, &raw);
  gRaw = raw;
  gbResized = 0;
  return true;
}

void TakeScreen() {
  // While the picture shows, output as it is written: no byte of a picture is looked at for a
  // newline to turn into two, and the terminal's queue takes more of it at a time. Only pictures
  // and escape sequences are written then: messages are held until the modes are back.
  termios picture = gRaw;
  picture.c_oflag &= ~tcflag_t(OPOST);
  tcsetattr(gnControlFd, TCSANOW, &picture);
  gbScreen = 1;
  gtRestoreEndNs = MonotonicNs() + kRestoreNs;  // a terminal that takes nothing costs a second
  WriteAll(gnOutFd >= 0 ? gnOutFd : STDOUT_FILENO, kEnter, sizeof kEnter - 1);
  gtRestoreEndNs = 0;
  HoldMessages();
}

void LeaveTerminal(const std::string& finish) {
  if (!gbEntered) return;
  gtRestoreEndNs = MonotonicNs() + kRestoreNs;  // all that follows, in one second at most
  if (gbScreen) {
    const int fd = gnOutFd >= 0 ? gnOutFd : STDOUT_FILENO;
    EndCutShort(fd);
    WriteAll(fd, finish.data(), finish.size());
  }
  Restore();
  for (int i = 0; i < kSignalCount; ++i) sigaction(kEndingSignals[i], &gaSavedActions[i], nullptr);
  sigaction(SIGWINCH, &gSavedWinch, nullptr);
}

bool TerminalEntered() { return gbEntered; }

void SetPictureCutShort(bool bCutShort) { gbCutShort.store(bCutShort); }

bool TakeResize() {
  if (!gbResized) return false;
  gbResized = 0;
  return true;
}

bool ResizePending() { return gbResized; }

int WakeFd() { return gnaWake[0]; }

void Wake() {
  const char byte = 1;
  if (gnaWake[1] >= 0) (void)!write(gnaWake[1], &byte, 1);  // a full pipe wakes anyway
}
