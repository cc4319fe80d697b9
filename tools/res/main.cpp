// vgaspin-res: the command line of the converter, its subcommands and their help.
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "res/res.h"

namespace {

// Turns command-line arguments into calls of the converter library and their outcome into an exit
// status. RunCommand picks a subcommand, which parses its options through SplitArguments, calls
// the library step by step, prints a report line after the steps and returns 0, kExitFailure
// through Fail or kExitUsage through Usage. The picture and title commands both end in MakePicture
// and PlaceAndWrite, so text is placed just as a PNG is. Reports go to stdout, problems and
// warnings to stderr; main flushes stdout last, because an unwritten report also counts as
// failure.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char* const kToolHelp =
    "usage: vgaspin-res COMMAND ARGUMENTS...\n"
    "Makes vgaspin's data files from what people have.\n"
    "\n"
    "  mesh IN OUT.res [--faces=N] [--fill=F] [--flip] [--up=y|z] [--time-limit=S]\n"
    "        a model in any format assimp reads (OBJ, STL, PLY, glTF/GLB, 3DS, FBX, ...)\n"
    "        into the object file\n"
    "  picture IN.png OUT.res [--threshold=T] [--invert] [--page] [--enlarge]\n"
    "        a PNG into an opening or closing picture (PCX)\n"
    "  title LINE [LINE [LINE]] OUT.res [--size=N] [--invert] [--font=FILE]\n"
    "        up to three lines of text into an opening or closing picture (PCX)\n"
    "  check FOLDER\n"
    "        what vgaspin would do with FOLDER's object.res, intro.res and exit.res\n"
    "\n"
    "'vgaspin-res COMMAND --help' tells more; --version the version.\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

const char* const kMeshHelp =
    "usage: vgaspin-res mesh IN OUT.res [--faces=N] [--fill=F] [--flip] [--up=y|z] [--time-limit=S]\n"
    "Reads every mesh of IN's scene with its node transform, triangulated; welds corners by\n"
    "position; simplifies to the face budget; turns every face outward; centres the mesh on its\n"
    "bounding sphere and scales it so that at every rotation it stays inside the rows the\n"
    "program clears (80 to 318) and the 320 columns; writes the object file OUT.res.\n"
    "\n"
    "  --faces=N  at most N faces, 1 to 5461 (default 5461, the loader's limit)\n"
    "  --fill=F   the share of the band the spinning object may reach, above 0 up to 1\n"
    "             (default 0.848, as much as the bundled knot)\n"
    "  --flip     reverse every face after orienting (for a model meant to be seen inside)\n"
    "  --up=AXIS  the model's up: y (default; most formats, front +z) or z (CAD and 3D\n"
    "             printing, STL mostly; front -y). Shown up on the screen, front to the viewer\n"
    "  --time-limit=S  the seconds the import may take, 1 to 86400 (default 30). The import\n"
    "             runs in a process of its own, within this time and 8 GB of address space:\n"
    "             a file that crashes it, hangs it or exhausts it fails with one message\n";

const char* const kPictureHelp =
    "usage: vgaspin-res picture IN.png OUT.res [--threshold=T] [--invert] [--page] [--enlarge]\n"
    "Makes a 320x400 PCX picture from a PNG of any size: the image is shown at 4:3 (3 page\n"
    "pixels across for every 5 of its own, each page pixel being 5:3 as wide as tall), made\n"
    "smaller only when it does not fit, and centred in rows 80 to 318, the rows every frame\n"
    "clears. Where the image has transparency, its opaque parts (alpha over half) are the figure;\n"
    "otherwise its pixels brighter than the threshold. The figure is colour 255, the rest 0.\n"
    "\n"
    "  --threshold=T  brightness 0 to 255 above which a pixel is the figure (default 127)\n"
    "  --invert       the figure where it would not be (dark on light, or the transparent parts)\n"
    "  --page         fit into the whole 320x400 page; a warning tells when the figure then\n"
    "                 reaches outside rows 80 to 318, where no frame clears it\n"
    "  --enlarge      make a small image larger by whole pixels to fill the band (or page),\n"
    "                 sharp: each of its pixels a block of page pixels, the most rows that fit\n"
    "                 and the whole number of columns nearest to 3:5 of them\n";

const char* const kTitleHelp =
    "usage: vgaspin-res title LINE [LINE [LINE]] OUT.res [--size=N] [--invert] [--font=FILE]\n"
    "Makes a 320x400 PCX picture from up to three lines of text (UTF-8), each centred under the\n"
    "one before, set in DejaVu Sans Bold (found with fontconfig; Debian's fonts-dejavu-core)\n"
    "and placed as 'picture' places an image: at 4:3, centred in rows 80 to 318. The letters\n"
    "are colour 255, the rest 0.\n"
    "\n"
    "  --size=N     the font's size in rows, 1 to 400, a capital being about 3/4 of it\n"
    "               (default: the largest up to 72 at which the lines fit the band; lines\n"
    "               too large for it are made smaller)\n"
    "  --invert     dark letters in a white box\n"
    "  --font=FILE  a font file FreeType reads (TrueType, OpenType, or a bitmap font such as\n"
    "               Terminus, whose nearest size is taken)\n";

const char* const kCheckHelp =
    "usage: vgaspin-res check FOLDER\n"
    "Reads FOLDER's object.res, intro.res and exit.res with vgaspin's own loaders and tells for\n"
    "each whether it is accepted (or the loader's message); for the object its counts, whether it\n"
    "is closed and outward, and the rows and columns it reaches over 4096 rotations; for each\n"
    "picture its size and how much of its figure lies outside rows 80 to 318.\n"
    "Exit status 0 when vgaspin would run the files, 1 when it would refuse one.\n";

// Returns the status so that a caller can leave with one return statement. The problem is printed
// before the help, all on stderr, so stdout never receives a usage error.
int Usage(const char* help, const std::string& problem) {
  std::fprintf(stderr, "vgaspin-res: %s\n%s", problem.c_str(), help);
  return kExitUsage;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "vgaspin-res: %s\n", message.c_str());
  return kExitFailure;
}

