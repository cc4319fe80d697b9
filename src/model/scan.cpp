// The object file's patterns on its bytes in memory: fscanf's matching without its per-byte
// stream calls, which cost most of the start-up.
#include "model/scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// A file beyond this is scanned on its stream: a mesh file of the largest object is far smaller.
constexpr long kMemoryLimit = 16L << 20;
// A number longer than this is left to fscanf.
constexpr size_t kLongestNumber = 64;

// White space as fscanf sees it in the "C" locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The matching of one pattern in memory, byte by byte as fscanf reads the stream: a look at
// the byte after the last one finds the end, as a read there would.
struct TMatcher {
  const char* pData;
  size_t nSize;
  size_t nAt;
  bool bEnd;

  bool AtEnd() {
    if (nAt < nSize) return false;
    bEnd = true;
    return true;
  }
  void SkipSpace() {
    size_t at = nAt;
    while (at < nSize && IsSpace(pData[at])) ++at;
    nAt = at;
    bEnd = bEnd || at == nSize;
  }
  // Up to width bytes other than white space (any number for 0); a look past the last byte
  // only while more could be taken.
  void SkipWord(size_t width) {
    const size_t start = nAt;
    const size_t limit = width == 0 || nSize - start < width ? nSize : start + width;
    size_t at = start;
    while (at < limit && !IsSpace(pData[at])) ++at;
    nAt = at;
    bEnd = bEnd || (at == nSize && (width == 0 || at - start < width));
  }
};

enum class ENumber { Read, Unknown };  // Unknown: a form left to fscanf

// %li: a decimal integer of at most 18 digits, or a lone 0, followed by a byte that cannot
// continue it. Everything else (octal, hex, a sign alone, a number at the end) is Unknown.
ENumber ReadInteger(TMatcher* m, long* pValue) {
  size_t at = m->nAt;
  const bool negative = m->pData[at] == '-';
  if (m->pData[at] == '-' || m->pData[at] == '+') ++at;
  size_t end = at;
  while (end < m->nSize && IsDigit(m->pData[end])) ++end;
  if (end == at || end == m->nSize || end - at > 18) return ENumber::Unknown;
  if (m->pData[at] == '0' && end - at > 1) return ENumber::Unknown;  // octal
  const char next = m->pData[end];
  if (m->pData[at] == '0' && (next == 'x' || next == 'X')) return ENumber::Unknown;
  long value = 0;
  for (size_t k = at; k < end; ++k) value = value * 10 + (m->pData[k] - '0');
  *pValue = negative ? -value : value;
  m->nAt = end;
  return ENumber::Read;
}

// %f: [sign] digits [. digits] or [sign] . digits, then an exponent e[sign]digits or none,
// followed by a byte that cannot continue a number; its value is strtof's of those bytes, as
// fscanf's. Infinities, NaNs, hex and anything fscanf would read only in part are Unknown.
ENumber ReadFloat(TMatcher* m, float* pValue) {
  const char* p = m->pData;
  const size_t size = m->nSize;
  size_t k = m->nAt;
  if (p[k] == '-' || p[k] == '+') ++k;
  const size_t mantissa = k;
  while (k < size && IsDigit(p[k])) ++k;
  size_t digits = k - mantissa;
  if (k < size && p[k] == '.') {
    const size_t fraction = ++k;
    while (k < size && IsDigit(p[k])) ++k;
    digits += k - fraction;
  }
  if (digits == 0 || k == size) return ENumber::Unknown;
  if (p[k] == 'e' || p[k] == 'E') {
    ++k;
    if (k < size && (p[k] == '-' || p[k] == '+')) ++k;
    const size_t exponent = k;
    while (k < size && IsDigit(p[k])) ++k;
    if (k == exponent || k == size) return ENumber::Unknown;
  }
  // A byte that fscanf might take as more of the number (a second point, an exponent after an
  // exponent, a hex prefix): left to fscanf.
  const char next = p[k];
  if (IsDigit(next) || (next != '\0' && std::strchr(".eExXpP", next) != nullptr)) {
    return ENumber::Unknown;
  }
  const size_t length = k - m->nAt;
  if (length >= kLongestNumber) return ENumber::Unknown;
  // from_chars rounds as strtof does, to nearest even, without a copy; it takes no plus sign,
  // and a value beyond the float's range (infinite, or below the least subnormal but not zero)
  // it leaves to strtof, whose result is the one fscanf gives.
  const char* first = p + m->nAt;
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
    std::memcpy(text, p + m->nAt, length);
    text[length] = '\0';
    *pValue = std::strtof(text, nullptr);
  }
  m->nAt = k;
  return ENumber::Read;
}

