// The weld's numbering: the vertices of one cell become one, numbered in the order the faces
// first use them, exactly as meshoptimizer's remap numbered them when the tool called it, so
// that object files made before and after are the same.
#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <cmath>

#include "res/res.h"
#include "res_fixture.h"

using namespace res_test;

namespace {

struct TWeldCase {
  const char* name;
  std::function<TResMesh()> mesh;
};
void PrintTo(const TWeldCase& c, std::ostream* os) { *os << c.name; }

TResMesh Imported(const char* file, const std::string& contents) {
  vgaspin_test::ScratchDir dir;
  dir.Write(file, contents);
  TResMesh mesh;
  TImportReport report;
  std::string error;
  EXPECT_TRUE(ImportMesh((dir / file).string(), EUpAxis::Y, &mesh, &report, &error)) << error;
  return mesh;
}

const TWeldCase kWeldCases[] = {
    // The res tests' models as the tool reads them.
    {"CubeObj", [] { return Imported("cube.obj", Obj(Cube())); }},
    {"SphereStl", [] { return Imported("sphere.stl", BinaryStl(Sphere(16, 24))); }},
    {"SpherePly", [] { return Imported("sphere.ply", AsciiPly(Sphere(16, 24))); }},
    {"TwoNodesGltf", [] { return Imported("spheres.gltf", Gltf(Sphere(16, 24))); }},
    {"MixedWindingObj", [] { return Imported("mixed.obj", Obj(MixedWinding(Sphere(16, 24)))); }},
    {"BigStl", [] { return Imported("big.stl", BinaryStl(Sphere(101, 100))); }},
    // Corners no face uses, corners named out of order, one cell for every corner, a corner
    // that is not a point, and two corners a hundred-millionth apart (one cell).
    {"Unused", [] { return TResMesh{{{0, 0, 0}, {5, 5, 5}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}}, {3, 2, 0, 0, 2, 3}}; }},
    {"AllOnePoint", [] { return TResMesh{{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {0, 1, 2, 3, 2, 1}}; }},
    {"NotAPoint", [] { return TResMesh{{{0, 0, 0}, {NAN, 0, 0}, {1, 0, 0}, {0, 1, 0}, {NAN, 0, 0}}, {0, 1, 2, 4, 3, 0}}; }},
    {"NearlyTheSame", [] { return TResMesh{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1e-8, 0, 0}, {0, 0, 1}}, {0, 1, 2, 3, 2, 4}}; }},
};

class Weld : public ::testing::TestWithParam<TWeldCase> {};

TEST_P(Weld, NumbersAndPlacesAsMeshoptimizersRemap) {
  const TResMesh mesh = GetParam().mesh();
  ASSERT_FALSE(mesh.indices.empty());
  const std::vector<TWeldKey> keys = WeldKeys(mesh.vertices, FarOffVertices(mesh.vertices));
  std::vector<uint32_t> remap;
  const size_t count = RemapByKey(keys, mesh.indices, &remap);
  std::vector<uint32_t> theirs(keys.size());
  const size_t theirCount = meshopt_generateVertexRemap(theirs.data(), mesh.indices.data(), mesh.indices.size(),
                                                        keys.data(), keys.size(), sizeof keys[0]);
  ASSERT_EQ(count, theirCount);
  EXPECT_EQ(remap, theirs);

  // The welded mesh is meshoptimizer's remapped one with the undrawable faces and their
  // vertices gone: where nothing drops out, the same vertices, bit for bit, and faces.
  std::vector<RPoint3d> vertices(theirCount);
  meshopt_remapVertexBuffer(vertices.data(), mesh.vertices.data(), mesh.vertices.size(), sizeof(RPoint3d),
                            theirs.data());
  std::vector<uint32_t> indices(mesh.indices.size());
  meshopt_remapIndexBuffer(indices.data(), mesh.indices.data(), mesh.indices.size(), theirs.data());
  TResMesh welded = mesh;
  size_t dropped = 0;
  WeldVertices(&welded, &dropped);
  if (dropped == 0 && welded.vertices.size() == vertices.size()) {
    EXPECT_EQ(welded.indices, indices);
    ASSERT_EQ(welded.vertices.size(), vertices.size());
    EXPECT_EQ(std::memcmp(welded.vertices.data(), vertices.data(), vertices.size() * sizeof(RPoint3d)), 0);
  } else {
    // Every kept face is one of the remapped faces, on the same corners' positions.
    for (size_t f = 0; f < welded.Faces(); ++f) {
      bool found = false;
      for (size_t g = 0; g < indices.size() / 3 && !found; ++g) {
        found = true;
        for (int k = 0; k < 3; ++k) {
          const RPoint3d &p = welded.vertices[welded.indices[3 * f + k]], &q = vertices[indices[3 * g + k]];
          found = found && std::memcmp(&p, &q, sizeof p) == 0;
        }
      }
      EXPECT_TRUE(found) << "face " << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, Weld, ::testing::ValuesIn(kWeldCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
