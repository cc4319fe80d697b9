// Keys typed in the terminal, turned into the codes DOS gives them.
//
// A terminal sends most keys as their character, and the others as escape sequences (xterm's:
// CSI A for Up, CSI 15 ~ for F5, CSI 1 ; 5 A for Ctrl+Up, ESC x for Alt+x). The Escape key
// alone sends a lone ESC: it is told from the start of a sequence by a short wait, as a
// sequence's bytes arrive together.
#include "display/terminal/terminal.h"
#include "platform/platform.h"

namespace {

constexpr char kEsc = '\x1b';
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;  // xterm's modifier parameter, less one

struct TExtendedKey {
  uint8_t nPlain, nCtrl;  // DOS scan codes
};
constexpr TExtendedKey kUp{0x48, 0x8D}, kDown{0x50, 0x91}, kLeft{0x4B, 0x73}, kRight{0x4D, 0x74},
    kHome{0x47, 0x77}, kEnd{0x4F, 0x75}, kPageUp{0x49, 0x84}, kPageDown{0x51, 0x76},
    kInsert{0x52, 0x92}, kDelete{0x53, 0x93};

// Scan codes of the letters a..z, for Alt with a letter.
constexpr uint8_t kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

void Extended(int scanCode, std::vector<int>* pCodes) {
  pCodes->push_back(0);
  pCodes->push_back(scanCode);
}

void Navigation(const TExtendedKey& key, int mods, std::vector<int>* pCodes) {
  Extended((mods & kCtrl) ? key.nCtrl : key.nPlain, pCodes);
}

// F1..F12 as n = 0..11.
void FunctionKey(int n, int mods, std::vector<int>* pCodes) {
  if (n >= 10) {
    const int base = mods & kAlt ? 0x8B : mods & kCtrl ? 0x89 : mods & kShift ? 0x87 : 0x85;
    return Extended(base + (n - 10), pCodes);
  }
  Extended((mods & kAlt ? 0x68 : mods & kCtrl ? 0x5E : mods & kShift ? 0x54 : 0x3B) + n, pCodes);
}

// One character's code: Enter 13, Backspace 8 (terminals send DEL for it), Tab 9, printable
// ASCII and Ctrl with a letter as themselves; the rest of the character set is not DOS's.
void Character(unsigned char c, std::vector<int>* pCodes) {
  if (c == 127) return pCodes->push_back(8);
  if (c == 0 || c >= 0x80) return;
  pCodes->push_back(c);
}

// A final byte after SS3 (ESC O) or CSI with no number, A..D, H, F, P..S.
bool Letter(char final, int mods, std::vector<int>* pCodes) {
  switch (final) {
    case 'A': Navigation(kUp, mods, pCodes); return true;
    case 'B': Navigation(kDown, mods, pCodes); return true;
    case 'C': Navigation(kRight, mods, pCodes); return true;
    case 'D': Navigation(kLeft, mods, pCodes); return true;
    case 'H': Navigation(kHome, mods, pCodes); return true;
    case 'F': Navigation(kEnd, mods, pCodes); return true;
    case 'P': case 'Q': case 'R': case 'S': FunctionKey(final - 'P', mods, pCodes); return true;
    case 'M': pCodes->push_back(kKeyEnter); return true;  // the keypad's Enter
  }
  return false;
}

// A whole CSI sequence: parameters and final byte. Replies and reports are no keys.
void Csi(std::string_view params, char final, std::vector<int>* pCodes) {
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return;  // private: ?, <, >, =
  int numbers[2] = {0, 0}, count = 0;
  for (char c : params) {
    if (c == ';') {
      if (++count >= 2) break;
    } else if (c >= '0' && c <= '9' && numbers[count] < 1000) {
      numbers[count] = numbers[count] * 10 + (c - '0');
    }
  }
  const int mods = numbers[1] > 1 ? numbers[1] - 1 : 0;
  if (final == 'Z') return Extended(0x0F, pCodes);  // Shift+Tab
  if (final != '~') {
    Letter(final, mods, pCodes);
    return;
  }
  switch (numbers[0]) {
    case 1: case 7: return Navigation(kHome, mods, pCodes);
    case 2: return Navigation(kInsert, mods, pCodes);
    case 3: return Navigation(kDelete, mods, pCodes);
    case 4: case 8: return Navigation(kEnd, mods, pCodes);
    case 5: return Navigation(kPageUp, mods, pCodes);
    case 6: return Navigation(kPageDown, mods, pCodes);
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(numbers[0] - 11, mods, pCodes);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(numbers[0] - 12, mods, pCodes);
    case 23: case 24: return FunctionKey(numbers[0] - 13, mods, pCodes);
  }
}

// Decodes the escape sequence at the start of s (s[0] is ESC). Returns the bytes it took, or 0
// when it is not complete yet.
size_t Sequence(std::string_view s, std::vector<int>* pCodes) {
  if (s.size() < 2) return 0;
  const char kind = s[1];
  if (kind == '[') {
    for (size_t end = 2; end < s.size(); ++end) {
      const unsigned char c = static_cast<unsigned char>(s[end]);
      if (c >= 0x40 && c <= 0x7E) {
        Csi(s.substr(2, end - 2), char(c), pCodes);
        return end + 1;
      }
      if (c < 0x20 || c > 0x3F) return end;  // broken off: drop what came so far
    }
    return 0;
  }
  if (kind == 'O') {
    if (s.size() < 3) return 0;
    Letter(s[2], 0, pCodes);
    return 3;
  }
  if (kind == 'P' || kind == '_' || kind == ']' || kind == '^') {
    // A string the terminal sends (a late reply to a query): up to ST, or BEL after OSC.
    for (size_t end = 2; end < s.size(); ++end) {
      if (s[end] == '\a' && kind == ']') return end + 1;
      if (s[end] == kEsc && end + 1 < s.size() && s[end + 1] == '\\') return end + 2;
    }
    return 0;
  }
  if (kind == kEsc) {
    pCodes->push_back(kKeyEscape);
    return 1;
  }
  // Alt with a key: ESC, then the key's character.
  const unsigned char c = static_cast<unsigned char>(kind);
  if (c >= 'a' && c <= 'z') {
    Extended(kLetterScanCodes[c - 'a'], pCodes);
  } else if (c >= 'A' && c <= 'Z') {
    Extended(kLetterScanCodes[c - 'A'], pCodes);
  } else {
    Character(c, pCodes);
  }
  return 2;
}

}  // namespace

