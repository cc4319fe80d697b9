// The run on this computer as the display back ends, the tests and the benchmarks see it.
#pragma once

#include <cstdint>
#include <vector>

#include "host/settings.h"
#include "platform/dos/dos.h"
#include "platform/hooks.h"
#include "platform/vga/vga.h"

// Power-on state: a machine in text mode, memory and DAC zero, virtual clock at 0, the headless
// display without trace or capture, the host's hooks in place. Tests call it between cases.
void ResetMachine();

// Virtual or real time since the start, in nanoseconds, and the retrace schedule.
int64_t NowNs();
uint64_t RetraceCount();        // retraces begun since the start
int64_t NextRetraceStartNs();
bool InRetrace();
// Moves time on to t: runs every retrace start on the way (trace, the picture's consumers), then
// the display's wait (a real-time display sleeps until t, a headless one just sets the clock).
void AdvanceTo(int64_t tNs);

// The virtual time after which a headless run stops (VGASPIN_TIMEOUT; 600 s after a reset).
void SetVirtualTimeLimit(int64_t tNs);

// A log of the port and memory traffic, for tests that check the exact writes.
void StartIoLog();
std::vector<TIoEvent> StopIoLog();
