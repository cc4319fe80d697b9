// The object file's patterns matched as fscanf matches them, on the file's bytes in memory.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Where the patterns are read from: a regular file of a sensible size is read whole into memory
// and matched there; any other stream (a pipe, a memory stream) is scanned with fscanf itself.
struct TPatternSource {
  FILE* pStream;  // scanned with vfscanf: the file itself, or a memory stream on the rest
  bool bOwnsStream;
  std::vector<char> vData;  // the file's bytes, while pStream is null
  size_t nAt;               // the next byte to read
  bool bEnd;                // a read found the end, as the stream's end-of-file flag says
};

// Takes the source's bytes from file (at its current position). The file stays the caller's.
void OpenPatternSource(FILE* file, TPatternSource* pSource);
void ClosePatternSource(TPatternSource* pSource);

// One pattern as fscanf reads it, with the same result, the same values stored and the same
// bytes consumed: white space matches any run of white space, other characters themselves, and
// %li, %f, %n, %*s and %*2s convert as fscanf converts. In memory the numbers of the forms a
// mesh file has (decimal integers, decimal fractions with an exponent or without) are read
// here, the fractions rounded as strtof rounds them; from the first number of another form
// (octal, hex, infinities, NaNs, a number at the very end of the file) the rest of the file is
// handed to vfscanf on a memory stream, so every form reads as fscanf reads it.
int ScanPattern(TPatternSource* pSource, const char* pattern, ...);
// Whether a read has found the end of the file, as feof after the same fscanf calls.
bool PatternSourceAtEnd(const TPatternSource& source);
// Where the next read begins, counted in bytes from where the source began; -1 when the stream
// cannot tell (a pipe).
long PatternSourceOffset(const TPatternSource& source);
// The bytes from..to (offsets as PatternSourceOffset gives them) read again, at most n of them,
// without moving the source; empty when they cannot be had.
std::string PatternSourceText(TPatternSource* pSource, long from, long to, size_t n);
