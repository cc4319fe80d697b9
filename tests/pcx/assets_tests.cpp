// The bundled data files: standard PCX pictures that keep to the band, an object that spins
// inside it, and the generator that makes them all again.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "pcx_fixture.h"

using namespace pcx_test;

namespace {

// Holds the bundled assets to three standards: other programs decode the pictures to the same
// colours as the loaders, the drawn content stays within fixed screen rows, and the generator
// reproduces the files byte for byte. The picture tests load a file into video memory, then read
// it back pixel by pixel. The object test parses the mesh as text and works on its geometry alone,
// with no machine brought up. Shell commands supply the outside view, and the comparison with
// other decoders is skipped where those tools are not installed.
const std::filesystem::path kAssets = std::filesystem::path(VGASPIN_SOURCE_DIR) / "assets";
const char* const kPictures[] = {"intro.res", "exit.res"};

// Binary mode keeps every byte as stored, which the byte comparisons and the palette offset rely
// on. A file that cannot be opened gives an empty string.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool HaveTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Standard output of a shell command.
std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  // Appending exactly n bytes keeps zero bytes, so binary output such as a PPM picture survives.
  // The exit status is dropped at pclose, so a failing command shows only through its output.
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

using BundledPictures = PcxTest;

TEST_F(BundledPictures, OtherToolsReadThemAsTheLoadersDo) {
  if (!HaveTool("identify") || !HaveTool("pcxtoppm")) GTEST_SKIP() << "ImageMagick identify or netpbm pcxtoppm missing";
  for (const char* name : kPictures) {
    const std::string path = (kAssets / name).string();
    EXPECT_EQ(CommandOutput("identify -format '%m %w %h' '" + path + "'"), "PCX 320 400") << name;
    const std::string ppm = CommandOutput("pcxtoppm '" + path + "' 2>/dev/null");
    const std::string head = "P6\n320 400\n255\n";
    ASSERT_EQ(ppm.substr(0, head.size()), head) << name;
    ASSERT_EQ(ppm.size(), head.size() + 320 * 400 * 3) << name;
    TColor palette[256];
    // This loader overwrites its whole rectangle, colour 0 included, so the second 320 x 400
    // picture fully replaces the first without a new machine.
    ASSERT_EQ(LoadPCXBitmapToXMode(path.c_str(), palette, 0, 0), kPcxOk) << name;
    const std::string file = Slurp(kAssets / name);
    const std::string levels = file.substr(file.size() - 768);  // the 8-bit palette as stored
    for (int16_t y = 0; y < 400; ++y) {
      for (int16_t x = 0; x < 320; ++x) {
        const uint8_t index = XGetPixel(x, y, 0);
        // Three bytes a pixel after the 15-byte heading: pixel (2, 1) starts at 15 + (320 + 2) * 3
        // = 981.
        const size_t at = head.size() + (size_t(y) * 320 + x) * 3;
        ASSERT_EQ(ppm.substr(at, 3), levels.substr(size_t(index) * 3, 3))
            << name << " at " << x << "," << y << ": loader colour " << int(index);
      }
    }
  }
}

TEST_F(BundledPictures, InkLiesInTheClearedBand) {
  for (const char* name : kPictures) {
    // The Ex loader merges with what the page holds, so each picture needs its own start: 255 over
    // a 255 left by the previous one would become 127 and fail the colour check.
    vgaspin_test::BringUpModeX();
    TColor palette[256];
    ASSERT_EQ(LoadPCXBitmapToXModeEx((kAssets / name).c_str(), palette), kPcxOk) << name;
    // With no ink at all these starting values would pass both row limits; the ink count is what
    // catches a blank picture.
    int ink = 0, top = 400, bottom = -1;
    for (int16_t y = 0; y < 400; ++y) {
      for (int16_t x = 0; x < 320; ++x) {
        const uint8_t p = XGetPixel(x, y, 0);
        ASSERT_TRUE(p == 0 || p == 255) << name << " at " << x << "," << y << ": colour " << int(p);
        if (p == 0) continue;
        ++ink;
        top = std::min(top, int(y));
        bottom = std::max(bottom, int(y));
      }
    }
    EXPECT_GT(ink, 3000) << name << ": a legible text";
    EXPECT_GE(top, 80) << name;
    EXPECT_LE(bottom, 318) << name;
  }
}

TEST(AssetGenerator, WritesTheBundledFilesAgain) {
  vgaspin_test::ScratchDir dir;
  const std::string tool = VGASPIN_MAKE_ASSETS;
  ASSERT_EQ(std::system(("'" + tool + "' '" + (dir / "made").string() + "'").c_str()), 0);
  for (const char* name : {"object.res", "intro.res", "exit.res"}) {
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full.
    EXPECT_TRUE(Slurp(dir / "made" / name) == Slurp(kAssets / name)) << name << " differs from the generator's";
  }
  EXPECT_NE(CommandOutput("'" + tool + "' --help").find("usage: vgaspin-make-assets DIR"), std::string::npos);
  EXPECT_NE(std::system(("'" + tool + "' 2>/dev/null").c_str()), 0) << "no folder given";
}

// Faces hold zero-based indices into vertices, in an order that decides which side is outward.
struct RMesh {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<int, 3>> faces;
};

// Reads the object with the patterns the program's loader uses.
bool ReadMesh(const std::filesystem::path& path, RMesh* mesh) {
  FILE* file = std::fopen(path.c_str(), "rt");
  if (!file) return false;
  int vertices = 0, faces = 0;
  bool ok = std::fscanf(file, "Tri-mesh, Vertices: %i     Faces: %i\n", &vertices, &faces) == 2;
  // fscanf returns the number of conversions stored, and a heading has none, so 0 is the result to
  // expect here.
  ok = ok && std::fscanf(file, "Vertex list:\n") == 0;
  for (int k = 0; ok && k < vertices; ++k) {
    float x, y, z;
    ok = std::fscanf(file, "Vertex %*s  X: %f     Y: %f     Z: %f\n", &x, &y, &z) == 3;
    mesh->vertices.push_back({x, y, z});
  }
  ok = ok && std::fscanf(file, "Face list:\n") == 0;
  for (int k = 0; ok && k < faces; ++k) {
    int a, b, c;
    // The starred conversions skip text and are not counted, hence 3. Each %*2s drops a
    // two-character label before its index, and the last three words of the line are passed over.
    ok = std::fscanf(file, "Face %*s    %*2s%i %*2s%i %*2s%i %*s %*s %*s\n", &a, &b, &c) == 3;
    mesh->faces.push_back({a, b, c});
  }
  std::fclose(file);
  return ok;
}

TEST(BundledObject, ClosedOutwardAndInsideTheBandAtEveryTurn) {
  RMesh mesh;
  ASSERT_TRUE(ReadMesh(kAssets / "object.res", &mesh));
  EXPECT_GE(mesh.faces.size(), 2000u);
  EXPECT_LE(mesh.faces.size(), 5000u);
  EXPECT_LE(mesh.vertices.size(), 5461u);
  // Every edge is met once in each direction: a closed surface whose faces agree on a side.
  std::map<std::pair<int, int>, int> edges;
  double volume = 0;
  for (const auto& f : mesh.faces) {
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(f[i] >= 0 && f[i] < int(mesh.vertices.size()));
      // Face 0, 1, 2 enters 0-1, 1-2 and 2-0; the neighbour across the first edge must then enter
      // 1-0.
      ++edges[{f[i], f[(i + 1) % 3]}];
    }
    const auto &p = mesh.vertices[f[0]], &q = mesh.vertices[f[1]], &r = mesh.vertices[f[2]];
    const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // The cross product is twice the area of the face, so the limit is an area of one half.
    EXPECT_GT(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0) << "a face of some area";
    volume += (p[0] * n[0] + p[1] * n[1] + p[2] * n[2]) / 6;  // signed, positive for outward faces
  }
  for (const auto& [edge, count] : edges) {
    ASSERT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second;
    ASSERT_EQ(edges.count({edge.second, edge.first}), 1u) << "edge " << edge.first << "-" << edge.second;
  }
  EXPECT_GT(volume, 0) << "normals point out of the solid";
  // Turned any way about its origin, the object stays inside the sphere of its farthest vertex;
  // seen from 3720 away, that sphere spans tan = R / sqrt(3720^2 - R^2) either side of the centre.
  double radius = 0;
  for (const auto& v : mesh.vertices) radius = std::max(radius, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  // The bottom row is the tightest limit: 117 / 240 = 0.4875 allows a radius of about 1630. A
  // radius of 3720 or more gives no finite spread, and the checks below fail.
  const double spread = radius / std::sqrt(3720.0 * 3720.0 - radius * radius);
  EXPECT_GE(200 - 240 * spread, 81) << "top row, radius " << radius;
  EXPECT_LE(200 + 240 * spread, 317) << "bottom row, radius " << radius;
  EXPECT_GE(160 - 200 * spread, 1) << "left column";
  EXPECT_LE(160 + 200 * spread, 318) << "right column";
}

}  // namespace
