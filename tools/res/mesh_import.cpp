// Reading a scene with assimp into one triangle mesh (weld.cpp welds its corners).
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>

#include "res/res.h"

namespace {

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

}  // namespace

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
