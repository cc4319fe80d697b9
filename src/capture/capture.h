// What the displays may ask of the capture: a picture as a PNG file, a numbered name for it,
// and the window's recordings. The only header of src/capture/ that a display includes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/settings.h"
#include "platform/vga/vga.h"

// Writes the picture as an 8-bit indexed PNG, one pixel per VGA pixel, palette from its DAC
// (levels widened to 8 bits). With aspect numbers given, adds a pHYs chunk with that pixel
// aspect (x:y). False with a message in *pError when the file cannot be written.
bool WritePicturePng(const std::string& path, const TShownPicture& picture, std::string* pError,
                     int aspectX = 0, int aspectY = 0);

// The nWidth x nRows pixels of rows (each row after its filter byte, 0) with the nColours entries
// of palette as an indexed PNG of 8 bits a pixel in *pOut: kitty's pictures, made fast rather than
// small. False where the encoder cannot be had.
bool EncodeIndexedPng(const std::vector<uint8_t>& rows, int nWidth, int nRows, const uint8_t (*palette)[3],
                      int nColours, std::vector<uint8_t>* pOut);

// Loads the PNG encoder (a module of the program) if it is not yet: false with why in *pError.
// The functions above load it when first called; a display that needs it says so at its start.
bool LoadPngEncoder(std::string* pError);

// vgaspin-0001 and on with the extension, in the current folder, as screenshots and the
// window's recordings are named: the first name no file has, created empty at once (0644 less
// the umask) so that nothing overwrites. False with the reason in *pError.
bool CreateNumberedFile(const char* szExtension, std::string* pName, std::string* pError);

// The window's: starts a recording to vgaspin-NNNN, a name no file has yet, in the format and
// size of `options` (its path aside), from pShown (the picture on the screen now, or null) on;
// or stops the one running. The name goes to standard error, as does why there is none.
void ToggleNumberedRecording(const TRecordOptions& options, const TShownPicture* pShown);
