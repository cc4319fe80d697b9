// The benchmark scenes: generated tori, the program's start-up, a frame in stages, its spans.
#include "bench/scene.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "demo/demo.h"
#include "palette/palette.h"
#include "host/host.h"

namespace {

// A torus of nU x nV quads (two faces each) around the z axis, faces turned outward so that the
// light test keeps the side toward the viewer. Its size grows with the square root of its face
// count, so every torus has faces of about the same area on the screen and the work per face
// does not change with the count; the largest one fits the cleared band at every angle.
struct TTorus {
  const char* szName;
  int nU, nV;
  bool bExtraFace;  // one face more than 2 nU nV: a copy of face 0
};

constexpr TTorus kTori[] = {
    {"torus500", 25, 10, false},  {"torus1000", 25, 20, false}, {"torus2000", 50, 20, false},
    {"torus4000", 80, 25, false}, {"torus5461", 70, 39, true},
};
constexpr double kLargestMajor = 800.0;  // with its tube 350: 1150 units at most from the centre
constexpr double kLargestMinor = 350.0;
constexpr double kLargestFaces = 5461.0;

std::string WriteTorus(const std::string& folder, const TTorus& torus) {
  const int faces = 2 * torus.nU * torus.nV + (torus.bExtraFace ? 1 : 0);
  const double scale = std::sqrt(faces / kLargestFaces);
  const double major = kLargestMajor * scale, minor = kLargestMinor * scale;
  const std::string path = folder + "/" + torus.szName + ".res";
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    std::fprintf(stderr, "vgaspin_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  const double kTwoPi = 6.283185307179586;
  std::fprintf(file, "Tri-mesh, Vertices: %d     Faces: %d\nVertex list:\n", torus.nU * torus.nV,
               faces);
  for (int i = 0; i < torus.nU; ++i) {
    const double u = kTwoPi * i / torus.nU;
    for (int j = 0; j < torus.nV; ++j) {
      const double v = kTwoPi * j / torus.nV;
      const double ring = major + minor * std::cos(v);
      // %.9g keeps every float exactly through the loader's %f.
      std::fprintf(file, "Vertex %d:  X: %.9g     Y: %.9g     Z: %.9g\n", i * torus.nV + j,
                   float(ring * std::cos(u)), float(ring * std::sin(u)),
                   float(minor * std::sin(v)));
    }
  }
  std::fprintf(file, "Face list:\n");
  auto vertex = [&](int i, int j) { return (i % torus.nU) * torus.nV + (j % torus.nV); };
  int face = 0;
  auto put = [&](int a, int b, int c) {
    std::fprintf(file, "Face %d:    A:%d B:%d C:%d AB:1 BC:1 CA:1\n", face++, a, b, c);
  };
  for (int i = 0; i < torus.nU; ++i) {
    for (int j = 0; j < torus.nV; ++j) {
      // Along u, then along v: (p1 - p0) x (p2 - p0) points out of the tube.
      put(vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1));
      put(vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1));
    }
  }
  if (torus.bExtraFace) put(vertex(0, 0), vertex(1, 0), vertex(1, 1));
  std::fclose(file);
  return path;
}

std::string gsScratch;

void RemoveScratch() {
  std::error_code error;
  if (!gsScratch.empty()) std::filesystem::remove_all(gsScratch, error);
}

const TBenchMesh* gpLoadedMesh;  // the object in the arrays, if the scene loaded it

}  // namespace

std::string ScratchFolder() {
  if (gsScratch.empty()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vgaspin-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("vgaspin_bench: mkdtemp");
      std::exit(1);
    }
    gsScratch = pattern;
    std::atexit(RemoveScratch);
  }
  return gsScratch;
}

const std::vector<TBenchMesh>& BenchMeshes() {
  static std::vector<TBenchMesh> meshes;
  if (!meshes.empty()) return meshes;
  for (const TTorus& torus : kTori) {
    meshes.push_back({torus.szName, WriteTorus(ScratchFolder(), torus),
                      2 * torus.nU * torus.nV + (torus.bExtraFace ? 1 : 0)});
  }
  const std::string bundled = std::string(VGASPIN_SOURCE_DIR) + "/assets/object.res";
  if (FILE* file = std::fopen(bundled.c_str(), "r")) {
    int vertices = 0, faces = 0;
    if (std::fscanf(file, "Tri-mesh, Vertices: %i Faces: %i", &vertices, &faces) == 2) {
      meshes.push_back({"object", bundled, faces});
    }
    std::fclose(file);
  }
  return meshes;
}

