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

// The model's time since the start, in nanoseconds: virtual, or in a real-time run the real time
// or later (a run between two pictures that show nothing new goes on ahead of the real time,
// up to the next picture that differs, and waits there). And the retrace schedule.
int64_t NowNs();
// The real time since the start, paused time left out: what a real-time display sleeps by.
int64_t RealTimeNs();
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
