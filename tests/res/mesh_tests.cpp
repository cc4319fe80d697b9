// vgaspin-res mesh: models of several formats converted, then read by the program's own loader.
#include <gtest/gtest.h>

#include <functional>

#include "engine/engine.h"
#include "model/model.h"
#include "res/res.h"
#include "res_fixture.h"

using namespace res_test;

namespace {

// The object as the program's loader reads it.
struct TLoaded {
  std::vector<RVector3> vertices;
  std::vector<TFace> faces;
};

bool Load(const std::filesystem::path& path, TLoaded* pObject, std::string* pMessage) {
  FILE* file = std::fopen(path.c_str(), "rt");
  if (!file) return false;
  const bool ok = ReadODF(file, "object.res", pMessage);
  std::fclose(file);
  if (!ok) return false;
  pObject->vertices.assign(vcaObjectVertex, vcaObjectVertex + gnVertices);
  pObject->faces.assign(tmFace, tmFace + gnFaces);
  UnloadODF();
  return true;
}

RPoint Corner(const TLoaded& o, int16_t i) { return {o.vertices[size_t(i)].x, o.vertices[size_t(i)].y, o.vertices[size_t(i)].z}; }

// Faces whose (B - A) x (C - A) does not point away from the centroid, which on a convex shape
// is every face turned inward.
int InwardFaces(const TLoaded& o) {
  RPoint middle = {0, 0, 0};
  for (const RVector3& v : o.vertices) middle = {middle.x + v.x, middle.y + v.y, middle.z + v.z};
  const double n = double(o.vertices.size());
  middle = {middle.x / n, middle.y / n, middle.z / n};
  int inward = 0;
  for (const TFace& f : o.faces) {
    const RPoint a = Corner(o, f.a), b = Corner(o, f.b), c = Corner(o, f.c);
    const RPoint u = {b.x - a.x, b.y - a.y, b.z - a.z}, v = {c.x - a.x, c.y - a.y, c.z - a.z};
    const RPoint normal = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const RPoint out = {(a.x + b.x + c.x) / 3 - middle.x, (a.y + b.y + c.y) / 3 - middle.y, (a.z + b.z + c.z) / 3 - middle.z};
    if (normal.x * out.x + normal.y * out.y + normal.z * out.z <= 0) ++inward;
  }
  return inward;
}

// The rows and columns the object reaches as the program turns it, frame by frame from its
// start, and at turns about other axes: through the program's own matrices and projection.
struct TReach {
  int top = 400, bottom = -1, left = 320, right = -1;
};
TReach ReachOverTurns(const TLoaded& o) {
  grXDistance = kCameraDistance;
  SetupMatrices();
  TReach reach;
  std::vector<NVector2> screen(o.vertices.size());
  auto project = [&](const RMatrix4 object) {
    RMatrix4 eye;
    CopyMatrix(eye, object);
    MultiplyMatrix(eye, mxCamera);
    TransformVerticesEx(o.vertices.data(), eye, screen.data(), int16_t(o.vertices.size()));
    for (const NVector2& p : screen) {
      reach.top = std::min<int>(reach.top, p.y);
      reach.bottom = std::max<int>(reach.bottom, p.y);
      reach.left = std::min<int>(reach.left, p.x);
      reach.right = std::max<int>(reach.right, p.x);
    }
  };
  for (int frame = 0; frame < 700; ++frame) {  // a whole turn of the program's spin and more
    MultiplyMatrix(mxObject, mxSpin);
    project(mxObject);
  }
  for (int i = 0; i < 1500; ++i) {  // golden-ratio steps: spread, and not the tool's own grid
    RMatrix4 turn;
    CalculateRotationMatrix(turn, float(i * 2.39996), float(i * 0.61803 * 6.2832), float(i * 0.1));
    project(turn);
  }
  return reach;
}

TModel WithStray(TModel m) {
  m.vertices.push_back({1e30, 0, 0});
  m.faces.push_back({int(m.vertices.size()) - 1, 0, 1});
  return m;
}

struct TMeshCase {
  const char* name;
  const char* file;
  std::function<std::string()> contents;
  std::vector<std::string> options;
  int faces, vertices;  // expected exactly, or -1: within the budget, below the input's
  int faceBudget;
  bool convex;
  int minReach, maxReach;  // rows from the centre row, at the most distant turn
};
void PrintTo(const TMeshCase& c, std::ostream* os) { *os << c.name; }

class MeshConversion : public ::testing::TestWithParam<TMeshCase> {};

TEST_P(MeshConversion, LoadsClosedOutwardAndInsideTheBand) {
  const TMeshCase& c = GetParam();
  vgaspin_test::ScratchDir dir;
  dir.Write(c.file, c.contents());
  std::vector<std::string> args = {"mesh", c.file, "object.res"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const TToolRun run = RunTool(dir.path(), args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("wrote object.res"), std::string::npos) << run.out;

  TLoaded object;
  std::string message;
  ASSERT_TRUE(Load(dir / "object.res", &object, &message)) << message;
  if (c.faces >= 0) {
    EXPECT_EQ(int(object.faces.size()), c.faces);
    EXPECT_EQ(int(object.vertices.size()), c.vertices);
  } else {
    EXPECT_LE(int(object.faces.size()), c.faceBudget);
    EXPECT_GT(int(object.faces.size()), c.faceBudget * 3 / 4) << "simplified to near the budget";
    EXPECT_LE(int(object.vertices.size()), kResMaxVertices);
  }
  std::vector<RPoint3d> vertices;
  for (const RVector3& v : object.vertices) vertices.push_back({v.x, v.y, v.z});
  std::vector<uint32_t> indices;
  for (const TFace& f : object.faces) indices.insert(indices.end(), {uint32_t(f.a), uint32_t(f.b), uint32_t(f.c)});
  const TShapeReport shape = AnalyseShape(vertices, indices);
  EXPECT_TRUE(shape.Closed()) << shape.nOpenEdges << " open, " << shape.nMisturnedEdges << " disagreeing";
  EXPECT_GT(shape.rVolume, 0);
  if (c.convex) {
    EXPECT_EQ(InwardFaces(object), 0);
  }

  const TReach reach = ReachOverTurns(object);
  EXPECT_GE(reach.top, kBandTop);
  EXPECT_LE(reach.bottom, kBandBottom);
  EXPECT_GE(reach.left, 0);
  EXPECT_LT(reach.right, kPageWidth);
  const int rows = std::max(reach.bottom + 1 - kCentreRow, kCentreRow - reach.top);
  EXPECT_GE(rows, c.minReach);
  EXPECT_LE(rows, c.maxReach);
}

const TMeshCase kMeshCases[] = {
    {"CubeObjInQuads", "cube.obj", [] { return Obj(Cube()); }, {}, 12, 8, 0, true, 99, 102},
    {"SphereObj", "sphere.obj", [] { return Obj(Sphere(16, 24)); }, {}, 720, 362, 0, true, 99, 102},
    // 2160 corners of their own, as an STL has them: only welding makes one surface of them.
    {"SphereBinaryStlWeldsFacets", "sphere.stl", [] { return BinaryStl(Sphere(16, 24)); }, {}, 720, 362, 0, true, 99, 102},
    {"SphereAsciiPly", "sphere.ply", [] { return AsciiPly(Sphere(16, 24)); }, {}, 720, 362, 0, true, 99, 102},
    // Two nodes draw the mesh: without their transforms both would weld into one sphere.
    {"TwoNodesGltf", "spheres.gltf", [] { return Gltf(Sphere(16, 24)); }, {}, 1440, 724, 0, false, 60, 102},
    {"MixedWindingObj", "mixed.obj", [] { return Obj(MixedWinding(Sphere(16, 24))); }, {}, 720, 362, 0, true, 99, 102},
    {"TwentyThousandFacesSimplified", "big.obj", [] { return Obj(Sphere(101, 100)); }, {}, -1, -1, kResMaxFaces, true, 99, 102},
    {"TwentyThousandFacesToABudget", "big.stl", [] { return BinaryStl(Sphere(101, 100)); }, {"--faces=1000"}, -1, -1, 1000, true, 99, 102},
    // One vertex a thousand million million million million metres off: the weld's grid comes
    // from the bulk of the model, so the cube still welds (its stray face has no area at that scale).
    {"AStrayVertexFarOff", "stray.obj", [] { return Obj(WithStray(Cube())); }, {}, 12, 8, 0, true, 99, 102},
    {"HalfTheBand", "cube.obj", [] { return Obj(Cube()); }, {"--fill=0.5"}, 12, 8, 0, true, 58, 61},
};

INSTANTIATE_TEST_SUITE_P(Formats, MeshConversion, ::testing::ValuesIn(kMeshCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeshConversion, AStrayVertexIsNamedInTheReport) {
  vgaspin_test::ScratchDir dir;
  dir.Write("stray.obj", Obj(WithStray(Cube())));
  const TToolRun run = RunTool(dir.path(), {"mesh", "stray.obj", "object.res"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("a vertex at (1e+30, 0, 0) lies far off the rest of the model"), std::string::npos) << run.out;
}

TEST(MeshConversion, FlipTurnsEveryFaceInward) {
  vgaspin_test::ScratchDir dir;
  dir.Write("cube.obj", Obj(MixedWinding(Cube())));
  ASSERT_EQ(RunTool(dir.path(), {"mesh", "cube.obj", "object.res", "--flip"}).status, 0);
  TLoaded object;
  std::string message;
  ASSERT_TRUE(Load(dir / "object.res", &object, &message)) << message;
  EXPECT_EQ(InwardFaces(object), 12);
}

TEST(MeshConversion, FillScalesTheReach) {
  // The reach grows with the fill: half the fill gives about half the rows.
  vgaspin_test::ScratchDir dir;
  dir.Write("sphere.obj", Obj(Sphere(16, 24)));
  int reach[2];
  const char* fills[2] = {"--fill=0.5", "--fill=1"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(RunTool(dir.path(), {"mesh", "sphere.obj", "object.res", fills[i]}).status, 0);
    TLoaded object;
    std::string message;
    ASSERT_TRUE(Load(dir / "object.res", &object, &message)) << message;
    const TReach r = ReachOverTurns(object);
    EXPECT_LE(r.bottom, kBandBottom) << fills[i];
    EXPECT_GE(r.top, kBandTop) << fills[i];
    reach[i] = r.bottom + 1 - kCentreRow;
  }
  EXPECT_NEAR(reach[0], kBandReach / 2, 2);
  EXPECT_GE(reach[1], int(kBandReach) - 2) << "a fill of 1 reaches to the band's edge";
}

TEST(Fit, DefaultFillIsTheBundledKnots) {
  TLoaded knot;
  std::string message;
  ASSERT_TRUE(Load(std::filesystem::path(VGASPIN_SOURCE_DIR) / "assets" / "object.res", &knot, &message)) << message;
  std::vector<RPoint3d> points;
  for (const RVector3& v : knot.vertices) points.push_back({v.x, v.y, v.z});
  EXPECT_NEAR(SphereFill(BoundingSphere(points).radius), kDefaultFill, 0.0005);
}

TEST(Fit, BoundingSphereIsTheSmallest) {
  // Cases whose smallest sphere is known: support of two, three and four points, and a cloud.
  struct {
    const char* name;
    std::vector<RPoint3d> points;
    RPoint3d centre;
    double radius;
  } const cases[] = {
      {"two", {{-3, 0, 0}, {5, 0, 0}, {1, 1, 0}}, {1, 0, 0}, 4},
      {"equilateral", {{1, 0, 0}, {-0.5, 0.8660254037844386, 0}, {-0.5, -0.8660254037844386, 0}, {0, 0, 0}}, {0, 0, 0}, 1},
      {"cube corners", {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
       {0, 0, 0}, std::sqrt(3.0)},
      {"one", {{2, 3, 4}}, {2, 3, 4}, 0},
      // Three corners hold the fourth inside their circle's sphere, at any size.
      {"tiny corner", {{0, 0, 0}, {1e-30, 0, 0}, {0, 1e-30, 0}, {0, 0, 1e-30}}, {1e-30 / 3, 1e-30 / 3, 1e-30 / 3},
       1e-30 * std::sqrt(2.0 / 3)},
      {"huge corner", {{0, 0, 0}, {1e30, 0, 0}, {0, 1e30, 0}, {0, 0, 1e30}}, {1e30 / 3, 1e30 / 3, 1e30 / 3},
       1e30 * std::sqrt(2.0 / 3)},
  };
  for (const auto& c : cases) {
    const RSphere s = BoundingSphere(c.points);
    const double tolerance = c.radius > 0 ? 1e-9 * c.radius : 1e-12;
    EXPECT_NEAR(s.radius, c.radius, tolerance) << c.name;
    EXPECT_NEAR(s.centre.x, c.centre.x, tolerance) << c.name;
    EXPECT_NEAR(s.centre.y, c.centre.y, tolerance) << c.name;
    EXPECT_NEAR(s.centre.z, c.centre.z, tolerance) << c.name;
  }
  // Points of a sphere with a lopsided crowd on one side: the centre stays the sphere's.
  const TModel ball = Sphere(30, 40, 7);
  std::vector<RPoint3d> points;
  for (const RPoint& v : ball.vertices)
    if (v.z > -3) points.push_back({v.x + 1, v.y - 2, v.z + 3});
  points.push_back({1, -2, -4});
  const RSphere s = BoundingSphere(points);
  EXPECT_NEAR(s.radius, 7, 1e-6);
  EXPECT_NEAR(s.centre.z, 3, 1e-6);
}

// A post three times as tall along z as it is wide: its long axis shows where the model's axes go.
TEST(MeshConversion, TheModelsUpIsShownUp) {
  TModel post = Cube();
  for (RPoint& v : post.vertices) v.z *= 3;
  vgaspin_test::ScratchDir dir;
  dir.Write("post.obj", Obj(post));
  // vgaspin's screen has +z up and the viewer on +x: a y-up model's z (its front) comes toward
  // the viewer, a z-up model's z stays up.
  const std::pair<const char*, int> cases[] = {{"--up=y", 0}, {"--up=z", 2}};
  for (const auto& [option, axis] : cases) {
    ASSERT_EQ(RunTool(dir.path(), {"mesh", "post.obj", "object.res", option}).status, 0) << option;
    TLoaded object;
    std::string message;
    ASSERT_TRUE(Load(dir / "object.res", &object, &message)) << message;
    float extent[3] = {0, 0, 0};
    for (const RVector3& v : object.vertices) {
      extent[0] = std::max(extent[0], std::fabs(v.x));
      extent[1] = std::max(extent[1], std::fabs(v.y));
      extent[2] = std::max(extent[2], std::fabs(v.z));
    }
    for (int k = 0; k < 3; ++k) {
      if (k != axis) {
        EXPECT_NEAR(extent[axis] / extent[k], 3, 0.01) << option << " axis " << k;
      }
    }
    EXPECT_EQ(InwardFaces(object), 0) << option;
  }
}

}  // namespace
