// Writes the bundled data files: the object (a trefoil knot tube) and the two pictures.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "res/res.h"

namespace {

// The object.

struct RPoint {
  double x, y, z;
};
RPoint operator+(RPoint a, RPoint b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
RPoint operator-(RPoint a, RPoint b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RPoint operator*(double s, RPoint a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(RPoint a, RPoint b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
RPoint Cross(RPoint a, RPoint b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
RPoint Unit(RPoint a) { return (1.0 / std::sqrt(Dot(a, a))) * a; }

// A (2, 3) torus knot: twice round the axis while three times round the torus's tube. Its
// bounding radius, kKnotMajor + kKnotMinor + kTubeRadius = 1442, keeps the spinning object
// inside rows 99..301 at the camera distance 3720 in every orientation.
constexpr double kKnotMajor = 850.0;
constexpr double kKnotMinor = 380.0;
constexpr double kTubeRadius = 212.0;
constexpr int kTurnsRound = 2, kTurnsThrough = 3;
constexpr int kRings = 100;  // along the knot
constexpr int kSides = 10;   // round the tube
constexpr double kTwoPi = 6.283185307179586;

RPoint KnotPoint(double t) {
  const double rho = kKnotMajor + kKnotMinor * std::cos(kTurnsThrough * t);
  return {rho * std::cos(kTurnsRound * t), rho * std::sin(kTurnsRound * t), kKnotMinor * std::sin(kTurnsThrough * t)};
}

RPoint KnotTangent(double t) {
  const double rho = kKnotMajor + kKnotMinor * std::cos(kTurnsThrough * t);
  const double rhoDash = -kKnotMinor * kTurnsThrough * std::sin(kTurnsThrough * t);
  const double p = kTurnsRound;
  return Unit({rhoDash * std::cos(p * t) - rho * p * std::sin(p * t), rhoDash * std::sin(p * t) + rho * p * std::cos(p * t),
               kKnotMinor * kTurnsThrough * std::cos(kTurnsThrough * t)});
}

RPoint Rotate(RPoint v, RPoint axis, double angle) {  // Rodrigues, axis a unit vector
  const double c = std::cos(angle), s = std::sin(angle);
  return (c * v + s * Cross(axis, v)) + ((1 - c) * Dot(axis, v)) * axis;
}

struct TMesh {
  std::vector<RPoint> vertices;
  std::vector<std::array<int, 3>> faces;
};

// The tube's rings follow the knot with a frame that turns as little as it can (carried along
// and then untwisted evenly so that the last ring meets the first), which keeps the quads square.
TMesh MakeKnotTube() {
  std::vector<RPoint> centre(kRings), tangent(kRings), normal(kRings);
  for (int i = 0; i < kRings; ++i) {
    const double t = kTwoPi * i / kRings;
    centre[i] = KnotPoint(t);
    tangent[i] = KnotTangent(t);
  }
  normal[0] = Unit(Cross(tangent[0], {0, 0, 1}));
  RPoint carried = normal[0];
  for (int i = 1; i <= kRings; ++i) {
    const RPoint& t = tangent[i % kRings];
    carried = Unit(carried - Dot(carried, t) * t);
    if (i < kRings) normal[i] = carried;
  }
  // The frame came back turned about the first tangent; spread the turn back over the rings.
  const double mismatch = std::atan2(Dot(Cross(carried, normal[0]), tangent[0]), Dot(carried, normal[0]));
  TMesh mesh;
  for (int i = 0; i < kRings; ++i) {
    const RPoint n = Rotate(normal[i], tangent[i], mismatch * i / kRings);
    const RPoint b = Cross(tangent[i], n);
    for (int j = 0; j < kSides; ++j) {
      const double a = kTwoPi * j / kSides;
      mesh.vertices.push_back(centre[i] + kTubeRadius * (std::cos(a) * n + std::sin(a) * b));
    }
  }
  auto index = [](int ring, int side) { return (ring % kRings) * kSides + side % kSides; };
  for (int i = 0; i < kRings; ++i) {
    const RPoint middle = 0.5 * (centre[i] + centre[(i + 1) % kRings]);
    for (int j = 0; j < kSides; ++j) {
      const int a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
      for (std::array<int, 3> face : {std::array<int, 3>{a, b, c}, std::array<int, 3>{a, c, d}}) {
        // The light test sees a face whose normal (p1 - p0) x (p2 - p0) points out of the tube.
        const RPoint& p0 = mesh.vertices[face[0]];
        const RPoint& p1 = mesh.vertices[face[1]];
        const RPoint& p2 = mesh.vertices[face[2]];
        const RPoint outward = (1.0 / 3.0) * (p0 + p1 + p2) - middle;
        if (Dot(Cross(p1 - p0, p2 - p0), outward) < 0) std::swap(face[1], face[2]);
        mesh.faces.push_back(face);
      }
    }
  }
  return mesh;
}

// The object file as the loader reads it, through the converter's writer.
bool WriteObject(const std::filesystem::path& path, const TMesh& mesh, std::string* pError) {
  TResMesh out;
  for (const RPoint& v : mesh.vertices) out.vertices.push_back({v.x, v.y, v.z});
  for (const auto& f : mesh.faces)
    for (int corner : f) out.indices.push_back(uint32_t(corner));
  return WriteObjectFile(path.string(), out, pError);
}

// The pictures.

constexpr int kPictureWidth = 320, kPictureHeight = 400;
constexpr uint8_t kInk = 255;  // drawn in the top colour on the transparent 0

struct TPicture {
  int width, height;
  std::vector<uint8_t> pixels;
  void Fill(int x0, int y0, int w, int h, uint8_t colour) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        if (x >= 0 && x < width && y >= 0 && y < height) pixels[size_t(y) * width + x] = colour;
  }
};

// A 5 x 7 font, one string of five columns per row, '#' for ink.
struct TGlyph {
  char c;
  const char* rows[7];
};
constexpr TGlyph kFont[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'-', {"     ", "     ", "     ", " ### ", "     ", "     ", "     "}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
};
constexpr int kGlyphColumns = 5, kGlyphRows = 7, kGlyphAdvance = 6;

const TGlyph* FindGlyph(char c) {
  for (const TGlyph& glyph : kFont)
    if (glyph.c == c) return &glyph;
  return nullptr;
}

int TextWidth(const char* text, int scaleX) {
  return (int(std::strlen(text)) * kGlyphAdvance - 1) * scaleX;
}

// Text centred across the picture, its top at row top; each font pixel is scaleX x scaleY
// picture pixels (a 320 x 400 pixel is about 0.6 as high as wide, so letters look right with
// scaleY about 5/3 of scaleX).
void DrawCentred(TPicture* picture, const char* text, int top, int scaleX, int scaleY) {
  int x = (picture->width - TextWidth(text, scaleX)) / 2;
  for (const char* p = text; *p; ++p, x += kGlyphAdvance * scaleX) {
    const TGlyph* glyph = FindGlyph(*p);
    if (!glyph) continue;
    for (int row = 0; row < kGlyphRows; ++row)
      for (int column = 0; column < kGlyphColumns; ++column)
        if (glyph->rows[row][column] == '#')
          picture->Fill(x + column * scaleX, top + row * scaleY, scaleX, scaleY, kInk);
  }
}

struct TLine {
  const char* text;
  int top, scaleX, scaleY;
};

TPicture MakeTextPicture(std::initializer_list<TLine> lines) {
  TPicture picture{kPictureWidth, kPictureHeight, std::vector<uint8_t>(size_t(kPictureWidth) * kPictureHeight, 0)};
  for (const TLine& line : lines) DrawCentred(&picture, line.text, line.top, line.scaleX, line.scaleY);
  return picture;
}

bool WritePcx(const std::filesystem::path& path, const TPicture& picture, std::string* pError) {
  return WritePcxFile(path.string(), picture.width, picture.height, picture.pixels, pError);
}

void PrintUsage(FILE* stream) {
  std::fprintf(stream,
               "usage: vgaspin-make-assets DIR\n"
               "Writes the demonstration's data files into DIR: object.res (a trefoil knot tube of\n"
               "%d faces), intro.res and exit.res (320x400 PCX pictures, the title and the farewell,\n"
               "in colour 255 on colour 0).\n",
               2 * kRings * kSides);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    PrintUsage(stderr);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "vgaspin-make-assets: cannot create '%s': %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  // Everything the pictures draw lies in rows 80..318, the band that every page flip clears,
  // so that the merge leaves nothing behind outside it.
  const TPicture intro = MakeTextPicture({{"VGASPIN", 112, 6, 10},
                                          {"A SPINNING MESH IN MODE X", 212, 2, 4},
                                          {"PRESS ESC TO QUIT", 262, 2, 4}});
  const TPicture farewell = MakeTextPicture({{"GOODBYE", 122, 6, 10},
                                             {"THANKS FOR WATCHING", 232, 2, 4}});
  struct {
    const char* name;
    std::string error;
    bool ok;
  } files[] = {{"object.res", {}, false}, {"intro.res", {}, false}, {"exit.res", {}, false}};
  files[0].ok = WriteObject(dir / "object.res", MakeKnotTube(), &files[0].error);
  files[1].ok = WritePcx(dir / "intro.res", intro, &files[1].error);
  files[2].ok = WritePcx(dir / "exit.res", farewell, &files[2].error);
  int status = 0;
  for (const auto& file : files) {
    if (!file.ok) {
      std::fprintf(stderr, "vgaspin-make-assets: cannot write '%s': %s\n", (dir / file.name).c_str(),
                   file.error.c_str());
      status = 1;
    }
  }
  return status;
}
