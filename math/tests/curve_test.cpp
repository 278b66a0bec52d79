/*
 * Tests keyed curves: evaluating them inside and beyond their keys, finding segments, editing
 * keys, baking, cloning and destroying. Curves are built through small helpers that own them and
 * pack keys as raw bytes, and many are read from a text file of values worked out with numpy and
 * scipy. Both allocation functions are routed through a shared countdown, so a test can fail one
 * chosen request and then check what the curve still holds. That countdown is global and has to be
 * off again when a test ends.
 */
#include "math/curve/curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datacompile/block/block.h"

// Every block the curves take goes through here first, so that a test can make
// the k-th request from now fail.
namespace {
// Negative means no failure is planned, 0 fails the next request, and k lets k requests through
// first.
int gFailIn = -1;
// The countdown switches itself off: from 1, the first request passes and leaves 0, the second
// fails and leaves -1. While negative it is not decremented.
bool failNow() { return gFailIn >= 0 && gFailIn-- == 0; }
}  // namespace

// These names follow the linker's --wrap convention: calls to a wrapped symbol reach __wrap_ plus
// its name, and __real_ plus its name reaches the original. The C++ mangled names are spelled out,
// so changing a function's parameters means changing the names here and in the link options.
extern "C" void* __real__ZN11datacompile11allocZeroedEmmm(std::size_t count, std::size_t size, std::uintptr_t addr);
extern "C" void* __wrap__ZN11datacompile11allocZeroedEmmm(std::size_t count, std::size_t size, std::uintptr_t addr) {
  return failNow() ? nullptr : __real__ZN11datacompile11allocZeroedEmmm(count, size, addr);
}
extern "C" void* __real__ZN11datacompile12reallocBlockEPvmm(void* block, std::size_t size, std::uintptr_t addr);
// On a planned failure the real function is not called, so the old block is neither moved nor
// freed and still belongs to the caller.
extern "C" void* __wrap__ZN11datacompile12reallocBlockEPvmm(void* block, std::size_t size, std::uintptr_t addr) {
  return failNow() ? nullptr : __real__ZN11datacompile12reallocBlockEPvmm(block, size, addr);
}

namespace {

using curve::Curve;

// Lets a unique_ptr give the curve back through curve::destroy, so a test that stops at a failed
// ASSERT does not leak it.
struct CurveDeleter {
  void operator()(Curve* c) const { curve::destroy(c); }
};
using CurvePtr = std::unique_ptr<Curve, CurveDeleter>;

// The result is empty when the curve is refused or its allocation fails, so tests of those cases
// compare it with nullptr.
CurvePtr make(std::uint32_t kind, std::int32_t pre = curve::kHold, std::int32_t post = curve::kHold) {
  return CurvePtr(curve::create(kind, pre, post));
}

// Appends a key by its fields after the segment type: time, then the floats.
void add(Curve* c, std::vector<float> fields, std::int32_t type = curve::kSegmentCurve, std::int32_t index = -1) {
  // Sized by the curve's own key size and zeroed, so fields left out read as 0. The type and the
  // floats must fit into it: a 12-byte linear key takes two floats, time and value.
  std::vector<std::uint8_t> key(c->keySize, 0);
  std::memcpy(key.data(), &type, 4);
  std::memcpy(key.data() + 4, fields.data(), 4 * fields.size());
  // Without an index the key is offered at the end, which Bezier curves need because they place
  // keys by index; linear curves place them by time. A failed ASSERT leaves only this helper, not
  // the calling test.
  ASSERT_GE(curve::insertKey(c, key.data(), index < 0 ? static_cast<std::int32_t>(c->keyCount) : index), 0);
}

float at(Curve* c, float x, int* flag = nullptr) { return curve::evaluate(c, x, flag); }

// ---- against numpy and scipy ------------------------------------------------

// The curves compute in float (the polynomial in double): every result within
// 5e-5 of the larger of 1 and the expected value's size.
constexpr double kTolerance = 5e-5;

// Relative error for large values and absolute error for values below 1: 200.004 against 200 gives
// 0.00002. If either value is NaN the result is NaN, and the EXPECT_LE on it fails.
double gap(double got, double expected) { return std::fabs(got - expected) / std::fmax(1.0, std::fabs(expected)); }

// One curve from the file with the checks that apply to it; the number of its header line appears
// in failure messages.
struct OracleCurve {
  CurvePtr curve;
  std::vector<std::string> checks;
  int line = 0;
};

// A "curve" line opens a new entry, "key" lines add to the latest one, and other lines except
// "end" are stored as checks. Keys and checks must follow a curve line, as all.back() needs an
// entry. If the file cannot be opened the list stays empty, and the caller stops on its size.
std::vector<OracleCurve> readOracle() {
  std::ifstream in(CURVE_ORACLE);
  EXPECT_TRUE(in) << CURVE_ORACLE;
  std::vector<OracleCurve> all;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "curve") {
      std::uint32_t kind = 0, count = 0;
      std::int32_t pre = 0, post = 0;
      // Only the kind is written in hexadecimal; the stream has to be set back to decimal before
      // the numbers after it.
      words >> std::hex >> kind >> std::dec >> pre >> post >> count;
      all.push_back(OracleCurve{make(kind, pre, post), {}, number});
    } else if (what == "key") {
      std::int32_t type = 0;
      words >> type;
      std::vector<float> fields;
      // Reads until the line runs out, so each kind may have its own number of fields.
      for (float v; words >> v;) fields.push_back(v);
      add(all.back().curve.get(), fields, type);
    } else if (what != "end") {
      all.back().checks.push_back(line);
    }
  }
  return all;
}

