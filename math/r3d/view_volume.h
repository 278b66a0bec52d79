#pragma once

#include "math/r3d/records.h"

// A view volume: the view matrix (in its frame z is the forward distance, x
// horizontal, y vertical), two pairs of side planes, a near plane and a far
// sphere about the apex. For a point at forward distance f and lateral offset
// l, f a - |l| b is its signed distance from a side, positive inside.
struct r3dVIEWVOLUME {
  r3dMATR view;
  float verticalA, verticalB;
  float horizontalA, horizontalB;
  float nearDistance, farRadius;
};

float r3dViewVolumeNear(const r3dVIEWVOLUME* volume);
float r3dViewVolumeFar(const r3dVIEWVOLUME* volume);
// p times the view matrix.
void r3dViewVolumeTransform(const r3dVIEWVOLUME* volume, const r3dV* p, r3dV* out);
// One side pair: 1 outside by more than the margin, -1 inside by more, 0 between
// (and 0 at the apex).
int r3dConeSideTest(float l, float f, float margin, float a, float b);
// The sphere of radius margin about p: 1 outside, -1 wholly inside, 0 crossing.
int r3dPointInViewVolume(const r3dV* p, const r3dVIEWVOLUME* volume, float margin);
int r3dViewVolumeTest(const r3dVIEWVOLUME* volume, const void* ignored, const r3dV* p, float margin);
int r3dViewVolumeTestSphere(const r3dVIEWVOLUME* volume, const void* ignored, const r3dSPHERE* sphere);
