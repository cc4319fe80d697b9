// What the displays may ask of the capture: a picture as a PNG file, a numbered name for it,
// and the window's recordings. The only header of src/capture/ that a display includes.
#pragma once

#include <string>

#include "host/settings.h"
#include "platform/vga/vga.h"

// Writes the picture as an 8-bit indexed PNG, one pixel per VGA pixel, palette from its DAC
// (levels widened to 8 bits). With aspect numbers given, adds a pHYs chunk with that pixel
// aspect (x:y). False with a message in *pError when the file cannot be written.
bool WritePicturePng(const std::string& path, const TShownPicture& picture, std::string* pError,
                     int aspectX = 0, int aspectY = 0);

// vgaspin-0001 and on with the extension, in the current folder, as screenshots and the
// window's recordings are named: the first name no file has, created empty at once (0644 less
// the umask) so that nothing overwrites. False with the reason in *pError.
bool CreateNumberedFile(const char* szExtension, std::string* pName, std::string* pError);

// The window's: starts a recording to vgaspin-NNNN, a name no file has yet, in the format and
// size of `options` (its path aside), from pShown (the picture on the screen now, or null) on;
// or stops the one running. The name goes to standard error, as does why there is none.
void ToggleNumberedRecording(const TRecordOptions& options, const TShownPicture* pShown);
