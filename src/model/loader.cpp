// Reads the object file into the object arrays; refuses any file the rest of the system cannot use.
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "model/model.h"
#include "palette/palette.h"
#include "platform/platform.h"

int16_t gnVertices = 0;
int16_t gnFaces = 0;

RVector3* vcaObjectVertex = nullptr;
NVector2* vcaScreenVertex = nullptr;
int16_t* iaPaletteColor = nullptr;
TFace* tmFace = nullptr;
int16_t* naFaceOrder = nullptr;
RVector3* vcaObjectMidPoint = nullptr;
uint16_t* naWorldDepth = nullptr;
RVector3* vcaObjectNormal = nullptr;
int16_t* naLinkIndex = nullptr;
TSortLink* saLinkArray = nullptr;
int16_t* naLinkIndex2 = nullptr;
TSortLink* saLinkArray2 = nullptr;

namespace {

// The file is read token by token with these patterns; a blank in them matches any white space,
// line ends included, so only the order of the tokens is fixed, not the layout of the lines.
// Counts and indices are converted wide (%li) so that a value beyond 16 bits is refused instead
// of wrapping into range; the %n after the last directive shows that every literal matched.
constexpr const char* kPatternHeader = "Tri-mesh, Vertices: %li     Faces: %li\n";
constexpr const char* kPatternVertexHeading = "Vertex list:%n\n";
constexpr const char* kPatternVertex = "Vertex %*s  X: %f     Y: %f     Z: %f\n";
constexpr const char* kPatternFaceHeading = "Face list:%n\n";
constexpr const char* kPatternFace = "Face %*s    %*2s%li %*2s%li %*2s%li %*s %*s %*s%n\n";

// The end of every failure path, once text mode is back and the message written.
[[noreturn]] void EndLineWaitAndExit() {
  ConsoleEndLine();
  ReadKey();
  ExitProgram(kExitFailure);
}

[[noreturn]] void ExitWithMessage(const std::string& message) {
  SetText();
  ConsoleWrite(message.c_str());
  EndLineWaitAndExit();
}

[[noreturn]] void RefuseFile(const char* fileName, const std::string& why) {
  ExitWithMessage("error (3) - bad object file '" + std::string(fileName) + "': " + why);
}

// A read that stopped early: either the file ran out inside `what` or its text is not what comes
// next, which `mismatch` explains.
[[noreturn]] void RefuseRead(const char* fileName, FILE* file, const std::string& what,
                             const std::string& mismatch) {
  if (std::feof(file)) RefuseFile(fileName, "the file ends before the end of " + what);
  RefuseFile(fileName, mismatch);
}

void CheckCount(const char* fileName, const char* what, long count) {
  if (count < 0 || count > kMaxObjectElements) {
    RefuseFile(fileName, std::string(what) + " count " + std::to_string(count) +
                             " is outside 0 to " + std::to_string(kMaxObjectElements));
  }
}

void AllocateObjectArrays() {
  try {
    vcaObjectVertex = new RVector3[gnVertices];
    vcaScreenVertex = new NVector2[gnVertices];
    iaPaletteColor = new int16_t[gnFaces];
    tmFace = new TFace[gnFaces];
    naFaceOrder = new int16_t[gnFaces];
    vcaObjectMidPoint = new RVector3[gnFaces];
    naWorldDepth = new uint16_t[gnFaces];
    vcaObjectNormal = new RVector3[gnFaces];
    naLinkIndex = new int16_t[kBuckets];
    saLinkArray = new TSortLink[gnFaces];
    naLinkIndex2 = new int16_t[kBuckets];
    saLinkArray2 = new TSortLink[gnFaces];
  } catch (...) {
    ExitWithMessage("error (2) - out of conventional memory");
  }
}

void ReadHeading(const char* fileName, FILE* file, const char* pattern, const char* heading) {
  int nMatched = -1;
  if (std::fscanf(file, pattern, &nMatched) < 0 || nMatched < 0) {
    const std::string what = std::string("the heading '") + heading + "'";
    RefuseRead(fileName, file, what, what + " is missing");
  }
}

void CheckCoordinate(const char* fileName, int16_t vertex, const char* axis, float value) {
  if (!std::isfinite(value)) {
    RefuseFile(fileName, "vertex " + std::to_string(vertex) + ": coordinate " + axis + " (" +
                             std::to_string(value) + ") is not a finite number");
  }
}

int16_t CheckIndex(const char* fileName, int16_t face, long index) {
  if (index < 0 || index >= gnVertices) {
    RefuseFile(fileName, "face " + std::to_string(face) + ": vertex index " +
                             std::to_string(index) + " names no vertex (the object has " +
                             std::to_string(gnVertices) + " vertices)");
  }
  return int16_t(index);
}

void ReadVertices(const char* fileName, FILE* file) {
  for (int16_t k = 0; k < gnVertices; k++) {
    float x, y, z;
    if (std::fscanf(file, kPatternVertex, &x, &y, &z) != 3) {
      const std::string what = "vertex " + std::to_string(k);
      RefuseRead(fileName, file, what,
                 what + " does not read as 'Vertex <label>  X: <x>     Y: <y>     Z: <z>'");
    }
    CheckCoordinate(fileName, k, "X", x);
    CheckCoordinate(fileName, k, "Y", y);
    CheckCoordinate(fileName, k, "Z", z);
    vcaObjectVertex[k] = RVector3{x, y, z};
  }
}

void ReadFaces(const char* fileName, FILE* file) {
  for (int16_t k = 0; k < gnFaces; k++) {
    long a, b, c;
    int nMatched = -1;
    if (std::fscanf(file, kPatternFace, &a, &b, &c, &nMatched) != 3 || nMatched < 0) {
      const std::string what = "face " + std::to_string(k);
      RefuseRead(fileName, file, what,
                 what + " does not read as 'Face <label>    <2 chars><index> <2 chars><index> "
                        "<2 chars><index> <word> <word> <word>'");
    }
    tmFace[k].a = CheckIndex(fileName, k, a);
    tmFace[k].b = CheckIndex(fileName, k, b);
    tmFace[k].c = CheckIndex(fileName, k, c);
  }
}

}  // namespace

