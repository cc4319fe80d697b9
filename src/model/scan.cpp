// The object file's patterns on its bytes in memory: fscanf's matching without its per-byte
// stream calls, which cost most of the start-up.
#include "model/scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// A file beyond this is scanned on its stream: a mesh file of the largest object is far smaller.
constexpr long kMemoryLimit = 16L << 20;
// A number longer than this is left to fscanf.
constexpr size_t kLongestNumber = 64;

// White space as fscanf sees it in the "C" locale, and the decimal digits, by byte.
enum : uint8_t { kSpaceByte = 1, kDigitByte = 2 };
constexpr struct TByteClasses {
  uint8_t na[256]{};
  constexpr TByteClasses() {
    for (unsigned c : {' ', '\t', '\n', '\v', '\f', '\r'}) na[c] = kSpaceByte;
    for (unsigned c = '0'; c <= '9'; ++c) na[c] = kDigitByte;
  }
} kByteClasses;
bool IsSpace(char c) { return kByteClasses.na[uint8_t(c)] & kSpaceByte; }
bool IsDigit(char c) { return kByteClasses.na[uint8_t(c)] & kDigitByte; }

// The bytes in memory end in a 0 that is neither white space nor a digit nor any literal of a
// pattern, so that the runs of those stop at the end without a test of the position.

// Exact powers of ten in a float: 10^10 = 2^10 x 5^10, and 5^10 < 2^24.
constexpr float kaPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr int kLargestExactPower = 10;

// %li at data[*pAt] (not white space, not the end): a decimal integer of at most 18 digits, or
// a lone 0, followed by a byte that cannot continue it. Everything else (octal, hex, a sign
// alone, a number at the end) is left to fscanf: false.
bool ReadInteger(const char* data, size_t size, size_t* pAt, long* pValue) {
  size_t k = *pAt;
  const bool negative = data[k] == '-';
  if (data[k] == '-' || data[k] == '+') ++k;
  const size_t first = k;
  uint64_t value = 0;  // wraps beyond 19 digits, when it is not used
  while (IsDigit(data[k])) value = value * 10 + unsigned(data[k++] - '0');
  if (k == first || k == size || k - first > 18) return false;
  if (data[first] == '0' && (k - first > 1 || data[k] == 'x' || data[k] == 'X')) return false;  // octal, hex
  *pValue = negative ? -long(value) : long(value);
  *pAt = k;
  return true;
}

// %f at data[*pAt] (not white space, not the end): [sign] digits [. digits] or [sign] . digits,
// then an exponent e[sign]digits or none, followed by a byte that cannot continue a number; its
// value is strtof's of those bytes, as fscanf's. Infinities, NaNs, hex and anything fscanf would
// read only in part are left to fscanf: false.
bool ReadFloat(const char* p, size_t size, size_t* pAt, float* pValue) {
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
  if (count == 0 || k == size) return false;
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
    if (k == exponent || k == size) return false;
    scale += down ? -power : power;
  }
  // A byte that fscanf might take as more of the number (a second point, an exponent after an
  // exponent, a hex prefix): left to fscanf.
  const char next = p[k];
  if (IsDigit(next) || (next != '\0' && std::strchr(".eExXpP", next) != nullptr)) return false;
  const size_t length = k - from;
  if (length >= kLongestNumber) return false;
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
    return true;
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
  return true;
}

// The pattern in memory, byte by byte as fscanf reads the stream: a look at the byte after the
// last one finds the end, as a read there would. Returns fscanf's result, or false in *pKnown
// when a directive or a number's form is left to fscanf; the source is then untouched (values
// may have been stored, which fscanf stores again).
int MatchInMemory(TPatternSource* source, const TScanPattern& pattern, va_list args, bool* pKnown) {
  const char* const data = source->pData.get();
  const size_t size = source->nSize;
  const size_t start = source->nAt;
  size_t at = start;
  bool end = source->bEnd;
  int assigned = 0;
  bool inputFailure = false;
  *pKnown = false;
  for (const TScanStep& step : pattern) {
    switch (step.eKind) {
      case EScanStep::kSpace:
        while (IsSpace(data[at])) ++at;
        end = end || at == size;
        continue;
      case EScanStep::kCount:
        *va_arg(args, int*) = int(at - start);
        continue;
      case EScanStep::kLiteral: {
        const char* expected = pattern.Text() + step.nFrom;
        for (const char* last = expected + step.nLength; expected != last; ++expected, ++at) {
          if (data[at] == *expected) continue;
          if (at == size) {
            end = inputFailure = true;
          }  // else a matching failure: the byte stays unread
          goto done;
        }
        continue;
      }
      case EScanStep::kOther:
        return 0;
      case EScanStep::kSkipWord:
      case EScanStep::kInteger:
      case EScanStep::kFloat:
        break;
    }
    // A conversion: white space first, and an input failure at the end.
    while (IsSpace(data[at])) ++at;
    if (at == size) {
      end = inputFailure = true;
      goto done;
    }
    switch (step.eKind) {
      case EScanStep::kSkipWord: {
        // Up to the width (any number for 0); a look past the last byte only while more could
        // be taken.
        const size_t from = at, width = step.nLength;
        const size_t limit = width == 0 || size - from < width ? size : from + width;
        while (at < limit && !IsSpace(data[at])) ++at;
        end = end || (at == size && (width == 0 || at - from < width));
        continue;
      }
      case EScanStep::kInteger:
        if (!ReadInteger(data, size, &at, va_arg(args, long*))) return 0;
        break;
      default:
        if (!ReadFloat(data, size, &at, va_arg(args, float*))) return 0;
        break;
    }
    ++assigned;
  }
done:
  *pKnown = true;
  source->nAt = at;
  source->bEnd = end;
  return inputFailure && assigned == 0 ? EOF : assigned;
}

}  // namespace

