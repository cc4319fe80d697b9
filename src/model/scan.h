// The object file's patterns matched as fscanf matches them, on the file's bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

// The window's block: plain storage, not an array of the program's (whose allocations are counted).
struct TFreeBytes {
  void operator()(char* bytes) const { ::operator delete(bytes); }
};

// Where the patterns are read from: a regular file is read into memory a window at a time and
// matched there; any other stream (a pipe, a memory stream) is scanned with fscanf itself, and
// so is the rest of a file from a number of a form only fscanf reads.
struct TPatternSource {
  FILE* pStream;  // scanned with fscanf (the file itself); null while matched in memory
  FILE* pFile;    // the caller's file
  std::unique_ptr<char, TFreeBytes> pData;  // the window on the file's bytes, and a 0 after them
  size_t nCapacity;                         // of the window
  size_t nSize;                             // bytes in the window
  size_t nAt;                               // the next byte to read, in the window
  long nBase;                               // the window's first byte, from where the source began
  long nStart;                              // the file's position where the source began
  bool bEnd;                                // a read found the end, as the stream's end-of-file flag says
  bool bFileEnd;                            // the window holds the file's last byte
};

// Reads the source from file (from its current position). The file stays the caller's.
void OpenPatternSource(FILE* file, TPatternSource* pSource);
void ClosePatternSource(TPatternSource* pSource);

// One step of a pattern, as fscanf takes its directives.
enum class EScanStep : uint8_t {
  kSpace,     // a run of white space in the pattern: any run of white space, none included
  kLiteral,   // nLength bytes of the pattern from nFrom, each matching itself
  kSkipWord,  // %*s or %*Ns: bytes other than white space, at most nLength of them (0: any)
  kInteger,   // %li: stores a long
  kFloat,     // %f: stores a float
  kCount,     // %n: stores an int
};
struct TScanStep {
  EScanStep eKind;
  uint8_t nArgument;  // which of the pointers it stores through, for the three that store
  uint16_t nFrom;
  uint16_t nLength;
};

// A pattern read once, when the program is compiled, into the steps the matcher takes. A blank
// just before a conversion is dropped (the conversion skips white space itself). Only the
// directives above: any other does not compile.
class TScanPattern {
 public:
  static constexpr int kMaxSteps = 40;

  consteval explicit TScanPattern(const char* text) : szText(text) {
    const char* f = text;
    while (*f) {
      if (IsSpaceByte(*f)) {
        while (IsSpaceByte(*f)) ++f;
        Add(EScanStep::kSpace, 0, 0);
      } else if (*f != '%') {
        const char* from = f;
        while (*f && *f != '%' && !IsSpaceByte(*f)) ++f;
        Add(EScanStep::kLiteral, uint16_t(from - text), uint16_t(f - from));
      } else {
        ++f;
        const bool suppress = *f == '*';
        if (suppress) ++f;
        unsigned width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + unsigned(*f++ - '0');
        const bool wide = *f == 'l';
        if (wide) ++f;
        const char conversion = *f;
        if (conversion) ++f;
        const bool plain = !suppress && width == 0;
        EScanStep kind;
        if (conversion == 'n' && plain && !wide) {
          kind = EScanStep::kCount;
        } else if (conversion == 's' && suppress && !wide && width <= 0xFFFF) {
          kind = EScanStep::kSkipWord;
        } else if (conversion == 'i' && plain && wide) {
          kind = EScanStep::kInteger;
        } else if (conversion == 'f' && plain && !wide) {
          kind = EScanStep::kFloat;
        } else {
          throw "a directive other than %li, %f, %n, %*s and %*Ns";
        }
        if (kind != EScanStep::kCount && nSteps > 0 && aSteps[nSteps - 1].eKind == EScanStep::kSpace) --nSteps;
        Add(kind, 0, uint16_t(width));
      }
    }
  }

  constexpr const char* Text() const { return szText; }
  constexpr int Steps() const { return nSteps; }
  constexpr TScanStep Step(int n) const { return aSteps[n]; }
  constexpr int Arguments() const { return nArguments; }
  // The kind of value argument n points to: the step that stores through it.
  constexpr EScanStep ArgumentKind(int n) const {
    for (int k = 0; k < nSteps; ++k) {
      if (Stores(aSteps[k].eKind) && aSteps[k].nArgument == n) return aSteps[k].eKind;
    }
    return EScanStep::kSpace;
  }

 private:
  static constexpr bool IsSpaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static constexpr bool Stores(EScanStep kind) {
    return kind == EScanStep::kInteger || kind == EScanStep::kFloat || kind == EScanStep::kCount;
  }
  consteval void Add(EScanStep kind, uint16_t from, uint16_t length) {
    if (nSteps == kMaxSteps) throw "a pattern of more steps than kMaxSteps";
    aSteps[nSteps++] = TScanStep{kind, uint8_t(Stores(kind) ? nArguments++ : 0), from, length};
  }

