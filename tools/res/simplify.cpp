// Bringing a mesh within the loader's face and vertex limits: meshoptimizer's simplifiers (given
// by the caller, the desktop's library or the page's build of it), the attempts, the fallback and
// the folds put right around them.
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "res/res.h"

namespace {

// The simplifiers collapse edges in the order of the error they add, so an unbounded error lets
// the error-bounded one go on until the budget is reached or its topology stops it.
constexpr float kUnboundedError = 1.0f;  // the mesh's whole extent
constexpr int kAttempts = 12;
constexpr int kFoldAttempts = 6;

std::vector<float> FloatPositions(const TResMesh& mesh) {
  std::vector<float> positions;
  positions.reserve(3 * mesh.vertices.size());
  for (const RPoint3d& p : mesh.vertices) positions.insert(positions.end(), {float(p.x), float(p.y), float(p.z)});
  return positions;
}

RPoint3d FaceNormal(const std::vector<RPoint3d>& v, const uint32_t* c) {
  const RPoint3d &a = v[c[0]], &b = v[c[1]], &d = v[c[2]];
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, wx = d.x - a.x, wy = d.y - a.y, wz = d.z - a.z;
  return {uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx};
}

// Each vertex's normal on the surface as it was: the sum of its faces' area-weighted normals.
std::vector<RPoint3d> VertexNormals(const TResMesh& mesh) {
  std::vector<RPoint3d> normals(mesh.vertices.size(), RPoint3d{0, 0, 0});
  for (size_t f = 0; f < mesh.Faces(); ++f) {
    const RPoint3d n = FaceNormal(mesh.vertices, &mesh.indices[3 * f]);
    for (int k = 0; k < 3; ++k) {
      RPoint3d& sum = normals[mesh.indices[3 * f + k]];
      sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
    }
  }
  return normals;
}

struct TPointKey {
  size_t operator()(const RPoint3d& p) const {
    return std::hash<double>()(p.x) ^ (std::hash<double>()(p.y) * 31) ^ (std::hash<double>()(p.z) * 1009);
  }
  bool operator()(const RPoint3d& p, const RPoint3d& q) const { return p.x == q.x && p.y == q.y && p.z == q.z; }
};

// The surface's normal as it was at each vertex of the simplified mesh. The simplifier keeps the
// vertices where they were, so each is found by its position.
std::vector<RPoint3d> NormalsBefore(const TResMesh& simplified,
                                    const std::unordered_map<RPoint3d, uint32_t, TPointKey, TPointKey>& original,
                                    const std::vector<RPoint3d>& normals) {
  std::vector<RPoint3d> before;
  before.reserve(simplified.vertices.size());
  for (const RPoint3d& p : simplified.vertices) before.push_back(normals[original.at(p)]);
  return before;
}

// A face folded over: turned against the surface as it was at its corners.
bool Folded(const TResMesh& mesh, const std::vector<RPoint3d>& before, const uint32_t* c) {
  const RPoint3d n = FaceNormal(mesh.vertices, c);
  const RPoint3d m = {before[c[0]].x + before[c[1]].x + before[c[2]].x, before[c[0]].y + before[c[1]].y + before[c[2]].y,
                      before[c[0]].z + before[c[1]].z + before[c[2]].z};
  return n.x * m.x + n.y * m.y + n.z * m.z < 0;
}

size_t CountFolds(const TResMesh& mesh, const std::vector<RPoint3d>& before) {
  size_t folds = 0;
  for (size_t f = 0; f < mesh.Faces(); ++f) folds += Folded(mesh, before, &mesh.indices[3 * f]);
  return folds;
}

// The face other than `face` that runs the edge b -> a, or SIZE_MAX.
size_t FaceAcross(const TResMesh& mesh, size_t face, uint32_t a, uint32_t b) {
  for (size_t g = 0; g < mesh.Faces(); ++g) {
    const uint32_t* c = &mesh.indices[3 * g];
    for (int k = 0; k < 3 && g != face; ++k)
      if (c[k] == b && c[(k + 1) % 3] == a) return g;
  }
  return SIZE_MAX;
}

bool HasEdge(const TResMesh& mesh, uint32_t a, uint32_t b) {
  for (size_t i = 0; i < mesh.indices.size(); ++i) {
    const uint32_t p = mesh.indices[i], q = mesh.indices[i - i % 3 + (i + 1) % 3];
    if ((p == a && q == b) || (p == b && q == a)) return true;
  }
  return false;
}

// Puts folds right by turning the diagonal they share with a neighbour, where both new faces
// then agree with the surface: a -> b -> c and b -> a -> d become a -> d -> c and d -> b -> c.
void FlipFolds(TResMesh* pMesh, const std::vector<RPoint3d>& before) {
  for (size_t f = 0; f < pMesh->Faces(); ++f) {
    uint32_t* c = &pMesh->indices[3 * f];
    for (int k = 0; k < 3 && Folded(*pMesh, before, c); ++k) {
      const uint32_t a = c[k], b = c[(k + 1) % 3], third = c[(k + 2) % 3];
      const size_t g = FaceAcross(*pMesh, f, a, b);
      if (g == SIZE_MAX) continue;
      uint32_t* e = &pMesh->indices[3 * g];
      const uint32_t d = e[0] != a && e[0] != b ? e[0] : e[1] != a && e[1] != b ? e[1] : e[2];
      if (d == third || HasEdge(*pMesh, third, d)) continue;
      const uint32_t first[3] = {a, d, third}, second[3] = {d, b, third};
      if (Folded(*pMesh, before, first) || Folded(*pMesh, before, second)) continue;
      std::copy(first, first + 3, c);
      std::copy(second, second + 3, e);
    }
  }
}

}  // namespace