void DecodeKeys(TKeyInput* pInput, std::string_view bytes, int64_t tNowNs, std::vector<int>* pCodes) {
  std::string& s = pInput->sPending;
  const bool waited = !s.empty() && tNowNs - pInput->tEscNs >= kLoneEscapeNs;
  s.append(bytes);
  size_t at = 0;
  while (at < s.size()) {
    if (s[at] != kEsc) {
      Character(static_cast<unsigned char>(s[at++]), pCodes);
      continue;
    }
    const size_t taken = Sequence(std::string_view(s).substr(at), pCodes);
    if (taken > 0) {
      at += taken;
      continue;
    }
    // Not complete. Held bytes that waited long enough (and nothing more came) began with the
    // Escape key itself; the rest is decoded afresh.
    if (waited && bytes.empty()) {
      pCodes->push_back(kKeyEscape);
      ++at;
      continue;
    }
    break;
  }
  const bool wasHolding = !s.empty() && at == 0 && s.size() > bytes.size();
  s.erase(0, at);
  if (s.empty()) {
    pInput->tEscNs = 0;
  } else if (!wasHolding) {
    pInput->tEscNs = tNowNs;
  }
}

int64_t KeyDeadline(const TKeyInput& input) {
  return input.sPending.empty() ? -1 : input.tEscNs + kLoneEscapeNs;
}
