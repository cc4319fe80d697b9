// Bringing a mesh within the loader's face and vertex limits with meshoptimizer.
#include <algorithm>
#include <meshoptimizer.h>

#include "res/res.h"

namespace {

// The simplifiers collapse edges in the order of the error they add, so an unbounded error lets
// the error-bounded one go on until the budget is reached or its topology stops it.
constexpr float kUnboundedError = 1.0f;  // the mesh's whole extent
constexpr int kAttempts = 12;

std::vector<float> FloatPositions(const TResMesh& mesh) {
  std::vector<float> positions;
  positions.reserve(3 * mesh.vertices.size());
  for (const RPoint3d& p : mesh.vertices) positions.insert(positions.end(), {float(p.x), float(p.y), float(p.z)});
  return positions;
}

}  // namespace

TSimplifyReport SimplifyMesh(TResMesh* pMesh, size_t maxFaces, size_t maxVertices) {
  TSimplifyReport report;
  if (pMesh->Faces() <= maxFaces && pMesh->vertices.size() <= maxVertices) return report;
  report.bSimplified = true;
  const std::vector<float> positions = FloatPositions(*pMesh);
  const std::vector<uint32_t> source = pMesh->indices;
  size_t target = std::min(maxFaces, source.size() / 3);
  TResMesh last;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::vector<uint32_t> indices(source.size());
    float error = 0;
    size_t count = meshopt_simplify(indices.data(), source.data(), source.size(), positions.data(),
                                    pMesh->vertices.size(), 3 * sizeof(float), 3 * target, kUnboundedError, 0, &error);
    report.bSloppy = count > 3 * target;
    if (report.bSloppy) {
      count = meshopt_simplifySloppy(indices.data(), source.data(), source.size(), positions.data(),
                                     pMesh->vertices.size(), 3 * sizeof(float), 3 * target, kUnboundedError, &error);
    }
    indices.resize(count);
    TResMesh simplified{pMesh->vertices, std::move(indices)};
    size_t dropped = 0;
    WeldVertices(&simplified, &dropped);  // the sloppy one can leave faces that cover each other
    report.rError = error;
    if (simplified.Faces() <= maxFaces && simplified.vertices.size() <= maxVertices) {
      *pMesh = std::move(simplified);
      return report;
    }
    last = std::move(simplified);
    // Pieces with borders keep more vertices per face than a closed surface: aim lower.
    const double over = std::max(double(last.Faces()) / maxFaces, double(last.vertices.size()) / maxVertices);
    target = std::max<size_t>(1, size_t(double(target) / over * 0.95));
  }
  // Nothing reached the budget: the last try stands, its faces cut until it fits.
  *pMesh = std::move(last);
  while (pMesh->Faces() > maxFaces || pMesh->vertices.size() > maxVertices) {
    pMesh->indices.resize(3 * std::min(maxFaces, pMesh->Faces() * 9 / 10));
    DropUnusedVertices(pMesh);
  }
  return report;
}
