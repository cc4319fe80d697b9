// The object file reader: the files it loads and what they give; the files it refuses and why.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/machine.h"
#include "host/host.h"
#include "model/model.h"
#include "platform/platform.h"

// Array allocations are watched so that a test can see their sizes and order, can make one of
// them fail and can count the blocks not yet released. Outside such a test they pass straight
// through.
namespace {
// Both array operators test this flag, so the counters below move only while it is true. A block
// taken while it is off but released while it is on would lower the live count without ever having
// raised it.
bool gbWatchArrays = false;
int gnArrayAllocations = 0;
int gnFailingAllocation = 0;  // this allocation raises out-of-memory; 0 for none
int gnLiveArrays = 0;         // blocks allocated while watching and not yet released
// Four more than the twelve arrays an object needs. Allocations past the sixteenth are still
// counted, but their size and block are no longer recorded, so a long run cannot write beyond
// these tables.
constexpr int kWatchedSizes = 16;
size_t gnaArraySize[kWatchedSizes];
const void* gpaArrayBlock[kWatchedSizes];
}  // namespace

// This replaces the global array operator for the whole test program, including the loader. A
// request for 0 bytes is passed on as well and yields a non-null pointer, which is why an empty
// object can be expected to have twelve non-null arrays.
void* operator new[](size_t size) {
  if (!gbWatchArrays) return ::operator new(size);
  // Numbers start at 1 and are taken before the failure test, so a failing allocation counts as
  // tried. With the fifth set to fail, gnArrayAllocations ends at 5 while gnLiveArrays had reached
  // 4.
  const int n = ++gnArrayAllocations;
  if (n <= kWatchedSizes) gnaArraySize[n - 1] = size;
  // The throw must come before the live count is raised: no block exists yet, and nothing would
  // ever be released to balance it.
  if (n == gnFailingAllocation) throw std::bad_alloc();
  gnLiveArrays++;
  void* block = ::operator new(size);
  if (n <= kWatchedSizes) gpaArrayBlock[n - 1] = block;
  return block;
}
void operator delete[](void* p) noexcept {
  // Releasing null is legal and frees nothing, so it must not lower the count. A second release of
  // the same block does lower it, below 0 if nothing else is held, and so shows up in a comparison
  // with 0.
  if (gbWatchArrays && p != nullptr) gnLiveArrays--;
  ::operator delete(p);
}
// The compiler may choose the sized form for a delete[] expression. Sending it through the unsized
// one keeps each release counted exactly once.
void operator delete[](void* p, size_t) noexcept { operator delete[](p); }