void LiftVirtualTimeout() { SetVirtualTimeLimit(int64_t(1) << 60); }

// What a fresh process starts with, and the program's start-up up to the object file.
static void ResetForStart() {
  ResetMachine();
  LiftVirtualTimeout();
  gwVisiblePage = kPage0;
  gwHiddenPage = kPage0;
  std::memset(palScreen, 0, sizeof palScreen);
  StartScreenAndCamera();
}

void BringUpScene(const TBenchMesh& mesh) {
  ResetForStart();
  if (gpLoadedMesh != &mesh) {
    if (gpLoadedMesh) UnloadODF();
    LoadODF(mesh.sPath.c_str());
    gpLoadedMesh = &mesh;
  }
  StartEngineToFirstFrame();
  for (int i = 0; i < kWarmUpFrames; ++i) RunVectorEngine();
}

void StartUpToFirstFrame(const char* objectFile) {
  ResetForStart();
  if (gpLoadedMesh) UnloadODF();
  gpLoadedMesh = nullptr;
  LoadODF(objectFile);
  StartEngineToFirstFrame();
  UnloadODF();
}

void StepMatrices() { AdvanceMatrices(); }

void StageTransform() { TransformVerticesEx(vcaObjectVertex, mxEye, vcaScreenVertex, gnVertices); }

void StageLight() { ComputeLightEx(vcaObjectNormal, mxRotation, vcLight, iaPaletteColor, gnFaces); }

int16_t StageSelectSort(int16_t* order) {
  // The pipeline's own step, its drawing order copied into `order` instead of the fill.
  const int16_t* sorted;
  const int16_t drawn = SortFacesForDrawing(&sorted);
  std::memcpy(order, sorted, sizeof *order * size_t(drawn));
  return drawn;
}

void StageFill(const int16_t* order, int16_t count) { DrawFacesInOrder(order, count); }

const uint8_t* PagePixels(uint16_t page) {
  return reinterpret_cast<const uint8_t*>(gVga.naVram) + 4 * size_t(page);
}

namespace {

// The polygon fill's edge walk on plain memory: 6-bit fixed point x, the per-row table that
// pairs the two crossings of a row, the lowest row covered. Hands each span to sink(x1, x2, y).
constexpr int16_t kEmpty = INT16_MIN;
int16_t gnaBounds[kPageRows];
bool gbBoundsReady;

template <class TSink>
inline void WalkTriangle(const NVector2* points, TSink sink) {
  if (!gbBoundsReady) {
    for (int16_t& entry : gnaBounds) entry = kEmpty;
    gbBoundsReady = true;
  }
  int16_t maxY = 0;
  for (int k = 0; k < 3; ++k) {
    if (points[k].y > maxY) maxY = points[k].y;
  }
  NVector2 previous = points[2];
  for (int k = 0; k < 3; ++k) {
    const NVector2 from = previous, current = points[k];
    previous = current;
    if (from.y == current.y) continue;
    const bool down = from.y < current.y;
    const NVector2 top = down ? from : current, bottom = down ? current : from;
    const int16_t slope =
        int16_t(int16_t(int16_t(bottom.x * 64) - int16_t(top.x * 64)) / int16_t(bottom.y - top.y));
    int16_t end = bottom.y;
    if (end == maxY) end = int16_t(end + 1);
    int16_t x = int16_t(top.x * 64);
    int16_t row = top.y;
    do {
      const int16_t px = int16_t(x >> 6);
      int16_t& waiting = gnaBounds[row];
      if (waiting != kEmpty) {
        if (waiting < px) {
          sink(waiting, px, row);
        } else {
          sink(px, waiting, row);
        }
        waiting = kEmpty;
      } else {
        waiting = px;
      }
      x = int16_t(x + slope);
      row = int16_t(row + 1);
    } while (row != end);
  }
}

template <class TSink>
void WalkFrame(const int16_t* order, int16_t count, TSink sink) {
  NVector2 triangle[3];
  for (int16_t k = 0; k < count; ++k) {
    const int16_t f = order[k];
    CreateFace2(f, vcaScreenVertex, triangle);
    const uint8_t colour = uint8_t(iaPaletteColor[f]);
    WalkTriangle(triangle, [&](int16_t x1, int16_t x2, int16_t y) { sink(x1, x2, y, colour); });
  }
}

// Every projected corner on the page: what the plain walk (and the model's fill) needs.
bool AllCornersOnPage(std::string* error) {
  for (int16_t i = 0; i < gnVertices; ++i) {
    const NVector2 p = vcaScreenVertex[i];
    if (p.x < 0 || p.x >= kPageWidth || p.y < 0 || p.y >= kPageRows) {
      *error = "vertex " + std::to_string(i) + " projects off the page";
      return false;
    }
  }
  return true;
}

struct TSavedState {
  RMatrix4 mxaSaved[6];
  uint16_t wVisible, wHidden;
  std::vector<uint32_t> vVram;
};

RMatrix4* const kStateMatrices[6] = {&mxSpin,   &mxRotation, &mxTranslation,
                                     &mxObject, &mxCamera,   &mxEye};

void SaveState(TSavedState* s) {
  for (int m = 0; m < 6; ++m) CopyMatrix(s->mxaSaved[m], *kStateMatrices[m]);
  s->wVisible = gwVisiblePage;
  s->wHidden = gwHiddenPage;
  s->vVram.assign(gVga.naVram, gVga.naVram + kPlaneSize);
}

void RestoreState(const TSavedState& s) {
  for (int m = 0; m < 6; ++m) CopyMatrix(*kStateMatrices[m], s.mxaSaved[m]);
  gwVisiblePage = s.wVisible;
  gwHiddenPage = s.wHidden;
  std::memcpy(gVga.naVram, s.vVram.data(), sizeof gVga.naVram);
}

std::string FirstDifference(const uint8_t* expected, const uint8_t* got, const char* what) {
  for (int i = 0; i < kPagePixels; ++i) {
    if (expected[i] != got[i]) {
      return std::string(what) + " differs at x " + std::to_string(i % kPageWidth) + ", y " +
             std::to_string(i / kPageWidth) + ": expected " + std::to_string(expected[i]) +
             ", got " + std::to_string(got[i]);
    }
  }
  return {};
}

}  // namespace

