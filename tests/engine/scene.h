// A small object of the tests' own making, placed so that its corners land on chosen pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../support/machine.h"
#include "engine/clip.h"
#include "engine/engine.h"
#include "modex/modex.h"
#include "palette/palette.h"
#include "host/host.h"

namespace engine_test {

// Pixel (x, y) of the page at `page`, straight from the planes.
inline uint8_t Pixel(uint16_t page, int x, int y) { return vgaspin_test::PagePixel(x, y, page); }

// Mode X at 400 lines, the fill and both bucket sets ready, the matrices as the program builds
// them. The object globals point at the fixture's arrays and are put back afterwards.
class Scene : public vgaspin_test::ModeXMachineTest {
 protected:
  std::vector<RVector3> vertices, midPoints, normals;
  std::vector<NVector2> screen;
  std::vector<int16_t> levels, order, heads, heads2;
  std::vector<uint16_t> depth;
  std::vector<TFace> faces;
  std::vector<TSortLink> links, links2;

  void SetUp() override {
    ModeXMachineTest::SetUp();
    DrawNextInto(kPage0);
    grXDistance = 3700.0f;
    SetupMatrices();
    Resize(0, 0);
  }
  // The pages as a flip leaves them: one shown, the other being drawn.
  static void DrawNextInto(uint16_t page) {
    gwHiddenPage = page;
    gwVisiblePage = page == kPage0 ? kPage1 : kPage0;
  }

  // Holds the object still: no spin, so the eye matrix stays the camera's translation, the
  // rotation the identity and the object matrix the identity.
  static void HoldStill() { CopyMatrix(mxSpin, mxIdentity); }

  void Resize(int nVertices, int nFaces) {
    vertices.assign(nVertices, RVector3{});
    screen.assign(nVertices, NVector2{});
    faces.assign(nFaces, TFace{});
    midPoints.assign(nFaces, RVector3{});
    normals.assign(nFaces, RVector3{});
    levels.assign(nFaces, 0);
    order.assign(nFaces, 0);
    depth.assign(nFaces, 0);
    links.assign(nFaces, TSortLink{});
    links2.assign(nFaces, TSortLink{});
    heads.assign(kBuckets, -1);
    heads2.assign(kBuckets, -1);
    gnVertices = int16_t(nVertices);
    gnFaces = int16_t(nFaces);
    vcaObjectVertex = vertices.data();
    vcaScreenVertex = screen.data();
    tmFace = faces.data();
    vcaObjectMidPoint = midPoints.data();
    vcaObjectNormal = normals.data();
    iaPaletteColor = levels.data();
    naFaceOrder = order.data();
    naWorldDepth = depth.data();
    naLinkIndex = heads.data();
    saLinkArray = links.data();
    naLinkIndex2 = heads2.data();
    saLinkArray2 = links2.data();
    InitSort();
    InitSort2();
  }

  // A vertex 200 units in front of the projection centre of a still object, where a unit of
  // y or z moves the picture by 1 or 1.2 pixels; placed half a pixel inside the wanted one so
  // that the truncation lands on it whichever side of 0 it lies.
  static RVector3 VertexAt(int px, int py) {
    const double tx = px >= 0 ? px + 0.5 : px - 0.5;
    const double ty = py >= 0 ? py + 0.5 : py - 0.5;
    return RVector3{3520.0f, float(160.0 - tx), float((200.0 - ty) / 1.2)};
  }
  // A vertex whose distance from the projection centre along the view is d (negative in front).
  static RVector3 VertexAtDepth(float d) { return RVector3{d + 3720.0f, 0.0f, 0.0f}; }

  // A unit normal whose level against the light, for a still object, is `level`.
  static RVector3 NormalForLevel(int level) {
    return RVector3{float((level - 1 + 0.5) / 100.0), 0, 0};
  }
  // A midpoint whose depth key, for a still object, is `key` (taken as 0..65535 above -3200).
  static RVector3 MidPointForKey(int key) {
    return RVector3{float((key - 32000 + 0.5) / 10.0), 0, 0};
  }

  // Appends a triangle with its own three vertices at the given pixels.
  int16_t AddFace(NPoint32 a, NPoint32 b, NPoint32 c, int level, int key = 32000) {
    const int v = gnVertices, f = gnFaces;
    std::vector<RVector3> oldVertices = vertices;
    std::vector<TFace> oldFaces = faces;
    std::vector<RVector3> oldMid = midPoints, oldNormals = normals;
    Resize(v + 3, f + 1);
    std::copy(oldVertices.begin(), oldVertices.end(), vertices.begin());
    std::copy(oldFaces.begin(), oldFaces.end(), faces.begin());
    std::copy(oldMid.begin(), oldMid.end(), midPoints.begin());
    std::copy(oldNormals.begin(), oldNormals.end(), normals.begin());
    vertices[v] = VertexAt(a.x, a.y);
    vertices[v + 1] = VertexAt(b.x, b.y);
    vertices[v + 2] = VertexAt(c.x, c.y);
    faces[f] = TFace{int16_t(v), int16_t(v + 1), int16_t(v + 2)};
    normals[f] = NormalForLevel(level);
    midPoints[f] = MidPointForKey(key);
    return int16_t(f);
  }

  static void FillVram(uint32_t cell) {
    for (uint32_t& c : gVga.naVram) c = cell;
  }
};

}  // namespace engine_test
