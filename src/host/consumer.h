// Everything that consumes shown pictures: the display, the capture, the recorders.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vga/vga.h"

struct TPictureConsumer {
  const char* szName;
  // A retrace began whose picture (graphics mode only) differs from the last one shown:
  // its number since the start, its time in ns since the start, pixels and DAC.
  // Returns false once it has failed (it has said why on stderr, once); it then gets nothing more.
  bool (*Picture)(uint64_t nRetrace, int64_t tNs, const TShownPicture& picture);
  // The run ends (every way out: normal end, failure paths, signals, timeout): flush and
  // close. Returns false when that failed (said once on stderr). A consumer that failed earlier
  // gets this call too, to let go of what it holds.
  bool (*Finish)();
};
void AttachConsumer(const TPictureConsumer& consumer);   // host: from the settings at start-up
void DetachConsumer(const TPictureConsumer& consumer);
// An output could not be written: says "vgaspin: FILE: REASON" once per output on stderr and
// remembers it, so the run's exit status can tell.
void ReportOutputFailure(const std::string& file, const std::string& reason);
bool AnyOutputFailed();

// An output that turns the shown pictures into files, as the host opens it at start-up; each
// step may be null. src/capture/ holds the ordered table.
struct TPictureOutput {
  // Before any output or the display opens: false, with the message the run ends with in
  // *pError, when the run cannot have it.
  bool (*Prepare)(std::string* pError);
  // Before the display opens: attaches the output's consumer when the settings ask for it.
  // False with the message in *pError.
  bool (*Open)(std::string* pError);
  // After the display opened: the picture is on the screen before an output copies it.
  void (*Start)();
  // A machine reset: lets go of what the output holds.
  void (*Reset)();
};
extern const TPictureOutput* const gapPictureOutputs[];
extern const size_t gnPictureOutputs;

// The host's side: a picture for every consumer still working; whether any is attached;
// Finish for every one attached, once (later calls do nothing); all detached without Finish
// (a machine reset).
void OfferPicture(uint64_t nRetrace, int64_t tNs, const TShownPicture& picture);
bool AnyConsumer();
bool FinishConsumers();
void ResetConsumers();