int LoadODF(const char* fileName) {
  FILE* file = std::fopen(fileName, "rt");
  if (file == nullptr) {
    SetText();
    ConsoleWrite("error (1) - cannot open resourse file: '");
    ConsoleWrite(fileName);
    ConsoleWrite("'");
    EndLineWaitAndExit();
  }

  long nVertices, nFaces;
  if (std::fscanf(file, kPatternHeader, &nVertices, &nFaces) != 2) {
    RefuseRead(fileName, file, "the first line",
               "the first line does not read as 'Tri-mesh, Vertices: <count>     Faces: <count>'");
  }
  // Checked before anything is allocated: every array must fit one 64 KB block.
  CheckCount(fileName, "vertex", nVertices);
  CheckCount(fileName, "face", nFaces);
  gnVertices = int16_t(nVertices);
  gnFaces = int16_t(nFaces);

  AllocateObjectArrays();

  ReadHeading(fileName, file, kPatternVertexHeading, "Vertex list:");
  ReadVertices(fileName, file);
  ReadHeading(fileName, file, kPatternFaceHeading, "Face list:");
  ReadFaces(fileName, file);
  // Whatever follows the last face is never read.
  std::fclose(file);
  return 1;
}

void UnloadODF() {
  delete[] vcaObjectVertex;
  delete[] vcaScreenVertex;
  delete[] iaPaletteColor;
  delete[] tmFace;
  delete[] naFaceOrder;
  delete[] vcaObjectMidPoint;
  delete[] naWorldDepth;
  delete[] vcaObjectNormal;
  delete[] naLinkIndex;
  delete[] saLinkArray;
  delete[] naLinkIndex2;
  delete[] saLinkArray2;
}
