// The object file's patterns matched as fscanf matches them, on the file's bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

// The window's block: plain storage, not an array of the program's (whose allocations are counted).
struct TFreeBytes {
  void operator()(char* bytes) const { ::operator delete(bytes); }
};

// Where the patterns are read from: a regular file is read into memory a window at a time and
// matched there; any other stream (a pipe, a memory stream) is scanned with fscanf itself, and
// so is the rest of a file from a number of a form only fscanf reads.
struct TPatternSource {
  FILE* pStream;  // scanned with vfscanf (the file itself); null while matched in memory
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
  kInteger,   // %li
  kFloat,     // %f
  kCount,     // %n
  kOther,     // a directive the matcher leaves to fscanf
};
struct TScanStep {
  EScanStep eKind;
  uint16_t nFrom;
  uint16_t nLength;
};

// A pattern read once, when the program is compiled, into the steps the matcher takes. A blank
// just before a conversion is dropped (the conversion skips white space itself).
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
        EScanStep kind = EScanStep::kOther;
        if (conversion == 'n' && plain && !wide) kind = EScanStep::kCount;
        if (conversion == 's' && suppress && !wide && width <= 0xFFFF) kind = EScanStep::kSkipWord;
        if (conversion == 'i' && plain && wide) kind = EScanStep::kInteger;
        if (conversion == 'f' && plain && !wide) kind = EScanStep::kFloat;
        const bool skipsSpace = kind == EScanStep::kSkipWord || kind == EScanStep::kInteger ||
                                kind == EScanStep::kFloat;
        if (skipsSpace && nSteps > 0 && aSteps[nSteps - 1].eKind == EScanStep::kSpace) --nSteps;
        Add(kind, 0, uint16_t(width));
      }
    }
  }

  const char* Text() const { return szText; }
  const TScanStep* begin() const { return aSteps; }
  const TScanStep* end() const { return aSteps + nSteps; }

 private:
  static constexpr bool IsSpaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  consteval void Add(EScanStep kind, uint16_t from, uint16_t length) {
    if (nSteps == kMaxSteps) throw "a pattern of more steps than kMaxSteps";
    aSteps[nSteps++] = TScanStep{kind, from, length};
  }

  const char* szText;
  TScanStep aSteps[kMaxSteps]{};
  int nSteps = 0;
};

// One pattern as fscanf reads it, with the same result, the same values stored and the same
// bytes consumed: white space matches any run of white space, other characters themselves, and
// %li, %f, %n, %*s and %*2s convert as fscanf converts. In memory the numbers of the forms a
// mesh file has (decimal integers, decimal fractions with an exponent or without) are read
// here, the fractions rounded as strtof rounds them; from the first number of another form
// (octal, hex, infinities, NaNs, a number at the very end of the file) the rest of the file is
// handed to vfscanf, so every form reads as fscanf reads it.
int ScanPattern(TPatternSource* pSource, const TScanPattern* pPattern, ...);  // a pointer: va_start takes no reference
// Whether a read has found the end of the file, as feof after the same fscanf calls.
bool PatternSourceAtEnd(const TPatternSource& source);
// Where the next read begins, counted in bytes from where the source began; -1 when the stream
// cannot tell (a pipe).
long PatternSourceOffset(const TPatternSource& source);
// The bytes from..to (offsets as PatternSourceOffset gives them) read again, at most n of them,
// without moving the source; empty when they cannot be had.
std::string PatternSourceText(TPatternSource* pSource, long from, long to, size_t n);
