// vgaspin-res as a command: its errors, its help, and check on folders vgaspin would or would not run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "res_fixture.h"

using namespace res_test;

namespace {

// Runs the built vgaspin-res in scratch folders and judges it by exit status, output streams and
// the files it leaves behind. Two tables drive the parameterised tests: a TErrorCase row places at
// most one file and expects a failure, while a TCheckCase row starts from the bundled files,
// alters at most one and runs check. The plain tests take what a row cannot express, such as
// FIFOs, a full device, or a converted model spun by vgaspin itself. No test relies on what
// another left behind.
struct TErrorCase {
  const char* name;
  std::vector<std::string> args;
  const char* file;       // written into the folder first, unless null
  // Held as a std::string because it may contain zero bytes: PngCutShort passes its length, 16,
  // which is the 8-byte PNG signature, a 4-byte chunk length and the type IHDR, with the chunk's
  // data absent.
  std::string contents;
  const char* message;    // in the one line on standard error
  // In the table, 2 goes with a command line that is wrong in itself and 1 with a file that cannot
  // be read, used or written. ThresholdNotANumber expects 2 although its a.png does not exist, so
  // the bad option has to win over the missing file.
  int status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace;
// without it a failing case is shown as raw bytes.
void PrintTo(const TErrorCase& c, std::ostream* os) { *os << c.name; }

// The rows register as Inputs/ToolError, so the plain TEST that also uses the name ToolError is a
// separate suite, and a test filter has to name both.
class ToolError : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(ToolError, SaysWhyAndLeavesNoOutput) {
  const TErrorCase& c = GetParam();
  vgaspin_test::ScratchDir dir;
  if (c.file) dir.Write(c.file, c.contents);
  const TToolRun run = RunTool(dir.path(), c.args);
  EXPECT_EQ(run.status, c.status) << run.err;
  // Searching backwards from position 0 can match only at the very start, so this is a starts-with
  // test; any other text gives npos.
  EXPECT_EQ(run.err.rfind("vgaspin-res: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.res"));
  // The trailing dot in the pattern picks out names that extend the output's own name, as a
  // temporary file beside it would. Only the folder's top level is scanned.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("out.res."), std::string::npos) << "a temporary file left";
}

// Faces and vertices are counted from 0 in the messages: the second face line of short.ply is face
// 1, and the third v line of nan.obj is vertex 2. With 8 vertices the valid numbers are 0 to 7.
// The corners in flat.obj lie on one line, at x = 0, 1 and 2, so the triangle has no area.
const TErrorCase kErrorCases[] = {
    {"MissingModel", {"mesh", "missing.obj", "out.res"}, nullptr, "", "missing.obj: ", 1},
    {"UnreadableFormat", {"mesh", "model.xyz", "out.res"}, "model.xyz", "\x01\x02 nothing any reader knows\n", "model.xyz: ", 1},
    {"ModelWithoutFaces", {"mesh", "points.obj", "out.res"}, "points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "points.obj: ", 1},
    {"FacesWithoutArea", {"mesh", "flat.obj", "out.res"}, "flat.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n", "no face with an area", 1},
    // A PLY face line cut short: its next line's numbers read as the corners (526 of 8).
    {"FaceNamesAVertexTheFileLacks", {"mesh", "short.ply", "out.res"}, "short.ply",
     "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
     "element face 2\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n"
     "1 0 1\n0 1 1\n1 1 1\n3 0 1 2\n3 526 1 2\n",
     "short.ply: face 1 names vertex 526, but its mesh has 8 vertices", 1},
    // A damaged OFF on which assimp's own assertion aborts: the import's child dies, not the tool.
    {"ImporterCrashes", {"mesh", "damaged.off", "out.res"}, "damaged.off",
     "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\ns 0 3\327\315\365\314\337\316\337\315 3\n",
     "damaged.off: the importer crashed (signal 6)", 1},
    {"VertexNotFinite", {"mesh", "nan.obj", "out.res"}, "nan.obj", "v 0 0 0\nv 1 0 0\nv 0 inf 0\nf 1 2 3\n",
     "nan.obj: vertex 2 is not a finite point", 1},
    {"ModelIsAFolder", {"mesh", ".", "out.res"}, nullptr, "", ".: it is a folder, not a file", 1},
    {"ModelIsADevice", {"mesh", "/dev/zero", "out.res"}, nullptr, "", "/dev/zero: it is not a regular file", 1},
    {"TimeLimitNotANumber", {"mesh", "cube.obj", "out.res", "--time-limit=soon"}, "cube.obj", Obj(Cube()),
     "--time-limit=soon", 2},
    {"MissingPng", {"picture", "missing.png", "out.res"}, nullptr, "", "missing.png: No such file", 1},
    {"PngThatIsNotOne", {"picture", "logo.png", "out.res"}, "logo.png", "GIF89a this is no PNG", "logo.png: ", 1},
    {"PngCutShort", {"picture", "logo.png", "out.res"}, "logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), "logo.png: ", 1},
    {"OutputFolderMissing", {"mesh", "cube.obj", "no/such/out.res"}, "cube.obj", Obj(Cube()), "no/such/out.res: No such file", 1},
    {"FacesOutOfRange", {"mesh", "cube.obj", "out.res", "--faces=5462"}, "cube.obj", Obj(Cube()), "--faces=5462", 2},
    {"FillOutOfRange", {"mesh", "cube.obj", "out.res", "--fill=1.5"}, "cube.obj", Obj(Cube()), "--fill=1.5", 2},
    {"ThresholdNotANumber", {"picture", "a.png", "out.res", "--threshold=bright"}, nullptr, "", "--threshold=bright", 2},
    {"UnknownCommand", {"convert", "a", "b"}, nullptr, "", "unknown command 'convert'", 2},
    {"NoFolder", {"check"}, nullptr, "", "check takes one folder", 2},
};

// The row's name becomes the end of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, ToolError, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO given as the model is refused at once: reading it would wait for a writer for ever.
TEST(ToolError, AFifoModelIsRefusedWithoutWaiting) {
  vgaspin_test::ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "model.obj").c_str(), 0600), 0);
  const TToolRun run = RunTool(dir.path(), {"mesh", "model.obj", "out.res"});
  EXPECT_EQ(run.status, 1);
  // Compares the whole text, not a part of it as the table does, so a second line on standard
  // error fails too.
  EXPECT_EQ(run.err, "vgaspin-res: model.obj: it is not a regular file\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.res"));
}

