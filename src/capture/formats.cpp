// The ordered table of recording formats: a new format is its own file and one more line here.
#include <cstring>

#include "capture/format.h"

namespace {

const TRecordFormat* const kFormats[] = {&gGifFormat, &gMp4Format, &gMkvFormat};

}  // namespace

const TRecordFormat& RecordFormatOf(const TRecordOptions& options) {
  const char* extension = RecordExtension(options.eFormat);
  for (const TRecordFormat* format : kFormats) {
    if (std::strcmp(format->szExtension, extension) == 0) return *format;
  }
  return *kFormats[0];
}