  const char* szText;
  TScanStep aSteps[kMaxSteps]{};
  int nSteps = 0;
  int nArguments = 0;
};

// What the matching in memory shares with the pattern-specific steps below.
namespace scan_detail {

// White space as fscanf sees it in the "C" locale, the decimal digits, and the other bytes that
// fscanf might take as more of a decimal fraction (a second point, an exponent after an
// exponent, a hex prefix), by byte.
enum : uint8_t { kSpaceByte = 1, kDigitByte = 2, kMoreOfANumber = 4 };
inline constexpr struct TByteClasses {
  uint8_t na[256]{};
  constexpr TByteClasses() {
    for (unsigned c : {' ', '\t', '\n', '\v', '\f', '\r'}) na[c] = kSpaceByte;
    for (unsigned c = '0'; c <= '9'; ++c) na[c] = kDigitByte | kMoreOfANumber;
    for (unsigned c : {'.', 'e', 'E', 'x', 'X', 'p', 'P'}) na[c] = kMoreOfANumber;
  }
} kByteClasses;
inline bool IsSpace(char c) { return kByteClasses.na[uint8_t(c)] & kSpaceByte; }

// How a number in memory reads: converted here, of a form left to fscanf, or cut by the end of
// the bytes in memory (more may follow in the file).
enum class ENumber { kRead, kOther, kCut };
inline bool IsDigitByte(char c) { return kByteClasses.na[uint8_t(c)] & kDigitByte; }

// %li at data[*pAt] (not white space, not the end): a decimal integer of at most 18 digits, or
// a lone 0, followed by a byte that cannot continue it. Everything else (octal, hex, a sign
// alone) is left to fscanf.
inline ENumber ReadInteger(const char* data, size_t size, size_t* pAt, long* pValue) {
  size_t k = *pAt;
  const bool negative = data[k] == '-';
  if (data[k] == '-' || data[k] == '+') ++k;
  const size_t first = k;
  uint64_t value = 0;  // wraps beyond 19 digits, when it is not used
  while (IsDigitByte(data[k])) value = value * 10 + unsigned(data[k++] - '0');
  if (k == size) return ENumber::kCut;
  if (k == first || k - first > 18) return ENumber::kOther;
  if (data[first] == '0' && (k - first > 1 || data[k] == 'x' || data[k] == 'X')) return ENumber::kOther;  // octal, hex
  *pValue = negative ? -long(value) : long(value);
  *pAt = k;
  return ENumber::kRead;
}

// %f at data[*pAt] (not white space, not the end), as scan.cpp says.
ENumber ReadFloat(const char* data, size_t size, size_t* pAt, float* pValue);

// One pattern's matching in memory, byte by byte as fscanf reads the stream: a look at the byte
// after the last one (the 0 that ends the bytes in memory) finds the end, as a read there would.
// The steps return false to stop: a matching or input failure, a number left to fscanf, or the
// end of the bytes in memory inside a number.
struct TMatch {
  const char* pData;
  size_t nSize;
  size_t nStart;
  size_t nAt;
  bool bEnd = false;  // the end of the bytes was looked at
  bool bInputFailure = false;
  bool bOther = false;  // a number of a form fscanf alone reads
  bool bCut = false;    // a number runs to the end of the bytes in memory
  int nAssigned = 0;