// Collects the remaining numbers of a line. The leading word must already have been read, because
// the first word that is not a number ends the loop.
std::vector<double> numbers(std::istringstream& words) {
  std::vector<double> v;
  for (double d; words >> d;) v.push_back(d);
  return v;
}

TEST(CurveOracleTest, ValuesPointsLengthsAndBakesAgreeWithScipy) {
  std::vector<OracleCurve> all = readOracle();
  ASSERT_GE(all.size(), 400u);
  int compared = 0;
  for (OracleCurve& oc : all) {
    Curve* c = oc.curve.get();
    ASSERT_NE(c, nullptr) << "line " << oc.line;
    SCOPED_TRACE("curve of line " + std::to_string(oc.line));
    // The second hexadecimal digit of the kind is the number of dimensions: 0x421 gives 2 and
    // 0x431 gives 3.
    int dims = c->kind >> 4 & 0xF;
    for (const std::string& check : oc.checks) {
      std::istringstream words(check);
      std::string what;
      words >> what;
      std::vector<double> v = numbers(words);
      if (what == "eval") {
        int flag = 0;
        double got = at(c, static_cast<float>(v[0]), &flag);
        EXPECT_EQ(flag, 1) << check;
        EXPECT_LE(gap(got, v[1]), kTolerance) << check << " got " << got;
      } else if (what == "seg") {
        // The arrays hold the largest case, three dimensions; only the first dims entries are
        // compared.
        float p[3], d1[3], d2[3];
        curve::evaluateBezierSegment(c, static_cast<std::int32_t>(v[0]), static_cast<float>(v[1]), p, d1, d2);
        // After the segment and t come the point, the first derivative and the second, dims
        // numbers each. In two dimensions they start at v[2], v[4] and v[6].
        for (int d = 0; d < dims; ++d) {
          EXPECT_LE(gap(p[d], v[2 + d]), kTolerance) << check;
          EXPECT_LE(gap(d1[d], v[2 + dims + d]), kTolerance) << check;
          EXPECT_LE(gap(d2[d], v[2 + 2 * dims + d]), kTolerance) << check;
        }
      } else if (what == "length") {
        double got = curve::length(c, static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]));
        EXPECT_LE(gap(got, v[2]), kTolerance) << check << " got " << got;
      } else if (what == "bake") {
        CurvePtr baked(curve::bake(c, static_cast<std::int32_t>(v[0])));
        ASSERT_NE(baked, nullptr);
        EXPECT_EQ(baked->kind, c->kind == curve::kBezier2 ? curve::kLinear2 : curve::kLinear3);
        // The first number is the argument given to bake, and the rest are the expected points,
        // dims numbers for each key.
        ASSERT_EQ(baked->keyCount * dims, v.size() - 1) << check;
        for (std::uint32_t k = 0; k < baked->keyCount; ++k) {
          // A baked key is a 4-byte segment type, the time and then the coordinates, so as floats
          // the point starts at index 2.
          auto* key = static_cast<float*>(curve::keyAt(baked.get(), k));
          EXPECT_EQ(key[0], 0.0f);  // the segment type's bits
          EXPECT_EQ(key[1], static_cast<float>(k));
          for (int d = 0; d < dims; ++d) EXPECT_LE(gap(key[2 + d], v[1 + k * dims + d]), kTolerance) << check;
        }
      }
      ++compared;
    }
  }
  // Guards against a file that still has its curves but has lost most of its checks.
  EXPECT_GT(compared, 3000);
}

