// Reading a scene with assimp into one triangle mesh, and welding its corners by position.
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <cmath>
#include <meshoptimizer.h>

#include "res/res.h"

namespace {

constexpr double kWeldCell = 1.0 / (1 << 20);

// In most formats +y is up and +z the model's front (in CAD and 3D printing, +z up and -y the
// front); on vgaspin's screen +z is up and the viewer looks from +x. The projection shows +y to
// the viewer's left, a mirror, so the model's right goes to -y: then the model is seen as
// itself, not mirrored. The winding this reflection reverses is put back at the faces.
RPoint3d ToVgaspinAxes(double x, double y, double z, EUpAxis up) {
  return up == EUpAxis::Z ? RPoint3d{-y, -x, z} : RPoint3d{z, -x, y};
}

void AddNode(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, EUpAxis up, TResMesh* pMesh,
             TImportReport* pReport) {
  const aiMatrix4x4 transform = parent * node.mTransformation;
  // The axes' reflection, and a node that mirrors, would turn every face inside out: reverse
  // the corners too, so that a face keeps the side the file gives it.
  const bool reverse = transform.Determinant() > 0;
  for (unsigned m = 0; m < node.mNumMeshes; ++m) {
    const aiMesh& mesh = *scene.mMeshes[node.mMeshes[m]];
    ++pReport->nMeshes;
    const uint32_t first = uint32_t(pMesh->vertices.size());
    for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
      const aiVector3D& v = mesh.mVertices[i];
      const aiMatrix4x4& t = transform;  // column vectors: row r gives coordinate r
      const double x = double(t.a1) * v.x + double(t.a2) * v.y + double(t.a3) * v.z + t.a4;
      const double y = double(t.b1) * v.x + double(t.b2) * v.y + double(t.b3) * v.z + t.b4;
      const double z = double(t.c1) * v.x + double(t.c2) * v.y + double(t.c3) * v.z + t.c4;
      pMesh->vertices.push_back(ToVgaspinAxes(x, y, z, up));
    }
    pReport->nVerticesIn += mesh.mNumVertices;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices != 3) {
        ++pReport->nSkipped;
        continue;
      }
      ++pReport->nFacesIn;
      const unsigned second = reverse ? 2 : 1, third = reverse ? 1 : 2;
      pMesh->indices.insert(pMesh->indices.end(),
                            {first + face.mIndices[0], first + face.mIndices[second], first + face.mIndices[third]});
    }
  }
  for (unsigned c = 0; c < node.mNumChildren; ++c) AddNode(scene, *node.mChildren[c], transform, up, pMesh, pReport);
}

bool Finite(const RPoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool HasArea(const RPoint3d& a, const RPoint3d& b, const RPoint3d& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  return nx != 0 || ny != 0 || nz != 0;
}

}  // namespace

// Keeps the vertices the faces use, in the order of their first use.
void DropUnusedVertices(TResMesh* pMesh) {
  std::vector<uint32_t> remap(pMesh->vertices.size(), UINT32_MAX);
  std::vector<RPoint3d> kept;
  for (uint32_t& index : pMesh->indices) {
    if (remap[index] == UINT32_MAX) {
      remap[index] = uint32_t(kept.size());
      kept.push_back(pMesh->vertices[index]);
    }
    index = remap[index];
  }
  pMesh->vertices = std::move(kept);
}

bool ImportMesh(const std::string& path, EUpAxis up, TResMesh* pMesh, TImportReport* pReport, std::string* pError) {
  Assimp::Importer importer;
  // Points and lines are sorted out of the triangles so that they can be skipped.
  const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_SortByPType);
  if (!scene || !scene->mRootNode) {
    *pError = importer.GetErrorString();
    if (pError->empty()) *pError = "not a 3D file that can be read";
    return false;
  }
  *pMesh = TResMesh{};
  *pReport = TImportReport{};
  AddNode(*scene, *scene->mRootNode, aiMatrix4x4(), up, pMesh, pReport);
  if (pMesh->indices.empty()) {
    *pError = "the file has no faces";
    return false;
  }
  return true;
}

