/*
 * Classifies points and spheres against a view volume. r3dPointInViewVolume takes the centre into
 * the view frame, then tries the near plane, the far sphere and both side pairs, leaving with 1 at
 * the first that excludes the sphere. The two Test functions only pass their arguments on to it.
 */
#include "math/r3d/view_volume.h"

#include <cmath>

float r3dViewVolumeNear(const r3dVIEWVOLUME* volume) { return volume->nearDistance; }
float r3dViewVolumeFar(const r3dVIEWVOLUME* volume) { return volume->farRadius; }

void r3dViewVolumeTransform(const r3dVIEWVOLUME* volume, const r3dV* p, r3dV* out) {
  const float(*m)[4] = volume->view.m;
  // Built in a local because out may be the same record as p, whose coordinates are read on each
  // pass.
  r3dV r;
  for (int i = 0; i < 3; ++i) (&r.x)[i] = p->x * m[0][i] + p->y * m[1][i] + p->z * m[2][i] + m[3][i];
  *out = r;
}

int r3dConeSideTest(float l, float f, float margin, float a, float b) {
  float len = std::sqrt(l * l + f * f);
  if (len < 0.00001f) return 0;
  float s = len * ((f / len) * a - std::fabs(l / len) * b);
  if (s < -margin) return 1;
  if (s > margin) return -1;
  return 0;
}

namespace {

// 1 when the pair puts the sphere outside; *inside when it lies wholly within.
bool sideOutside(float l, float f, float m, float a, float b, bool* inside) {
  *inside = false;
  // At the apex neither side can exclude the sphere, and *inside stays false, so the result cannot
  // be -1.
  if (std::sqrt(l * l + f * f) < 0.00001f) return false;
  // With m = 0.5, s = -0.6 is outside, 0.2 crosses and 0.6 is wholly inside.
  float s = f * a - std::fabs(l) * b;
  if (s < -m) return true;
  *inside = s > m;
  return false;
}

}  // namespace

int r3dPointInViewVolume(const r3dV* p, const r3dVIEWVOLUME* volume, float m) {
  r3dV t;
  r3dViewVolumeTransform(volume, p, &t);
  if (volume->nearDistance > t.z + m) return 1;
  float far = volume->farRadius + m;
  if (t.x * t.x + t.y * t.y + t.z * t.z > far * far) return 1;
  bool horizontalInside, verticalInside;
  if (sideOutside(t.x, t.z, m, volume->horizontalA, volume->horizontalB, &horizontalInside)) return 1;
  if (sideOutside(t.y, t.z, m, volume->verticalA, volume->verticalB, &verticalInside)) return 1;
  return horizontalInside && verticalInside && t.z - m >= volume->nearDistance ? -1 : 0;
}

int r3dViewVolumeTest(const r3dVIEWVOLUME* volume, const void*, const r3dV* p, float margin) {
  return r3dPointInViewVolume(p, volume, margin);
}

int r3dViewVolumeTestSphere(const r3dVIEWVOLUME* volume, const void*, const r3dSPHERE* sphere) {
  return r3dPointInViewVolume(&sphere->centre, volume, sphere->radius);
}