namespace {

namespace fs = std::filesystem;

// `count` vertex lines, vertex i at (i, -i, i / 4).
std::string VertexLines(int count) {
  std::string text;
  // Vertex 10 becomes X 10, Y -10, Z 2.500000. Quarters are exact in binary, so the loaded floats
  // can be compared for equality. For vertex 0 the negated integer prints as "0", not "-0", so its
  // Y is a positive zero.
  for (int i = 0; i < count; i++) {
    text += "Vertex " + std::to_string(i) + ":  X: " + std::to_string(i) + "     Y: " +
            std::to_string(-i) + "     Z: " + std::to_string(i * 0.25) + "\n";
  }
  return text;
}

struct TAcceptedCase {
  const char* name;
  std::string text;
  int16_t nVertices, nFaces;
  // Only the listed elements are looked at, so a large object can be checked at its ends. With an
  // empty list the counts alone are checked.
  std::vector<std::pair<int, RVector3>> vertices;  // (index, expected position) to look at
  std::vector<std::pair<int, TFace>> faces;
};

// GoogleTest finds this overload by argument type and uses it wherever it prints a parameter, so a
// report shows the case name and not the contents of the structure.
void PrintTo(const TAcceptedCase& c, std::ostream* out) { *out << c.name; }

std::string PrintVector(RVector3 v) {
  std::ostringstream out;
  // Nine significant digits are enough to tell any two different floats apart, so a mismatch in
  // the last bit is visible in the message.
  out.precision(9);
  out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return out.str();
}

// Both counts sit exactly on the limit of 5461; the refused cases use 5462 for the other side of
// it. Vertex 0 gets Z written as "-0", so the loader has to keep the sign of a zero here.
std::string MaximumObject() {
  std::string text = "Tri-mesh, Vertices: 5461     Faces: 5461\nVertex list:\n";
  for (int i = 0; i < 5461; i++) {
    text += "Vertex " + std::to_string(i) + ":  X: " + std::to_string(i) + "     Y: 0.5     Z: -" +
            std::to_string(i) + "\n";
  }
  text += "Face list:\n";
  // The indices stay within 0 to 5460 for each face: B wraps round at the end and C runs
  // downwards. Face 0 reads (0, 1, 5460) and face 5460 reads (5460, 0, 0).
  for (int i = 0; i < 5461; i++) {
    text += "Face " + std::to_string(i) + ":    A:" + std::to_string(i) + " B:" +
            std::to_string((i + 1) % 5461) + " C:" + std::to_string(5460 - i) + " 1 1 1\n";
  }
  return text;
}

// The texts probe how numbers and labels are read. In NumberForms 0x1.8p1 is 1.5 times 2, so 3,
// and 1e-50 is too small for a float and becomes 0. The count 013 is octal 11, which is why eleven
// vertex lines follow it. Before a face index two characters are skipped whatever they are: "a)12"
// gives 12 and "bb 7" gives 7.
const std::vector<TAcceptedCase>& AcceptedCases() {
  // Built once, on the first call, and shared by reference afterwards.
  // RepeatedReadsReleaseEveryRefusedObject takes element 0 as its good file, so the first entry
  // has to remain one that loads.
  static const std::vector<TAcceptedCase> cases = {
      {"Conforming",
       "Tri-mesh, Vertices: 4     Faces: 2\n"
       "Vertex list:\n"
       "Vertex 0:  X: -40.5     Y: 12     Z: 3.25\n"
       "Vertex 1:  X: 1     Y: 0     Z: 0\n"
       "Vertex 2:  X: 0     Y: 1     Z: 0\n"
       "Vertex 3:  X: 0     Y: 0     Z: 1\n"
       "Face list:\n"
       "Face 0:    A:0 B:1 C:2 1 1 1\n"
       "Face 1:    A:3 B:2 C:1 1 1 1\n",
       4, 2,
       {{0, {-40.5f, 12.0f, 3.25f}}, {1, {1, 0, 0}}, {2, {0, 1, 0}}, {3, {0, 0, 1}}},
       {{0, {0, 1, 2}}, {1, {3, 2, 1}}}},
      {"NumberForms",
       "Tri-mesh, Vertices: 3     Faces: 1\n"
       "Vertex list:\n"
       "Vertex 0:  X: 1e2     Y: -.5     Z: +3.\n"
       "Vertex 1:  X: 0x1.8p1     Y: -0     Z: 1e-50\n"
       "Vertex 2:  X: 0.1     Y: 3.4028234e38     Z: -7E-1\n"
       "Face list:\n"
       "Face 0:    A:0 B:1 C:2 1 1 1\n",
       3, 1,
       {{0, {100.0f, -0.5f, 3.0f}}, {1, {3.0f, -0.0f, 0.0f}}, {2, {0.1f, 3.4028234e38f, -0.7f}}},
       {{0, {0, 1, 2}}}},
      // 010 is octal 8, 0x2 hex 2, a face index 012 names vertex 10.
      {"OctalAndHexCountsAndIndices",
       "Tri-mesh, Vertices: 013     Faces: 0x2\nVertex list:\n" + VertexLines(11) +
           "Face list:\n"
           "Face 0:    A:012 B:0x3 C:+7 1 1 1\n"
           "Face 1:    A:0X0a B:010 C:00 1 1 1\n",
       11, 2, {{10, {10, -10, 2.5f}}}, {{0, {10, 3, 7}}, {1, {10, 8, 0}}}},
      {"LabelsWithOrWithoutBlank",
       "Tri-mesh, Vertices: 13     Faces: 2\nVertex list:\n" + VertexLines(13) +
           "Face list:\n"
           "Face 0:    A:5 B: 5 C:12 1 1 1\n"
           "Face 1:    a)12 bb 7 C:\t1 x y z\n",
       13, 2, {}, {{0, {5, 5, 12}}, {1, {12, 7, 1}}}},
      {"WhiteSpaceBetweenAnyTokens",
       "Tri-mesh,\tVertices:   2 \t  Faces:\n\n 1\n"
       "\n\n   Vertex list:\n"
       "\tVertex 0:\tX:\t1\tY:\t2\tZ:\t3\n"
       "  Vertex 1:\n   X: 4\n\n   Y: 5\n   Z: 6\n"
       "\n Face list:\n"
       "Face 0:  A:1   B:0\n  C:1 1\t1\n 1\n",
       2, 1, {{0, {1, 2, 3}}, {1, {4, 5, 6}}}, {{0, {1, 0, 1}}}},
      {"CrLfLineEnds",
       "Tri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\n"
       "Vertex 0:  X: 1     Y: 2     Z: 3\r\n"
       "Vertex 1:  X: 4     Y: 5     Z: 6\r\n"
       "Vertex 2:  X: 7     Y: 8     Z: 9\r\n\r\n"
       "Face list:\r\nFace 0:    A:2 B:1 C:0 1 1 1\r\n",
       3, 1, {{0, {1, 2, 3}}, {2, {7, 8, 9}}}, {{0, {2, 1, 0}}}},
      {"EmptyObject", "Tri-mesh, Vertices: 0     Faces: 0\nVertex list:\nFace list:\n", 0, 0, {}, {}},
      {"NoLineEndAtTheEnd",
       "Tri-mesh, Vertices: 3     Faces: 1\nVertex list:\n" + VertexLines(3) +
           "Face list:\nFace 0:    A:2 B:1 C:0 1 1 1",
       3, 1, {{2, {2, -2, 0.5f}}}, {{0, {2, 1, 0}}}},
      // The line order alone numbers the elements; the label words are not read.
      {"LabelWordsAreIgnored",
       "Tri-mesh, Vertices: 2     Faces: 2\nVertex list:\n"
       "Vertex 7:  X: 1     Y: 1     Z: 1\n"
       "Vertex #  X: 2     Y: 2     Z: 2\n"
       "Face list:\n"
       "Face 9:    A:1 B:1 C:0 1 1 1\n"
       "Face x    A:0 B:1 C:1 one two three\n",
       2, 2, {{0, {1, 1, 1}}, {1, {2, 2, 2}}}, {{0, {1, 1, 0}}, {1, {0, 1, 1}}}},
      {"TextAfterTheLastFaceIsNotRead",
       "Tri-mesh, Vertices: 3     Faces: 1\nVertex list:\n" + VertexLines(3) +
           "Face list:\nFace 0:    A:2 B:1 C:0 1 1 1 extra\nFace 1: A:99\nnan garbage\n",
       3, 1, {}, {{0, {2, 1, 0}}}},
      {"LargestObject", MaximumObject(), 5461, 5461,
       {{0, {0, 0.5f, -0.0f}}, {5460, {5460, 0.5f, -5460}}},
       {{0, {0, 1, 5460}}, {5460, {5460, 0, 0}}}},
  };
  return cases;
}

// Each case starts from a powered-on machine with a folder of its own for the object file.
class ObjectFileTest : public vgaspin_test::MachineTest {
 protected:
  // The folder name is made from the running test's own name, so this has to run inside a test,
  // where current_test_info is not null.
  void SetUp() override {
    MachineTest::SetUp();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Names of parameterised tests contain slashes, which would turn into nested folders.
    // "Files/AcceptedObjectFile" with "LoadsAsWritten/Conforming" becomes
    // Files_AcceptedObjectFile_LoadsAsWritten_Conforming.
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      // The cast matters because isalnum is undefined for negative values, which a plain char can
      // hold.
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    // The process id keeps two runs of the same test at the same time from sharing, and deleting,
    // one folder.
    folder = fs::temp_directory_path() / ("vgaspin_" + name + "_" + std::to_string(getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    // Watching is switched off first, because an ASSERT that fails in the middle of a test returns
    // before the test's own call to StopWatchingArrays.
    StopWatchingArrays();
    // Only Load sets bLoaded. A test that calls LoadODF or Read directly has to unload the object
    // itself.
    if (bLoaded) UnloadODF();
    fs::remove_all(folder);
    MachineTest::TearDown();
  }

  std::string WriteObjectFile(const std::string& text) {
    const std::string path = (folder / "object.res").string();
    // Binary mode writes the text byte for byte, so the CR LF case arrives as written. The stream
    // is a temporary that is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  void Load(const std::string& path) {
    // LoadODF ends the process when it refuses a file, so the flag is set only after a load that
    // succeeded.
    LoadODF(path.c_str());
    bLoaded = true;
  }
  // ReadODF in this process, on the file at `path` opened as LoadODF opens it.
  bool Read(const std::string& path, std::string* pMessage) {
    FILE* file = std::fopen(path.c_str(), "rt");
    if (file == nullptr) {
      // A failure is recorded here because returning false alone would look like a refusal, which
      // several callers expect.
      ADD_FAILURE() << "cannot open " << path;
      return false;
    }
    // The file stays the caller's: it is closed below whatever the result. On refusal *pMessage
    // gets the text that LoadODF prints, without the line end.
    const bool bRead = ReadODF(file, path.c_str(), pMessage);
    std::fclose(file);
    return bRead;
  }
  // Call this just before the code under test, after its files are written, so that numbering
  // starts at that code's first allocation. The default of 0 never matches, since allocation
  // numbers start at 1. The flag is set last, once the counters are ready.
  void WatchArrays(int failingAllocation = 0) {
    gnArrayAllocations = 0;
    gnLiveArrays = 0;
    gnFailingAllocation = failingAllocation;
    gbWatchArrays = true;
  }
  // The two counters keep their values, so a test can stop watching first and then check them
  // without its own work being counted.
  void StopWatchingArrays() {
    gbWatchArrays = false;
    gnFailingAllocation = 0;
  }
  // What the program wrote to the standard output stream in a death test's child.
  std::string OutputPath() const { return (folder / "stdout.txt").string(); }
  std::string ReadOutput() const {
    std::ifstream in(OutputPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path folder;
  bool bLoaded = false;
};

// Empty when there is no object (counts 0, every array pointer null), else what is held.
std::string HeldObject() {
  // Returning text instead of a bool lets a failed comparison with "" name the counts or arrays
  // that were left over.
  std::string held;
  if (gnVertices != 0 || gnFaces != 0) {
    held += "counts " + std::to_string(gnVertices) + " and " + std::to_string(gnFaces) + "; ";
  }
  for (int n = 0; n < kObjectArrays; n++) {
    // Arrays are numbered from 1, as the watched allocations are.
    if (kaObjectArrays[n].Get() != nullptr) held += "array " + std::to_string(n + 1) + " not null; ";
  }
  return held;
}

// Runs in a death test's child: the standard output goes to a file the parent reads afterwards.
// `failingAllocation`, when not 0, is the array allocation that runs out of memory.
void LoadWithOutputTo(const std::string& objectPath, const std::string& outputPath,
                      int failingAllocation = 0) {
  // Text already waiting in the buffer would otherwise be written after the switch and end up in
  // the file that the parent compares.
  std::fflush(stdout);
  // O_TRUNC empties the file for each child. FailedAllocationEndsWithMessageTwo uses the same path
  // three times, and a leftover message would spoil the next comparison.
  const int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // From here descriptor 1 refers to the file, so output through stdio goes there too. The first
  // descriptor is then no longer needed.
  dup2(fd, STDOUT_FILENO);
  close(fd);
  // Resetting here makes failingAllocation count from LoadODF's first array, whatever was
  // allocated earlier in the process.
  gnArrayAllocations = 0;
  gnFailingAllocation = failingAllocation;
  gbWatchArrays = failingAllocation != 0;
  LoadODF(objectPath.c_str());
  // Reached only if LoadODF comes back instead of ending the process. The exit with kExitNormal
  // then fails the tests, which wait for kExitFailure, and this line on stderr tells why.
  std::fprintf(stderr, "LoadODF returned\n");
  std::exit(kExitNormal);
}

class AcceptedObjectFile : public ObjectFileTest,
                           public ::testing::WithParamInterface<TAcceptedCase> {};

TEST_P(AcceptedObjectFile, LoadsAsWritten) {
  const TAcceptedCase& c = GetParam();
  Load(WriteObjectFile(c.text));
  // These two must be ASSERTs: the loops below index arrays whose length is given by these counts.
  ASSERT_EQ(gnVertices, c.nVertices) << "vertex count";
  ASSERT_EQ(gnFaces, c.nFaces) << "face count";
  for (const auto& [index, expected] : c.vertices) {
    const RVector3 got = vcaObjectVertex[index];
    // Equality alone treats -0 and 0 as the same, so the sign bits are compared as well. That
    // decides the "Y: -0" of NumberForms and the "Z: -0" of LargestObject. No tolerance is needed,
    // because the text and the expected literal should round to the same float.
    EXPECT_TRUE(got.x == expected.x && got.y == expected.y && got.z == expected.z &&
                std::signbit(got.x) == std::signbit(expected.x) &&
                std::signbit(got.y) == std::signbit(expected.y) &&
                std::signbit(got.z) == std::signbit(expected.z))
        << "vertex " << index << ": expected " << PrintVector(expected) << ", got "
        << PrintVector(got);
  }
  for (const auto& [index, expected] : c.faces) {
    const TFace got = tmFace[index];
    EXPECT_TRUE(got.a == expected.a && got.b == expected.b && got.c == expected.c)
        << "face " << index << ": expected (" << expected.a << ", " << expected.b << ", "
        << expected.c << "), got (" << got.a << ", " << got.b << ", " << got.c << ")";
  }
}

// The case name becomes the end of the test's name, so it must be unique in the list and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, AcceptedObjectFile, ::testing::ValuesIn(AcceptedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The twelve arrays in their fixed order, per-vertex and per-face ones at their counts (chosen
// different so a swap shows), the bucket heads at 256; an empty object still gets every block.
// Each allocation lands in the array of its place in that order, named here as the oracle.
TEST_F(ObjectFileTest, AllocatesTheTwelveArraysInOrder) {
  struct TCase {
    std::string text;
    std::vector<size_t> sizes;
  };
  // Sizes are built from element sizes, so the table holds whatever padding the types have. In the
  // first case 3 stands for vertices and 5 for faces; the third allocation, for instance, is 5 *
  // i, one 16-bit value for each face.
  const size_t v = sizeof(RVector3), s = sizeof(NVector2), i = sizeof(int16_t);
  const size_t f = sizeof(TFace), l = sizeof(TSortLink);
  const std::vector<TCase> cases = {
      {"Tri-mesh, Vertices: 3     Faces: 5\nVertex list:\n" + VertexLines(3) +
           "Face list:\n" + std::string(5, ' ') +
           "Face 0: A:0 B:1 C:2 1 1 1\nFace 1: A:0 B:1 C:2 1 1 1\nFace 2: A:0 B:1 C:2 1 1 1\n"
           "Face 3: A:0 B:1 C:2 1 1 1\nFace 4: A:0 B:1 C:2 1 1 1\n",
       {3 * v, 3 * s, 5 * i, 5 * f, 5 * i, 5 * v, 5 * i, 5 * v, 256 * i, 5 * l, 256 * i, 5 * l}},
      {"Tri-mesh, Vertices: 0     Faces: 0\nVertex list:\nFace list:\n",
       {0, 0, 0, 0, 0, 0, 0, 0, 256 * i, 0, 256 * i, 0}},
  };
  for (const TCase& c : cases) {
    // Written before watching starts, since a file stream may allocate an array for its buffer and
    // would shift the numbering.
    const std::string path = WriteObjectFile(c.text);
    gnArrayAllocations = 0;
    gbWatchArrays = true;
    LoadODF(path.c_str());
    // Switched off straight after the load, so the assertions and the unload below do not touch
    // the recorded numbers.
    gbWatchArrays = false;
    // An ASSERT, because the loops below read the first twelve records, and with fewer allocations
    // some would be stale from the previous case.
    ASSERT_EQ(gnArrayAllocations, 12) << "array allocations";
    for (int n = 0; n < 12; n++) {
      EXPECT_EQ(gnaArraySize[n], c.sizes[n]) << "bytes of allocation " << n + 1;
    }
    const void* inOrder[] = {vcaObjectVertex,   vcaScreenVertex, iaPaletteColor, tmFace,
                             naFaceOrder,       vcaObjectMidPoint, naWorldDepth, vcaObjectNormal,
                             naLinkIndex,       saLinkArray,     naLinkIndex2,   saLinkArray2};
    for (int n = 0; n < 12; n++) {
      EXPECT_NE(inOrder[n], nullptr) << "array " << n + 1;
      // Sizes alone cannot catch every mix-up: allocations 3, 5 and 7 all ask for 5 * i bytes.
      // Comparing the block addresses shows which array pointer received which allocation.
      EXPECT_EQ(inOrder[n], gpaArrayBlock[n]) << "array " << n + 1 << " holds allocation " << n + 1;
    }
    // This test calls LoadODF directly, so bLoaded is still false and TearDown would not release
    // the object. Unloading here also lets the next case start without one.
    UnloadODF();
  }
}

struct TRefusedCase {
  const char* name;
  std::string text;
  std::string why;  // the message after "error (3) - bad object file '<name>': "
};

void PrintTo(const TRefusedCase& c, std::ostream* out) { *out << c.name; }

// A header that promises three vertices and one face, with the vertex heading. Cases append
// VertexLines(3) and then kFace to make a complete file, or break it off or alter it at one point.
const std::string kFirstLine = "Tri-mesh, Vertices: 3     Faces: 1\nVertex list:\n";
const std::string kFace = "Face list:\nFace 0:    A:0 B:1 C:2 1 1 1\n";

const std::vector<TRefusedCase>& RefusedCases() {
  // Leading white space is not skipped here, though it is between later tokens: a blank line
  // before the header is refused. Text that matches until the file stops, such as "Fac", gets the
  // end-of-file message; text that differs, such as "Quad-mesh", gets this one.
  static const std::string notFirstLine =
      "the first line does not read as 'Tri-mesh, Vertices: <count>     Faces: <count>'";
  // In VertexWithoutZ the next line's "Vertex" stands where "Z:" is wanted, so vertex 0 is blamed.
  // In ExtraLineBetweenVertices vertex 0 is complete and "note" stands where vertex 1 should
  // begin.
  static const std::string notVertex =
      " does not read as 'Vertex <label>  X: <x>     Y: <y>     Z: <z>'";
  // Because line ends count as white space, a wrong number of trailing words is noticed one face
  // late. With two words face 0 takes the following "Face" as its third, and with four the spare
  // "1" remains; either way face 1 fails to match. If no face follows, the missing word runs into
  // the end of the file.
  static const std::string notFace =
      " does not read as 'Face <label>    <2 chars><index> <2 chars><index> <2 chars><index> "
      "<word> <word> <word>'";
  // A number that fits is quoted in decimal: 0x1556 is 4096 + 1280 + 80 + 6, so the message says
  // 5462. One too large for a long is quoted as written, hexadecimal included, and cut to 40
  // characters and "..." when longer. A coordinate of 1e39 exceeds the float range and is reported
  // as inf.
  static const std::vector<TRefusedCase> cases = {
      {"EmptyFile", "", "the file ends before the end of the first line"},
      {"BlankLineBeforeHeader", "\n" + kFirstLine + VertexLines(3) + kFace, notFirstLine},
      {"LowerCaseHeader", "tri-mesh, Vertices: 3     Faces: 1\n", notFirstLine},
      {"OtherHeader", "Quad-mesh, Vertices: 3     Faces: 1\n", notFirstLine},
      {"HeaderWithoutFaceCount", "Tri-mesh, Vertices: 3\nVertex list:\n", notFirstLine},
      {"HeaderWithoutCounts", "Tri-mesh, Vertices: Faces: 1\n", notFirstLine},
      {"HeaderCutShort", "Tri-mesh, Vertices: 3     Fac",
       "the file ends before the end of the first line"},
      {"NegativeVertexCount", "Tri-mesh, Vertices: -1     Faces: 0\n",
       "vertex count -1 is outside 0 to 5461"},
      {"NegativeFaceCount", "Tri-mesh, Vertices: 0     Faces: -0x1\n",
       "face count -1 is outside 0 to 5461"},
      {"VertexCountAboveLimit", "Tri-mesh, Vertices: 5462     Faces: 0\n",
       "vertex count 5462 is outside 0 to 5461"},
      {"HexFaceCountAboveLimit", "Tri-mesh, Vertices: 3     Faces: 0x1556\n",
       "face count 5462 is outside 0 to 5461"},
      // 70000 would wrap to 4464 in 16 bits.
      {"CountBeyondSixteenBits", "Tri-mesh, Vertices: 70000     Faces: 1\n",
       "vertex count 70000 is outside 0 to 5461"},
      // Beyond even 64 bits: quoted as written, not as the largest value a long holds.
      {"CountBeyondSixtyFourBits", "Tri-mesh, Vertices: 3     Faces: 100000000000000000000\n",
       "face count 100000000000000000000 is outside 0 to 5461"},
      {"CountOfElevenDigits", "Tri-mesh, Vertices: 99999999999     Faces: 1\n",
       "vertex count 99999999999 is outside 0 to 5461"},
      {"HexCountBeyondSixtyFourBits", "Tri-mesh, Vertices: -0x1234567890ABCDEF01     Faces: 1\n",
       "vertex count -0x1234567890ABCDEF01 is outside 0 to 5461"},
      {"CountOfAHundredDigits", "Tri-mesh, Vertices: " + std::string(100, '9') + "     Faces: 1\n",
       "vertex count " + std::string(40, '9') + "... is outside 0 to 5461"},
      {"VertexHeadingMissing", "Tri-mesh, Vertices: 3     Faces: 1\n" + VertexLines(3) + kFace,
       "the heading 'Vertex list:' is missing"},
      {"VertexHeadingOtherCase", "Tri-mesh, Vertices: 0     Faces: 0\nVertex List:\nFace list:\n",
       "the heading 'Vertex list:' is missing"},
      {"EndsAfterHeader", "Tri-mesh, Vertices: 0     Faces: 0\n",
       "the file ends before the end of the heading 'Vertex list:'"},
      {"VertexWithoutZ", kFirstLine + "Vertex 0:  X: 1     Y: 2\n" + VertexLines(3) + kFace,
       "vertex 0" + notVertex},
      {"VertexNotANumber", kFirstLine + "Vertex 0:  X: 1     Y: two     Z: 3\n",
       "vertex 0" + notVertex},
      {"ExtraLineBetweenVertices",
       kFirstLine + "Vertex 0:  X: 1     Y: 2     Z: 3\n\nnote\nVertex 1:  X: 1     Y: 2     Z: 3\n",
       "vertex 1" + notVertex},
      {"VertexListCutShort", kFirstLine + VertexLines(2),
       "the file ends before the end of vertex 2"},
      {"VertexCutShort", kFirstLine + VertexLines(2) + "Vertex 2:  X: 1     Y: ",
       "the file ends before the end of vertex 2"},
      {"NotANumberCoordinate", kFirstLine + VertexLines(1) + "Vertex 1:  X: 1  Y: nan  Z: 0\n",
       "vertex 1: coordinate Y (nan) is not a finite number"},
      {"InfiniteCoordinate", kFirstLine + VertexLines(2) + "Vertex 2:  X: -infinity  Y: 0  Z: 0\n",
       "vertex 2: coordinate X (-inf) is not a finite number"},
      {"CoordinateBeyondFloat", kFirstLine + "Vertex 0:  X: 0  Y: 0  Z: 1e39\n",
       "vertex 0: coordinate Z (inf) is not a finite number"},
      {"FaceHeadingMissing", kFirstLine + VertexLines(3) + "Face 0:    A:0 B:1 C:2 1 1 1\n",
       "the heading 'Face list:' is missing"},
      {"EndsBeforeFaceHeading", kFirstLine + VertexLines(3),
       "the file ends before the end of the heading 'Face list:'"},
      {"EmptyObjectWithoutFaceHeading", "Tri-mesh, Vertices: 0     Faces: 0\nVertex list:\n",
       "the file ends before the end of the heading 'Face list:'"},
      {"FaceIndexNegative", kFirstLine + VertexLines(3) + "Face list:\nFace 0:  A:0 B:-1 C:2 1 1 1\n",
       "face 0: vertex index -1 names no vertex (the object has 3 vertices)"},
      {"FaceIndexPastLastVertex",
       kFirstLine + VertexLines(3) + "Face list:\nFace 0:  A:0 B:1 C:3 1 1 1\n",
       "face 0: vertex index 3 names no vertex (the object has 3 vertices)"},
      // 65536 would wrap to vertex 0 in 16 bits.
      {"FaceIndexBeyondSixteenBits",
       kFirstLine + VertexLines(3) + "Face list:\nFace 0:  A:65536 B:1 C:2 1 1 1\n",
       "face 0: vertex index 65536 names no vertex (the object has 3 vertices)"},
      {"FaceIndexBeyondSixtyFourBits",
       kFirstLine + VertexLines(3) + "Face list:\nFace 0:  A:0 B:1 C: -99999999999999999999 1 1 1\n",
       "face 0: vertex index -99999999999999999999 names no vertex (the object has 3 vertices)"},
      {"FacesWithoutVertices",
       "Tri-mesh, Vertices: 0     Faces: 1\nVertex list:\nFace list:\nFace 0: A:0 B:0 C:0 1 1 1\n",
       "face 0: vertex index 0 names no vertex (the object has 0 vertices)"},
      {"FaceListCutShort",
       "Tri-mesh, Vertices: 3     Faces: 3\nVertex list:\n" + VertexLines(3) +
           "Face list:\nFace 0:    A:0 B:1 C:2 1 1 1\n",
       "the file ends before the end of face 1"},
      {"FaceIndexNotANumber",
       kFirstLine + VertexLines(3) + "Face list:\nFace 0:    A:0 B:1 C:x 1 1 1\n",
       "face 0" + notFace},
      {"LastFaceWithTwoTrailingWords",
       kFirstLine + VertexLines(3) + "Face list:\nFace 0:    A:0 B:1 C:2 1 1\n",
       "the file ends before the end of face 0"},
      {"FaceWithTwoTrailingWords",
       "Tri-mesh, Vertices: 3     Faces: 2\nVertex list:\n" + VertexLines(3) +
           "Face list:\nFace 0:    A:0 B:1 C:2 1 1\nFace 1:    A:0 B:1 C:2 1 1 1\n",
       "face 1" + notFace},
      {"FaceWithFourTrailingWords",
       "Tri-mesh, Vertices: 3     Faces: 2\nVertex list:\n" + VertexLines(3) +
           "Face list:\nFace 0:    A:0 B:1 C:2 1 1 1 1\nFace 1:    A:0 B:1 C:2 1 1 1\n",
       "face 1" + notFace},
  };
  return cases;
}

class RefusedObjectFile : public ObjectFileTest,
                          public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(RefusedObjectFile, EndsWithItsReason) {
  const TRefusedCase& c = GetParam();
  const std::string path = WriteObjectFile(c.text);
  // The load runs in a child process, since it ends the program. EXPECT_EXIT matches its pattern
  // against stderr only, so the pattern is left empty and the standard output goes through the
  // file.
  EXPECT_EXIT(LoadWithOutputTo(path, OutputPath()), ::testing::ExitedWithCode(kExitFailure), "");
  const std::string expected = "error (3) - bad object file '" + path + "': " + c.why + "\n";
  // The whole output is compared, so an extra line or a message printed twice fails as well.
  EXPECT_EQ(ReadOutput(), expected);
}

// The same refusal without the program's end: the same text, every array it allocated released.
TEST_P(RefusedObjectFile, ReadsAsRefusedAndHoldsNothing) {
  const TRefusedCase& c = GetParam();
  const std::string path = WriteObjectFile(c.text);
  std::string message;
  WatchArrays();
  const bool bRead = Read(path, &message);
  // Stopped before the checks, so that only ReadODF's own arrays are in the count.
  StopWatchingArrays();
  EXPECT_FALSE(bRead);
  EXPECT_EQ(message, "error (3) - bad object file '" + path + "': " + c.why);
  // The count must be 0 whether the refusal came in the header or only at a late face, when arrays
  // may already be held.
  EXPECT_EQ(gnLiveArrays, 0) << "arrays not released";
  EXPECT_EQ(HeldObject(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedObjectFile, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectFileTest, MissingFileEndsWithMessageOne) {
  // The folder exists but nothing is written under this name, so opening the file is what fails.
  const std::string path = (folder / "absent.res").string();
  EXPECT_EXIT(LoadWithOutputTo(path, OutputPath()), ::testing::ExitedWithCode(kExitFailure), "");
  EXPECT_EQ(ReadOutput(), "error (1) - cannot open resourse file: '" + path + "'\n");
}

// Out of memory in any of the twelve allocations takes the same path.
TEST_F(ObjectFileTest, FailedAllocationEndsWithMessageTwo) {
  const std::string path = WriteObjectFile("Tri-mesh, Vertices: 3     Faces: 1\nVertex list:\n" +
                                           VertexLines(3) + kFace);
  // The first, a middle and the last allocation, each in a child process.
  // FailedAllocationReadsAsMessageTwoAndHoldsNothing covers all twelve inside one process.
  for (int failing : {1, 5, 12}) {
    SCOPED_TRACE("failing allocation " + std::to_string(failing));
    EXPECT_EXIT(LoadWithOutputTo(path, OutputPath(), failing),
                ::testing::ExitedWithCode(kExitFailure), "");
    EXPECT_EQ(ReadOutput(), "error (2) - out of conventional memory\n");
  }
}

// One process reading file after file, as a fuzzer does: every refusal between loads and unloads
// releases what it allocated, and pointers an UnloadODF left behind are never released twice.
TEST_F(ObjectFileTest, RepeatedReadsReleaseEveryRefusedObject) {
  const std::string accepted = WriteObjectFile(AcceptedCases()[0].text);
  // A second name keeps the accepted file intact, so it can be read again before each refusal.
  const std::string refusedPath = (folder / "refused.res").string();
  std::string message;
  // Called once for all rounds, so gnLiveArrays is a running balance. A block lost in one step
  // would still be missing from it in later ones.
  WatchArrays();
  for (int round = 0; round < 3; round++) {
    for (const TRefusedCase& c : RefusedCases()) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      ASSERT_TRUE(Read(accepted, &message));
      ASSERT_EQ(gnLiveArrays, 12) << "arrays held after a load";
      UnloadODF();
      // Any array this stream allocates is counted too, but the temporary releases it at the end
      // of the statement, so the balance is unchanged.
      std::ofstream(refusedPath, std::ios::binary) << c.text;
      ASSERT_FALSE(Read(refusedPath, &message));
      ASSERT_EQ(message, "error (3) - bad object file '" + refusedPath + "': " + c.why);
      // Catches both errors: a block not released leaves the count above 0, and releasing again
      // the blocks that UnloadODF has already freed takes it below.
      ASSERT_EQ(gnLiveArrays, 0) << "arrays not released";
      ASSERT_EQ(HeldObject(), "");
    }
  }
}

// Out of memory in each of the twelve allocations: message (2), the arrays before it released.
TEST_F(ObjectFileTest, FailedAllocationReadsAsMessageTwoAndHoldsNothing) {
  const std::string path = WriteObjectFile("Tri-mesh, Vertices: 3     Faces: 1\nVertex list:\n" +
                                           VertexLines(3) + kFace);
  // With 1 nothing has been allocated before the failure; with 12 eleven arrays have to be
  // released again.
  for (int failing = 1; failing <= 12; failing++) {
    SCOPED_TRACE("failing allocation " + std::to_string(failing));
    std::string message;
    WatchArrays(failing);
    const bool bRead = Read(path, &message);
    StopWatchingArrays();
    EXPECT_FALSE(bRead);
    // Equality shows that reading stops at the allocation that failed, with no retry and no
    // further array.
    EXPECT_EQ(gnArrayAllocations, failing) << "allocations tried";
    EXPECT_EQ(message, "error (2) - out of conventional memory");
    EXPECT_EQ(gnLiveArrays, 0) << "arrays not released";
    EXPECT_EQ(HeldObject(), "");
  }
}

}  // namespace