size_t WeldVertices(TResMesh* pMesh, size_t* pDropped, bool cancelOpposites) {
  // Corners weld when they lie in one cell of a grid a millionth of the mesh's size: files that
  // compute a seam twice rarely give the same bits, and no one sees a millionth.
  double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (const RPoint3d& p : pMesh->vertices) {
    if (!Finite(p)) continue;
    const double c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], c[k]);
      high[k] = std::max(high[k], c[k]);
    }
  }
  const double size = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
  const double cell = size > 0 && std::isfinite(size) ? size * kWeldCell : 1.0;
  std::vector<std::array<int64_t, 3>> cells(pMesh->vertices.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    const RPoint3d& p = pMesh->vertices[i];
    // A corner that is not finite keeps a cell of its own (its faces drop out below).
    cells[i] = Finite(p) ? std::array<int64_t, 3>{std::llround((p.x - low[0]) / cell), std::llround((p.y - low[1]) / cell),
                                                  std::llround((p.z - low[2]) / cell)}
                         : std::array<int64_t, 3>{-1, -1, int64_t(i)};
  }
  std::vector<uint32_t> remap(pMesh->vertices.size());
  const size_t welded = meshopt_generateVertexRemap(remap.data(), pMesh->indices.data(), pMesh->indices.size(),
                                                    cells.data(), cells.size(), sizeof cells[0]);
  std::vector<RPoint3d> vertices(welded);
  meshopt_remapVertexBuffer(vertices.data(), pMesh->vertices.data(), pMesh->vertices.size(), sizeof(RPoint3d),
                            remap.data());
  meshopt_remapIndexBuffer(pMesh->indices.data(), pMesh->indices.data(), pMesh->indices.size(), remap.data());
  pMesh->vertices = std::move(vertices);

  // A face drops out when it cannot be drawn or when another one covers the same corners (a
  // second side of a thin wall would undo the first one's orientation; a face and its reverse
  // that simplification folded together cancel).
  const size_t faces = pMesh->Faces();
  std::vector<std::array<uint32_t, 4>> sorted;  // corners in ascending order, then the face
  sorted.reserve(faces);
  std::vector<bool> keep(faces, false);
  for (size_t f = 0; f < faces; ++f) {
    const uint32_t* c = &pMesh->indices[3 * f];
    const RPoint3d &a = pMesh->vertices[c[0]], &b = pMesh->vertices[c[1]], &d = pMesh->vertices[c[2]];
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
    if (!Finite(a) || !Finite(b) || !Finite(d) || !HasArea(a, b, d)) continue;
    std::array<uint32_t, 4> key = {c[0], c[1], c[2], uint32_t(f)};
    std::sort(key.begin(), key.begin() + 3);
    sorted.push_back(key);
  }
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    while (j < sorted.size() && std::equal(sorted[j].begin(), sorted[j].begin() + 3, sorted[i].begin())) ++j;
    if (!cancelOpposites) {
      keep[sorted[i][3]] = true;  // the first of equal corners is the lowest face
    } else {
      // A face and one of the other winding enclose nothing: both go. What is left over of
      // the more common winding stays once.
      std::vector<uint32_t> windings[2];
      for (size_t k = i; k < j; ++k) {
        const uint32_t f = sorted[k][3];
        const uint32_t* c = &pMesh->indices[3 * f];
        // Even when the corners run in ascending order from the lowest one.
        const int lowest = int(std::min_element(c, c + 3) - c);
        windings[c[(lowest + 1) % 3] < c[(lowest + 2) % 3] ? 0 : 1].push_back(f);
      }
      const auto& more = windings[0].size() >= windings[1].size() ? windings[0] : windings[1];
      if (windings[0].size() != windings[1].size()) keep[more.front()] = true;
    }
    i = j;
  }
  std::vector<uint32_t> indices;
  indices.reserve(pMesh->indices.size());
  for (size_t f = 0; f < faces; ++f) {
    if (keep[f]) indices.insert(indices.end(), pMesh->indices.begin() + 3 * f, pMesh->indices.begin() + 3 * f + 3);
  }
  *pDropped = faces - indices.size() / 3;
  pMesh->indices = std::move(indices);
  DropUnusedVertices(pMesh);
  return pMesh->vertices.size();
}
