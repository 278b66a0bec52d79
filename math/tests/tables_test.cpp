/*
 * Tests the lifetime of the trigonometric tables, their contents, and the fast angle functions
 * that read them. The allocator is intercepted at link time so that initialisation can be made to
 * fail at a chosen table. Tests of initialisation manage the count themselves, while the others
 * use a fixture that holds one initialisation for the length of a test. The fast angles are
 * compared both with table entries and with the exact functions.
 */
#include "math/r3d/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "math/r3d/angle.h"

// Every call the maths library makes to the block allocator lands here first, so
// a test can make the k-th allocation from now fail.
namespace {
// Number of allocations still to let through before one fails; -1 lets them all through.
int gFailIn = -1;
}

extern "C" void* __real__ZN11datacompile10allocBlockEmm(std::size_t size, std::uintptr_t addr);
// The linker's wrap option sends calls for the mangled name here and binds the __real_ name to the
// original function. The name encodes two unsigned long parameters, so a change to the allocator's
// signature must be repeated in both declarations, or the hook stops matching.
extern "C" void* __wrap__ZN11datacompile10allocBlockEmm(std::size_t size, std::uintptr_t addr) {
  // With 2, two calls pass while the counter falls to 0, and the third returns null and leaves -1.
  // The failure therefore happens once and the hook disarms itself.
  if (gFailIn >= 0 && gFailIn-- == 0) return nullptr;
  return __real__ZN11datacompile10allocBlockEmm(size, addr);
}

