// Reads the object file into the object arrays; refuses any file the engine and the drawing cannot use.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "model/model.h"
#include "model/scan.h"
#include "palette/palette.h"
#include "platform/platform.h"

int16_t gnVertices = 0;
int16_t gnFaces = 0;

namespace {

// The file is read token by token with these patterns; a blank in them matches any white space,
// line ends included, so only the order of the tokens is fixed, not the layout of the lines.
// Counts and indices are converted wide (%li) so that a value beyond 16 bits is refused instead
// of wrapping into range; the %n after the last directive shows that every literal matched.
// The %n around each number mark where its text lies, for a message that quotes a number too
// large even for %li as the file writes it. (A blank before %li changes nothing: %li skips
// white space itself.)
constexpr TScanPattern kPatternHeader{"Tri-mesh, Vertices: %n%li%n     Faces: %n%li%n\n"};
constexpr TScanPattern kPatternVertexHeading{"Vertex list:%n\n"};
constexpr TScanPattern kPatternVertex{"Vertex %*s  X: %f     Y: %f     Z: %f\n"};
constexpr TScanPattern kPatternFaceHeading{"Face list:%n\n"};
constexpr TScanPattern kPatternFace{
    "Face %*s    %*2s %n%li%n %*2s %n%li%n %*2s %n%li%n %*s %*s %*s%n\n"};

// What the reading functions share: the file, its name for the messages, where a refusal's
// message goes.
struct TObjectFileReader {
  TPatternSource* source;
  const char* fileName;
  std::string* pMessage;
};

// Where a number lies in the file: its offsets from the start of the read that converted it.
struct TNumberText {
  long tRead;    // the file position at the start of the read, or -1 when the file has none
  int nFrom = -1, nTo = -1;
};

// The number as the file writes it. A value that %li saturated (at LONG_MAX or LONG_MIN) is
// read again from the file; any other is its decimal.
std::string AsWritten(const TObjectFileReader& reader, long value, const TNumberText& text) {
  constexpr size_t kLongest = 40;  // digits quoted; a longer number ends in "..."
  if ((value != LONG_MAX && value != LONG_MIN) || text.tRead < 0 || text.nFrom < 0) return std::to_string(value);
  std::string written =
      PatternSourceText(reader.source, text.tRead + text.nFrom, text.tRead + text.nTo, kLongest);
  if (written.empty()) return std::to_string(value);
  if (size_t(text.nTo - text.nFrom) > kLongest) written += "...";
  return written;
}

// A refused file: its message is set and false goes back up through the reads.
bool RefuseFile(const TObjectFileReader& reader, const std::string& why) {
  *reader.pMessage = "error (3) - bad object file '" + std::string(reader.fileName) + "': " + why;
  return false;
}

// A read that stopped early: either the file ran out inside `what` or its text is not what comes
// next, which `mismatch` explains.
bool RefuseRead(const TObjectFileReader& reader, const std::string& what,
                const std::string& mismatch) {
  if (PatternSourceAtEnd(*reader.source)) {
    return RefuseFile(reader, "the file ends before the end of " + what);
  }
  return RefuseFile(reader, mismatch);
}

bool CheckCount(const TObjectFileReader& reader, const char* what, long count, const TNumberText& text) {
  if (count < 0 || count > kMaxObjectElements) {
    return RefuseFile(reader, std::string(what) + " count " + AsWritten(reader, count, text) +
                                  " is outside 0 to " + std::to_string(kMaxObjectElements));
  }
  return true;
}

// No object: both counts 0 and no array. Pointers an UnloadODF left behind are forgotten here,
// so that a refused read can release exactly what it allocated itself.
void ForgetObject() {
  gnVertices = 0;
  gnFaces = 0;
  for (const TObjectArray& array : kaObjectArrays) array.Set(nullptr);
}

// The number of elements the array is allocated at, for the counts just read.
int16_t ElementsOf(const TObjectArray& array) {
  switch (array.eCount) {
    case EObjectCount::kVertices:
      return gnVertices;
    case EObjectCount::kFaces:
      return gnFaces;
    case EObjectCount::kBuckets:
      break;
  }
  return kBuckets;
}

// The arrays allocated before a failed allocation stay in their pointers, the others stay null.
bool AllocateObjectArrays() {
  try {
    for (const TObjectArray& array : kaObjectArrays) array.Allocate(ElementsOf(array));
  } catch (...) {
    return false;
  }
  return true;
}

template <const TScanPattern& kPattern>
bool ReadHeading(const TObjectFileReader& reader, const char* heading) {
  int nMatched = -1;
  if (ScanPattern<kPattern>(reader.source, &nMatched) < 0 || nMatched < 0) {
    const std::string what = std::string("the heading '") + heading + "'";
    return RefuseRead(reader, what, what + " is missing");
  }
  return true;
}

// The refusals of the two checks below, apart from their tests (which every vertex and face
// takes, and which stay inline).
[[gnu::noinline, gnu::cold]] bool RefuseCoordinate(const TObjectFileReader& reader, int16_t vertex, const char* axis,
                                                  float value) {
  return RefuseFile(reader, "vertex " + std::to_string(vertex) + ": coordinate " + axis + " (" +
                                std::to_string(value) + ") is not a finite number");
}
[[gnu::noinline, gnu::cold]] bool RefuseIndex(const TObjectFileReader& reader, int16_t face, long index,
                                             const TNumberText& text) {
  return RefuseFile(reader, "face " + std::to_string(face) + ": vertex index " + AsWritten(reader, index, text) +
                                " names no vertex (the object has " + std::to_string(gnVertices) + " vertices)");
}

inline bool CheckCoordinate(const TObjectFileReader& reader, int16_t vertex, const char* axis, float value) {
  return std::isfinite(value) || RefuseCoordinate(reader, vertex, axis, value);
}

inline bool CheckIndex(const TObjectFileReader& reader, int16_t face, long index, const TNumberText& text) {
  return (index >= 0 && index < gnVertices) || RefuseIndex(reader, face, index, text);
}

bool ReadVertices(const TObjectFileReader& reader) {
  for (int16_t k = 0; k < gnVertices; k++) {
    float x, y, z;
    if (ScanPattern<kPatternVertex>(reader.source, &x, &y, &z) != 3) {
      const std::string what = "vertex " + std::to_string(k);
      return RefuseRead(reader, what,
                        what + " does not read as 'Vertex <label>  X: <x>     Y: <y>     Z: <z>'");
    }
    if (!CheckCoordinate(reader, k, "X", x) || !CheckCoordinate(reader, k, "Y", y) ||
        !CheckCoordinate(reader, k, "Z", z)) {
      return false;
    }
    vcaObjectVertex[k] = RVector3{x, y, z};
  }
  return true;
}

bool ReadFaces(const TObjectFileReader& reader) {
  for (int16_t k = 0; k < gnFaces; k++) {
    long a, b, c;
    int nMatched = -1;
    const long tRead = PatternSourceOffset(*reader.source);
    TNumberText ta{tRead}, tb{tRead}, tc{tRead};
    if (ScanPattern<kPatternFace>(reader.source, &ta.nFrom, &a, &ta.nTo, &tb.nFrom, &b, &tb.nTo, &tc.nFrom, &c,
                    &tc.nTo, &nMatched) != 3 ||
        nMatched < 0) {
      const std::string what = "face " + std::to_string(k);
      return RefuseRead(reader, what,
                        what + " does not read as 'Face <label>    <2 chars><index> <2 chars>"
                               "<index> <2 chars><index> <word> <word> <word>'");
    }
    if (!CheckIndex(reader, k, a, ta) || !CheckIndex(reader, k, b, tb) || !CheckIndex(reader, k, c, tc)) {
      return false;
    }
    tmFace[k] = TFace{int16_t(a), int16_t(b), int16_t(c)};
  }
  return true;
}

// The reads of ReadODF up to the first refusal; what they allocated is left to the caller.
bool ReadObject(const TObjectFileReader& reader) {
  long nVertices, nFaces;
  const long tRead = PatternSourceOffset(*reader.source);
  TNumberText tv{tRead}, tf{tRead};
  if (ScanPattern<kPatternHeader>(reader.source, &tv.nFrom, &nVertices, &tv.nTo, &tf.nFrom, &nFaces, &tf.nTo) != 2) {
    return RefuseRead(
        reader, "the first line",
        "the first line does not read as 'Tri-mesh, Vertices: <count>     Faces: <count>'");
  }
  // Checked before anything is allocated: every array must fit one 64 KB block.
  if (!CheckCount(reader, "vertex", nVertices, tv) || !CheckCount(reader, "face", nFaces, tf)) {
    return false;
  }
  gnVertices = int16_t(nVertices);
  gnFaces = int16_t(nFaces);

  if (!AllocateObjectArrays()) {
    *reader.pMessage = "error (2) - out of conventional memory";
    return false;
  }

  // Whatever follows the last face is never read.
  return ReadHeading<kPatternVertexHeading>(reader, "Vertex list:") && ReadVertices(reader) &&
         ReadHeading<kPatternFaceHeading>(reader, "Face list:") && ReadFaces(reader);
}

// The end of every failure path, once text mode is back and the message written.
[[noreturn]] void EndLineWaitAndExit() {
  ConsoleEndLine();
  ReadKey();
  ExitProgram(kExitFailure);
}

}  // namespace