void WalkFillPlain(const int16_t* order, int16_t count, uint8_t* picture) {
  WalkFrame(order, count, [picture](int16_t x1, int16_t x2, int16_t y, uint8_t colour) {
    std::memset(picture + kPageWidth * y + x1, colour, size_t(x2 - x1 + 1));
  });
}

void WriteSpansPlain(const std::vector<TSpan>& spans, uint8_t* picture) {
  for (const TSpan& span : spans) std::memset(picture + span.nOffset, span.nColour, span.nLength);
}

bool CaptureFrame(TBenchFrame* frame, std::string* error) {
  TSavedState saved;
  SaveState(&saved);
  const uint16_t page = gwHiddenPage;

  // The frame stage by stage.
  StepMatrices();
  StageTransform();
  if (!AllCornersOnPage(error)) {
    RestoreState(saved);
    return false;
  }
  StageLight();
  frame->vOrder.assign(size_t(gnFaces), 0);
  frame->vOrder.resize(size_t(StageSelectSort(frame->vOrder.data())));
  const int16_t count = int16_t(frame->vOrder.size());
  std::vector<uint8_t> before(PagePixels(page), PagePixels(page) + kPagePixels);
  StageFill(frame->vOrder.data(), count);
  std::vector<uint8_t> staged(PagePixels(page), PagePixels(page) + kPagePixels);

  // The spans, and the plain pictures they make.
  frame->vSpans.clear();
  frame->nPixels = 0;
  WalkFrame(
      frame->vOrder.data(), count, [frame](int16_t x1, int16_t x2, int16_t y, uint8_t colour) {
        frame->vSpans.push_back({uint32_t(kPageWidth * y + x1), uint16_t(x2 - x1 + 1), colour});
        frame->nPixels += x2 - x1 + 1;
      });
  std::vector<uint8_t> spans = before, walked = before;
  WriteSpansPlain(frame->vSpans, spans.data());
  WalkFillPlain(frame->vOrder.data(), count, walked.data());

  // The same frame made by the pipeline itself.
  RestoreState(saved);
  RunVectorEngine();
  std::vector<uint8_t> piped(PagePixels(page), PagePixels(page) + kPagePixels);
  RestoreState(saved);
  StepMatrices();

  *error = FirstDifference(piped.data(), staged.data(), "the frame in stages");
  if (error->empty()) *error = FirstDifference(piped.data(), spans.data(), "the memset spans");
  if (error->empty()) *error = FirstDifference(piped.data(), walked.data(), "the plain walk");
  return error->empty();
}