namespace {

constexpr float kRadToDeg = 57.295776f;

// The expected results 1 and 0 also show that no earlier test left an initialisation behind, since
// the count is shared by the whole process.
struct TablesTest : ::testing::Test {
  void SetUp() override { ASSERT_EQ(r3dInit(), 1); }
  void TearDown() override { EXPECT_EQ(r3dRelease(), 0); }
};

TEST(R3dInitTest, CountsInitialisationsAndFreesOnTheLastRelease) {
  EXPECT_EQ(r3dCosTable(), nullptr);
  EXPECT_EQ(r3dInit(), 1);
  EXPECT_EQ(r3dInit(), 1);
  EXPECT_EQ(r3dInit(), 1);
  // Release returns the number of initialisations still held, so the tables must survive until it
  // reaches 0. A further release at 0 stays at 0.
  EXPECT_EQ(r3dRelease(), 2);
  EXPECT_EQ(r3dRelease(), 1);
  EXPECT_NE(r3dCosTable(), nullptr);
  EXPECT_NE(r3dACosTable(), nullptr);
  EXPECT_EQ(r3dRelease(), 0);
  EXPECT_EQ(r3dCosTable(), nullptr);
  EXPECT_EQ(r3dSinTable(), nullptr);
  EXPECT_EQ(r3dTanTable(), nullptr);
  EXPECT_EQ(r3dACosTable(), nullptr);
  EXPECT_EQ(r3dRelease(), 0);
}

TEST(R3dInitTest, AFailedTableLeavesTheLibraryUninitialised) {
  // One pass for each of the four tables, so that cleanup is exercised with none, one, two and
  // three of them already allocated.
  for (int failing = 0; failing < 4; ++failing) {
    SCOPED_TRACE(failing);
    gFailIn = failing;
    EXPECT_EQ(r3dInit(), 0);
    gFailIn = -1;
    EXPECT_EQ(r3dCosTable(), nullptr);
    EXPECT_EQ(r3dSinTable(), nullptr);
    EXPECT_EQ(r3dTanTable(), nullptr);
    EXPECT_EQ(r3dACosTable(), nullptr);
    EXPECT_EQ(r3dRelease(), 0);
    // A later call tries again.
    EXPECT_EQ(r3dInit(), 1);
    EXPECT_EQ(r3dRelease(), 0);
  }
}

TEST_F(TablesTest, EntriesFollowTheirFormulas) {
  // Both factors are floats widened to double before multiplying. The comparisons below are exact,
  // so a more precise value for a tenth of a degree in radians could change the last bit of an
  // entry.
  const double step = static_cast<double>(0.1f) * static_cast<double>(0.017453292f);
  for (int i = 0; i < kR3dTrigEntries; ++i) {
    ASSERT_EQ(r3dCosTable()[i], static_cast<float>(std::cos(i * step))) << i;
    ASSERT_EQ(r3dSinTable()[i], static_cast<float>(std::sin(i * step))) << i;
    ASSERT_EQ(r3dTanTable()[i], static_cast<float>(std::tan(i * step))) << i;
  }
  for (int i = 0; i < kR3dACosEntries; ++i) ASSERT_EQ(r3dACosTable()[i], static_cast<float>(std::acos(i / 30000.0)));
  // Ten entries make a degree: 600 is 60 degrees, 900 is 90 and 450 is 45.
  EXPECT_FLOAT_EQ(r3dCosTable()[600], 0.5f);
  EXPECT_FLOAT_EQ(r3dSinTable()[900], 1.0f);
  EXPECT_NEAR(r3dTanTable()[450], 1.0f, 1e-6f);
  EXPECT_EQ(r3dACosTable()[30000], 0.0f);
}

TEST_F(TablesTest, FastAngleEdgeCases) {
  const r3dV x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, minusX = {-1, 0, 0}, zero = {0, 0, 0};
  // A perpendicular pair has cosine 0 and reads entry 0, so the expected angle is built from that
  // same entry instead of a literal 90.
  const float right = r3dACosTable()[0] * kRadToDeg;
  // The planar functions return signed angles, which change sign when the arguments are swapped. A
  // zero vector counts as cosine 0 and so gives a right angle.
  struct Case {
    const char* name;
    float (*fn)(const r3dV*, const r3dV*);
    r3dV a, b;
    float expected;
  } cases[] = {
      {"identical", r3dVectorAngleDegFast, x, x, 0.0f},
      {"opposite", r3dVectorAngleDegFast, x, minusX, 3.1415927f * kRadToDeg},
      {"perpendicular", r3dVectorAngleDegFast, x, y, right},
      {"zero vector", r3dVectorAngleDegFast, zero, y, right},
      {"xz clockwise", r3dVectorAngleXZFast, x, z, -right},
      {"xz counter", r3dVectorAngleXZFast, z, x, right},
      {"xz zero", r3dVectorAngleXZFast, zero, z, right},
      {"xy", r3dVectorAngleXYFast, x, y, right},
      {"xy reversed", r3dVectorAngleXYFast, y, x, -right},
      {"yz", r3dVectorAngleYZFast, y, z, right},
      {"yz zero", r3dVectorAngleYZFast, y, zero, right},
      {"xz opposite", r3dVectorAngleXZFast, x, minusX, 180.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.fn(&c.a, &c.b), c.expected) << c.name;
  EXPECT_NEAR(right, 90.0f, 1e-4f);

  const r2dV u = {1, 0}, v = {0, 1};
  EXPECT_FLOAT_EQ(r3dVectorAngle2DFast(&u, &v), -right);
  EXPECT_FLOAT_EQ(r3dVectorAngle2DFast(&v, &u), right);
}

TEST_F(TablesTest, LookupTruncatesTheIndex) {
  const r3dV a = {1, 0, 0};
  // A unit vector whose cosine with a is 0.99999, which scales to about 29999.7. Truncation reads
  // entry 29999, while rounding would read entry 30000 and report an angle of 0.
  const r3dV b = {0.99999f, std::sqrt(1.0f - 0.99999f * 0.99999f), 0};
  float c = r3dVectorCosAngle(&a, &b);
  int index = static_cast<int>(c * 30000.0f);
  ASSERT_EQ(index, 29999);
  ASSERT_GT(c * 30000.0f - index, 0.5f);  // rounding would take the next entry
  EXPECT_FLOAT_EQ(r3dVectorAngleDegFast(&a, &b), r3dACosTable()[29999] * kRadToDeg);
  const r3dV minusB = {-b.x, -b.y, -b.z};
  // The table covers cosines from 0 to 1, so a negative one is looked up by its magnitude and the
  // angle is taken from pi.
  EXPECT_FLOAT_EQ(r3dVectorAngleDegFast(&a, &minusB), (3.1415927f - r3dACosTable()[29999]) * kRadToDeg);
}

TEST_F(TablesTest, FastAnglesStayWithinTheTableStepOfTheExactOnes) {
  std::uint32_t seed = 12345;
  // A fixed linear congruential sequence keeps the inputs the same on each run. The top 24 bits
  // convert to float exactly and are mapped to the range from -1 up to, but not including, 1.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
  };
  for (int i = 0; i < 2000; ++i) {
    r3dV a = {next(), next(), next()};
    r3dV b = {next(), next(), next()};
    // The arc cosine is steepest near 1, where one table step of 1/30000 spans about sqrt(2/30000)
    // = 0.00816 radians, or 0.468 degrees. That worst case sets the tolerance.
    ASSERT_NEAR(r3dVectorAngleDegFast(&a, &b), r3dVectorAngleDeg(&a, &b), 0.47f);
    ASSERT_NEAR(r3dVectorAngleXZFast(&a, &b), r3dVectorAngleXZ(&a, &b), 0.47f);
    ASSERT_NEAR(r3dVectorAngleXYFast(&a, &b), r3dVectorAngleXY(&a, &b), 0.47f);
    ASSERT_NEAR(r3dVectorAngleYZFast(&a, &b), r3dVectorAngleYZ(&a, &b), 0.47f);
  }
}

}  // namespace