TSimplifyReport SimplifyMesh(TResMesh* pMesh, size_t maxFaces, size_t maxVertices, const TSimplifier& simplifier) {
  TSimplifyReport report;
  if (pMesh->Faces() <= maxFaces && pMesh->vertices.size() <= maxVertices) return report;
  report.bSimplified = true;
  const std::vector<float> positions = FloatPositions(*pMesh);
  const std::vector<uint32_t> source = pMesh->indices;
  const std::vector<RPoint3d> normals = VertexNormals(*pMesh);
  std::unordered_map<RPoint3d, uint32_t, TPointKey, TPointKey> original;
  for (uint32_t i = 0; i < pMesh->vertices.size(); ++i) original.emplace(pMesh->vertices[i], i);
  size_t target = std::min(maxFaces, source.size() / 3);
  TResMesh last, best;
  TSimplifyReport bestReport;
  size_t bestFolds = SIZE_MAX;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::vector<uint32_t> indices(source.size());
    float error = 0;
    size_t count = simplifier.exact(indices.data(), source.data(), source.size(), positions.data(),
                                    pMesh->vertices.size(), 3 * target, kUnboundedError, &error);
    report.bSloppy = count > 3 * target;
    if (report.bSloppy) {
      count = simplifier.sloppy(indices.data(), source.data(), source.size(), positions.data(),
                                pMesh->vertices.size(), 3 * target, kUnboundedError, &error);
    }
    indices.resize(count);
    TResMesh simplified{pMesh->vertices, std::move(indices)};
    size_t dropped = 0;
    WeldVertices(&simplified, &dropped, true);  // folds leave faces that cover each other
    report.rError = error;
    if (simplified.Faces() <= maxFaces && simplified.vertices.size() <= maxVertices) {
      // A fold shows as a face seen from behind: a few faces fewer may do without one.
      const std::vector<RPoint3d> before = NormalsBefore(simplified, original, normals);
      FlipFolds(&simplified, before);
      const size_t folds = CountFolds(simplified, before);
      if (folds < bestFolds) {
        bestFolds = folds;
        best = std::move(simplified);
        bestReport = report;
      }
      if (bestFolds == 0 || attempt + 1 >= kFoldAttempts) {
        bestReport.nFolds = bestFolds;
        *pMesh = std::move(best);
        return bestReport;
      }
      target = target * 99 / 100;
      continue;
    }
    last = std::move(simplified);
    // Pieces with borders keep more vertices per face than a closed surface: aim lower.
    const double over = std::max(double(last.Faces()) / maxFaces, double(last.vertices.size()) / maxVertices);
    target = std::max<size_t>(1, size_t(double(target) / over * 0.95));
  }
  if (bestFolds != SIZE_MAX) {
    bestReport.nFolds = bestFolds;
    *pMesh = std::move(best);
    return bestReport;
  }
  // Nothing reached the budget: the last try stands, its faces cut until it fits.
  *pMesh = std::move(last);
  while (pMesh->Faces() > maxFaces || pMesh->vertices.size() > maxVertices) {
    pMesh->indices.resize(3 * std::min(maxFaces, pMesh->Faces() * 9 / 10));
    DropUnusedVertices(pMesh);
  }
  return report;
}
