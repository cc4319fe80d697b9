// The terminal display's parts: what the terminal can do, its keys, its three ways of drawing.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"

// ---- what the terminal can do (detect.cpp) ----

enum class ETerminalDrawing { Sixel, Kitty, Blocks };

struct TTerminalAbilities {
  bool bAnswered = false;    // the device attributes came back: every reply before them is in
  bool bSixel = false;       // 4 among the primary device attributes
  bool bKitty = false;       // the kitty graphics query was answered OK
  bool bKittyFrames = false; // ... and so was an edit of an image's frame (its animation protocol)
  bool bTrueColour = false;  // 24-bit colour: COLORTERM, tmux, or the terminal read back such a colour
  int nCellWidth = 0, nCellHeight = 0;      // pixels of one cell; 0 where unknown
  int nWindowWidth = 0, nWindowHeight = 0;  // pixels of the text area; 0 where unknown
  bool bTmuxPassthrough = false;  // inside tmux: graphics strings wrapped in its passthrough
};

// The queries sent to learn the abilities; the primary device attributes come last, as every
// terminal answers them and answers in order.
extern const char kTerminalQueries[];
// Reads the terminal's replies to kTerminalQueries out of `bytes` into *pAbilities; bytes that
// are no reply (keys typed meanwhile) go to *pRest.
void ParseTerminalReplies(std::string_view bytes, TTerminalAbilities* pAbilities, std::string* pRest);
// Sends the queries to fdOut and reads the replies from fdIn until the device attributes came
// or timeoutMs passed. Typed keys go to *pRest.
TTerminalAbilities QueryTerminal(int fdIn, int fdOut, int timeoutMs, std::string* pRest);
// Best first: sixel, kitty, blocks; inside tmux blocks, which pass through it reliably.
ETerminalDrawing ChooseDrawing(const TTerminalAbilities& abilities, bool bInsideTmux);

// Whether tmux passes graphics on to the terminal outside it (its allow-passthrough option).
enum class ETmuxPassthrough { NotInTmux, Allowed, Off };
// The way of drawing for what was asked (VGASPIN_TERMINAL: "", "sixel", "kitty" or "blocks"),
// what the terminal answered, COLORTERM and tmux. A forced way the terminal said it lacks gives
// blocks and a notice to say once; inside tmux sixel and kitty go through its passthrough where
// it is allowed, and are refused (sRefusal) where it is not.
struct TDrawingChoice {
  ETerminalDrawing eDrawing = ETerminalDrawing::Blocks;
  bool bTmuxPassthrough = false;
  bool bTrueColour = false;  // COLORTERM=truecolor or 24bit, tmux, or the colour read back
  // Kitty: frames edited in place, where the terminal answered so, or kitty was asked for and
  // nothing answered (the user knows the terminal).
  bool bKittyFrames = false;
  std::string sNotice;       // "" when there is nothing to say
  std::string sRefusal;      // "" unless the asked way cannot be had at all
};
TDrawingChoice DecideDrawing(const TTerminalAbilities& abilities, const std::string& asked, const char* szColorTerm,
                             ETmuxPassthrough tmux);
// Wraps every DCS and APC string of `in` (sixel, kitty graphics) in tmux's passthrough, which
// hands it to the terminal outside: ESC P tmux; the string with each ESC doubled, ST.
void WrapForTmux(std::string_view in, std::string* pOut);

// Appends value in decimal, as the parameters of an escape sequence are written.
void AppendNumber(std::string* pOut, unsigned value);

// ---- the terminal's size and where the picture goes (layout.cpp) ----

struct TTerminalSize {
  int nCols = 80, nRows = 24;
  int nCellWidth = 10, nCellHeight = 20;  // pixels; a guess of 1:2 where the terminal tells none
};
// What a picture can use of a terminal: larger reports are capped to it.
inline constexpr int kMaxTerminalCols = 640, kMaxTerminalRows = 400;
inline constexpr int kMaxTerminalPixelsAcross = 7680, kMaxTerminalPixelsDown = 4320;
// Columns and rows from TIOCGWINSZ on fd; cell pixels from it, else from the abilities; each
// capped at what a picture can use.
TTerminalSize ReadTerminalSize(int fd, const TTerminalAbilities& abilities);

