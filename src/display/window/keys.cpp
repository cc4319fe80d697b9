// The window's keys as DOS gives them: codes for characters, 0 then the scan code for the rest;
// the inspector's keys, and the program's keys held while the model is paused.
#include "display/window/inspector.h"
#include "display/window/window.h"
#include "host/inspect/inspect.h"
#include "platform/platform.h"

namespace sdlwindow {

namespace {

// DOS's extended keys: 0, then the scan code.
struct TExtendedKey {
  SDL_Scancode eKey;
  uint8_t nPlain, nCtrl;  // scan codes; 0 where DOS gives none
};
constexpr TExtendedKey kExtendedKeys[] = {
    {SDL_SCANCODE_UP, 0x48, 0x8D},       {SDL_SCANCODE_DOWN, 0x50, 0x91},
    {SDL_SCANCODE_LEFT, 0x4B, 0x73},     {SDL_SCANCODE_RIGHT, 0x4D, 0x74},
    {SDL_SCANCODE_HOME, 0x47, 0x77},     {SDL_SCANCODE_END, 0x4F, 0x75},
    {SDL_SCANCODE_PAGEUP, 0x49, 0x84},   {SDL_SCANCODE_PAGEDOWN, 0x51, 0x76},
    {SDL_SCANCODE_INSERT, 0x52, 0x92},   {SDL_SCANCODE_DELETE, 0x53, 0x93},
};
// The keypad's keys with Num Lock off are the same keys.
constexpr SDL_Scancode kKeypadKeys[][2] = {
    {SDL_SCANCODE_KP_8, SDL_SCANCODE_UP},     {SDL_SCANCODE_KP_2, SDL_SCANCODE_DOWN},
    {SDL_SCANCODE_KP_4, SDL_SCANCODE_LEFT},   {SDL_SCANCODE_KP_6, SDL_SCANCODE_RIGHT},
    {SDL_SCANCODE_KP_7, SDL_SCANCODE_HOME},   {SDL_SCANCODE_KP_1, SDL_SCANCODE_END},
    {SDL_SCANCODE_KP_9, SDL_SCANCODE_PAGEUP}, {SDL_SCANCODE_KP_3, SDL_SCANCODE_PAGEDOWN},
    {SDL_SCANCODE_KP_0, SDL_SCANCODE_INSERT}, {SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_DELETE},
};
// Scan codes of the letters a..z, for Alt with a letter.
constexpr uint8_t kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

void PushExtended(int scanCode) {
  PushKey(0);
  PushKey(scanCode);
}

}  // namespace

// Keys that are not text, what DOS gives for them. Printable characters come as text input, as
// typed on the user's layout.
void PushDosKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scan = key.keysym.scancode;
  const uint16_t mod = key.keysym.mod;
  const bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT, shift = mod & KMOD_SHIFT;
  const bool enter = scan == SDL_SCANCODE_RETURN || scan == SDL_SCANCODE_KP_ENTER;
  if (scan == SDL_SCANCODE_ESCAPE) return PushKey(kKeyEscape);
  if (enter) return PushKey(ctrl ? 10 : kKeyEnter);
  if (scan == SDL_SCANCODE_BACKSPACE) return PushKey(ctrl ? 127 : 8);
  if (scan == SDL_SCANCODE_TAB) return shift ? PushExtended(0x0F) : PushKey(9);
  if (scan >= SDL_SCANCODE_F1 && scan <= SDL_SCANCODE_F10) {
    const int n = scan - SDL_SCANCODE_F1;
    return PushExtended(alt ? 0x68 + n : ctrl ? 0x5E + n : shift ? 0x54 + n : 0x3B + n);
  }
  SDL_Scancode nav = scan;
  if (!(mod & KMOD_NUM)) {
    for (const auto& pair : kKeypadKeys) {
      if (pair[0] == scan) nav = pair[1];
    }
  }
  for (const TExtendedKey& extended : kExtendedKeys) {
    if (extended.eKey != nav) continue;
    const int code = ctrl ? extended.nCtrl : extended.nPlain;
    if (code) PushExtended(code);
    return;
  }
  if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z && !(mod & KMOD_RALT)) {
    const SDL_Keycode letter = key.keysym.sym;  // the layout's letter, not the key's place
    if (letter >= SDLK_a && letter <= SDLK_z) {
      if (ctrl && !alt) return PushKey(int(letter - SDLK_a) + 1);
      if (alt && !ctrl) return PushExtended(kLetterScanCodes[letter - SDLK_a]);
    }
  }
}

void PushDosText(const SDL_TextInputEvent& text) {
  // Ctrl and Alt with a letter were taken as key presses already.
  const SDL_Keymod mod = SDL_GetModState();
  if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT)) return;
  if ((mod & KMOD_LALT) && !(mod & KMOD_CTRL)) return;
  for (const char* c = text.text; *c; ++c) {
    const unsigned char ch = static_cast<unsigned char>(*c);
    if (ch >= 0x20 && ch < 0x7F) PushKey(ch);  // the character set's common part only
  }
}

namespace {

// The program's keys typed while the model is paused wait here, in order, until it runs again.
struct TWaitingKey {
  bool bText;
  SDL_KeyboardEvent key;
  SDL_TextInputEvent text;
};
constexpr int kWaitingKeys = 64;
TWaitingKey gaWaitingKeys[kWaitingKeys];
int gnWaitingKeys;

}  // namespace

void KeepWaitingKey(const SDL_KeyboardEvent& key) {
  if (gnWaitingKeys < kWaitingKeys) gaWaitingKeys[gnWaitingKeys++] = {false, key, {}};
}

void KeepWaitingText(const SDL_TextInputEvent& text) {
  if (gnWaitingKeys < kWaitingKeys) gaWaitingKeys[gnWaitingKeys++] = {true, {}, text};
}

void ResumeModel() {
  PauseModel(false);
  MarkInspectorStale();
  for (int i = 0; i < gnWaitingKeys; ++i) {
    if (gaWaitingKeys[i].bText) {
      PushDosText(gaWaitingKeys[i].text);
    } else {
      PushDosKey(gaWaitingKeys[i].key);
    }
  }
  gnWaitingKeys = 0;
}

static void Pause() {
  PauseModel(true);
  MarkInspectorStale();
}

// The inspector's keys: F1 opens and closes it, F2 pauses and resumes the model, F3 and F4 step
// it by one retrace or one page flip (pausing it first). True when the key was one of them.
bool InspectorKey(const SDL_KeyboardEvent& key) {
  switch (key.keysym.scancode) {
    case SDL_SCANCODE_F1:
      if (!key.repeat) ToggleInspector();
      return true;
    case SDL_SCANCODE_F2:
      if (key.repeat) return true;
      if (ModelPaused()) {
        ResumeModel();
      } else {
        Pause();
      }
      return true;
    case SDL_SCANCODE_F3:
    case SDL_SCANCODE_F4:
      if (!ModelPaused()) Pause();
      if (key.keysym.scancode == SDL_SCANCODE_F3) {
        StepRetrace();
      } else {
        StepFlip();
      }
      return true;
    default:
      return false;
  }
}

}  // namespace sdlwindow
