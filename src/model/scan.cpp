// The object file's patterns on its bytes in memory: fscanf's matching without its per-byte
// stream calls, which cost most of the start-up.
#include "model/scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cstdlib>
#include <cstring>

namespace {

// The bytes of the file in memory at once: a few pages, refilled as the matching moves on (the
// bundled object is 126 KB, each page of memory a process touches costs it about 2 µs).
constexpr size_t kWindow = 16 << 10;
// A number longer than this is left to fscanf.
constexpr size_t kLongestNumber = 64;

using scan_detail::ENumber;
using scan_detail::IsSpace;
using scan_detail::kByteClasses;
bool IsDigit(char c) { return scan_detail::IsDigitByte(c); }
bool IsMoreOfANumber(char c) { return kByteClasses.na[uint8_t(c)] & scan_detail::kMoreOfANumber; }

// The bytes in memory end in a 0 that is neither white space nor a digit nor any literal of a
// pattern, so that the runs of those stop at the end without a test of the position.

// Exact powers of ten in a float: 10^10 = 2^10 x 5^10, and 5^10 < 2^24.
constexpr float kaPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr int kLargestExactPower = 10;

}  // namespace

namespace scan_detail {

// %f at data[*pAt] (not white space, not the end): [sign] digits [. digits] or [sign] . digits,
// then an exponent e[sign]digits or none, followed by a byte that cannot continue a number; its
// value is strtof's of those bytes, as fscanf's. Infinities, NaNs, hex and anything fscanf would
// read only in part are left to fscanf.
ENumber ReadFloat(const char* p, size_t size, size_t* pAt, float* pValue) {
  const size_t from = *pAt;
  size_t k = from;
  const bool negative = p[k] == '-';
  if (p[k] == '-' || p[k] == '+') ++k;
  // The digits as one integer (it wraps beyond 19 digits, when it is not used) and the power of
  // ten that scales it.
  uint64_t digits = 0;
  const size_t whole = k;
  while (IsDigit(p[k])) digits = digits * 10 + unsigned(p[k++] - '0');
  size_t count = k - whole;
  int scale = 0;
  if (p[k] == '.') {
    const size_t fraction = ++k;
    while (IsDigit(p[k])) digits = digits * 10 + unsigned(p[k++] - '0');
    count += k - fraction;
    scale = -int(k - fraction);
  }
  if (k == size) return ENumber::kCut;
  if (count == 0) return ENumber::kOther;
  if (p[k] == 'e' || p[k] == 'E') {
    ++k;
    const bool down = p[k] == '-';
    if (p[k] == '-' || p[k] == '+') ++k;
    const size_t exponent = k;
    int power = 0;
    while (IsDigit(p[k])) {
      if (power < 10000) power = power * 10 + (p[k] - '0');  // beyond, the float is 0 or infinite
      ++k;
    }
    if (k == size) return ENumber::kCut;
    if (k == exponent) return ENumber::kOther;
    scale += down ? -power : power;
  }
  // A byte that fscanf might take as more of the number: left to fscanf.
  if (IsMoreOfANumber(p[k])) return ENumber::kOther;
  const size_t length = k - from;
  if (length >= kLongestNumber) return ENumber::kOther;
#if FLT_EVAL_METHOD == 0
  // Digits that make an integer a float holds exactly, scaled by an exact power of ten: one
  // correctly rounded multiplication or division gives the float nearest the decimal, which is
  // strtof's result (in the default rounding to nearest, which the program never changes). Every
  // number a mesh file usually has ("-113.060") takes this way.
  if (count <= 19 && digits < (uint64_t(1) << 24) && scale >= -kLargestExactPower &&
      scale <= kLargestExactPower) {
    const float value = scale < 0 ? float(digits) / kaPowersOfTen[-scale] : float(digits) * kaPowersOfTen[scale];
    *pValue = negative ? -value : value;
    *pAt = k;
    return ENumber::kRead;
  }
#endif
  // from_chars rounds as strtof does, to nearest even, without a copy; it takes no plus sign,
  // and a value beyond the float's range (infinite, or below the least subnormal but not zero)
  // it leaves to strtof, whose result is the one fscanf gives.
  const char* first = p + from;
  if (*first == '+') ++first;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  float value;
  const std::from_chars_result got = std::from_chars(first, p + k, value);
  if (got.ec == std::errc() && got.ptr == p + k) {
    *pValue = value;
  } else
#else
  // A C++ library without from_chars for floats (the browser build's) copies and calls strtof.
  (void)first;
#endif
  {
    char text[kLongestNumber];
    std::memcpy(text, p + from, length);
    text[length] = '\0';
    *pValue = std::strtof(text, nullptr);
  }
  *pAt = k;
  return ENumber::kRead;
}

}  // namespace scan_detail