// ---- the cases the curves must get right ------------------------------------

TEST(CurveTest, ALineHoldsExtendsOrRepeatsPastItsEnd) {
  // The line rises from 0 to 10 over one unit. At x = 2, extending gives 20, holding gives 10 and
  // repeating gives 0, as the end wraps to the start; at 1.25 repeating gives the value at 0.25.
  // Between the keys the mode makes no difference.
  struct Case {
    std::int32_t post;
    float x, expected;
  };
  const Case cases[] = {{curve::kExtend, 2, 20}, {curve::kHold, 2, 10}, {curve::kRepeat, 2, 0},
                        {curve::kRepeat, 1.25f, 2.5f}, {curve::kExtend, 0.5f, 5}};
  for (const Case& k : cases) {
    CurvePtr c = make(curve::kLinear, curve::kHold, k.post);
    add(c.get(), {0, 0});
    add(c.get(), {1, 10});
    EXPECT_FLOAT_EQ(at(c.get(), k.x), k.expected) << k.post << " " << k.x;
  }
  CurvePtr c = make(curve::kLinear, curve::kExtend, curve::kHold);
  add(c.get(), {0, 0});
  add(c.get(), {1, 10});
  EXPECT_FLOAT_EQ(at(c.get(), -1), -10);
}

TEST(CurveTest, EachKindExtendsItsOwnWay) {
  // A step keeps the value of the last key reached, so it changes exactly at a key's time. It has
  // no slope to follow, so extending gives the end values.
  CurvePtr step = make(curve::kStep, curve::kExtend, curve::kExtend);
  add(step.get(), {0, 3});
  add(step.get(), {1, 7});
  add(step.get(), {2, 9});
  EXPECT_EQ(at(step.get(), 0.99f), 3);
  EXPECT_EQ(at(step.get(), 1), 7);
  EXPECT_EQ(at(step.get(), -5), 3);
  EXPECT_EQ(at(step.get(), 5), 9);

  CurvePtr hermite = make(curve::kHermite, curve::kExtend, curve::kExtend);
  add(hermite.get(), {0, 1, 2, 5});   // value, in-tangent, out-tangent
  add(hermite.get(), {1, 4, -3, 8});
  // Before the first key the line follows that key's in-tangent 2, giving -3 at two units out; its
  // out-tangent 5 is not used.
  EXPECT_FLOAT_EQ(at(hermite.get(), -2), 1 - 2 * 2);
  EXPECT_FLOAT_EQ(at(hermite.get(), 3), 4 + 2 * -3);  // the last key's in-tangent

  CurvePtr poly = make(curve::kPolynomial, curve::kExtend, curve::kExtend);
  add(poly.get(), {0, 0});
  add(poly.get(), {1, 1});
  add(poly.get(), {2, 4});  // x squared: slopes taken as 0.001 at 0 and 3.999 at 2
  // The slopes match differences over a step of 0.001: (0.001^2 - 0) / 0.001 = 0.001 and (4 -
  // 1.999^2) / 0.001 = 3.999. Dividing by so small a step magnifies float rounding, hence the
  // looser margin at the far end.
  EXPECT_NEAR(at(poly.get(), -1), -0.001f, 1e-4);
  EXPECT_NEAR(at(poly.get(), 3), 4 + 3.999f, 1e-2);
  EXPECT_NEAR(at(poly.get(), 1.5f), 2.25f, 1e-5);

  // A single key gives neither a slope nor a length to repeat over, so its value must come back on
  // both sides.
  for (std::uint32_t kind : {curve::kLinear, curve::kHermite, curve::kPolynomial}) {
    CurvePtr one = make(kind, curve::kExtend, curve::kRepeat);
    add(one.get(), kind == curve::kHermite ? std::vector<float>{1, 6, 2, 2} : std::vector<float>{1, 6});
    EXPECT_EQ(at(one.get(), -4), 6) << kind;
    EXPECT_EQ(at(one.get(), 9), 6) << kind;
  }
}

