/*
 * Tests points and lines against the edges of a polygon seen from above: only x and z decide, and
 * y is merely interpolated into the points returned. addEdge turns corner pairs into planes, and
 * contains and the clip variants all end in the EdgePlaneSpan methods. A span made by
 * EdgePlaneColumns carries columns and is clipped four edges at a time; a span of an EdgePlaneSet
 * has none and takes the one-by-one loop. Both paths must give the same answer, so a change to one
 * has to be made in the other.
 */
#include "nav/navgrh/edge_plane_set.h"

#include <emmintrin.h>

#include <cmath>

namespace nav::navgrh {

namespace {

// Lines are clipped this far behind and beyond their two points.
constexpr float kLineReach = 2000000.0f;

r3dV along(const r3dV& start, float dx, float dy, float dz, float t) {
  return r3dV{start.x + t * dx, start.y + t * dy, start.z + t * dz};
}

// The columns' order in EdgePlaneColumns.
enum Column { kPointX, kPointZ, kNormalX, kNormalZ, kLength, kColumns };

// Lanes of a block of four that hold planes, by the planes left.
__m128 lanesHeld(std::int32_t left) {
  // A window of four slides over the table: with 3 planes left the load starts at index 1 and
  // yields three set lanes and a clear one; with 4 or more it starts at 0 and all are set.
  alignas(16) static const std::int32_t kAll[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
  return _mm_loadu_ps(reinterpret_cast<const float*>(kAll + 4 - (left < 4 ? left : 4)));
}

__m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

float largest(__m128 v) {
  // Swapping the halves and then the neighbours brings the largest of the four into lane 0.
  v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm_cvtss_f32(_mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1))));
}

float smallest(__m128 v) {
  v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm_cvtss_f32(_mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1))));
}

// The highest set bit's index, or -1.
std::int32_t lastOf(std::uint64_t bits) { return bits == 0 ? -1 : 63 - __builtin_clzll(bits); }

}  // namespace

void EdgePlaneSet::addEdge(const r3dV& prev, const r3dV& cur, std::int32_t first, std::int32_t second) {
  if (count >= kCapacity) return;
  EdgePlane& e = planes[count++];
  float dx = cur.x - prev.x, dz = cur.z - prev.z;
  e.point = r3dV{prev.x, 0, prev.z};
  e.length = std::sqrt(dx * dx + dz * dz);
  // The corner order decides which side is outside: from (0, 0) to (4, 0) in x and z the normal is
  // +z, so larger z is outside. Coinciding corners keep a zero normal instead of dividing by 0;
  // every distance is then 0, and the edge neither excludes a point nor clips a line.
  e.normal = e.length == 0 ? r3dV{-dz, 0, dx} : r3dV{-dz / e.length, 0, dx / e.length};
  e.firstVertex = first;
  e.secondVertex = second;
}

bool EdgePlaneSet::contains(const r3dV& p) const { return span().contains(p); }

// With no planes this is true for every point, whereas clip finds nothing.
bool EdgePlaneSpan::contains(const r3dV& p) const {
  for (std::int32_t i = 0; i < count; ++i)
    if (planes[i].distance(p) > 0) return false;
  return true;
}

unsigned EdgePlaneSet::clip(const r3dV& start, const r3dV& end, float tMin, float tMax, r3dV* enterPoint,
                            std::int32_t* enterEdge, r3dV* leavePoint, std::int32_t* leaveEdge) const {
  return span().clip(start, end, tMin, tMax, enterPoint, enterEdge, leavePoint, leaveEdge);
}

void EdgePlaneColumns::assign(const EdgePlane* planes, std::size_t count) {
  // Three spare values per column let a block of four be loaded from the last plane without
  // leaving the array.
  stride_ = count + 3;
  values_.assign(kColumns * stride_, 0.0f);
  for (std::size_t i = 0; i < count; ++i) {
    values_[kPointX * stride_ + i] = planes[i].point.x;
    values_[kPointZ * stride_ + i] = planes[i].point.z;
    values_[kNormalX * stride_ + i] = planes[i].normal.x;
    values_[kNormalZ * stride_ + i] = planes[i].normal.z;
    values_[kLength * stride_ + i] = planes[i].length;
  }
}