  void SkipSpace() {
    while (IsSpace(pData[nAt])) ++nAt;
    bEnd = bEnd || nAt == nSize;
  }
  bool Literal(const char* expected, size_t length) {
    for (const char* last = expected + length; expected != last; ++expected, ++nAt) {
      if (pData[nAt] == *expected) continue;
      if (nAt == nSize) bEnd = bInputFailure = true;  // else a matching failure: the byte stays unread
      return false;
    }
    return true;
  }
  // The white space before a conversion, and an input failure at the end.
  bool ConversionStart() {
    while (IsSpace(pData[nAt])) ++nAt;
    if (nAt != nSize) return true;
    bEnd = bInputFailure = true;
    return false;
  }
  // Up to the width (any number for 0); a look past the last byte only while more could be taken.
  void SkipWord(size_t width) {
    const size_t from = nAt;
    const size_t limit = width == 0 || nSize - from < width ? nSize : from + width;
    while (nAt < limit && !IsSpace(pData[nAt])) ++nAt;
    bEnd = bEnd || (nAt == nSize && (width == 0 || nAt - from < width));
  }
  bool Number(ENumber read) {
    bOther = read == ENumber::kOther;
    bCut = read == ENumber::kCut;
    bEnd = bEnd || bCut;
    nAssigned += read == ENumber::kRead;
    return read == ENumber::kRead;
  }
  int Result() const { return bInputFailure && nAssigned == 0 ? EOF : nAssigned; }
};

template <const TScanPattern& kPattern, int kStep, class TPointers>
inline bool Step(TMatch& m, const TPointers& pointers) {
  constexpr TScanStep step = kPattern.Step(kStep);
  if constexpr (step.eKind == EScanStep::kSpace) {
    m.SkipSpace();
    return true;
  } else if constexpr (step.eKind == EScanStep::kLiteral) {
    return m.Literal(kPattern.Text() + step.nFrom, step.nLength);
  } else if constexpr (step.eKind == EScanStep::kCount) {
    *std::get<step.nArgument>(pointers) = int(m.nAt - m.nStart);
    return true;
  } else {
    if (!m.ConversionStart()) return false;
    if constexpr (step.eKind == EScanStep::kSkipWord) {
      m.SkipWord(step.nLength);
      return true;
    } else if constexpr (step.eKind == EScanStep::kInteger) {
      return m.Number(ReadInteger(m.pData, m.nSize, &m.nAt, std::get<step.nArgument>(pointers)));
    } else {
      return m.Number(ReadFloat(m.pData, m.nSize, &m.nAt, std::get<step.nArgument>(pointers)));
    }
  }
}

template <const TScanPattern& kPattern, class TPointers, int... kSteps>
inline TMatch Match(const TPatternSource& source, const TPointers& pointers,
                    std::integer_sequence<int, kSteps...>) {
  TMatch m{source.pData.get(), source.nSize, source.nAt, source.nAt};
  (void)(Step<kPattern, kSteps>(m, pointers) && ...);
  return m;
}

// After a match in memory: its result is the pattern's (kDone), or the pattern is matched again
// with more of the file in memory (kAgain), or fscanf reads it on the file (kStream), or
// nothing more can be read (kFailed).
enum class ENext { kDone, kAgain, kStream, kFailed };
ENext Settle(TPatternSource* pSource, const TMatch& match);

}  // namespace scan_detail

// One pattern as fscanf reads it, with the same result, the same values stored and the same
// bytes consumed: white space matches any run of white space, other characters themselves, and
// %li, %f, %n, %*s and %*2s convert as fscanf converts. In memory the numbers of the forms a
// mesh file has (decimal integers, decimal fractions with an exponent or without) are read
// here, the fractions rounded as strtof rounds them; from the first number of another form
// (octal, hex, infinities, NaNs, a number at the very end of the file) the rest of the file is
// handed to fscanf, so every form reads as fscanf reads it. The steps are the pattern's own,
// made when the program is compiled; the pointers must be what its directives store.
template <const TScanPattern& kPattern, class... TValue>
int ScanPattern(TPatternSource* pSource, TValue*... values) {
  using scan_detail::ENext;
  static_assert(sizeof...(TValue) == size_t(kPattern.Arguments()), "one pointer for each value stored");
  [&]<size_t... kArguments>(std::index_sequence<kArguments...>) {
    static_assert(((kPattern.ArgumentKind(int(kArguments)) ==
                    (std::is_same_v<TValue, long>    ? EScanStep::kInteger
                     : std::is_same_v<TValue, float> ? EScanStep::kFloat
                     : std::is_same_v<TValue, int>   ? EScanStep::kCount
                                                     : EScanStep::kSpace)) && ...),
                  "long* for %li, float* for %f, int* for %n");
  }(std::index_sequence_for<TValue...>{});
  const std::tuple<TValue*...> pointers{values...};
  while (!pSource->pStream) {
    const scan_detail::TMatch match =
        scan_detail::Match<kPattern>(*pSource, pointers, std::make_integer_sequence<int, kPattern.Steps()>{});
    switch (scan_detail::Settle(pSource, match)) {
      case ENext::kDone:
        return match.Result();
      case ENext::kAgain:
        continue;
      case ENext::kStream:
        break;
      case ENext::kFailed:
        return EOF;
    }
  }
  return std::fscanf(pSource->pStream, kPattern.Text(), values...);
}
// Whether a read has found the end of the file, as feof after the same fscanf calls.
bool PatternSourceAtEnd(const TPatternSource& source);
// Where the next read begins, counted in bytes from where the source began; -1 when the stream
// cannot tell (a pipe).
long PatternSourceOffset(const TPatternSource& source);
// The bytes from..to (offsets as PatternSourceOffset gives them) read again, at most n of them,
// without moving the source; empty when they cannot be had.
std::string PatternSourceText(TPatternSource* pSource, long from, long to, size_t n);
