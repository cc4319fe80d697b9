// Indexed PNG pictures of the screen, in a module of their own (see png_module.h): the capture's
// files with libpng, kitty's pictures with libdeflate.
#include <libdeflate.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "capture/png_module.h"
#include "host/output_file.h"

namespace {

// libpng's output through the checked writes: the first failure keeps its reason and stops
// the encoder.
struct TPngSink {
  TOutputFile* pFile;
  std::string reason;
};

void WritePngData(png_structp png, png_bytep data, png_size_t n) {
  auto* sink = static_cast<TPngSink*>(png_get_io_ptr(png));
  if (!WriteOutputFile(sink->pFile, data, n, &sink->reason)) png_error(png, "write");
}

void FlushPngData(png_structp) {}  // the file is flushed once, when it is committed

// libpng's errors end the picture, said once by the caller; libpng itself says nothing.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

bool WritePicture(const std::string& path, const TShownPicture& picture, std::string* pError, int aspectX,
                  int aspectY) {
  TOutputFile file;
  if (!OpenOutputFile(path, &file, pError)) return false;
  TPngSink sink{&file, ""};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    AbandonOutputFile(&file);
    *pError = sink.reason.empty() ? "the PNG encoder failed" : sink.reason;
    return false;
  }
  png_set_write_fn(png, &sink, WritePngData, FlushPngData);
  png_set_compression_level(png, 1);  // a run captures hundreds of pictures: speed over size
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, png_uint_32(picture.nWidth), png_uint_32(picture.nRows), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i].red = WidenLevel(picture.pDac[i][0]);
    colours[i].green = WidenLevel(picture.pDac[i][1]);
    colours[i].blue = WidenLevel(picture.pDac[i][2]);
  }
  png_set_PLTE(png, info, colours, 256);
  if (aspectX > 0 && aspectY > 0) {
    // pHYs counts pixels per unit: a pixel wider than tall has fewer of them across.
    const int g = std::gcd(aspectX, aspectY);
    png_set_pHYs(png, info, png_uint_32(aspectY / g), png_uint_32(aspectX / g), PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(png, info);
  for (int y = 0; y < picture.nRows; ++y) {
    png_write_row(png, const_cast<png_bytep>(picture.pPixels + size_t(y) * picture.nWidth));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return CommitOutputFile(&file, pError);
}

// kitty's pictures, 35 a second: libdeflate's level 1, a little smaller than zlib's level 1 and
// over twice as fast on them, its compressor kept from picture to picture.
struct TFreeCompressor {
  void operator()(libdeflate_compressor* p) const { libdeflate_free_compressor(p); }
};
std::unique_ptr<libdeflate_compressor, TFreeCompressor> gpCompressor;

void PutBig32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// A PNG chunk at *pOut's end whose data is the nSize bytes already there after its length and
// type (8 bytes left for them): the length and type put in, the CRC of type and data after.
void CloseChunk(std::vector<uint8_t>* pOut, size_t nAt, const char* szType, size_t nSize) {
  uint8_t* chunk = pOut->data() + nAt;
  PutBig32(chunk, uint32_t(nSize));
  std::memcpy(chunk + 4, szType, 4);
  const uint32_t crc = uint32_t(libdeflate_crc32(0, chunk + 4, nSize + 4));
  pOut->resize(nAt + 8 + nSize + 4);
  PutBig32(pOut->data() + nAt + 8 + nSize, crc);
}

void AppendChunk(std::vector<uint8_t>* pOut, const char* szType, const uint8_t* pData, size_t nSize) {
  const size_t at = pOut->size();
  pOut->resize(at + 8 + nSize);
  if (nSize) std::memcpy(pOut->data() + at + 8, pData, nSize);
  CloseChunk(pOut, at, szType, nSize);
}

bool EncodeIndexed(const std::vector<uint8_t>& rows, int nWidth, int nRows, const uint8_t (*palette)[3], int nColours,
                   std::vector<uint8_t>* pOut) {
  if (!gpCompressor) gpCompressor.reset(libdeflate_alloc_compressor(1));
  if (!gpCompressor) return false;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  pOut->assign(kSignature, kSignature + sizeof kSignature);
  uint8_t header[13] = {};
  PutBig32(header, uint32_t(nWidth));
  PutBig32(header + 4, uint32_t(nRows));
  header[8] = 8, header[9] = 3;  // 8 bits, indexed; deflate, no filter, no interlace: 0
  AppendChunk(pOut, "IHDR", header, sizeof header);
  AppendChunk(pOut, "PLTE", palette[0], size_t(nColours) * 3);
  const size_t bound = libdeflate_zlib_compress_bound(gpCompressor.get(), rows.size());
  const size_t at = pOut->size();
  pOut->resize(at + 8 + bound);
  const size_t size =
      libdeflate_zlib_compress(gpCompressor.get(), rows.data(), rows.size(), pOut->data() + at + 8, bound);
  if (size == 0) return false;  // not for want of room: the bound is libdeflate's own
  CloseChunk(pOut, at, "IDAT", size);
  AppendChunk(pOut, "IEND", nullptr, 0);
  return true;
}

const TPngModule kPngModule = {WritePicture, EncodeIndexed};

}  // namespace

extern "C" [[gnu::visibility("default")]] const void* VgaspinPng(const char* szVersion, size_t nRecordSize) {
  return ModuleRecord<VgaspinPng>(kPngModule, VGASPIN_VERSION, szVersion, nRecordSize);
}