// The planes taken one after another narrow [tMin, tMax]: an edge the line
// enters through raises tMin to its parameter when that is not below it, one
// it leaves through lowers tMax likewise, and the range once empty stays
// empty. So tMin ends as the largest entering parameter not below the first
// tMin, taken from the last edge that reaches it, tMax likewise, and the
// order of the tests does not matter: the columns test four edges at once,
// each with the arithmetic of the one-by-one loop.
unsigned EdgePlaneSpan::clip(const r3dV& start, const r3dV& end, float tMin, float tMax, r3dV* enterPoint,
                             std::int32_t* enterEdge, r3dV* leavePoint, std::int32_t* leaveEdge) const {
  std::int32_t enter = -1, leave = -1;
  float dx = end.x - start.x, dy = end.y - start.y, dz = end.z - start.z;
  if (count == 0) return 0;
  // The block arrays and the 64-bit masks below are sized for kCapacity planes; a longer span goes
  // through the loop instead.
  if (columns && count <= EdgePlaneSet::kCapacity) {
    constexpr std::int32_t kBlocks = (EdgePlaneSet::kCapacity + 3) / 4;
    __m128 ls[kBlocks], enters[kBlocks], leaves[kBlocks];
    const __m128 sx = _mm_set1_ps(start.x), sz = _mm_set1_ps(start.z);
    const __m128 vdx = _mm_set1_ps(dx), vdz = _mm_set1_ps(dz);
    const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
    const __m128 low = _mm_set1_ps(tMin), high = _mm_set1_ps(tMax);
    __m128 outside = zero, largestEnter = low, smallestLeave = high;
    std::int32_t blocks = (count + 3) / 4;
    for (std::int32_t b = 0; b < blocks; ++b) {
      const float* c = columns + 4 * b;
      __m128 px = _mm_loadu_ps(c + kPointX * stride), pz = _mm_loadu_ps(c + kPointZ * stride);
      __m128 nx = _mm_loadu_ps(c + kNormalX * stride), nz = _mm_loadu_ps(c + kNormalZ * stride);
      __m128 length = _mm_loadu_ps(c + kLength * stride);
      // The last block may also load planes of the next polygon or padding, and this mask keeps
      // them out of every result.
      __m128 held = lanesHeld(count - 4 * b);
      __m128 distance = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(sx, px), nx), _mm_mul_ps(_mm_sub_ps(sz, pz), nz));
      // How much the distance changes from start to end: negative heads inward, positive outward.
      // With a distance of 2 at start and -2 at end, h is -4 and l is 0.5, an entry halfway.
      __m128 h = _mm_add_ps(_mm_mul_ps(nx, vdx), _mm_mul_ps(nz, vdz));
      __m128 away = _mm_xor_ps(distance, sign);
      // Lanes with h of 0 yield an infinity or NaN here; the strict tests of h below drop them.
      __m128 l = _mm_div_ps(away, h);
      __m128 s = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(_mm_add_ps(sx, _mm_mul_ps(l, vdx)), px), nz),
                            _mm_mul_ps(_mm_sub_ps(_mm_add_ps(sz, _mm_mul_ps(l, vdz)), pz), nx));
      __m128 spans = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(s, zero), _mm_cmple_ps(s, length)), held);
      __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(h, zero), _mm_cmpge_ps(l, low)), spans);
      __m128 out = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(h, zero), _mm_cmple_ps(l, high)), spans);
      // A line parallel to an edge and outside it misses the polygon whatever the other edges say.
      outside = _mm_or_ps(outside, _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(h, zero), _mm_cmplt_ps(away, zero)), held));
      // Lanes that are not entries contribute low itself, so they cannot raise the maximum.
      largestEnter = _mm_max_ps(largestEnter, select(in, l, low));
      smallestLeave = _mm_min_ps(smallestLeave, select(out, l, high));
      ls[b] = l;
      enters[b] = in;
      leaves[b] = out;
    }
    if (_mm_movemask_ps(outside) != 0) return 0;
    __m128 reachedEnter = _mm_set1_ps(largest(largestEnter)), reachedLeave = _mm_set1_ps(smallest(smallestLeave));
    std::uint64_t enterBits = 0, leaveBits = 0;
    for (std::int32_t b = 0; b < blocks; ++b) {
      // Several edges can share the winning parameter, as at a corner. All are marked, and lastOf
      // picks the highest index, as the loop's >= and <= do.
      auto in = static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(enters[b], _mm_cmpeq_ps(ls[b], reachedEnter))));
      auto out = static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(leaves[b], _mm_cmpeq_ps(ls[b], reachedLeave))));
      // Bit i stands for plane i: plane 6 is lane 2 of block 1, shifted by 4 to bit 6.
      enterBits |= std::uint64_t{in} << (4 * b);
      leaveBits |= std::uint64_t{out} << (4 * b);
    }
    alignas(16) float values[4 * kBlocks];
    for (std::int32_t b = 0; b < blocks; ++b) _mm_store_ps(values + 4 * b, ls[b]);
    enter = lastOf(enterBits);
    leave = lastOf(leaveBits);
    // Read from the winning edge's own lane, since equal zeros can differ in sign and the loop
    // would keep that edge's.
    if (enter != -1) tMin = values[enter];
    if (leave != -1) tMax = values[leave];
    if (tMin > tMax) return 0;
  } else {
    for (std::int32_t i = 0; i < count; ++i) {
      const EdgePlane& e = planes[i];
      float distance = e.distance(start);
      float h = e.normal.x * dx + e.normal.z * dz;
      if (h == 0) {
        if (-distance < 0) return 0;
        continue;
      }
      float l = -distance / h;
      r3dV hit = along(start, dx, dy, dz, l);
      if (h < 0 && l >= tMin && e.spans(hit)) {
        tMin = l;
        enter = i;
      }
      if (h > 0 && l <= tMax && e.spans(hit)) {
        tMax = l;
        leave = i;
      }
      if (tMin > tMax) return 0;
    }
  }
  // A segment lying wholly inside crosses no edge and also gives 0, so this result alone does not
  // tell inside from outside.
  if (enter == -1 && leave == -1) return 0;
  unsigned found = 0;
  // Out arguments are written only for the bits returned; the others keep the caller's values.
  if (enter != -1) {
    if (enterPoint) *enterPoint = along(start, dx, dy, dz, tMin);
    if (enterEdge) *enterEdge = enter;
    found |= EdgePlaneSet::kEntered;
  }
  if (leave != -1) {
    if (leavePoint) *leavePoint = along(start, dx, dy, dz, tMax);
    if (leaveEdge) *leaveEdge = leave;
    found |= EdgePlaneSet::kLeft;
  }
  return found;
}

unsigned EdgePlaneSet::clipSegment(const r3dV& start, const r3dV& end, r3dV* enterPoint, std::int32_t* enterEdge,
                                   r3dV* leavePoint, std::int32_t* leaveEdge) const {
  return clip(start, end, 0, 1, enterPoint, enterEdge, leavePoint, leaveEdge);
}

unsigned EdgePlaneSet::clipLine(const r3dV& start, const r3dV& end, r3dV* enterPoint, std::int32_t* enterEdge,
                                r3dV* leavePoint, std::int32_t* leaveEdge) const {
  // The reach is a parameter and so counts lengths of end - start: for points 0.5 apart it is
  // 1,000,000 units each way.
  return clip(start, end, -kLineReach, kLineReach, enterPoint, enterEdge, leavePoint, leaveEdge);
}

}  // namespace nav::navgrh