// Runs before any parsing, so help wins over a wrong option or a missing file. It looks at each
// argument, so a title line that is exactly -h also brings up the help.
bool WantsHelp(int argc, char** argv) {
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

// The value of --name=VALUE in arg, or null.
const char* OptionValue(const char* arg, const char* name) {
  // For "--faces=100" and "--faces", n is 7, arg[7] is '=' and the result points at "100".
  // "--faces=" gives an empty string, not null, so the option is recognised and its value is left
  // to the caller to refuse.
  const size_t n = std::strlen(name);
  return std::strncmp(arg, name, n) == 0 && arg[n] == '=' ? arg + n + 1 : nullptr;
}

bool ParseLong(const char* text, long low, long high, long* pValue) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a stale error from an earlier call would
  // otherwise refuse a good number.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // end == text catches an empty value or one without digits, *end catches a tail as in "12x". The
  // result is stored only after these tests, so a refused value leaves the caller's default alone.
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  *pValue = v;
  return true;
}

// Splits argv into the positional arguments and the options, which `take` consumes; false
// with *pProblem set for an option it does not know.
template <typename F>
bool SplitArguments(int argc, char** argv, std::vector<std::string>* pPositional, std::string* pProblem, F take) {
  for (int i = 0; i < argc; ++i) {
    // A lone "-" and an empty string count as positional. Options may stand before, between or
    // after the files, and there is no "--" to end them: a title line that begins with a dash is
    // taken for an option.
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      if (!take(argv[i])) {
        *pProblem = std::string("unknown or bad option '") + argv[i] + "'";
        return false;
      }
    } else {
      pPositional->push_back(argv[i]);
    }
  }
  return true;
}

