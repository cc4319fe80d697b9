// The recorder's encoders, found by the names the formats' rows give (capture/formats.cpp): a
// new format's encoder is its own file and one more entry here.
#include <cstring>

#include "capture/encoder.h"

namespace {

const TRecordEncoder* const kEncoders[] = {&gGifEncoder, &gMp4Encoder, &gMkvEncoder};

}  // namespace

const TRecordEncoder* RecordEncoderOf(const TRecordFormat& format) {
  for (const TRecordEncoder* encoder : kEncoders) {
    if (std::strcmp(encoder->szName, format.szEncoder) == 0) return encoder;
  }
  return nullptr;
}
