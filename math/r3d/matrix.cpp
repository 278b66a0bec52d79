/*
 * Builds and edits 4x4 and 3x3 row-vector transforms in place. Translation and scaling with a mode
 * either overwrite the elements concerned, or give the product with the operation on the left (own
 * frame) or on the right (parent frame), working out only the elements that change. That shortcut
 * equals the full product as long as the last column is 0, 0, 0, 1, or 0, 0, 1 in the 3x3 form.
 * Rotation of a 3x3 matrix goes through r3dMatrix3Apply and r3dMatrix3Multiply and does the whole
 * product.
 */
#include "math/r3d/matrix.h"

#include <cmath>
#include <cstring>

#include "math/scalar/scalar.h"

namespace {

using math::kDegToRad;

void getRow(const r3dMATR* m, int row, r3dV* out) { *out = {m->m[row][0], m->m[row][1], m->m[row][2]}; }

}  // namespace

void r3dMatrixTranslate(r3dMATR* m, float x, float y, float z, int mode) {
  float* t = m->m[3];
  switch (mode) {
    case kR3dSet:
      t[0] = x;
      t[1] = y;
      t[2] = z;
      break;
    case kR3dLocal:
      // Moves along the matrix's own axes: with row 0 at (0, 0, 2), x = 3 adds (0, 0, 6) to the
      // position.
      for (int c = 0; c < 3; ++c) t[c] += x * m->m[0][c] + y * m->m[1][c] + z * m->m[2][c];
      break;
    case kR3dWorld:
      t[0] += x;
      t[1] += y;
      t[2] += z;
      break;
    default:
      break;
  }
}

void r3dMatrixScale(r3dMATR* m, float sx, float sy, float sz, int mode) {
  const float s[3] = {sx, sy, sz};
  switch (mode) {
    case kR3dSet:
      // Only the diagonal is written, so rotation or shear held off the diagonal stays.
      for (int i = 0; i < 3; ++i) m->m[i][i] = s[i];
      break;
    case kR3dLocal:
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m->m[r][c] *= s[r];
      break;
    case kR3dWorld:
      // Four rows, because scaling in the parent frame moves the position too; the local case
      // leaves row 3 alone.
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) m->m[r][c] *= s[c];
      break;
    default:
      break;
  }
}

// Replaces the whole matrix, position included. At 90 degrees the y axis row becomes (0, 0, 1).
void r3dMatrixSetRotationX(r3dMATR* m, float degrees) {
  float c = std::cos(degrees * kDegToRad);
  float s = std::sin(degrees * kDegToRad);
  *m = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, c, s, 0.0f}, {0.0f, -s, c, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
}

void r3dMatrixGetAxisX(const r3dMATR* m, r3dV* out) { getRow(m, 0, out); }
void r3dMatrixGetAxisY(const r3dMATR* m, r3dV* out) { getRow(m, 1, out); }
void r3dMatrixGetAxisZ(const r3dMATR* m, r3dV* out) { getRow(m, 2, out); }
void r3dMatrixGetPosition(const r3dMATR* m, r3dV* out) { getRow(m, 3, out); }

void r3dMatrix3Translate(float m[9], float x, float y, int mode) {
  switch (mode) {
    case kR3dSet:
      m[6] = x;
      m[7] = y;
      break;
    case kR3dLocal:
      m[6] += m[0] * x + m[3] * y;
      m[7] += m[1] * x + m[4] * y;
      break;
    case kR3dWorld:
      m[6] += x;
      m[7] += y;
      break;
    default:
      break;
  }
}

void r3dMatrix3Scale(float m[9], float sx, float sy, int mode) {
  switch (mode) {
    case kR3dSet:
      m[0] = sx;
      m[4] = sy;
      break;
    case kR3dLocal:
      m[0] *= sx;
      m[1] *= sx;
      m[3] *= sy;
      m[4] *= sy;
      break;
    case kR3dWorld:
      for (int r = 0; r < 3; ++r) {
        m[r * 3 + 0] *= sx;
        m[r * 3 + 1] *= sy;
      }
      break;
    default:
      break;
  }
}

void r3dMatrix3Multiply(const float a[9], const float b[9], float out[9]) {
  // The product is gathered here first, because r3dMatrix3Apply passes its destination both as an
  // input and as out.
  float r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  std::memcpy(out, r, sizeof r);
}

void r3dMatrix3Apply(float destination[9], const float source[9], int mode) {
  switch (mode) {
    case kR3dSet:
      std::memmove(destination, source, 9 * sizeof(float));
      break;
    case kR3dLocal:
      r3dMatrix3Multiply(source, destination, destination);
      break;
    case kR3dWorld:
      r3dMatrix3Multiply(destination, source, destination);
      break;
    default:
      break;
  }
}

void r3dMatrix3SetRotation(float m[9], float degrees) {
  float c = std::cos(degrees * kDegToRad);
  float s = std::sin(degrees * kDegToRad);
  // At 90 degrees row 0 is (0, -1), so the x axis turns towards negative y.
  const float r[9] = {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(m, r, sizeof r);
}

// The rotation lives on the stack, so two threads may rotate at once.
void r3dMatrix3Rotate(float m[9], float degrees, int mode) {
  float rotation[9];
  r3dMatrix3SetRotation(rotation, degrees);
  r3dMatrix3Apply(m, rotation, mode);
}
