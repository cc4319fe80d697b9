// The terminal display: the modelled screen drawn in the terminal vgaspin runs in (sixel, kitty
// graphics or half blocks), keys from it, real time.
//
// Time is the machine's: waits sleep in ppoll on the keyboard until they are due. Each new
// picture is drawn and written at once, without blocking; what a full terminal does not take
// goes to a thread of its own, which drops the pictures a slow terminal cannot take.
#include <poll.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "capture/capture.h"
#include "display/terminal/terminal.h"
#include "platform/platform.h"

namespace {

constexpr int kQueryTimeoutMs = 300;  // a round trip over a slow link; most terminals take 1 ms

int gnKeysFd = -1;     // standard input when it is the terminal
int gnControlFd = -1;  // the terminal whose modes are set
const TTerminalDrawer* gpDrawer = &gBlocksDrawer;
TTerminalAbilities gAbilities;
TKeyInput gKeys;
std::vector<int> gnaCodes;
std::string gError;

bool Env(const char* name, const char* value = nullptr) {
  const char* set = std::getenv(name);
  return set && *set && (!value || std::strcmp(set, value) == 0);
}

void Decode(std::string_view bytes) {
  gnaCodes.clear();
  DecodeKeys(&gKeys, bytes, RealTimeNs(), &gnaCodes);
  for (int code : gnaCodes) PushKey(code);
}

// The keys typed so far; a held ESC is decided once its wait is over.
void ReadKeys(bool ready) {
  if (ready && gnKeysFd >= 0) {
    char bytes[256];
    const ssize_t n = read(gnKeysFd, bytes, sizeof bytes);
    if (n > 0) return Decode(std::string_view(bytes, size_t(n)));
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) gnKeysFd = -1;  // no more keys to come
  }
  const int64_t deadline = KeyDeadline(gKeys);
  if (deadline >= 0 && RealTimeNs() >= deadline) Decode({});
}

bool Begin(std::string* pError) {
  if (!EnterTerminal(gnControlFd, pError)) return false;
  TakeScreen();
  if (!StartWriter(STDOUT_FILENO, *gpDrawer, gAbilities, pError)) {
    LeaveTerminal({});
    return false;
  }
  return true;
}

void End() {
  if (!TerminalEntered()) return;
  StopWriter();
  std::string finish, wrapped;
  gpDrawer->Finish(&finish);
  if (gAbilities.bTmuxPassthrough) WrapForTmux(finish, &wrapped);
  LeaveTerminal(gAbilities.bTmuxPassthrough ? wrapped : finish);
}

// tmux's allow-passthrough for this pane, as tmux itself tells it.
ETmuxPassthrough TmuxPassthrough() {
  FILE* answer = popen("tmux show-options -Apv allow-passthrough 2>/dev/null", "r");
  if (!answer) return ETmuxPassthrough::Off;
  char value[32] = {};
  const bool read = std::fgets(value, sizeof value, answer) != nullptr;
  pclose(answer);
  const bool on = read && (std::strncmp(value, "on", 2) == 0 || std::strncmp(value, "all", 3) == 0);
  return on ? ETmuxPassthrough::Allowed : ETmuxPassthrough::Off;
}

// ---- the back end's entries ----

bool Available() { return isatty(STDOUT_FILENO); }

bool Open(const char** pszError) {
  gnKeysFd = isatty(STDIN_FILENO) ? STDIN_FILENO : -1;
  gnControlFd = gnKeysFd >= 0 ? STDIN_FILENO : STDOUT_FILENO;
  gKeys = TKeyInput{};
  const std::string& asked = gSettings.terminalDrawing;
  const bool tmux = Env("TMUX");
  // Sixels asked for need their module, kitty's pictures the PNG encoder's; chosen by themselves,
  // blocks take their place without it.
  if ((asked == "sixel" && !LoadSixelDrawer(&gError)) || (asked == "kitty" && !LoadPngEncoder(&gError))) {
    *pszError = gError.c_str();
    return false;
  }
  // Raw mode first, so that the replies are neither echoed nor held for a line.
  if (!EnterTerminal(gnControlFd, &gError)) {
    *pszError = gError.c_str();
    return false;
  }
  std::string typed;
  gAbilities = TTerminalAbilities{};
  // Inside tmux the answers are tmux's own, not the terminal's outside it: not asked.
  if (gnKeysFd >= 0 && !tmux) gAbilities = QueryTerminal(gnKeysFd, STDOUT_FILENO, kQueryTimeoutMs, &typed);
  const TDrawingChoice choice =
      DecideDrawing(gAbilities, asked, std::getenv("COLORTERM"), tmux ? TmuxPassthrough() : ETmuxPassthrough::NotInTmux);
  if (!choice.sRefusal.empty()) {
    LeaveTerminal({});
    gError = choice.sRefusal;
    *pszError = gError.c_str();
    return false;
  }
  // Said before the picture takes the screen: it stays on the normal screen, seen after the run.
  if (!choice.sNotice.empty()) std::fprintf(stderr, "vgaspin: %s (VGASPIN_TERMINAL)\n", choice.sNotice.c_str());
  gAbilities.bTrueColour = choice.bTrueColour;
  gAbilities.bTmuxPassthrough = choice.bTmuxPassthrough;
  SetBlocksTrueColour(gAbilities.bTrueColour);
  SetKittyFrames(choice.bKittyFrames);
  ETerminalDrawing drawing = choice.eDrawing;
  std::string unused;
  if ((drawing == ETerminalDrawing::Sixel && !LoadSixelDrawer(&unused)) ||
      (drawing == ETerminalDrawing::Kitty && !LoadPngEncoder(&unused))) {
    drawing = ETerminalDrawing::Blocks;
  }
  gpDrawer = &Drawer(drawing);
  TakeScreen();
  if (!StartWriter(STDOUT_FILENO, *gpDrawer, gAbilities, &gError)) {
    LeaveTerminal({});
    *pszError = gError.c_str();
    return false;
  }
  if (!typed.empty()) Decode(typed);
#ifdef __linux__
  prctl(PR_SET_TIMERSLACK, 1000UL);  // wake within a microsecond of when a wait is due
#endif
  return true;
}

void Close() { End(); }

void Show(const TShownPicture& picture) {
  if (picture.nWidth <= 0 || picture.nRows <= 0) return;
  if (!TerminalEntered()) {
    std::string error;
    if (!Begin(&error)) return;  // graphics again after text mode
  }
  OfferToWriter(picture);
}

// Sleeps until the clock reaches tNs, taking keys as they come.
void WaitUntil(int64_t tNs) {
  for (;;) {
    const int64_t now = RealTimeNs();
    if (now >= tNs) return;
    int64_t until = tNs;
    const int64_t deadline = KeyDeadline(gKeys);
    if (deadline >= 0 && deadline < until) until = deadline > now ? deadline : now;
    const int64_t rest = until - now;
    const timespec timeout{time_t(rest / 1000000000), long(rest % 1000000000)};
    pollfd fd{gnKeysFd, POLLIN, 0};
    const int ready = ppoll(&fd, gnKeysFd >= 0 ? 1 : 0, &timeout, nullptr);
    if (ready < 0 && errno != EINTR) return;
    ReadKeys(ready > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)));
  }
}

void Poll() {
  pollfd fd{gnKeysFd, POLLIN, 0};
  const bool ready = gnKeysFd >= 0 && poll(&fd, 1, 0) > 0;
  ReadKeys(ready);
}

void EnterTextMode() { End(); }

}  // namespace

const TDisplayBackend gTerminalDisplay = {"terminal", true, Available, Open, Close, Show, WaitUntil, Poll, EnterTextMode};