// A rectangle of cells, 0-based.
struct TCellArea {
  int nCol, nRow, nCols, nRows;
};
// The largest 4:3 area (by the cells' pixel shape) within nRows rows, centred.
TCellArea PictureCells(const TTerminalSize& size, int nRows);

// ---- drawing (blocks.cpp, sixel.cpp, kitty.cpp) ----

// A way of drawing. Layout is told the size before the first picture and after every change;
// Draw appends what shows the picture to *pOut, in the terminal's own escape sequences; Finish
// appends what takes the picture away before the terminal is handed back.
struct TTerminalDrawer {
  const char* szName;
  bool (*Layout)(const TTerminalSize& size, std::string* pError);
  void (*Draw)(const TShownPicture& picture, std::string* pOut);
  void (*Finish)(std::string* pOut);
};
extern const TTerminalDrawer gBlocksDrawer;
extern const TTerminalDrawer gSixelDrawer;
extern const TTerminalDrawer gKittyDrawer;
const TTerminalDrawer& Drawer(ETerminalDrawing drawing);

// Kitty: whether the terminal edits an image's frame in place (then only what changed is sent).
void SetKittyFrames(bool bFrames);
// Blocks: 24-bit colours, or the nearest of the 256-colour codes where false.
void SetBlocksTrueColour(bool bTrueColour);
// The xterm 256-colour code nearest to a colour (the 6x6x6 cube and the grey ramp).
int NearestColourCode(int r, int g, int b);
// Sixel drawing is a module of its own (libsixel): loaded here, false with why in *pError when
// it cannot be. gSixelDrawer hands every call on to the module's once loaded.
bool LoadSixelDrawer(std::string* pError);
// An nWidth x nRows picture as an indexed PNG in memory: the capture's pixels and palette.
bool EncodePicturePng(const TShownPicture& picture, std::vector<uint8_t>* pOut);

// ---- the terminal's mode (tty.cpp) ----

// Raw input without echo, the alternate screen, no cursor, no line wrap; the terminal's own
// state is put back by LeaveTerminal, at exit, and on a signal that ends the run.
bool EnterTerminal(int fdControl, std::string* pError);
// The alternate screen, cleared, without cursor or line wrap.
void TakeScreen();
// Takes the picture away (finish: the drawer's bytes) and gives the terminal back as it was.
void LeaveTerminal(const std::string& finish);
bool TerminalEntered();
// The writer's picture is written only in part (true) or whole (false): the way out ends a
// picture cut short, and only one.
void SetPictureCutShort(bool bCutShort);
// A resize happened since the last call.
bool TakeResize();
// A resize happened that TakeResize has not taken yet.
bool ResizePending();
// The writer's wake-up: a byte here after a resize, a new picture or a stop.
int WakeFd();
void Wake();

// ---- keys (keys.cpp) ----

// The bytes typed, turned into DOS key codes. An ESC with nothing after it is held for a short
// wait: an escape sequence's bytes come together, a lone Escape key does not.
struct TKeyInput {
  std::string sPending;  // bytes of a sequence not complete yet
  int64_t tEscNs = 0;    // when a lone ESC began to wait
};
inline constexpr int64_t kLoneEscapeNs = 30 * 1000000;
// Decodes the bytes that came at tNowNs; codes go to *pCodes.
void DecodeKeys(TKeyInput* pInput, std::string_view bytes, int64_t tNowNs, std::vector<int>* pCodes);
// When the held bytes must be decided by (a lone ESC), or -1.
int64_t KeyDeadline(const TKeyInput& input);

// ---- the writer thread (writer.cpp) ----

// Starts the thread that sends what the terminal did not take at once to fd with the drawer;
// the newest picture waits while one is being sent, older ones are dropped.
bool StartWriter(int fd, const TTerminalDrawer& drawer, const TTerminalAbilities& abilities, std::string* pError);
// A new picture: drawn and written at once where nothing is being sent and the drawing is quick,
// the rest left to the thread; else it waits for the thread, in place of any older one not yet sent.
void OfferToWriter(const TShownPicture& picture);
// Stops the thread: a picture half sent is abandoned (the terminal's state is reset after).
void StopWriter();
// Bytes and pictures sent since the start, for the figures.
uint64_t BytesWritten();
