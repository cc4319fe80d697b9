// Asking the terminal what it can draw: its replies to a few queries, read with a short timeout.
//
// Environment variables do not cross SSH, so the terminal is asked itself. Every terminal answers
// the primary device attributes, and answers queries in order: once that reply is in, so is every
// reply that will come, and a terminal that ignores the other queries costs no wait.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "display/terminal/terminal.h"

const char kTerminalQueries[] =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // kitty graphics: a 1x1 image, query only
    // A 1x1 image kept without being shown, its frame edited in place (answered), then deleted.
    "\x1b_Ga=t,i=32,s=1,v=1,t=d,f=24,q=2;AAAA\x1b\\\x1b_Ga=f,i=32,r=1,s=1,v=1,t=d,f=24;AAAA\x1b\\"
    "\x1b_Ga=d,d=I,i=32,q=2\x1b\\"
    "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[m"          // a 24-bit colour set, then read back
    "\x1b[14t"                                      // the text area in pixels
    "\x1b[16t"                                      // one cell in pixels
    "\x1b[c";                                       // primary device attributes

namespace {

// The numbers of a CSI's parameters, "4;600;800" -> 4, 600, 800 (missing ones as 0).
int CsiNumbers(std::string_view params, int* pOut, int max) {
  int count = 0, value = 0;
  bool any = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = value < 100000 ? value * 10 + (c - '0') : value;
      any = true;
    } else if (c == ';') {
      if (count < max) pOut[count] = value;
      ++count, value = 0, any = false;
    }
  }
  if (count < max && (any || count > 0)) pOut[count] = value;
  return any || count > 0 ? count + 1 : 0;
}

// A CSI reply: true when it answered one of the queries.
bool CsiReply(std::string_view params, char final, TTerminalAbilities* pAbilities) {
  int numbers[16] = {};
  if (final == 'c' && !params.empty() && params[0] == '?') {
    const int count = CsiNumbers(params.substr(1), numbers, 16);
    for (int i = 1; i < count && i < 16; ++i) {  // the first number is the terminal's class
      if (numbers[i] == 4) pAbilities->bSixel = true;
    }
    pAbilities->bAnswered = true;
    return true;
  }
  if (final == 't' && CsiNumbers(params, numbers, 16) == 3) {
    if (numbers[0] == 4) {
      pAbilities->nWindowHeight = numbers[1];
      pAbilities->nWindowWidth = numbers[2];
      return true;
    }
    if (numbers[0] == 6) {
      pAbilities->nCellHeight = numbers[1];
      pAbilities->nCellWidth = numbers[2];
      return true;
    }
  }
  return false;
}

// A string reply (APC or DCS, without its ESC x and ST): true when it answered a query.
bool StringReply(char kind, std::string_view body, TTerminalAbilities* pAbilities) {
  if (kind == '_' && body.substr(0, 6) == "Gi=31;") {
    pAbilities->bKitty = body.substr(6, 2) == "OK";
    return true;
  }
  if (kind == '_' && body.substr(0, 5) == "Gi=32" && body.size() > 5 && (body[5] == ';' || body[5] == ',')) {
    const size_t answer = body.find(';');
    pAbilities->bKittyFrames = answer != std::string_view::npos && body.substr(answer + 1, 2) == "OK";
    return true;
  }
  if (kind == 'P' && body.substr(0, 3) == "1$r") {
    // The colour as the terminal keeps it: 48:2::1:2:3, 48;2;1;2;3 and kin when it kept 24 bits.
    pAbilities->bTrueColour |= body.find("1:2:3") != std::string_view::npos ||
                               body.find("1;2;3") != std::string_view::npos;
    return true;
  }
  return kind == 'P' && body.substr(0, 3) == "0$r";  // not understood: no 24-bit colour known
}

}  // namespace