void OpenPatternSource(FILE* file, TPatternSource* pSource) {
  *pSource = TPatternSource{file, false, nullptr, 0, 0, false};
  struct stat info;
  const int fd = fileno(file);
  const long start = std::ftell(file);
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || start < 0 ||
      info.st_size - start > kMemoryLimit) {
    return;  // scanned on its stream
  }
  // One byte more than the file has, to see that it did not grow; left unset before the read.
  const size_t room = size_t(info.st_size > start ? info.st_size - start : 0) + 1;
  pSource->pData.reset(static_cast<char*>(::operator new(room, std::nothrow)));
  if (!pSource->pData) return;  // no room: scanned on its stream
  const size_t got = std::fread(pSource->pData.get(), 1, room, file);
  if (got == room || std::ferror(file)) {
    // It grew while being read, or the read failed: the stream from where it began.
    pSource->pData.reset();
    if (std::fseek(file, start, SEEK_SET) == 0) std::clearerr(file);
    return;
  }
  pSource->pData.get()[got] = '\0';  // the end's mark, in the byte the file did not fill
  pSource->nSize = got;
  pSource->pStream = nullptr;
}

void ClosePatternSource(TPatternSource* pSource) {
  if (pSource->bOwnsStream && pSource->pStream) std::fclose(pSource->pStream);
  pSource->pStream = nullptr;
  pSource->bOwnsStream = false;
}

int ScanPattern(TPatternSource* pSource, const TScanPattern& pattern, ...) {
  va_list args;
  va_start(args, pattern);
  if (!pSource->pStream) {
    va_list again;
    va_copy(again, args);
    bool known = false;
    const int result = MatchInMemory(pSource, pattern, again, &known);
    va_end(again);
    if (known) {
      va_end(args);
      return result;
    }
    // From this pattern on, fscanf itself on the rest of the bytes.
    const size_t rest = pSource->nSize - pSource->nAt;
    pSource->pStream = fmemopen(pSource->pData.get() + pSource->nAt, rest, "r");
    pSource->bOwnsStream = pSource->pStream != nullptr;
    if (!pSource->pStream) {
      va_end(args);
      pSource->bEnd = true;
      return EOF;
    }
  }
  const int result = std::vfscanf(pSource->pStream, pattern.Text(), args);
  va_end(args);
  return result;
}

bool PatternSourceAtEnd(const TPatternSource& source) {
  return source.pStream ? std::feof(source.pStream) != 0 : source.bEnd;
}

long PatternSourceOffset(const TPatternSource& source) {
  if (!source.pStream) return long(source.nAt);
  const long at = std::ftell(source.pStream);
  // A memory stream on the rest of the bytes begins where the matching in memory stopped.
  return at < 0 ? -1 : source.bOwnsStream ? long(source.nAt) + at : at;
}

std::string PatternSourceText(TPatternSource* pSource, long from, long to, size_t n) {
  if (from < 0 || to <= from) return "";
  const size_t length = std::min(size_t(to - from), n);
  if (!pSource->pStream || pSource->bOwnsStream) {
    // The bytes are all in memory.
    if (size_t(from) + length > pSource->nSize) return "";
    return std::string(pSource->pData.get() + from, length);
  }
  const long back = std::ftell(pSource->pStream);
  if (back < 0 || std::fseek(pSource->pStream, from, SEEK_SET) != 0) return "";
  std::string text(length, '\0');
  text.resize(std::fread(text.data(), 1, length, pSource->pStream));
  std::fseek(pSource->pStream, back, SEEK_SET);
  return text;
}