bool ReadODF(FILE* file, const char* fileName, std::string* pMessage) {
  ForgetObject();
  TPatternSource source;
  OpenPatternSource(file, &source);
  const bool read = ReadObject(TObjectFileReader{&source, fileName, pMessage});
  ClosePatternSource(&source);
  if (read) return true;
  UnloadODF();  // releases the arrays allocated so far; delete[] of the null ones does nothing
  ForgetObject();
  return false;
}

int LoadODF(const char* fileName) {
  const char* why = nullptr;
  FILE* file = OpenDosFile(fileName, "rt", &why);
  if (file == nullptr) {
    if (why) std::fprintf(stderr, "vgaspin: %s: %s\n", fileName, why);  // a missing file: said by the host
    SetText();
    // "resourse" is the original program's spelling, kept on purpose: the message stays word for word.
    ConsoleWrite("error (1) - cannot open resourse file: '");
    ConsoleWrite(fileName);
    ConsoleWrite("'");
    EndLineWaitAndExit();
  }
  std::string message;
  const bool bRead = ReadODF(file, fileName, &message);
  std::fclose(file);
  if (!bRead) {
    SetText();
    ConsoleWrite(message.c_str());
    EndLineWaitAndExit();
  }
  return 1;
}

void UnloadODF() {
  for (const TObjectArray& array : kaObjectArrays) array.Release();
}