TEST(CurveTest, APolynomialWithKeysOutOfOrderStillExtends) {
  // The slope probe stays in the end segment: before, it fell below the first
  // key again and the extension called itself without end.
  CurvePtr c = make(curve::kPolynomial, curve::kExtend, curve::kExtend);
  add(c.get(), {0, 1}, curve::kSegmentCurve, 0);
  add(c.get(), {-1, 3}, curve::kSegmentCurve, 1);  // placed by time: goes first
  ASSERT_EQ(c->keyCount, 2u);
  // The records are swapped directly because insertKey would put them in order of time.
  auto* keys = static_cast<curve::Key*>(c->keys);
  std::swap(keys[0], keys[1]);  // as a damaged file could hold them
  int flag = 0;
  // Only a finite value and a set flag are required; the value itself is left open.
  float v = at(c.get(), -5, &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(std::isfinite(v));
}

TEST(CurveTest, AStraightSegmentIgnoresTheInterpolation) {
  // The type on a segment's first key governs it. With kSegmentLine the steep tangents of 50 are
  // ignored, and a quarter of the way from 0 to 10 gives 2.5.
  CurvePtr c = make(curve::kHermite);
  add(c.get(), {0, 0, 50, 50}, curve::kSegmentLine);
  add(c.get(), {2, 10, 50, 50});
  EXPECT_FLOAT_EQ(at(c.get(), 0.5f), 2.5f);
}

TEST(CurveTest, AHermiteSegmentTooShortGivesTheMean) {
  CurvePtr c = make(curve::kHermite);
  add(c.get(), {0, 0, 0, 0});
  add(c.get(), {1, 4, 0, 0});
  add(c.get(), {1.0000005f, 8, 0, 0});
  add(c.get(), {3, 0, 0, 0});
  // Confirms that x falls between the two nearly equal times; otherwise the mean (4 + 8) / 2 = 6
  // would not be what the next line tests.
  EXPECT_EQ(curve::findSegment(c.get(), 1.0000002f), 1);
  EXPECT_FLOAT_EQ(at(c.get(), 1.0000002f), 6);
}

TEST(CurveTest, APolynomialWithTwoKeysOfOneTimeGivesNoValue) {
  CurvePtr c = make(curve::kPolynomial);
  add(c.get(), {0, 1});
  add(c.get(), {1, 2});
  add(c.get(), {1, 5});
  add(c.get(), {2, 3});
  // The flag starts at 1, so reading 0 shows that the call cleared it. One polynomial runs through
  // all the keys, so the repeated time 1 spoils the value at 0.5 as well.
  int flag = 1;
  float v = at(c.get(), 0.5f, &flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(std::isnan(v));
  EXPECT_EQ(at(c.get(), 0.0000001f, &flag), 1);  // at a key: its value
  EXPECT_EQ(flag, 1);
}

TEST(CurveTest, SegmentsAreFoundThroughTheCache) {
  // Times outside the keys get codes of their own instead of a segment index. A NaN compares false
  // with each key, so it needs a code too.
  CurvePtr c = make(curve::kLinear);
  EXPECT_EQ(curve::findSegment(c.get(), 0), curve::kNoKeys);
  for (float t : {0.f, 1.f, 2.f, 3.f}) add(c.get(), {t, t});
  EXPECT_EQ(curve::findSegment(c.get(), -1), curve::kBeforeFirst);
  EXPECT_EQ(curve::findSegment(c.get(), 3), curve::kAtOrAfterLast);
  EXPECT_EQ(curve::findSegment(c.get(), std::nanf("")), curve::kNoSegment);
  EXPECT_EQ(curve::findSegment(c.get(), 2.5f), 2);
  EXPECT_EQ(c->segmentCache, 2);
  EXPECT_EQ(curve::findSegment(c.get(), 0.5f), 0);  // behind the cache: from the start
  // A stale index beyond the keys must not be used to read them; the search has to recover and
  // find segment 1.
  c->segmentCache = 77;
  EXPECT_EQ(curve::findSegment(c.get(), 1.5f), 1);
  int flag = 1;
  at(c.get(), std::nanf(""), &flag);
  EXPECT_EQ(flag, 0);
}

TEST(CurveTest, KeysInsertByTimeOrByIndex) {
  CurvePtr c = make(curve::kLinear);
  add(c.get(), {1, 10});
  // Offered at index 1 but placed first, since linear keys go by time.
  add(c.get(), {0, 0});
  add(c.get(), {2, 20});
  curve::Key same{0, 1, 99};
  EXPECT_EQ(curve::insertKey(c.get(), &same, -1), 2);  // after the key of that time
  EXPECT_EQ(static_cast<curve::Key*>(curve::keyAt(c.get(), 2))->value, 99);
  // A NaN time has no place in the order, so the key is refused even with a valid index, and the
  // count stays at 4.
  curve::Key lost{0, std::nanf(""), 5};
  EXPECT_EQ(curve::insertKey(c.get(), &lost, 0), -1);  // no place for it
  EXPECT_EQ(c->keyCount, 4u);

  CurvePtr b = make(curve::kBezier2);
  curve::BezierKey2 k{};
  // Bezier keys go exactly where the index says: 1 is past the end of an empty curve, and -1,
  // which asks for placement by time elsewhere, is refused.
  EXPECT_EQ(curve::insertKey(b.get(), &k, 1), -1);
  EXPECT_EQ(curve::insertKey(b.get(), &k, 0), 0);
  k.time = 5;
  EXPECT_EQ(curve::insertKey(b.get(), &k, 0), 0);
  // The key with time 5 now stands before the one with time 0, which shows that Bezier keys are
  // not sorted.
  EXPECT_EQ(static_cast<curve::BezierKey2*>(curve::keyAt(b.get(), 0))->time, 5);
  EXPECT_EQ(curve::insertKey(b.get(), &k, -1), -1);

  for (std::uint32_t kind : {curve::kNone, curve::kRaw}) {
    CurvePtr other = make(kind);
    std::uint32_t raw = 0;
    EXPECT_EQ(curve::insertKey(other.get(), &raw, 0), -1) << kind;
  }
  EXPECT_EQ(curve::insertKey(nullptr, &k, 0), -1);
}

TEST(CurveTest, RemovingAKeyMovesTheLaterOnesDown) {
  CurvePtr c = make(curve::kLinear);
  for (float t : {0.f, 1.f, 2.f}) add(c.get(), {t, t * 10});
  // Indices 3 and -1 are just outside the three keys, and both calls must change nothing.
  curve::removeKey(c.get(), 3);
  curve::removeKey(c.get(), -1);
  EXPECT_EQ(c->keyCount, 3u);
  curve::removeKey(c.get(), 0);
  ASSERT_EQ(c->keyCount, 2u);
  EXPECT_EQ(static_cast<curve::Key*>(curve::keyAt(c.get(), 0))->value, 10);
  EXPECT_EQ(curve::keyAt(c.get(), 2), nullptr);
}

TEST(CurveTest, KindsOutsideTheTableAreRefused) {
  // Kinds that are not supported give no curve at all, while kNone below gives one whose keys have
  // size zero.
  EXPECT_EQ(make(0x321), nullptr);
  EXPECT_EQ(make(0x441), nullptr);
  CurvePtr none = make(curve::kNone);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->keySize, 0u);
  // Sizes are in bytes: type and time take 8, and the floats follow. Kind 0x221 adds one 2D point
  // for 16, and 0x431 adds a point and two tangents in 3D for 8 + 36 = 44.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{0x011, 4},  {0x111, 12}, {0x211, 12}, {0x221, 16},
                                                           {0x231, 20}, {0x311, 20}, {0x421, 32}, {0x431, 44},
                                                           {0x511, 12}};
  for (auto [kind, size] : sizes) EXPECT_EQ(make(kind)->keySize, size) << kind;
  int flag = 1;
  EXPECT_EQ(curve::evaluate(nullptr, 1, &flag), 0);
  EXPECT_EQ(flag, 0);
  CurvePtr linear3 = make(curve::kLinear3);
  add(linear3.get(), {0, 1, 2, 3});
  EXPECT_EQ(at(linear3.get(), 0, &flag), 0);  // no evaluator
  EXPECT_EQ(flag, 0);
}