// The steps share one mesh, changed in place: import, weld, simplify, orient, fit, write. Each
// builds on the one before, and the output file is not touched until all of them have succeeded.
int RunMesh(int argc, char** argv) {
  if (WantsHelp(argc, argv)) return std::fputs(kMeshHelp, stdout), 0;
  long faces = kResMaxFaces;
  double fill = kDefaultFill;
  bool flip = false;
  EUpAxis up = EUpAxis::Y;
  TImportLimits limits;
  std::vector<std::string> files;
  std::string problem;
  const bool ok = SplitArguments(argc, argv, &files, &problem, [&](const char* arg) {
    if (const char* v = OptionValue(arg, "--faces")) return ParseLong(v, 1, kResMaxFaces, &faces);
    if (const char* v = OptionValue(arg, "--fill")) {
      char* end = nullptr;
      // fill is overwritten before it is judged, which does no harm because a false return ends
      // the command. The range test also refuses "nan" and "inf", which strtod accepts.
      fill = std::strtod(v, &end);
      return end != v && *end == '\0' && fill > 0 && fill <= 1;
    }
    // The assignment is also the return value: it sets the flag and tells SplitArguments that the
    // option was known.
    if (std::strcmp(arg, "--flip") == 0) return flip = true;
    long seconds = 0;
    if (const char* v = OptionValue(arg, "--time-limit")) {
      if (!ParseLong(v, 1, 86400, &seconds)) return false;
      limits.nSeconds = int(seconds);
      return true;
    }
    if (const char* v = OptionValue(arg, "--up")) {
      // Anything but "z" sets Y here, but the next line accepts only "y" and "z", so --up=x ends
      // as a usage error and not as a silent default.
      up = std::strcmp(v, "z") == 0 ? EUpAxis::Z : EUpAxis::Y;
      return std::strcmp(v, "y") == 0 || std::strcmp(v, "z") == 0;
    }
    return false;
  });
  if (!ok) return Usage(kMeshHelp, problem);
  if (files.size() != 2) return Usage(kMeshHelp, "mesh takes an input file and an output file");

  TResMesh mesh;
  TImportReport imported;
  std::string error;
  // On success the mesh has passed CheckMesh: it has at least one face, whole triangles, indices
  // in range and finite vertices. The steps below index vertices without testing again.
  if (!ImportMesh(files[0], up, &mesh, &imported, &error, limits)) return Fail(files[0] + ": " + error);
  std::printf("read %s: %zu mesh%s, %zu faces, %zu vertices", files[0].c_str(), imported.nMeshes,
              imported.nMeshes == 1 ? "" : "es", imported.nFacesIn, imported.nVerticesIn);
  if (imported.nSkipped) std::printf(" (%zu points and lines skipped)", imported.nSkipped);
  std::printf("\n");

  size_t dropped = 0;
  std::vector<size_t> farOff;
  // A copy, because farOff holds indices into the vertices as imported, while WeldVertices merges
  // and renumbers those of the mesh.
  const std::vector<RPoint3d> read = mesh.vertices;
  // With false, faces on the same three corners leave the lowest-numbered one, whatever their
  // windings. With true, opposite windings would cancel, and a thin wall modelled from both sides
  // could vanish.
  const size_t welded = WeldVertices(&mesh, &dropped, false, &farOff);
  std::printf("welded: %zu vertices", welded);
  if (dropped) std::printf("; %zu faces dropped (no area, or covering another)", dropped);
  std::printf("\n");
  // A stray vertex sets the fitted size: say where it is, in the file's own axes, so that the
  // file can be mended.
  for (size_t i = 0; i < farOff.size() && i < 5; ++i) {
    const RPoint3d& p = read[farOff[i]];
    // Undoes ToVgaspinAxes. With y up, the point (1, 2, 3) was stored as (3, -1, 2); -p.y, p.z,
    // p.x gives (1, 2, 3) again. A change to that mapping must be matched here. Node transforms
    // stay applied.
    const RPoint3d file = up == EUpAxis::Z ? RPoint3d{-p.y, -p.x, p.z} : RPoint3d{-p.y, p.z, p.x};
    std::printf("  a vertex at (%.6g, %.6g, %.6g) lies far off the rest of the model\n", file.x, file.y, file.z);
  }
  if (farOff.size() > 5) std::printf("  and %zu more vertices far off the rest\n", farOff.size() - 5);
  // The import already refuses a file without faces, but welding can drop the last one, for
  // instance when all corners lie on a line. Nothing would be left to simplify or fit.
  if (mesh.Faces() == 0) return Fail(files[0] + ": no face with an area");

  // Taken now because SimplifyMesh shrinks the mesh in place and the report gives both counts.
  const size_t facesBefore = mesh.Faces(), verticesBefore = mesh.vertices.size();
  const TSimplifyReport simplified = SimplifyMesh(&mesh, size_t(faces), kResMaxVertices);
  if (simplified.bSimplified) {
    std::printf("simplified%s: %zu faces, %zu vertices to %zu faces, %zu vertices (error %.3g%% of its size)\n",
                simplified.bSloppy ? " (sloppy, the exact one could not reach the budget)" : "", facesBefore,
                verticesBefore, mesh.Faces(), mesh.vertices.size(), 100 * simplified.rError);
    if (simplified.nFolds) std::printf("  %zu faces folded over by the simplification\n", simplified.nFolds);
  }

  // Comes after simplification so that the faces turned are the ones that get written.
  const TOrientReport oriented = OrientOutward(&mesh, flip);
  // Measured after turning, so the words describe the final faces. A volume of exactly zero is
  // reported as inward.
  const TShapeReport shape = AnalyseShape(mesh.vertices, mesh.indices);
  std::printf("oriented: %zu faces turned, %zu piece%s, %s, %s\n", oriented.nTurned, oriented.nComponents,
              oriented.nComponents == 1 ? "" : "s", shape.Closed() ? "closed" : "not closed",
              shape.rVolume > 0 ? "outward" : "inward");

  // The last change to the mesh: the scale is worked out from these very vertices, so a step that
  // moved any of them later would void the extent tested below.
  const TFitReport fit = FitIntoBand(&mesh, fill);
  std::printf("fitted: bounding sphere radius %.6g about (%.6g, %.6g, %.6g), scale %.6g; rows %d to %d, columns %d to %d"
              " (%.3f of the band)\n",
              fit.sphere.radius, fit.sphere.centre.x, fit.sphere.centre.y, fit.sphere.centre.z, fit.rScale,
              fit.extent.nTop, fit.extent.nBottom, fit.extent.nLeft, fit.extent.nRight, fit.extent.Reach());
  // Tested after the report, so that a refusal still shows which rows and columns were reached.
  if (!fit.extent.Inside()) return Fail("cannot keep the object inside the band");

  if (!WriteObjectFile(files[1], mesh, &error)) return Fail(files[1] + ": " + error);
  std::printf("wrote %s: %zu vertices, %zu faces\n", files[1].c_str(), mesh.vertices.size(), mesh.Faces());
  return 0;
}

