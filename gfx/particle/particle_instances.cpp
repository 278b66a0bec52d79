/*
 * Turns a particle system's live records into packed draw instances and sorts their records from
 * far to near. generateInstances rejects the whole system by its bounds, then works through four
 * particles at a time, computing each value in lanes and compacting the kept ones into consecutive
 * slots. Each instance gets a sort record whose key is the bit pattern of its distance along the
 * view direction. radixSort orders such records by that key, using a scratch array of the same
 * length.
 */
#include "gfx/particle/particle_instances.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "gfx/particle/anim_directional_params.h"
#include "gfx/particle/lanes.h"
#include "gfx/particle/particle_system.h"
#include "gfx/scene/camera.h"
#include "gfx/tex/texture.h"
#include "math/frustum/frustum.h"

namespace part {

namespace {

constexpr float kDegrees = 0.017453292f;
constexpr std::uint32_t kRadixBlock = 2048;

// A texel coordinate times 32767 of the texture size, truncated, 0 when
// negative, kept as its low 16 bits.
std::int16_t atlasShort(float v) {
  float t = std::trunc(v);
  // Written as a negated test so that NaN also gives 0.
  if (!(t > 0)) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(std::fmin(t, 4294967295.0f))));
}

// For non-negative floats the bit patterns, read as unsigned integers, rise with the value, so the
// distance can be sorted as an integer key.
std::uint32_t bitsOf(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

std::uint32_t generateInstances(const AnimDirectionalParticleSystem& s, const gfx::Camera& camera,
                                std::uint32_t base0, std::uint32_t room, SortRecord* records,
                                ParticleInstance* instances) {
  const AnimDirectionalParams& p = *s.params;
  math::Frustum frustum;
  frustum.setFromMatrix(camera.viewProjection);
  math::AABB box{{s.boundsMin.x, s.boundsMin.y, s.boundsMin.z, 0}, {s.boundsMax.x, s.boundsMax.y, s.boundsMax.z, 0}};
  if (!frustum.intersectsAABB(box)) return 0;
  // Without the texture's size the atlas frames cannot be placed.
  const auto* texture = static_cast<const gfx::tex::Texture*>(p.texture.get());
  if (!texture || texture->width == 0 || texture->height == 0 || !p.atlasFrames) return 0;
  float su = 1.0f / texture->width, sv = 1.0f / texture->height;
  bool animated = p.atlasColumns + p.atlasRows > 2;
  // Bit 0 stands for alignment to the velocity and bit 1 for an animated atlas: an aligned system
  // with a 4 x 4 atlas has variant 3.
  std::int32_t variant = p.alignToVelocity + (animated ? 2 : 0);
  if (variant < 0 || variant > 3) return 0;
  std::int32_t frames = p.atlasColumns * p.atlasRows;
  // The frame count is the divisor when the animation wraps around below.
  if (animated && frames <= 0) return 0;
  using namespace lanes;
  const float(*V)[4] = camera.view.m;
  const float* R = camera.cameraToWorld.m[0];
  const float* U = camera.cameraToWorld.m[1];
  const float* B = camera.cameraToWorld.m[2];
  // Our view space looks down its negative z axis: the near plane lies at -near.
  const F4 nearDepth = splat(-camera.nearPlane);
  const F4 quadW = splat(p.quadWidth * s.transformScale), quadH = splat(p.quadHeight * s.transformScale);
  const F4 px = splat(camera.position.x), py = splat(camera.position.y), pz = splat(camera.position.z);
  const F4 depthMin = splat(p.drawDepthMin), depthMax = splat(p.drawDepthMax), zero = _mm_setzero_ps();
  const F4 lanesUp = _mm_set_ps(3, 2, 1, 0);
  const ParticleRecord* first = s.particlesBegin;
  const auto count = static_cast<std::uint32_t>(s.particlesEnd - s.particlesBegin);
  std::uint32_t slot = 0;
  // Whole groups of four are read, so 5 particles touch records 0 to 7, and that memory must be
  // readable. The aligned loads also need the records on 16-byte boundaries.
  for (std::uint32_t i = 0; i < count && slot < room; i += 4) {
    // Lanes past the run read the spare records behind it and are never kept.
    const ParticleRecord* r = first + i;
    // Each load takes four neighbouring floats of one record; the transposes turn them into one
    // register per field with one particle per lane.
    F4 X = _mm_load_ps(&r[0].x), Y = _mm_load_ps(&r[1].x), Z = _mm_load_ps(&r[2].x), ROT = _mm_load_ps(&r[3].x);
    F4 VX = _mm_load_ps(&r[0].vx), VY = _mm_load_ps(&r[1].vx), VZ = _mm_load_ps(&r[2].vx), SP = _mm_load_ps(&r[3].vx);
    F4 LIFE = _mm_load_ps(&r[0].lifetime), REM = _mm_load_ps(&r[1].lifetime), SIZE = _mm_load_ps(&r[2].lifetime),
       COL = _mm_load_ps(&r[3].lifetime);
    F4 SM = _mm_load_ps(&r[0].sizeMultiplier), Q1 = _mm_load_ps(&r[1].sizeMultiplier),
       Q2 = _mm_load_ps(&r[2].sizeMultiplier), Q3 = _mm_load_ps(&r[3].sizeMultiplier);
    _MM_TRANSPOSE4_PS(X, Y, Z, ROT);
    _MM_TRANSPOSE4_PS(VX, VY, VZ, SP);
    _MM_TRANSPOSE4_PS(LIFE, REM, SIZE, COL);
    _MM_TRANSPOSE4_PS(SM, Q1, Q2, Q3);
    auto row = [&](int k) {
      return madd(X, splat(V[0][k]), madd(Y, splat(V[1][k]), madd(Z, splat(V[2][k]), splat(V[3][k]))));
    };
    F4 viewX = row(0), viewY = row(1), viewZ = row(2);
    // A fixed depth changes only the depth written to the instance. Culling and sorting still use
    // the true distance d.
    F4 depth = p.fixedDepth > 0 ? nearDepth : viewZ;
    auto along = [&](const float* axis, F4 a, F4 b, F4 c) {
      return madd(a, splat(axis[0]), madd(b, splat(axis[1]), _mm_mul_ps(c, splat(axis[2]))));
    };
    // The camera looks against its B axis, so the negated projection is positive for particles in
    // front of it.
    F4 d = _mm_sub_ps(zero, along(B, _mm_sub_ps(X, px), _mm_sub_ps(Y, py), _mm_sub_ps(Z, pz)));
    // Velocity is projected on the camera's R and U axes. Motion against U gives 0, motion along R
    // a quarter turn and motion along U a half turn.
    F4 rotation = (variant & 1) ? lanes::atan2(along(R, VX, VY, VZ), _mm_sub_ps(zero, along(U, VX, VY, VZ)))
                                : _mm_mul_ps(ROT, splat(kDegrees));
    alignas(16) float age[4];
    _mm_store_ps(age, _mm_mul_ps(_mm_sub_ps(LIFE, REM), splat(p.atlasFrameRate)));
    const AnimDirectionalParticleFrame* f[4];
    for (int k = 0; k < 4; ++k) {
      // The elapsed life times the frame rate picks the frame: a lifetime of 2 with 0.5 remaining
      // at rate 10 gives 15, which is frame 7 of 8. NaN, infinite and negative ages fall back to
      // frame 0.
      std::int64_t n = variant >= 2 && age[k] > 0 && std::isfinite(age[k]) ? static_cast<std::int64_t>(age[k]) : 0;
      f[k] = &p.atlasFrames[variant >= 2 ? n % frames : 0];
    }
    auto field = [&](float AnimDirectionalParticleFrame::*m) { return _mm_set_ps(f[3]->*m, f[2]->*m, f[1]->*m, f[0]->*m); };
    F4 fw = field(&AnimDirectionalParticleFrame::width), fh = field(&AnimDirectionalParticleFrame::height);
    F4 left = field(&AnimDirectionalParticleFrame::marginLeft), top = field(&AnimDirectionalParticleFrame::marginTop);
    F4 fullW = _mm_add_ps(fw, _mm_add_ps(left, field(&AnimDirectionalParticleFrame::marginRight)));
    F4 fullH = _mm_add_ps(fh, _mm_add_ps(top, field(&AnimDirectionalParticleFrame::marginBottom)));
    F4 base = _mm_mul_ps(SIZE, SM);
    F4 wq = _mm_mul_ps(base, quadW), hq = _mm_mul_ps(base, quadH);
    // The quad shrinks to the trimmed part of the cell and its centre moves to match. A frame 48
    // wide with a left margin of 16 fills a 64-wide cell from the right: if wq is 2, the width is
    // 1.5 and ox is 0.25.
    F4 width = _mm_div_ps(_mm_mul_ps(wq, fw), fullW), height = _mm_div_ps(_mm_mul_ps(hq, fh), fullH);
    F4 half = splat(0.5f);
    F4 ox = _mm_mul_ps(wq, _mm_sub_ps(_mm_div_ps(madd(half, fw, left), fullW), half));
    F4 oy = _mm_mul_ps(hq, _mm_sub_ps(_mm_div_ps(madd(half, fh, top), fullH), half));
    // COL holds the packed colour moved as raw bits, and its top byte is the alpha. Particles with
    // alpha 0 are dropped.
    I4 alpha = _mm_srli_epi32(_mm_castps_si128(COL), 24);
    F4 kept = _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())),
                            _mm_and_ps(_mm_cmplt_ps(depthMin, d), _mm_cmplt_ps(d, depthMax)));
    // A frame without any extent divides 0 by 0 above; the NaN fails this comparison, so the
    // particle is dropped.
    kept = _mm_and_ps(kept, _mm_cmpgt_ps(_mm_mul_ps(width, height), zero));
    // Drops the lanes past the end: with 5 particles the second group keeps only lane 0.
    kept = _mm_and_ps(kept, _mm_cmplt_ps(_mm_add_ps(splat(static_cast<float>(i)), lanesUp),
                                         splat(static_cast<float>(count))));
    alignas(16) std::int32_t h[8][4];
    // The order matters: the first four rows become position and the last four become size in the
    // copy loop below.
    const F4 quads[8] = {viewX, viewY, depth, rotation, width, height, ox, oy};
    for (int q = 0; q < 8; ++q) _mm_store_si128(reinterpret_cast<I4*>(h[q]), toHalf(quads[q]));
    alignas(16) float distance[4];
    _mm_store_ps(distance, d);
    int mask = _mm_movemask_ps(kept);
    // Each lane is written to the current slot first, and the slot advances only if the lane is
    // kept, so the next lane overwrites a dropped one. One entry past the returned count may
    // therefore hold leftovers, but nothing at or beyond room is written.
    for (int k = 0; k < 4 && slot < room; ++k) {
      const AnimDirectionalParticleFrame& frame = *f[k];
      ParticleInstance& out = instances[slot];
      for (int q = 0; q < 4; ++q) {
        out.position[q] = static_cast<std::uint16_t>(h[q][k]);
        out.size[q] = static_cast<std::uint16_t>(h[4 + q][k]);
      }
      // The atlas values hold the frame's centre and half size. A frame at x = 0, 64 wide in a
      // 256-wide texture, gives 4095 for both.
      std::int16_t u = atlasShort((frame.x + 0.5f * frame.width) * 32767 * su);
      // The sign carries the additive flag, so 4095 becomes -4095 for an additive system.
      out.atlas[0] = p.additiveBlend > 0 ? static_cast<std::int16_t>(-u) : u;
      out.atlas[1] = atlasShort((frame.y + 0.5f * frame.height) * 32767 * sv);
      out.atlas[2] = atlasShort(frame.width * 32767 * su * 0.5f);
      out.atlas[3] = atlasShort(frame.height * 32767 * sv * 0.5f);
      out.shaderValue = p.shaderValue;
      out.color = r[k].color;
      // The indices are offset by base0: with base0 at 100, the third kept particle gets 102.
      records[slot] = {base0 + slot, bitsOf(distance[k]), base0 + slot, base0 + slot};
      if (mask >> k & 1) ++slot;
    }
  }
  return slot;
}

