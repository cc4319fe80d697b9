// The frame pipeline and the matrix operations compiled once more inside namespace portable,
// where TExtended is the integer extended precision. Their headers come first, so that the
// sources' own includes are already done; the fill, the flip's retrace wait and the bucket lists
// they call are the program's. Whatever the sources call in other files stays the x87's.
#include "bench/portable_engine.h"

#include <cmath>
#include <cstring>

#include "engine/buckets.h"
#include "engine/clip.h"
#include "engine/engine.h"
#include "math3d/math3d.h"
#include "palette/palette.h"

// The copy's functions under names of their own: the program's, found through their arguments'
// types, would make every call ambiguous.
#define SetupMatrices PortableSetupMatrices
#define RunVectorEngine PortableRunVectorEngine
#define SelectVisibleFaces PortableSelectVisibleFaces
#define SortByLowKeyByte PortableSortByLowKeyByte
#define PushByHighKeyByte PortablePushByHighKeyByte
#define TransformVerticesEx PortableTransformVerticesEx
#define ComputeLightEx PortableComputeLightEx
#define GetXOfVector PortableGetXOfVector
#define CreateFace2 PortableCreateFace2
#define MultiplyVectorMatrix PortableMultiplyVectorMatrix
#define MultiplyVectorMatrixEx PortableMultiplyVectorMatrixEx

namespace portable {

using TExtended = TSoftExtended;

#include "math3d/matrix.cpp"    // NOLINT(bugprone-suspicious-include)
#include "engine/pipeline.cpp"  // NOLINT(bugprone-suspicious-include)

}  // namespace portable

void CopyPipelineIntoPortable() {
  portable::grXDistance = grXDistance;
  portable::vcLight = vcLight;
  portable::CopyMatrix(portable::mxSpin, mxSpin);
  portable::CopyMatrix(portable::mxRotation, mxRotation);
  portable::CopyMatrix(portable::mxTranslation, mxTranslation);
  portable::CopyMatrix(portable::mxObject, mxObject);
  portable::CopyMatrix(portable::mxCamera, mxCamera);
  portable::CopyMatrix(portable::mxEye, mxEye);
}

void RunPortableFrame() { portable::RunVectorEngine(); }
