// Recording the shown pictures as an animated GIF, an H.264 MP4 or a lossless MKV.
#pragma once

#include <cstdint>
#include <string>

#include "host/settings.h"
#include "platform/vga/vga.h"

// One recording in progress. Pictures are copied into a short queue and encoded on a thread
// of the recording's own, so the caller waits only when the queue is full.
struct TRecording;

// Starts writing options.sPath (through a temporary name beside it). Null when the file cannot
// be made; the failure is reported.
TRecording* StartRecording(const TRecordOptions& options);
// A picture shown from tNs on. With the queue full it waits for the encoder, or, when
// bWaitWhenFull is false (real time: the picture must not wait), leaves the picture out and
// says so, once. False once the recording has failed (reported once); it then takes nothing more.
bool RecordPicture(TRecording* pRecording, int64_t tNs, const TShownPicture& picture, bool bWaitWhenFull = true);
// The run, or the recording, ends at tEndNs: finishes the file and puts it under its name.
// Frees the recording. False when the file could not be finished (reported once).
bool FinishRecording(TRecording* pRecording, int64_t tEndNs);
// The path the recording is written to.
const std::string& RecordingPath(const TRecording* pRecording);

// The run's recordings as consumers of the shown pictures, in a module of their own.
// Loads the recorder's module: false, with why in *pError, when it cannot be loaded.
bool LoadRecorder(std::string* pError);
// VGASPIN_RECORD's, for the whole run: started at start-up (the capture's outputs), finished at its end.
// After LoadRecorder; a file that cannot be made is an output's failure, reported as such.
void StartRunRecording(const TRecordOptions& options);
