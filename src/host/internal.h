// What the host's parts share among themselves and nobody else needs.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

#include "host/consumer.h"
#include "host/host.h"

// Trace (VGASPIN_TRACE): JSON Lines, written as the events happen.
bool OpenTrace(const std::string& path, std::string* pError);
// Finishes the trace and gives it its name; false when that failed (said on stderr). With
// bKeep false the trace is dropped instead.
bool CloseTrace(bool bKeep = true);
bool TraceOn();
void TraceMode(uint8_t mode);
// A retrace's picture: a show event when its mode, start, rows or DAC differ from the last one's.
void TraceShow(int64_t tNs, uint64_t retrace, const TShownPicture& picture);
void ForgetTracedShow();  // the next show event is written whatever the last said
void TraceKey(int code);
void TraceDelay(uint32_t ms);
void TraceOut(const std::string& text);
void TraceExit(int status);
void FlushTrace();

// Keys: the script's, and those the display or the terminal bring.
void ResetScriptedKeys();
void FeedScriptedKeys(int64_t tNowNs);  // keys from the script whose time has come
void PollKeys();
int WaitForKey();

// The clock.
void ResetClock();
void CatchUpClock();  // a real-time clock runs the retraces that came due
void RestartFrame();  // the display begins a new frame at line 0 now
bool PollRetrace();   // an Input Status read: passes its time, tells whether in retrace
void AwaitRetraceBit(bool inside);  // Input Status reads until the retrace bit is inside

// Signals: SIGINT, SIGTERM, SIGHUP or another whose default ends the program asked the run to end (0 for none); handlers installed
// without SA_RESTART, SIGPIPE ignored. EndIfSignalled ends the run, outputs finished, with
// 128 + the signal's number, when one came; every call that a signal can interrupt is
// followed by it.
extern volatile std::sig_atomic_t gnEndingSignal;
void InstallSignalHandlers();
void EndIfSignalled();

// The I/O log's hook.
void LogIoEvent(const TIoEvent& event);

// The machine's hooks onto this host, installed by ResetMachine.
void InstallHooks();