TEST(CurveTest, OnlyBezierKeysHaveTangents) {
  // The calls return pointers into the key they are given, so the addresses of the members are
  // compared, not their contents.
  curve::BezierKey2 k2{};
  curve::BezierKey3 k3{};
  EXPECT_EQ(curve::getInTangent(curve::kBezier2, &k2), k2.inTangent);
  EXPECT_EQ(curve::getOutTangent(curve::kBezier2, &k2), k2.outTangent);
  EXPECT_EQ(curve::getInTangent(curve::kBezier3, &k3), k3.inTangent);
  EXPECT_EQ(curve::getOutTangent(curve::kBezier3, &k3), k3.outTangent);
  // A linear key of dimension 2 ends where a Bezier in-tangent would begin.
  float linear2[4] = {};
  EXPECT_EQ(curve::getInTangent(curve::kLinear2, linear2), nullptr);
  EXPECT_EQ(curve::getOutTangent(curve::kLinear3, linear2), nullptr);
  EXPECT_EQ(curve::getInTangent(curve::kHermite, linear2), nullptr);
}

TEST(CurveTest, ABezierCurveWithHandlesAtThirdsFollowsItsX) {
  // x(t) is linear: the cubic solver alone would place every x at the first point.
  CurvePtr c = make(curve::kBezier2);
  // The x values of the four control points are 0, 1, 2 and 3, so x(t) = 3t and the higher terms
  // vanish. Tangents are stored as absolute points: a's out-tangent is (1, 2) and b's in-tangent
  // is (2, 1).
  curve::BezierKey2 a{0, 0, {0, 0}, {-1, -1}, {1, 2}};
  curve::BezierKey2 b{0, 3, {3, 3}, {2, 1}, {4, 4}};
  ASSERT_EQ(curve::insertKey(c.get(), &a, 0), 0);
  ASSERT_EQ(curve::insertKey(c.get(), &b, 1), 1);
  for (float x : {0.3f, 1.5f, 2.7f}) {
    // With t = x / 3 the Bernstein form gives y directly from the control values 0, 2, 1 and 3. At
    // x = 1.5 that is 0.75 + 0.375 + 0.375 = 1.5.
    float t = x / 3, s = 1 - t;
    float y = 3 * s * s * t * 2 + 3 * s * t * t * 1 + t * t * t * 3;
    EXPECT_NEAR(at(c.get(), x), y, 1e-5) << x;
  }
  EXPECT_EQ(at(c.get(), -1), 0);
  EXPECT_EQ(at(c.get(), 5), 3);
  CurvePtr one = make(curve::kBezier2);
  ASSERT_EQ(curve::insertKey(one.get(), &a, 0), 0);
  EXPECT_EQ(at(one.get(), 0.5f), 0);  // past its only point
  CurvePtr empty = make(curve::kBezier2);
  int flag = 1;
  at(empty.get(), 0, &flag);
  EXPECT_EQ(flag, 0);
}