// The report of a placed picture, its warnings, and the file written.
int PlaceAndWrite(const std::vector<uint8_t>& page, const TPictureReport& report, const std::string& out) {
  std::printf("placed: %dx%d at column %d, row %d of 320x400; figure %zu pixels", report.nWidth, report.nHeight,
              report.nLeft, report.nTop, report.nInk);
  // A block width of zero means the image was not enlarged by whole pixels; RunPicture reads it
  // the same way.
  if (report.nBlockWidth) std::printf("; each pixel %dx%d", report.nBlockWidth, report.nBlockHeight);
  std::printf("\n");
  // This and the next are warnings only: the file is still written and the status stays 0.
  if (report.nInk == 0) std::fprintf(stderr, "vgaspin-res: warning: the figure is empty\n");
  if (report.nInkOutsideBand) {
    std::fprintf(stderr,
                 "vgaspin-res: warning: %zu pixels of the figure lie outside rows 80 to 318, which the frames never "
                 "clear: they stay on screen after the opening\n",
                 report.nInkOutsideBand);
  }
  std::string error;
  if (!WritePcxFile(out, kPageWidth, kPageHeight, page, &error)) return Fail(out + ": " + error);
  std::printf("wrote %s\n", out.c_str());
  return 0;
}

int RunPicture(int argc, char** argv) {
  if (WantsHelp(argc, argv)) return std::fputs(kPictureHelp, stdout), 0;
  TPictureOptions options;
  std::vector<std::string> files;
  std::string problem;
  const bool ok = SplitArguments(argc, argv, &files, &problem, [&](const char* arg) {
    long threshold = 0;
    if (const char* v = OptionValue(arg, "--threshold")) {
      if (!ParseLong(v, 0, 255, &threshold)) return false;
      options.threshold = int(threshold);
      return true;
    }
    if (std::strcmp(arg, "--invert") == 0) return options.bInvert = true;
    if (std::strcmp(arg, "--page") == 0) return options.bPage = true;
    if (std::strcmp(arg, "--enlarge") == 0) return options.bEnlarge = true;
    return false;
  });
  if (!ok) return Usage(kPictureHelp, problem);
  if (files.size() != 2) return Usage(kPictureHelp, "picture takes an input PNG and an output file");

  TRgbaImage image;
  std::string error;
  if (!ReadPng(files[0], &image, &error)) return Fail(files[0] + ": " + error);
  TPictureReport report;
  const std::vector<uint8_t> page = MakePicture(image, options, &report);
  // Printed only after MakePicture, because that is where it is settled whether opacity or
  // brightness makes the figure.
  std::printf("read %s: %dx%d; the figure by %s\n", files[0].c_str(), image.width, image.height,
              report.bAlpha ? "opacity" : "brightness");
  // Not an error: the picture is still placed and written at the size MakePicture chose.
  if (options.bEnlarge && !report.nBlockWidth)
    std::printf("not enlarged: the image does not fit the %s twice over\n", options.bPage ? "page" : "band");
  return PlaceAndWrite(page, report, files[1]);
}