// The pattern in memory. Returns fscanf's result, or false in *pKnown when a number has a form
// left to fscanf; the source is then untouched (values may have been stored, which fscanf
// stores again).
int MatchInMemory(TPatternSource* source, const char* pattern, va_list args, bool* pKnown) {
  TMatcher m{source->vData.data(), source->vData.size(), source->nAt, source->bEnd};
  const size_t start = m.nAt;
  int assigned = 0;
  bool inputFailure = false;
  *pKnown = true;
  for (const char* f = pattern; *f && !inputFailure; ++f) {
    if (IsSpace(*f)) {
      m.SkipSpace();
      continue;
    }
    if (*f != '%') {
      if (m.AtEnd()) {
        inputFailure = true;
      } else if (m.pData[m.nAt] != *f) {
        break;  // a matching failure: the byte stays unread
      } else {
        ++m.nAt;
      }
      continue;
    }
    ++f;
    const bool suppress = *f == '*';
    if (suppress) ++f;
    size_t width = 0;
    while (IsDigit(*f)) width = width * 10 + size_t(*f++ - '0');
    const bool wide = *f == 'l';
    if (wide) ++f;
    if (*f == 'n') {
      *va_arg(args, int*) = int(m.nAt - start);
      continue;
    }
    m.SkipSpace();
    if (m.AtEnd()) {
      inputFailure = true;
      continue;
    }
    if (*f == 's' && suppress) {
      m.SkipWord(width);
      continue;
    }
    ENumber read = ENumber::Unknown;
    if (*f == 'i' && wide && !suppress && width == 0) {
      read = ReadInteger(&m, va_arg(args, long*));
    } else if (*f == 'f' && !wide && !suppress && width == 0) {
      read = ReadFloat(&m, va_arg(args, float*));
    }
    if (read == ENumber::Unknown) {
      *pKnown = false;
      return 0;
    }
    ++assigned;
  }
  source->nAt = m.nAt;
  source->bEnd = m.bEnd;
  return inputFailure && assigned == 0 ? EOF : assigned;
}

}  // namespace

void OpenPatternSource(FILE* file, TPatternSource* pSource) {
  *pSource = TPatternSource{file, false, {}, 0, false};
  struct stat info;
  const int fd = fileno(file);
  const long start = std::ftell(file);
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || start < 0 ||
      info.st_size - start > kMemoryLimit) {
    return;  // scanned on its stream
  }
  pSource->vData.resize(size_t(info.st_size > start ? info.st_size - start : 0) + 1);
  const size_t got = std::fread(pSource->vData.data(), 1, pSource->vData.size(), file);
  if (got == pSource->vData.size() || std::ferror(file)) {
    // It grew while being read, or the read failed: the stream from where it began.
    pSource->vData.clear();
    if (std::fseek(file, start, SEEK_SET) == 0) std::clearerr(file);
    return;
  }
  pSource->vData.resize(got);
  pSource->pStream = nullptr;
}

void ClosePatternSource(TPatternSource* pSource) {
  if (pSource->bOwnsStream && pSource->pStream) std::fclose(pSource->pStream);
  pSource->pStream = nullptr;
  pSource->bOwnsStream = false;
}

int ScanPattern(TPatternSource* pSource, const char* pattern, ...) {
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
    const size_t rest = pSource->vData.size() - pSource->nAt;
    pSource->pStream = fmemopen(pSource->vData.data() + pSource->nAt, rest, "r");
    pSource->bOwnsStream = pSource->pStream != nullptr;
    if (!pSource->pStream) {
      va_end(args);
      pSource->bEnd = true;
      return EOF;
    }
  }
  const int result = std::vfscanf(pSource->pStream, pattern, args);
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
    if (size_t(from) + length > pSource->vData.size()) return "";
    return std::string(pSource->vData.data() + from, length);
  }
  const long back = std::ftell(pSource->pStream);
  if (back < 0 || std::fseek(pSource->pStream, from, SEEK_SET) != 0) return "";
  std::string text(length, '\0');
  text.resize(std::fread(text.data(), 1, length, pSource->pStream));
  std::fseek(pSource->pStream, back, SEEK_SET);
  return text;
}