void ParseTerminalReplies(std::string_view bytes, TTerminalAbilities* pAbilities, std::string* pRest) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] != '\x1b' || at + 1 >= bytes.size()) {
      pRest->push_back(bytes[at++]);
      continue;
    }
    const char kind = bytes[at + 1];
    if (kind == '[') {
      size_t end = at + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
      if (end >= bytes.size()) break;  // cut short: left for the keys
      if (!CsiReply(bytes.substr(at + 2, end - at - 2), bytes[end], pAbilities)) {
        pRest->append(bytes.substr(at, end + 1 - at));
      }
      at = end + 1;
      continue;
    }
    if (kind == '_' || kind == 'P') {
      const size_t end = bytes.find("\x1b\\", at + 2);
      if (end == std::string_view::npos) break;
      if (!StringReply(kind, bytes.substr(at + 2, end - at - 2), pAbilities)) {
        pRest->append(bytes.substr(at, end + 2 - at));
      }
      at = end + 2;
      continue;
    }
    pRest->push_back(bytes[at++]);
  }
  if (at < bytes.size()) pRest->append(bytes.substr(at));
}

TTerminalAbilities QueryTerminal(int fdIn, int fdOut, int timeoutMs, std::string* pRest) {
  TTerminalAbilities abilities;
  std::string replies;
  size_t sent = 0;
  const size_t length = sizeof kTerminalQueries - 1;
  // The queries too wait only until the timeout: a terminal that takes nothing is asked nothing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (sent < length) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd room{fdOut, POLLOUT, 0};
    if (left.count() <= 0 || poll(&room, 1, int(left.count()) + 1) <= 0) return abilities;
    const ssize_t n = write(fdOut, kTerminalQueries + sent, length - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abilities;
    sent += size_t(n);
  }
  while (!abilities.bAnswered) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{fdIn, POLLIN, 0};
    const int ready = poll(&fd, 1, int(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    const ssize_t n = read(fdIn, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    replies.append(buffer, size_t(n));
    TTerminalAbilities seen;
    std::string rest;
    ParseTerminalReplies(replies, &seen, &rest);
    abilities.bAnswered = seen.bAnswered;
  }
  ParseTerminalReplies(replies, &abilities, pRest);
  return abilities;
}

ETerminalDrawing ChooseDrawing(const TTerminalAbilities& abilities, bool bInsideTmux) {
  if (bInsideTmux) return ETerminalDrawing::Blocks;
  if (abilities.bSixel) return ETerminalDrawing::Sixel;
  if (abilities.bKitty) return ETerminalDrawing::Kitty;
  return ETerminalDrawing::Blocks;
}

TDrawingChoice DecideDrawing(const TTerminalAbilities& abilities, const std::string& asked, const char* szColorTerm,
                             ETmuxPassthrough tmux) {
  TDrawingChoice choice;
  const bool inTmux = tmux != ETmuxPassthrough::NotInTmux;
  const std::string colorTerm = szColorTerm ? szColorTerm : "";
  // tmux keeps 24-bit colours and passes them on as the terminal outside can show them; some
  // terminals (mlterm) read the colour back wrongly but say what they have in COLORTERM.
  choice.bTrueColour = abilities.bTrueColour || colorTerm == "truecolor" || colorTerm == "24bit" || inTmux;
  if (asked == "blocks") return choice;
  if (asked != "sixel" && asked != "kitty") {
    choice.eDrawing = ChooseDrawing(abilities, inTmux);
    choice.bKittyFrames = abilities.bKittyFrames;
    return choice;
  }
  const ETerminalDrawing wanted = asked == "sixel" ? ETerminalDrawing::Sixel : ETerminalDrawing::Kitty;
  const char* what = wanted == ETerminalDrawing::Sixel ? "sixel graphics" : "kitty graphics";
  if (inTmux) {
    // tmux answers the queries itself: only its passthrough tells whether the graphics get out.
    if (tmux == ETmuxPassthrough::Off) {
      choice.sRefusal = std::string(what) + " inside tmux need its passthrough, which is off: "
                        "'tmux set -g allow-passthrough on' allows them (or VGASPIN_TERMINAL=blocks)";
      return choice;
    }
    choice.eDrawing = wanted;
    choice.bTmuxPassthrough = true;
    choice.bKittyFrames = true;  // kitty asked for: the terminal outside is trusted to be kitty
    return choice;
  }
  const bool lacks = abilities.bAnswered && (wanted == ETerminalDrawing::Sixel ? !abilities.bSixel : !abilities.bKitty);
  if (lacks) {
    choice.sNotice = std::string("the terminal says it has no ") + what + "; drawing with blocks instead";
    return choice;
  }
  choice.eDrawing = wanted;  // no answer at all: the user knows the terminal
  choice.bKittyFrames = abilities.bAnswered ? abilities.bKittyFrames : true;
  return choice;
}
