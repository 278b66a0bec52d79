#pragma once

#include <cstdint>

// The plain records of the r3d routines. Coordinates are floats and y is up;
// callers own the records and pass them by address.

struct r3dV {
  float x, y, z;
};

struct r2dV {
  float x, y;
};

struct r3dBBOX {
  r3dV min, max;
};

struct r3dRECT {
  float x1, y1, x2, y2;
};

// x2 and y2 are exclusive.
struct r3dRECTI {
  std::int32_t x1, y1, x2, y2;
};

// Row vectors: rows 0 to 2 are the axes, row 3 the translation.
struct r3dMATR {
  float m[4][4];
};

inline constexpr int kR3dPolyCapacity = 20;

struct r3dPOLY {
  std::int32_t count;
  r3dV v[kR3dPolyCapacity];
};

struct r2dPOLY {
  std::int32_t count;
  r2dV v[kR3dPolyCapacity];
};

// The base outline holds (x, z) pairs.
struct r3dPRISM {
  r2dPOLY base;
  float floor, ceiling;
};

// Integer cell coordinates of the r3dRECTI routines.
struct r2dVI {
  std::int32_t x, y;
};

// The six faces of a box or of a four-cornered prism.
struct r3dFACESET {
  r3dPOLY face[6];
};

struct r3dSPHERE {
  r3dV centre;
  float radius;
};

// The segment from a to b swept by the radius.
struct r3dCAPSULE {
  r3dV a, b;
  float radius;
};

// Constant vectors: starting values of sums and the axes; y is up.
extern const r3dV r3dZeroV;
extern const r2dV r2dZeroV;
extern const r3dV r3dAxisX;
extern const r3dV r3dAxisY;
extern const r3dV r3dAxisZ;
extern const r2dV r2dAxisU;
extern const r2dV r2dAxisV;

// Box faces by kind: 0 minimum z, 1 maximum x, 2 maximum z, 3 minimum x,
// 4 minimum y, 5 maximum y.
inline constexpr int kR3dBoxFaces = 6;
extern const r3dV r3dBoxOutwardNormals[kR3dBoxFaces];
extern const r3dV r3dBoxInwardNormals[kR3dBoxFaces];

static_assert(sizeof(r3dV) == 12 && sizeof(r2dV) == 8 && sizeof(r3dBBOX) == 24);
static_assert(sizeof(r3dRECT) == 16 && sizeof(r3dRECTI) == 16 && sizeof(r3dMATR) == 64);
static_assert(sizeof(r3dPOLY) == 244 && sizeof(r2dPOLY) == 164 && sizeof(r3dPRISM) == 172);
static_assert(sizeof(r3dSPHERE) == 16 && sizeof(r3dCAPSULE) == 28);
static_assert(sizeof(r3dFACESET) == 1464 && sizeof(r2dVI) == 8);
