// The PNG encoder's module: libpng, zlib and libdeflate are loaded only when a run writes a picture
// file or draws with kitty's pictures, so that every other run starts without them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/module.h"
#include "platform/vga/vga.h"

inline constexpr const char* kPngModuleFile = "vgaspin-png.so";
// Its one entry (a TModuleEntry): the encoder's record. A program that has the encoder linked in
// (the tests) has the entry itself, and takes its record from there.
inline constexpr const char* kPngModuleEntry = "VgaspinPng";
extern "C" [[gnu::weak]] const void* VgaspinPng(const char* szVersion, size_t nRecordSize);

struct TPngModule {
  // As WritePicturePng (capture/capture.h).
  bool (*WritePicture)(const std::string& path, const TShownPicture& picture, std::string* pError, int aspectX,
                       int aspectY);
  // As EncodeIndexedPng (capture/capture.h).
  bool (*EncodeIndexed)(const std::vector<uint8_t>& rows, int nWidth, int nRows, const uint8_t (*palette)[3],
                        int nColours, std::vector<uint8_t>* pOut);
};
