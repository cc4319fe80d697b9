// The simplification with the meshoptimizer that vgaspin-res links (the page gives its own build).
#include <meshoptimizer.h>

#include "res/res.h"

// Hands the four-argument SimplifyMesh two meshoptimizer routines as callbacks and returns its
// report unchanged.
TSimplifyReport SimplifyMesh(TResMesh* pMesh, size_t maxFaces, size_t maxVertices) {
  // Order matters: both lambdas have the same signature, so swapping them would still compile.
  const TSimplifier simplifier{
      [](uint32_t* destination, const uint32_t* indices, size_t indexCount, const float* positions, size_t vertexCount,
         size_t targetIndexCount, float targetError, float* pError) {
        // Positions are tightly packed x, y, z floats, a stride of 12 bytes with 4-byte floats.
        // The 0 sets no option flags, so open borders are not locked.
        return meshopt_simplify(destination, indices, indexCount, positions, vertexCount, 3 * sizeof(float),
                                targetIndexCount, targetError, 0, pError);
      },
      [](uint32_t* destination, const uint32_t* indices, size_t indexCount, const float* positions, size_t vertexCount,
         size_t targetIndexCount, float targetError, float* pError) {
        // Unlike the call above, this one does not preserve topology, so it can reach targets
        // where that one stops early.
        return meshopt_simplifySloppy(destination, indices, indexCount, positions, vertexCount, 3 * sizeof(float),
                                      targetIndexCount, targetError, pError);
      }};
  return SimplifyMesh(pMesh, maxFaces, maxVertices, simplifier);
}
