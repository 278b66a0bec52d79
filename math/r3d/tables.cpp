/*
 * Builds four lookup tables under a use count and answers fast angle queries from the arc-cosine
 * one. r3dInit does the work only when the count is 0 and raises it once every table exists; the
 * matching last r3dRelease frees them. The angle functions pass a cosine through lookupACos
 * without checking for the table, so they must run between those two calls. The planar ones add a
 * sign from a cross term.
 */
#include "math/r3d/tables.h"

#include <cmath>
#include <initializer_list>

#include "core/vel/trace.h"
#include "datacompile/block/block.h"
#include "math/r3d/detail.h"
#include "math/scalar/scalar.h"

namespace {

int gUseCount = 0;
float* gCos = nullptr;
float* gSin = nullptr;
float* gTan = nullptr;
float* gACos = nullptr;

constexpr float kStepDeg = 0.1f;
using math::kDegToRad;
constexpr float kPi = 3.1415927f;
constexpr float kRadToDeg = 57.295776f;

// The product is formed in double before the function, the result rounded to float.
float* buildTrig(double (*fn)(double)) {
  // Entry i stands for i tenths of a degree, so entry 300 of the sine table holds sin(30 degrees),
  // 0.5.
  auto* t = static_cast<float*>(datacompile::allocBlock(kR3dTrigEntries * sizeof(float)));
  if (!t) return nullptr;
  for (int i = 0; i < kR3dTrigEntries; ++i)
    t[i] = static_cast<float>(fn(static_cast<double>(i) * static_cast<double>(kStepDeg) *
                                 static_cast<double>(kDegToRad)));
  return t;
}

bool r3dTableCos() { return (gCos = buildTrig([](double x) { return std::cos(x); })) != nullptr; }
bool r3dTableSin() { return (gSin = buildTrig([](double x) { return std::sin(x); })) != nullptr; }
bool r3dTableTan() { return (gTan = buildTrig([](double x) { return std::tan(x); })) != nullptr; }

bool r3dTableACos() {
  gACos = static_cast<float*>(datacompile::allocBlock(kR3dACosEntries * sizeof(float)));
  if (!gACos) return false;
  for (int i = 0; i < kR3dACosEntries; ++i) gACos[i] = static_cast<float>(std::acos(i * (1.0 / 30000.0)));
  return true;
}

// Skips null entries, so it also cleans up after a build that stopped halfway.
void freeTables() {
  for (float** t : {&gCos, &gSin, &gTan, &gACos}) {
    if (*t) datacompile::freeBlock(*t);
    *t = nullptr;
  }
}

// Radians from the table for a cosine in [-1, 1]; truncation, not rounding.
// Negative cosines give pi - entry, formed without a branch: the signs of random
// directions defeat the branch predictor.
float lookupACos(float c) {
  // A cosine of 0.5 reads entry 15000, about 1.0472 radians; -0.5 reads the same entry and gives
  // pi minus it, 2.0944. A magnitude above 1 would index past the last entry, 30000.
  float r = gACos[static_cast<int>(std::fabs(c) * 30000.0f)];
  bool negative = c < 0.0f;
  return (negative ? kPi : 0.0f) + (negative ? -1.0f : 1.0f) * r;
}

float signedPlaneAngle(const r3dV& a, const r3dV& b, float crossTerm) {
  float deg = lookupACos(r3d::detail::cosAngle(a, b)) * kRadToDeg;
  // Keeps rounding in the conversion to degrees from leaving the range 0 to 180.
  deg = r3d::detail::clampTo(deg, 0.0f, 180.0f);
  // A zero cross term, from parallel or opposite vectors, counts as positive.
  return crossTerm < 0.0f ? -deg : deg;
}

}  // namespace

int r3dInit() {
  if (gUseCount > 0) {
    ++gUseCount;
    return 1;
  }
  vel::tracefLong("r3dInit() entry");
  struct Step {
    bool (*build)();
    const char* failure;
  };
  static const Step kSteps[] = {
      {r3dTableCos, "r3dTableCos() failed"},
      {r3dTableSin, "r3dTableSin() failed"},
      {r3dTableTan, "r3dTableTan() failed"},
      {r3dTableACos, "r3dTableACos() failed"},
  };
  for (const Step& s : kSteps) {
    // A failure frees the tables already built and leaves the count at 0, so a later r3dInit
    // starts afresh.
    if (!s.build()) {
      vel::tracefLong("%s", s.failure);
      freeTables();
      return 0;
    }
  }
  gUseCount = 1;
  vel::tracefLong("r3dInit() exit");
  // Runs once the tables are in place; its result is not used.
  r3dInitHook();
  return 1;
}

int r3dRelease() {
  if (gUseCount > 1) return --gUseCount;
  if (gUseCount == 0) return 0;
  gUseCount = 0;
  // The hook comes before the freeing, so it can still read the tables.
  r3dReleaseHook();
  freeTables();
  return 0;
}

int r3dInitHook() { return 1; }
void r3dReleaseHook() {}

const float* r3dCosTable() { return gCos; }
const float* r3dSinTable() { return gSin; }
const float* r3dTanTable() { return gTan; }
const float* r3dACosTable() { return gACos; }

float r3dVectorAngleDegFast(const r3dV* a, const r3dV* b) {
  return lookupACos(r3d::detail::cosAngle(*a, *b)) * kRadToDeg;
}

// Positive from +z towards +x: a = (0, 0, 1) and b = (1, 0, 0) give about 90.
float r3dVectorAngleXZFast(const r3dV* a, const r3dV* b) {
  return signedPlaneAngle({a->x, 0.0f, a->z}, {b->x, 0.0f, b->z}, b->x * a->z - b->z * a->x);
}

// Positive from +x towards +y.
float r3dVectorAngleXYFast(const r3dV* a, const r3dV* b) {
  return signedPlaneAngle({a->x, a->y, 0.0f}, {b->x, b->y, 0.0f}, b->y * a->x - b->x * a->y);
}

// Positive from +y towards +z.
float r3dVectorAngleYZFast(const r3dV* a, const r3dV* b) {
  return signedPlaneAngle({0.0f, a->y, a->z}, {0.0f, b->y, b->z}, b->z * a->y - b->y * a->z);
}

float r3dVectorAngle2DFast(const r2dV* a, const r2dV* b) {
  r3dV a3 = {a->x, 0.0f, a->y};
  r3dV b3 = {b->x, 0.0f, b->y};
  return r3dVectorAngleXZFast(&a3, &b3);
}