TEST(ToolHelp, EveryCommandHasItsUsage) {
  vgaspin_test::ScratchDir dir;
  // Each pair holds the arguments and the text standard output must begin with. The version row
  // stops after "1.", so a minor release does not break it.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--help"}, "usage: vgaspin-res COMMAND"},
      {{"mesh", "--help"}, "usage: vgaspin-res mesh IN OUT.res"},
      {{"picture", "--help"}, "usage: vgaspin-res picture IN.png OUT.res"},
      {{"title", "--help"}, "usage: vgaspin-res title LINE"},
      {{"check", "--help"}, "usage: vgaspin-res check FOLDER"},
      {{"--version"}, "vgaspin-res 1."},
  };
  for (const auto& [args, usage] : cases) {
    const TToolRun run = RunTool(dir.path(), args);
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_EQ(run.out.rfind(usage, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST(ToolHelp, AReportThatCannotBeWrittenFails) {
  // Writes to /dev/full fail with "no space left". The bundled files pass check with status 0, so
  // a 1 here can come only from the report not being written. The shell is called directly because
  // standard output has to go to that device.
  const int raw = std::system("'" VGASPIN_RES "' check '" VGASPIN_SOURCE_DIR "/assets' >/dev/full 2>/dev/null");
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
}

// An output that is a FIFO (or a device, as /dev/stdout) is written into, not replaced by a
// regular file renamed over it.
TEST(ToolOutput, AFifoIsWrittenIntoNotReplaced) {
  vgaspin_test::ScratchDir dir;
  dir.Write("cube.obj", Obj(Cube()));
  const std::filesystem::path fifo = dir / "out.res";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Open for reading first, without waiting for a writer, so the tool's open finds a reader;
  // the small object file fits in the pipe's buffer.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const TToolRun run = RunTool(dir.path(), {"mesh", "cube.obj", "out.res"});
  std::string got(65536, '\0');
  // The tool has exited by now, so its bytes are waiting in the pipe. Had it written nothing, the
  // read would return 0, end of file, and the check on n below would fail.
  const ssize_t n = read(reader, got.data(), got.size());
  close(reader);
  EXPECT_EQ(run.status, 0) << run.err;
  // A file renamed over the path would make this false, even if its contents were right.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  ASSERT_GT(n, 0);
  // A cube has 8 corners and 6 sides of two triangles each, hence 12 faces. The zero bytes left in
  // the buffer after the text do not affect a comparison at its start.
  EXPECT_EQ(got.rfind("Tri-mesh, Vertices: 8     Faces: 12\n", 0), 0u) << got.substr(0, 80);
}

// A folder with the bundled files, one of them replaced.
struct TCheckCase {
  const char* name;
  const char* file;  // replaced, or removed when contents is null
  // A plain pointer, so that null can mean "remove the file", which is different from writing an
  // empty one.
  const char* contents;
  // 0 when vgaspin would run the folder, even if the report finds fault with the object, as for an
  // open mesh; 1 when it would refuse a file.
  int status;
  // Each text must occur somewhere in the report; their order is not checked.
  std::vector<const char*> says;
};

void PrintTo(const TCheckCase& c, std::ostream* os) { *os << c.name; }

class Check : public ::testing::TestWithParam<TCheckCase> {};

TEST_P(Check, TellsWhatVgaspinWouldDo) {
  const TCheckCase& c = GetParam();
  vgaspin_test::ScratchDir dir;
  // The bundled files have to come first: CopyAssets overwrites, so copying later would undo the
  // row's replacement or bring back the removed file.
  dir.CopyAssets();
  if (c.file && c.contents) dir.Write(c.file, c.contents);
  if (c.file && !c.contents) std::filesystem::remove(dir / c.file);
  const TToolRun run = RunTool(dir.path(), {"check", "."});
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  // A refusal is a finding, so it belongs on standard output even when the status is 1.
  EXPECT_EQ(run.err, "") << "the report is all it says";
  for (const char* text : c.says) EXPECT_NE(run.out.find(text), std::string::npos) << text << " in\n" << run.out;
}

// ObjectWithABadIndex has vertices 0 to 2, so C:3 is the first index past the end.
// ObjectInsideOutAndOpen is a single triangle: each of its 3 edges belongs to one face only, which
// gives the 3 open edges reported.
const TCheckCase kCheckCases[] = {
    {"BundledFiles", nullptr, nullptr, 0,
     {"object.res: accepted: 1000 vertices, 2000 faces", "closed: yes", "outward: yes", "over 4096 rotations: inside",
      "intro.res: accepted: 320x400", "exit.res: accepted: 320x400", "0 (0.0%) outside rows 80 to 318",
      "vgaspin would run these files"}},
    {"ObjectWithABadIndex", "object.res",
     "Tri-mesh, Vertices: 3     Faces: 1\nVertex list:\nVertex 0:  X: 0     Y: 0     Z: 0\n"
     "Vertex 1:  X: 1     Y: 0     Z: 0\nVertex 2:  X: 0     Y: 1     Z: 0\nFace list:\nFace 0:    A:0 B:1 C:3 1 1 1\n",
     1,
     {"object.res: refused: error (3) - bad object file 'object.res': face 0: vertex index 3 names no vertex",
      "vgaspin would refuse these files"}},
    {"ObjectInsideOutAndOpen", "object.res",
     "Tri-mesh, Vertices: 3     Faces: 1\nVertex list:\nVertex 0:  X: 0     Y: 0     Z: 0\n"
     "Vertex 1:  X: 100     Y: 0     Z: 0\nVertex 2:  X: 0     Y: 100     Z: 0\nFace list:\nFace 0:    A:0 B:2 C:1 1 1 1\n",
     0, {"closed: no (3 open edges", "vgaspin would run these files"}},
    {"ObjectBeyondTheBand", "object.res",
     "Tri-mesh, Vertices: 3     Faces: 1\nVertex list:\nVertex 0:  X: 0     Y: 0     Z: 3000\n"
     "Vertex 1:  X: 0     Y: 100     Z: 0\nVertex 2:  X: 0     Y: 0     Z: 100\nFace list:\nFace 0:    A:0 B:1 C:2 1 1 1\n",
     0, {"OUTSIDE rows 80 to 318"}},
    {"MissingExitPicture", "exit.res", nullptr, 1,
     {"exit.res: refused: Cannot load resourse file: 'exit.res'", "vgaspin would refuse these files"}},
    {"PictureShorterThanItsHeader", "intro.res", "PCX", 1,
     {"intro.res: refused: Cannot load resourse file: 'intro.res' (it is shorter than its header: 3 of 128 bytes)"}},
};

INSTANTIATE_TEST_SUITE_P(Folders, Check, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Check, AConvertedModelRunsInVgaspin) {
  vgaspin_test::ScratchDir dir;
  dir.CopyAssets();
  dir.Write("sphere.stl", BinaryStl(Sphere(16, 24)));
  TImage logo = Blank(64, 64, 0);
  logo.Fill(8, 8, 56, 56, 255, 255, 255, 255);
  ASSERT_TRUE(WritePng((dir / "logo.png").string(), logo));
  // The two conversions overwrite the bundled object.res and intro.res, while exit.res stays as
  // copied, so check and vgaspin both see converted files beside a bundled one.
  ASSERT_EQ(RunTool(dir.path(), {"mesh", "sphere.stl", "object.res"}).status, 0);
  ASSERT_EQ(RunTool(dir.path(), {"picture", "logo.png", "intro.res"}).status, 0);
  const TToolRun check = RunTool(dir.path(), {"check", "."});
  EXPECT_EQ(check.status, 0) << check.out;
  // vgaspin itself: the opening, a few seconds of spinning, Escape read by the main loop, the
  // closing, a normal end.
  const vgaspin_test::RunResult run = vgaspin_test::RunProgram(
      dir.path(), {{"VGASPIN_DISPLAY", "headless"}, {"VGASPIN_KEYS", "9000:Esc"}, {"VGASPIN_TRACE", "trace.jsonl"}});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // A normal exit does not by itself show that the key was read, so the trace must also hold a key
  // event with code 27, Escape in ASCII. Trace fields are kept as text, hence the comparison with
  // a string, and "code" is looked up only on key events because at() throws when a field is
  // absent.
  bool escape = false;
  for (const auto& event : vgaspin_test::ReadTrace(dir / "trace.jsonl"))
    escape = escape || (event.ev() == "key" && event.fields.at("code") == "27");
  EXPECT_TRUE(escape) << "the main loop read Escape";
}

}  // namespace