TEST(CurveTest, BezierSegmentsByTheirType) {
  CurvePtr c = make(curve::kBezier3);
  curve::BezierKey3 a{curve::kSegmentLine, 0, {0, 0, 0}, {}, {5, 5, 5}};
  curve::BezierKey3 b{7, 1, {2, 4, 6}, {9, 9, 9}, {}};
  ASSERT_EQ(curve::insertKey(c.get(), &a, 0), 0);
  ASSERT_EQ(curve::insertKey(c.get(), &b, 1), 1);
  // The -1 entries mark the output as untouched, which is how a call that writes nothing is told
  // from one that writes zeros.
  float p[3] = {-1, -1, -1}, d1[3], d2[3];
  curve::evaluateBezierSegment(c.get(), 0, 2.0f, p, d1, d2);  // t clamped to 1
  EXPECT_EQ(p[2], 6);
  curve::evaluateBezierSegment(c.get(), 0, 0.5f, p, d1, d2);
  EXPECT_EQ(p[1], 2);
  // On a straight segment the first derivative is the difference of the end points, here 4 in y,
  // and the second is 0; the handles 5 and 9 have no effect.
  EXPECT_EQ(d1[1], 4);
  EXPECT_EQ(d2[1], 0);
  p[0] = -1;
  curve::evaluateBezierSegment(c.get(), 1, 0.5f, p, nullptr, nullptr);  // no segment after the last key
  EXPECT_EQ(p[0], -1);
  // The copy of b gives segment 1 an end, so the next call is stopped by type 7 and no longer by
  // the lack of a following key.
  ASSERT_EQ(curve::insertKey(c.get(), &b, 2), 2);
  curve::evaluateBezierSegment(c.get(), 1, 0.5f, p, nullptr, nullptr);  // segment type 7
  EXPECT_EQ(p[0], -1);
  EXPECT_NEAR(curve::length(c.get(), 0, 1), std::sqrt(4.f + 16 + 36), 1e-5);
  // A range that runs backwards has length 0, not a negative one.
  EXPECT_EQ(curve::length(c.get(), 1, 0), 0);
}