int RunTitle(int argc, char** argv) {
  if (WantsHelp(argc, argv)) return std::fputs(kTitleHelp, stdout), 0;
  TPictureOptions options;
  // Zero stands for no --size given; the option itself accepts 1 upwards, so the two cannot be
  // confused.
  long size = 0;
  std::string font;
  std::vector<std::string> args;
  std::string problem;
  const bool ok = SplitArguments(argc, argv, &args, &problem, [&](const char* arg) {
    if (const char* v = OptionValue(arg, "--size")) return ParseLong(v, 1, kTitleMaxSize, &size);
    // Stores the value, then refuses an empty one: an empty font means further down that none was
    // named and one has to be looked up.
    if (const char* v = OptionValue(arg, "--font")) return *(font = v).c_str() != '\0';
    if (std::strcmp(arg, "--invert") == 0) return options.bInvert = true;
    return false;
  });
  if (!ok) return Usage(kTitleHelp, problem);
  // One more than the lines, for the output file: "title A B out.res" gives three arguments, of
  // which A and B are text.
  if (args.size() < 2 || args.size() > size_t(kTitleMaxLines) + 1)
    return Usage(kTitleHelp, "title takes one to three lines of text and an output file");
  // A copy and not a reference, since pop_back destroys the element. What remains in args is just
  // the lines to set.
  const std::string out = args.back();
  args.pop_back();

  std::string error;
  if (font.empty() && !FindTitleFont(&font, &error)) return Fail(error);
  TRgbaImage image;
  TTitleReport title;
  if (!RenderTitle(args, font, int(size), &image, &title, &error)) return Fail(error);
  std::printf("set in %s at %d pixels a line: %dx%d\n", font.c_str(), title.nSize, image.width, image.height);
  // A missing letter does not stop the title; each is named by its code point and the picture is
  // still made.
  for (uint32_t code : title.missing)
    std::fprintf(stderr, "vgaspin-res: warning: the font has no letter for U+%04X\n", unsigned(code));
  TPictureReport report;
  const std::vector<uint8_t> page = MakePicture(image, options, &report);
  // Placing narrows the columns, 3 for every 5, but keeps the rows one to one, so fewer rows than
  // the image has means it was shrunk.
  if (report.nHeight < image.height) std::printf("made smaller to fit the band\n");
  return PlaceAndWrite(page, report, out);
}

int RunCheck(int argc, char** argv) {
  if (WantsHelp(argc, argv)) return std::fputs(kCheckHelp, stdout), 0;
  // Help is handled first, or the dash test would refuse it. A folder whose name begins with a
  // dash can be given as ./-name.
  if (argc != 1 || argv[0][0] == '-') return Usage(kCheckHelp, "check takes one folder");
  return CheckFolder(argv[0], stdout) ? 0 : kExitFailure;
}

int RunCommand(int argc, char** argv) {
  // Guarantees that argv[1] exists and that argc - 2 below is not negative. Subcommands get their
  // arguments from index 0, without the program's name and the command.
  if (argc < 2) return Usage(kToolHelp, "no command given");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") return std::fputs(kToolHelp, stdout), 0;
  if (command == "--version") return std::puts("vgaspin-res " VGASPIN_VERSION), 0;
  if (command == "mesh") return RunMesh(argc - 2, argv + 2);
  if (command == "picture") return RunPicture(argc - 2, argv + 2);
  if (command == "title") return RunTitle(argc - 2, argv + 2);
  if (command == "check") return RunCheck(argc - 2, argv + 2);
  return Usage(kToolHelp, "unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);  // a file past `ulimit -f` fails as a write (EFBIG), said as one
  // Kept and not returned at once, because buffered output may fail only when flushed.
  const int status = RunCommand(argc, argv);
  // The report is the tool's output too: one that could not be written is a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "vgaspin-res: standard output: %s\n", std::strerror(errno));
    // An earlier failure keeps its own status, so wrong usage stays 2 even when stdout fails too.
    return status == 0 ? kExitFailure : status;
  }
  return status;
}
