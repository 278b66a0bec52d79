/*
 * Checks that the depth and key comparators meet the strict weak ordering std::sort requires,
 * since a comparator that breaks it makes sorting undefined. Each test settles a few pairs by
 * hand, runs the brute-force triple check over a set rich in ties, and then sorts that set and
 * checks the resulting order. The generators have fixed seeds, so a given standard library sees
 * the same points on each run.
 */
#include "math/r3d/depth_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Checks irreflexivity, asymmetry, transitivity and the transitivity of
// incomparability over every triple of the set.
template <typename T, typename Less>
void expectStrictWeakOrder(const std::vector<T>& v, Less less) {
  auto equiv = [&](const T& a, const T& b) { return !less(a, b) && !less(b, a); };
  for (const T& a : v) {
    ASSERT_FALSE(less(a, a));
    for (const T& b : v) {
      ASSERT_FALSE(less(a, b) && less(b, a));
      for (const T& c : v) {
        ASSERT_TRUE(!(less(a, b) && less(b, c)) || less(a, c));
        // This is the check NaN tends to break: if a NaN point compared false against everything,
        // it would be equivalent to both a near and a far point, which are not equivalent to each
        // other.
        ASSERT_TRUE(!(equiv(a, b) && equiv(b, c)) || equiv(a, c));
      }
    }
  }
}

// Points on a few shells about P, so many distances tie, plus points that are
// not numbers.
std::vector<r3dV> randomPoints(std::mt19937& rng, const float* p) {
  // Four shells and six axis directions give 24 positions for 40 points, so exact duplicates must
  // occur as well as equal distances.
  std::uniform_int_distribution<int> shell(1, 4), axis(0, 5);
  std::vector<r3dV> v;
  for (int i = 0; i < 40; ++i) {
    float r = static_cast<float>(shell(rng));
    r3dV q = {p[0], p[1], p[2]};
    int a = axis(rng);
    (&q.x)[a % 3] += a < 3 ? r : -r;
    v.push_back(q);
  }
  v.push_back({NAN, 0, 0});
  v.push_back({0, NAN, 1});
  return v;
}

TEST(DepthOrderTest, FartherFromPointIsAStrictWeakOrder) {
  const float p[4] = {1, 2, 3, 1};
  r3dFartherFromPoint farther = {p};
  const r3dV a = {2, 2, 3}, b = {1, 1, 3}, c = {4, 2, 3};
  EXPECT_FALSE(farther(a, b));  // equal distances compare false both ways
  EXPECT_FALSE(farther(b, a));
  EXPECT_TRUE(farther(c, a));
  EXPECT_FALSE(farther(a, c));

  std::mt19937 rng(5);
  std::vector<r3dV> pts = randomPoints(rng, p);
  expectStrictWeakOrder(pts, farther);
  std::sort(pts.begin(), pts.end(), farther);
  auto d2 = [&](const r3dV& q) { return (q.x - p[0]) * (q.x - p[0]) + (q.y - p[1]) * (q.y - p[1]) + (q.z - p[2]) * (q.z - p[2]); };
  // The two NaN points belong at the end, so the loop stops at the last real distance.
  for (std::size_t i = 1; i + 2 < pts.size(); ++i) EXPECT_GE(d2(pts[i - 1]), d2(pts[i]));
  EXPECT_TRUE(std::isnan(d2(pts[pts.size() - 1])));
  EXPECT_TRUE(std::isnan(d2(pts[pts.size() - 2])));
}

TEST(DepthOrderTest, FartherAlongDirectionIsAStrictWeakOrder) {
  const float p[4] = {0, 0, 0, 1}, d[4] = {0, 0, 1, 0};
  r3dFartherAlongDirection farther = {p, d};
  const r3dV a = {5, 0, 2}, b = {-3, 9, 2}, c = {0, 0, -1};
  EXPECT_FALSE(farther(a, b));
  EXPECT_FALSE(farther(b, a));
  EXPECT_TRUE(farther(a, c));
  std::mt19937 rng(6);
  std::vector<r3dV> pts = randomPoints(rng, p);
  expectStrictWeakOrder(pts, farther);
  std::sort(pts.begin(), pts.end(), farther);
  // The NaN points have ordinary z values, 0 and 1, so they would not show up here as NaN; the
  // last two places are left out.
  for (std::size_t i = 1; i + 2 < pts.size(); ++i) EXPECT_GE(pts[i - 1].z, pts[i].z);
}

struct Keyed {
  std::uint32_t key;
};

TEST(DepthOrderTest, KeyThenAddressIsAStrictWeakOrder) {
  std::vector<Keyed> records = {{3}, {1}, {3}, {0}, {2}, {1}};
  std::vector<const Keyed*> ptrs;
  // The vector is already full, so these addresses stay valid, and its contiguous storage makes
  // address order equal index order. Equal keys therefore have a predictable order: the records of
  // key 1 come out as index 1, then 5.
  for (const Keyed& r : records) ptrs.push_back(&r);
  ptrs.push_back(nullptr);
  r3dKeyThenAddressLess less;
  expectStrictWeakOrder(ptrs, less);
  std::sort(ptrs.begin(), ptrs.end(), less);
  // Null counts as key 0 and sorts before the record of key 0 by address.
  EXPECT_EQ(ptrs[0], nullptr);
  EXPECT_EQ(ptrs[1], &records[3]);
  EXPECT_EQ(ptrs[2], &records[1]);
  EXPECT_EQ(ptrs[3], &records[5]);
  EXPECT_EQ(ptrs[5], &records[0]);
  EXPECT_EQ(ptrs[6], &records[2]);
}

}  // namespace