TEST(CurveTest, BakingSamplesEverySegment) {
  CurvePtr c = make(curve::kBezier2, curve::kExtend, curve::kRepeat);
  for (float x : {0.f, 1.f, 2.f}) {
    curve::BezierKey2 k{0, x, {x, x * x}, {x - 0.3f, x}, {x + 0.3f, x}};
    ASSERT_GE(curve::insertKey(c.get(), &k, static_cast<std::int32_t>(c->keyCount)), 0);
  }
  CurvePtr baked(curve::bake(c.get(), 4));
  ASSERT_NE(baked, nullptr);
  EXPECT_EQ(baked->kind, curve::kLinear2);
  EXPECT_EQ(baked->pre, curve::kExtend);
  EXPECT_EQ(baked->post, curve::kRepeat);
  // Two segments with four samples each, plus the last key, make nine. Baked times count the
  // samples 0 to 8 and do not keep the original times 0 to 2.
  ASSERT_EQ(baked->keyCount, 9u);
  for (std::uint32_t k = 0; k < 9; ++k) EXPECT_EQ(static_cast<float*>(curve::keyAt(baked.get(), k))[1], float(k));
  EXPECT_EQ(static_cast<float*>(curve::keyAt(baked.get(), 8))[3], 4);
  // Zero samples per segment and a null curve are both refused with null.
  EXPECT_EQ(curve::bake(c.get(), 0), nullptr);
  EXPECT_EQ(curve::bake(nullptr, 4), nullptr);

  // Other kinds get their times and last key, the sampled values stay zero.
  CurvePtr line = make(curve::kLinear);
  add(line.get(), {0, 5});
  add(line.get(), {1, 6});
  CurvePtr flat(curve::bake(line.get(), 2));
  // One segment with two samples plus the last key makes three.
  ASSERT_EQ(flat->keyCount, 3u);
  EXPECT_EQ(static_cast<curve::Key*>(curve::keyAt(flat.get(), 0))->value, 0);
  EXPECT_EQ(static_cast<curve::Key*>(curve::keyAt(flat.get(), 2))->value, 6);
  CurvePtr raw = make(curve::kRaw);
  std::uint32_t word = 0xFFFFFFFF;
  // Raw curves refuse insertKey, so their keys are sized first and then filled in place. Two keys
  // form one segment, and three samples plus the end give four.
  ASSERT_TRUE(curve::resizeKeys(raw.get(), 2));
  std::memcpy(raw->keys, &word, 4);
  CurvePtr fromRaw(curve::bake(raw.get(), 3));  // its 4-byte keys hold no values to copy
  ASSERT_NE(fromRaw, nullptr);
  EXPECT_EQ(fromRaw->keyCount, 4u);
}

