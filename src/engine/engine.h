// The frame pipeline and the bucket lists of its depth sort.
#pragma once

#include <cstdint>

#include "math3d/math3d.h"
#include "model/model.h"
#include "modex/modex.h"

extern int16_t nNextLink;
extern int16_t nNextLink2;
void InitSort();
void PushLink(int16_t bucket, int16_t value);
int16_t PopLink(int16_t bucket);  // -1 when the bucket is empty
void InitSort2();
void PushLink2(int16_t bucket, int16_t value);
int16_t PopLink2(int16_t bucket);

extern float grXDistance;
// The camera's distance along x that main sets before SetupMatrices.
inline constexpr float kCameraDistance = 3700.0f;
extern RVector3 vcLight;
extern RMatrix4 mxSpin, mxRotation, mxTranslation, mxObject, mxCamera, mxEye;

inline constexpr uint8_t kBackgroundColour = 102;

// Where a frame stands, for the host's timing of its stages (the inspector): the begin, then the
// end of each stage, with the count of faces sorted at kFrameSorted. Unset, as it is unless the
// inspector is open, each report costs one test.
enum EFrameStage : int { kFrameBegin, kFrameProjected, kFrameLit, kFrameSorted, kFrameFilled, kFrameFlipped };
extern void (*gpFrameStageHook)(EFrameStage stage, int count);
inline void FrameStage(EFrameStage stage, int count = 0) {
  if (gpFrameStageHook) gpFrameStageHook(stage, count);
}

// Needs grXDistance set.
void SetupMatrices();
// One frame: spin, project, light, select, sort, fill gwHiddenPage, flip.
void RunVectorEngine();
// The frame's matrix steps: the spin into the accumulated matrices, then mxEye from them.
// Once rounding has moved an accumulated matrix more than kRotationDriftLimit from a rotation
// (after about 10^5 frames), it is made a rotation again, so days of spinning neither shear
// nor grow the object.
void AdvanceMatrices();
inline constexpr double kRotationDriftLimit = 1e-3;
void CustomPageFlip(uint16_t clear);
// The frame's steps between the light and the fill, as RunVectorEngine takes them:
// the faces with a level above 1 and a depth key into naFaceOrder, in ascending order (their count);
int16_t SelectVisibleFaces();
// naFaceOrder's count faces reordered by the low byte of their key, as the buckets give them back;
void SortByLowKeyByte(int16_t count);
// and pushed into the buckets of their key's high byte, whose pops are the drawing order.
void PushByHighKeyByte(int16_t count);
// Selection and both passes at once, as the frame takes them: the faces in drawing order into
// *order (valid until the next call), their count returned. The same order, naFaceOrder and
// naWorldDepth as the three steps above with the pops of every bucket, through counting sorts.
int16_t SortFacesForDrawing(const int16_t** order);
// The frame's fill: the faces of order (a drawing order) into gwHiddenPage as RunVectorEngine
// draws them, after a TransformVerticesEx of the object's vertices, the Map Mask settled.
void DrawFacesInOrder(const int16_t* order, int16_t count);
void TransformVerticesEx(const RVector3* source, const RMatrix4 matrix, NVector2* destination,
                         int16_t count);
void ComputeLightEx(const RVector3* normals, const RMatrix4 matrix, RVector3 light,
                    int16_t* levels, int16_t count);
float GetXOfVector(RVector3 point, const RMatrix4 matrix);
void CreateFace2(int16_t face, const NVector2* points, NVector2* triangle);
