// The accumulated rotation over days of frames: exactly the plain products while rounding has
// not moved it visibly, and a rotation ever after.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine.h"

namespace {

bool Same(const RMatrix4 a, const RMatrix4 b) { return std::memcmp(a, b, sizeof(RMatrix4)) == 0; }

// The engine's own matrix steps, as the program starts them, for 10^7 frames (3.3 days at
// 35 frames/s).
TEST(RotationDrift, StaysARotationForTenMillionFrames) {
  constexpr long kUntouchedFrames = 10000;
  constexpr long kFrames = 10000000;
  grXDistance = 3700.0f;
  SetupMatrices();

  // The plain products, as the frames would have them without any correction.
  RMatrix4 plainRotation, plainObject;
  CopyMatrix(plainRotation, mxRotation);
  CopyMatrix(plainObject, mxObject);
  long firstCorrected = 0;
  long driftedFrames = 0;
  for (long frame = 1; frame <= kFrames; ++frame) {
    if (firstCorrected == 0) {
      MultiplyMatrix(plainRotation, mxSpin);
      MultiplyMatrix(plainObject, mxTranslation);
      MultiplyMatrix(plainObject, mxSpin);
    }
    AdvanceMatrices();
    if (firstCorrected == 0 && !(Same(mxRotation, plainRotation) && Same(mxObject, plainObject))) {
      firstCorrected = frame;
      EXPECT_GT(RotationDrift(plainRotation), kRotationDriftLimit) << "corrected before the drift reached the limit";
    }
    driftedFrames += RotationDrifted(mxRotation, kRotationDriftLimit) || RotationDrifted(mxObject, kRotationDriftLimit);
  }
  EXPECT_GT(firstCorrected, kUntouchedFrames) << "the first frames must be the plain products, bit for bit";
  // The plain products drift past the limit at this frame, the same on every machine: a limit
  // set apart from 1e-3 moves it.
  EXPECT_EQ(firstCorrected, 55101) << "the first correction, at the frame whose drift passes the limit";
  EXPECT_EQ(driftedFrames, 0) << "frames whose rotation is further than the limit from one";
  EXPECT_LE(RotationDrift(mxRotation), kRotationDriftLimit);
  // Row 3 and column 3 stay those of a rotation; the eye matrix is the object matrix moved back.
  for (const auto* m : {&mxRotation, &mxObject}) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ((*m)[i][3], 0.0f);
      EXPECT_EQ((*m)[3][i], 0.0f);
    }
    EXPECT_EQ((*m)[3][3], 1.0f);
  }
  EXPECT_FLOAT_EQ(mxEye[3][0], -3700.0f);
}

}  // namespace
