// Pictures of the modelled screen as indexed PNG files.
#pragma once

#include <string>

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