// Sorts by descending key in four stable passes of 8 bits, lowest byte first. The even number of
// passes brings the result back into records; scratch must hold n entries and is overwritten.
void radixSort(SortRecord* records, SortRecord* scratch, std::uint32_t n) {
  std::uint32_t counts[4][256] = {};
  for (std::uint32_t start = 0; start < n; start += kRadixBlock) {
    std::uint32_t end = start + kRadixBlock < n ? start + kRadixBlock : n;
    for (std::uint32_t i = start; i < end; ++i) {
      // Complementing the key makes an ascending sort put the farthest first. Distances 2 and 1
      // have keys 0x40000000 and 0x3F800000, whose complements 0xBFFFFFFF and 0xC07FFFFF place 2
      // ahead. All four histograms come from one scan because reordering does not change the
      // counts.
      std::uint32_t k = ~records[i].key;
      for (int pass = 0; pass < 4; ++pass) ++counts[pass][k >> (8 * pass) & 0xFF];
    }
  }
  // Turns the counts into the first output index of each digit: counts 3, 0, 2 become 0, 3, 3.
  for (auto& histogram : counts) {
    std::uint32_t sum = 0;
    for (std::uint32_t& c : histogram) {
      std::uint32_t here = c;
      c = sum;
      sum += here;
    }
  }
  SortRecord* from = records;
  SortRecord* to = scratch;
  for (int pass = 0; pass < 4; ++pass) {
    for (std::uint32_t start = 0; start < n; start += kRadixBlock) {
      std::uint32_t end = start + kRadixBlock < n ? start + kRadixBlock : n;
      // The next block is touched while this one moves: four records a cache line.
      for (std::uint32_t i = end; i < end + kRadixBlock && i < n; i += 4)
        _mm_prefetch(reinterpret_cast<const char*>(from + i), _MM_HINT_T0);
      for (std::uint32_t i = start; i < end; ++i) {
        std::uint32_t digit = ~from[i].key >> (8 * pass) & 0xFF;
        // Moving records in their current order keeps equal digits as the earlier passes left
        // them, which the result depends on.
        to[counts[pass][digit]++] = from[i];
      }
    }
    SortRecord* t = from;
    from = to;
    to = t;
  }
}

}  // namespace part