TEST(CurveTest, ClonesAreDeepAndFailuresLeakNothing) {
  CurvePtr c = make(curve::kLinear, curve::kExtend, curve::kRepeat);
  add(c.get(), {0, 1});
  add(c.get(), {1, 2});
  CurvePtr copy(curve::clone(c.get()));
  ASSERT_NE(copy, nullptr);
  // The copy needs a key block of its own with the same bytes; sharing it would free the block
  // twice when both curves are destroyed.
  EXPECT_NE(copy->keys, c->keys);
  EXPECT_EQ(std::memcmp(copy->keys, c->keys, 2 * c->keySize), 0);
  EXPECT_EQ(copy->post, curve::kRepeat);
  // A clone makes two requests, one for the record and one for the keys. Failing the second is the
  // harder case, because the record already exists and must be given back.
  for (int k : {0, 1}) {
    gFailIn = k;
    EXPECT_EQ(curve::clone(c.get()), nullptr) << k;  // LeakSanitizer checks the first record went back
  }
  // A failed insertion must leave the curve as it was, with both keys still counted.
  gFailIn = 0;
  curve::Key key{0, 3, 3};
  EXPECT_EQ(curve::insertKey(c.get(), &key, -1), -1);
  EXPECT_EQ(c->keyCount, 2u);
  gFailIn = 0;
  // Unlike a failed insertion, a failed resize leaves the curve with no keys.
  EXPECT_FALSE(curve::resizeKeys(c.get(), 10));
  EXPECT_EQ(c->keyCount, 0u);
  gFailIn = 0;
  EXPECT_EQ(make(curve::kLinear), nullptr);
  // Switches failures off explicitly, so that neither the calls below nor later tests inherit a
  // pending one.
  gFailIn = -1;
  EXPECT_FALSE(curve::resizeKeys(nullptr, 1));
  // The curve stays usable after the failed resize and can take keys again.
  EXPECT_TRUE(curve::resizeKeys(c.get(), 3));
  EXPECT_EQ(c->keyCount, 3u);
}

TEST(CurveTest, KeysRightAfterTheRecordAreNotFreedApart) {
  // The layout a curve read from a file may have: one block, record then keys.
  auto* c = static_cast<Curve*>(datacompile::allocZeroed(1, sizeof(Curve) + 2 * sizeof(curve::Key)));
  c->kind = curve::kLinear;
  c->keySize = sizeof(curve::Key);
  c->keyCount = 2;
  // The keys point into the record's own block and have no allocation of their own, so they must
  // be neither freed nor reallocated separately.
  c->keys = c + 1;
  curve::Key* keys = static_cast<curve::Key*>(c->keys);
  keys[0] = {0, 0, 1};
  keys[1] = {0, 1, 3};
  EXPECT_FLOAT_EQ(at(c, 0.5f), 2);
  curve::Key later{0, 2, 5};
  EXPECT_EQ(curve::insertKey(c, &later, -1), 2);  // the keys move to a block of their own
  // Growing has to copy the keys into a new block. The evaluation after it, halfway from 3 to 5,
  // shows that the old keys came along.
  EXPECT_NE(c->keys, static_cast<void*>(c + 1));
  EXPECT_FLOAT_EQ(at(c, 1.5f), 4);
  curve::destroy(c);
  // Destroying a null curve is allowed and does nothing.
  curve::destroy(nullptr);
}

}  // namespace