namespace {

// More of the file into memory after the bytes not yet matched; false when nothing more can be
// had that way (the window is full of them, or the read failed).
bool Refill(TPatternSource* s) {
  const size_t rest = s->nSize - s->nAt;
  if (rest == s->nCapacity) return false;
  std::memmove(s->pData.get(), s->pData.get() + s->nAt, rest);
  s->nBase += long(s->nAt);
  s->nAt = 0;
  s->nSize = rest;
  const size_t room = s->nCapacity - rest;
  const size_t got = std::fread(s->pData.get() + rest, 1, room, s->pFile);
  if (std::ferror(s->pFile)) return false;
  s->nSize += got;
  s->pData.get()[s->nSize] = '\0';  // the end's mark
  s->bFileEnd = got < room;
  return true;
}

// From here on, fscanf itself on the file, from where the matching in memory stopped.
bool HandToStream(TPatternSource* s) {
  s->pData.reset();
  std::clearerr(s->pFile);
  if (std::fseek(s->pFile, s->nStart + s->nBase + long(s->nAt), SEEK_SET) != 0) return false;
  s->pStream = s->pFile;
  return true;
}

}  // namespace

void OpenPatternSource(FILE* file, TPatternSource* pSource) {
  *pSource = TPatternSource{file, file, nullptr, 0, 0, 0, 0, 0, false, false};
  struct stat info;
  const int fd = fileno(file);
  const long start = std::ftell(file);
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || start < 0) {
    return;  // scanned on its stream
  }
  // A small file whole (and one byte more, to see its end), a larger one a window at a time.
  const size_t expected = size_t(info.st_size > start ? info.st_size - start : 0) + 1;
  const size_t capacity = std::min(expected, kWindow);
  pSource->pData.reset(static_cast<char*>(::operator new(capacity + 1, std::nothrow)));
  if (!pSource->pData) return;  // no room: scanned on its stream
  pSource->nCapacity = capacity;
  pSource->nStart = start;
  pSource->pData.get()[0] = '\0';
  if (!Refill(pSource)) {
    // The read failed: the stream from where it began.
    pSource->pData.reset();
    if (std::fseek(file, start, SEEK_SET) == 0) std::clearerr(file);
    return;
  }
  pSource->pStream = nullptr;
}

void ClosePatternSource(TPatternSource* pSource) {
  pSource->pData.reset();
  pSource->pStream = nullptr;
}

scan_detail::ENext scan_detail::Settle(TPatternSource* pSource, const TMatch& match) {
  if (match.bEnd && !pSource->bFileEnd) {
    // The matching looked at the end of the bytes in memory and the file goes on: the pattern
    // again with more of them.
    if (Refill(pSource)) return ENext::kAgain;
  } else if (!match.bOther && !match.bCut) {
    pSource->nAt = match.nAt;
    pSource->bEnd = pSource->bEnd || match.bEnd;
    return ENext::kDone;
  }
  if (HandToStream(pSource)) return ENext::kStream;
  pSource->bEnd = true;
  return ENext::kFailed;
}

bool PatternSourceAtEnd(const TPatternSource& source) {
  return source.pStream ? std::feof(source.pStream) != 0 : source.bEnd;
}

long PatternSourceOffset(const TPatternSource& source) {
  if (!source.pStream) return source.nBase + long(source.nAt);
  const long at = std::ftell(source.pStream);
  return at < 0 ? -1 : at - source.nStart;
}

std::string PatternSourceText(TPatternSource* pSource, long from, long to, size_t n) {
  if (from < 0 || to <= from) return "";
  const size_t length = std::min(size_t(to - from), n);
  if (!pSource->pStream && from >= pSource->nBase &&
      size_t(from - pSource->nBase) + length <= pSource->nSize) {
    return std::string(pSource->pData.get() + (from - pSource->nBase), length);
  }
  // Read again from the file, which is left where it was.
  FILE* file = pSource->pFile;
  const long back = std::ftell(file);
  if (back < 0 || std::fseek(file, pSource->nStart + from, SEEK_SET) != 0) return "";
  std::string text(length, '\0');
  text.resize(std::fread(text.data(), 1, length, file));
  std::fseek(file, back, SEEK_SET);
  return text;
}
