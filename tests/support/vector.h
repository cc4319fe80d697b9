// Comparing vectors bit for bit in the tests, with a message that prints both.
#pragma once

#include <gtest/gtest.h>

#include "math3d/math3d.h"

namespace vgaspin_test {

inline ::testing::AssertionResult SameVector(RVector3 expected, RVector3 got) {
  if (expected.x == got.x && expected.y == got.y && expected.z == got.z)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected (" << expected.x << ", " << expected.y << ", " << expected.z << "), got ("
         << got.x << ", " << got.y << ", " << got.z << ")";
}

}  // namespace vgaspin_test
