// What the platform's chip blocks share among themselves and nobody else needs.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

// The I/O log of the tests; the hot paths test one flag.
extern bool gbIoLogOn;
void LogIo(EIoKind kind, uint32_t address, uint32_t value, uint32_t count = 0);

// Chip blocks' power-on and BIOS programming.
void ResetDac();
void ResetMemory();
void ResetClock();
void ResetConsole();
void ResetRegistersToText();  // the registers and palette of text mode, without a mode set
void UpdateWriteMask();       // after the Map Mask or Memory Mode changed
uint8_t ReadDacData();
void WriteDacData(uint8_t value);
uint8_t ReadInputStatus1();

// Trace (VGASPIN_TRACE): JSON Lines, written as the events happen.
bool OpenTrace(const std::string& path, std::string* pError);
void CloseTrace();
bool TraceOn();
void TraceMode(uint8_t mode);
void TraceShow(int64_t tNs, uint64_t retrace, uint16_t start, int rows, const uint8_t (*dac)[3]);
void TraceKey(int code);
void TraceDelay(uint32_t ms);
void TraceOut(const std::string& text);
void TraceExit(int status);

// Capture (VGASPIN_CAPTURE): a PNG at every retrace whose picture changed.
bool OpenCapture(const std::string& dir, std::string* pError);
void CloseCapture();
bool CaptureOn();
void CapturePicture(uint64_t retrace, const TShownPicture& picture);

// Settings read from the environment by StartMachine.
struct TSettings {
  std::vector<TKeyEvent> vKeys;
  int64_t tTimeoutNs;
  std::string sTerminalDrawing;  // VGASPIN_TERMINAL: sixel, kitty, blocks, or empty to ask the terminal
};
extern TSettings gSettings;

// Keys from the script whose time has come move into the key queue.
void FeedScriptedKeys(int64_t tNowNs);

// The clock.
extern volatile std::sig_atomic_t gbInterruptRequested;  // set by SIGINT and SIGTERM
void CatchUpClock();  // a real-time clock runs the retraces that came due
void RestartFrame();  // the display begins a new frame at line 0 now
