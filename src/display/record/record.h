// Recording the shown pictures as an animated GIF, an H.264 MP4 or a lossless MKV.
#pragma once

#include <cstdint>
#include <string>

#include "look/look.h"
#include "platform/vga/vga.h"

enum class ERecordFormat { Gif, Mp4, Mkv };

// What VGASPIN_RECORD, VGASPIN_RECORD_SCALE and VGASPIN_RECORD_QUALITY ask for.
struct TRecordOptions {
  std::string sPath;                // the file to write
  ERecordFormat eFormat = ERecordFormat::Gif;
  bool bNative = false;             // the picture's own size (the GIF's aspect byte says its shape)
  int nWidth = 0, nHeight = 0;      // another size; 0 for the format's default
  int nQuality = -1;                // MP4: x264's constant rate factor 0..51; -1 for the default
  ELook eLook = ELook::Sharp;       // VGASPIN_RECORD_LOOK: MP4 only, the CRT look computed here
};

// Reads the settings' values (null when unset). False with a message in *pError when a value
// cannot be used: an extension that names no format, a size the format cannot take.
bool ParseRecordOptions(const char* szPath, const char* szScale, const char* szQuality, TRecordOptions* pOptions,
                        std::string* pError);
// The format an extension names (".gif", ".mp4", ".mkv"), false for any other.
bool RecordFormatOfPath(const std::string& path, ERecordFormat* pFormat);
const char* RecordExtension(ERecordFormat format);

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
// VGASPIN_RECORD's, for the whole run: started by the host at start-up, finished at its end.
// After LoadRecorder; a file that cannot be made is an output's failure, reported as such.
void StartRunRecording(const TRecordOptions& options);
// The window's: starts a recording to vgaspin-NNNN, a name no file has yet, in the format and
// size of `options` (its path aside), from pShown (the picture on the screen now, or null) on;
// or stops the one running. The name goes to standard error, as does why there is none.
void ToggleNumberedRecording(const TRecordOptions& options, const TShownPicture* pShown);
