// What vgaspin would make of a folder's three files, told with the program's own loaders.
#include <cerrno>
#include <cstring>
#include <memory>

#include "model/model.h"
#include "modex/modex.h"
#include "pcx/pcx.h"
#include "host/host.h"
#include "platform/platform.h"
#include "res/res.h"

namespace {

const char* const kObjectFile = "object.res";
const char* const kPictureFiles[] = {"intro.res", "exit.res"};

bool CheckObject(FILE* out) {
  const char* why = nullptr;
  FILE* file = OpenDosFile(kObjectFile, "rt", &why);
  if (!file) {
    std::fprintf(out, "%s: refused: error (1) - cannot open resourse file: '%s' (%s)\n", kObjectFile, kObjectFile,
                 why ? why : std::strerror(ENOENT));
    return false;
  }
  std::string message;
  const bool read = ReadODF(file, kObjectFile, &message);
  std::fclose(file);
  if (!read) {
    std::fprintf(out, "%s: refused: %s\n", kObjectFile, message.c_str());
    return false;
  }
  std::vector<RPoint3d> vertices;
  std::vector<RVector3> points(vcaObjectVertex, vcaObjectVertex + gnVertices);
  for (const RVector3& v : points) vertices.push_back({v.x, v.y, v.z});
  std::vector<uint32_t> indices;
  for (int16_t f = 0; f < gnFaces; ++f) indices.insert(indices.end(), {uint32_t(tmFace[f].a), uint32_t(tmFace[f].b), uint32_t(tmFace[f].c)});
  std::fprintf(out, "%s: accepted: %d vertices, %d faces\n", kObjectFile, gnVertices, gnFaces);
  UnloadODF();

  const TShapeReport shape = AnalyseShape(vertices, indices);
  if (shape.Closed()) {
    std::fprintf(out, "  closed: yes, in %zu piece%s\n", shape.nComponents, shape.nComponents == 1 ? "" : "s");
  } else {
    std::fprintf(out, "  closed: no (%zu open edges, %zu edges whose faces disagree, %zu edges of more than two faces)\n",
                 shape.nOpenEdges, shape.nMisturnedEdges, shape.nCrowdedEdges);
  }
  std::fprintf(out, "  outward: %s (signed volume %.6g)\n", shape.rVolume > 0 ? "yes" : "no: it spins inside out",
               shape.rVolume);
  if (points.empty()) return true;
  const RSphere sphere = BoundingSphere(vertices);
  std::fprintf(out, "  bounding sphere: radius %.6g about (%.6g, %.6g, %.6g): %.3f of the band at any rotation\n",
               sphere.radius, sphere.centre.x, sphere.centre.y, sphere.centre.z, SphereFill(sphere.radius));
  const TBandExtent band = MeasureBand(points);
  std::fprintf(out, "  band: rows %d to %d, columns %d to %d over %d rotations: %s (%.3f of the band)\n", band.nTop,
               band.nBottom, band.nLeft, band.nRight, band.nRotations,
               band.Inside() ? "inside" : "OUTSIDE rows 80 to 318 or the 320 columns", band.Reach());
  return true;
}

// The picture's size as its header gives it, for the report.
bool HeaderSize(const char* name, int* pWidth, int* pHeight) {
  const char* why = nullptr;
  std::unique_ptr<FILE, int (*)(FILE*)> file(OpenDosFile(name, "rb", &why), std::fclose);
  TPCXHeader header;
  if (!file || std::fread(&header, 1, sizeof header, file.get()) != sizeof header) return false;
  HeaderByteOrder(&header);
  *pWidth = uint16_t(header.xMax - header.xMin + 1);
  *pHeight = uint16_t(header.yMax - header.yMin + 1);
  return true;
}

bool CheckPicture(const char* name, FILE* out) {
  // The program merges the picture into page 0 over the last frame; here over an empty page.
  SetStandardMCGA();
  SetXMode();
  XSetHighRes();
  TColor palette[256];
  const int16_t result = LoadPCXBitmapToXModeEx(name, palette);
  if (result != kPcxOk) {
    // The loader's own words; a missing file has none (the program's host says where it looked).
    const char* why = *PCXProblem() ? PCXProblem() : std::strerror(ENOENT);
    std::fprintf(out, "%s: refused: Cannot load resourse file: '%s' (%s)\n", name, name, why);
    return false;
  }
  int width = 0, height = 0;
  HeaderSize(name, &width, &height);
  size_t ink = 0, outside = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (XGetPixel(int16_t(x), int16_t(y), 0) == 0) continue;
      ++ink;
      if (y < kBandTop || y > kBandBottom) ++outside;
    }
  }
  std::fprintf(out, "%s: accepted: %dx%d\n", name, width, height);
  std::fprintf(out, "  figure: %zu pixels, %zu (%.1f%%) outside rows 80 to 318%s\n", ink, outside,
               ink ? 100.0 * double(outside) / double(ink) : 0.0,
               outside ? ": the frames never clear them, so they stay on screen" : "");
  return true;
}

}  // namespace

bool CheckFolder(const std::string& folder, FILE* out) {
  // The files are opened by name from DOS's current folder, as vgaspin FOLDER opens them; the
  // report says what is missing, so the program's hint for its own command line stays out.
  ResetMachine();
  gMachineHooks.OpenFailed = nullptr;
  SetDosCurrentFolder(folder);
  bool runs = CheckObject(out);
  for (const char* name : kPictureFiles) runs = CheckPicture(name, out) && runs;
  SetDosCurrentFolder("");
  std::fprintf(out, "%s\n", runs ? "vgaspin would run these files" : "vgaspin would refuse these files");
  return runs;
}
