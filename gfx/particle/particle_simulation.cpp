/*
 * Works out how many particles a system emits in a step, builds them from random numbers, and
 * moves runs of records forward in time, four lanes at once. New and old particles share
 * advanceParticles: emitParticles feeds it local batches in which each particle has its own age,
 * while an old run is passed with one step for all. Survivors are packed at the writer and counted
 * as pending, so the caller has to commit them. emissionCount has to come first, because it limits
 * the count that emitParticles then writes without checking for room. The box is carried from call
 * to call and widened by each.
 */
#include "gfx/particle/particle_simulation.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/particle/anim_directional_params.h"
#include "gfx/particle/curve_table.h"
#include "gfx/particle/particle_system.h"
#include "math/random/random.h"

namespace part {

using namespace lanes;

namespace {

constexpr std::uint32_t kBatch = 64;
constexpr float kDegrees = 0.017453292f;

void transpose(F4& a, F4& b, F4& c, F4& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }

// The life curves at fraction L of frames i and i + 1, for one lane: the
// colour and alpha, then the size and acceleration.
void lifeValues(const ParticleCurveTable& table, float position, F4* colour, F4* rest) {
  // The cast cuts towards zero, so position 2.25 blends frames 2 and 3 with f = 0.25. At the last
  // index, count - 1, the frame at count is still read, so the table needs one frame more than
  // count.
  auto i = static_cast<std::int32_t>(position);
  if (i < 0) i = 0;
  if (static_cast<std::uint32_t>(i) >= table.count) i = static_cast<std::int32_t>(table.count) - 1;
  float f = position - static_cast<float>(i);
  const float* a = &table.frames[i].red;
  const float* b = &table.frames[i + 1].red;
  F4 a0 = _mm_load_ps(a), b0 = _mm_load_ps(b), a1 = _mm_loadu_ps(a + 4), b1 = _mm_loadu_ps(b + 4);
  F4 ff = splat(f);
  *colour = madd(ff, _mm_sub_ps(b0, a0), a0);
  *rest = madd(ff, _mm_sub_ps(b1, a1), a1);
}

// Swaps the halves, then the neighbours, taking the maximum each time: {1, 5, 3, 2} becomes {3, 5,
// 3, 5}, then 5 in every lane.
float horizontalMax(F4 v) {
  F4 m = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtss_f32(m);
}

math::Vector4 row(const math::Matrix44& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2], 0}; }

// With the emitter's rows X, Y and Z this turns a vector from emitter space to world axes. The
// translation is not included, so points need T added separately.
math::Vector4 combine(const math::Vector4& a, float x, const math::Vector4& b, float y, const math::Vector4& c,
                      float z) {
  return {a.x * x + b.x * y + c.x * z, a.y * x + b.y * y + c.y * z, a.z * x + b.z * y + c.z * z, 0};
}

}  // namespace

float randomUnit() {
  std::uint32_t u = math::Random::next(math::Random::global());
  // The largest 31-bit values round up to 2147483648 as floats, so 1 itself can come out.
  return static_cast<float>(u & 0x7FFFFFFFu) * (1.0f / 2147483648.0f);
}

std::uint32_t emissionCount(AnimDirectionalParticleSystem& s, float step, bool wasPlaying, float t0) {
  const AnimDirectionalParams& p = *s.params;
  float amount;
  if (s.rateControlled) {
    amount = CurveTable::sample(p.emissionRateCurve, s.ratePosition, 0) * step;
  } else {
    float a = t0, b = t0 + step;
    if (p.playMode == kPlaying) a = std::clamp(a, 0.0f, 1.0f), b = std::clamp(b, 0.0f, 1.0f);
    amount = CurveTable::integrateWrapped(p.emissionRateCurve, a, b, 0);
  }
  amount *= p.emissionScale;
  // A non-finite amount has no integer part to take.
  if (!(amount > 0) || !std::isfinite(amount) || !wasPlaying) return 0;
  // The fraction is carried to the next update so that low rates still emit: a remainder of 0.6
  // and an amount of 1.7 give 2 particles and leave 0.3. The limits below come after this, so
  // particles they cut are dropped, not postponed.
  float acc = s.emissionRemainder + amount;
  float whole = std::trunc(acc);
  s.emissionRemainder = acc - whole;
  // The test keeps the conversion within 32 bits however large the amount is.
  std::int64_t n = whole < 4294967295.0f ? static_cast<std::int64_t>(whole) : 4294967295;
  std::int64_t count = s.particleCount;
  if (count + n > s.maxParticles) n = std::max<std::int64_t>(0, std::int64_t{s.maxParticles} - count);
  std::int64_t room = s.vertexBuffer->freeRecords();
  // The system's old particles are copied into the same buffer, so their places are set aside
  // first: with 100 records free and 90 particles alive, at most 10 are new.
  if (count + n > room) n = std::max<std::int64_t>(0, room - count);
  return static_cast<std::uint32_t>(n);
}

void emitParticles(AnimDirectionalParticleSystem& s, ParticleVertexWriter& writer, const math::Matrix44& emitter,
                   float step, float t1, std::uint32_t count, math::Vector4* follow, Bounds* bounds) {
  const AnimDirectionalParams& p = *s.params;
  float speedBase = CurveTable::sample(p.speedCurve, t1, 0) * p.speedScale;
  math::Vector4 X = row(emitter, 0), Y = row(emitter, 1), Z = row(emitter, 2), T = row(emitter, 3);
  // On the first call there is no earlier position. Taking the present one makes delta zero, so
  // particles are not strewn along a jump from the origin.
  if (!s.emitterSeen) {
    s.emitterSeen = true;
    s.emitterPosition = T;
  }
  math::Vector4 delta = {T.x - s.emitterPosition.x, T.y - s.emitterPosition.y, T.z - s.emitterPosition.z, 0};
  // Stored before the early return for a zero count, so that delta covers one update even when
  // nothing was emitted in between.
  s.emitterPosition = T;
  *follow = {0, 0, 0, 0};
  // The division turns the movement into a velocity. A step near zero, as when paused, would make
  // it huge, so follow stays zero then.
  if (p.followEmitter && std::fabs(step) >= 0.0001f) {
    float k = p.followFactor * (1 / step);
    *follow = {delta.x * k, delta.y * k, delta.z * k, 0};
  }
  if (count == 0) return;
  // Spreads the births over the step: with a step of 0.1 and 4 particles the ages are 0, 0.025,
  // 0.05 and 0.075 seconds.
  float ts = step / static_cast<float>(count);
  math::Vector4 ps = {delta.x / static_cast<float>(count), delta.y / static_cast<float>(count),
                      delta.z / static_cast<float>(count), 0};
  math::Vector4 q = T, o = {0, 0, 0, 0};
  float tau = 0, scale = s.transformScale;
  // Four lanes past the batch are read by the advance.
  alignas(16) ParticleRecord block[kBatch + 4];
  // When n is not a multiple of four, the last group also loads lanes past n. They are masked out
  // later, but have to hold plain numbers while they are computed.
  std::memset(static_cast<void*>(block), 0, sizeof block);
  for (std::uint32_t done = 0; done < count;) {
    std::uint32_t n = std::min(kBatch, count - done);
    for (std::uint32_t k = 0; k < n; ++k) {
      math::Vector4 position, h = Y, l = X, m = Z;
      if (s.shape) {
        float r0 = randomUnit(), r1 = randomUnit(), r2 = randomUnit();
        // The draw still moves the shared generator on, so removing it would change every number
        // that follows.
        randomUnit();  // r3 goes to the fourth lane and is not used
        math::Vector4 a[4];
        s.shape->sample(r0, r1, r2, a);
        math::Vector4 a3 = combine(X, a[3].x, Y, a[3].y, Z, a[3].z);
        position = {a3.x + T.x - o.x, a3.y + T.y - o.y, a3.z + T.z - o.z, 0};
        h = combine(X, a[1].x, Y, a[1].y, Z, a[1].z);
        l = combine(X, a[0].x, Y, a[0].y, Z, a[0].z);
        m = combine(X, a[2].x, Y, a[2].y, Z, a[2].z);
        o = {o.x - ps.x, o.y - ps.y, o.z - ps.z, 0};
      } else {
        // Without a shape the start point steps back along the path with age: for a movement of 4
        // units and 4 particles they start 0, 1, 2 and 3 units behind T.
        position = q;
      }
      float r[8];
      // All eight are drawn whether or not the options below use them, so the number of draws per
      // particle does not depend on the parameters.
      for (float& v : r) v = randomUnit();
      float rotation = -180 + 360 * r[0];
      float phi = (-180 + 360 * r[1]) * kDegrees;
      float theta = 0.5f * p.spreadAngleA + 0.5f * (p.spreadAngleA - p.spreadAngleB) * r[2];
      float spin = p.spinSpeed + p.spinSpeedRandom * r[3];
      if (p.randomSpinDirection && r[4] < 0.5f) spin = -spin;
      float speed = speedBase + p.speedRandom * r[5];
      float lifetime = p.lifetime + p.lifetimeRandom * r[6];
      float sizeMultiplier = p.sizeScaleMin + (p.sizeScaleMax - p.sizeScaleMin) * r[7];
      q = {q.x - ps.x, q.y - ps.y, q.z - ps.z, 0};
      // Spherical coordinates around h: theta is the angle away from h and phi the turn about it.
      // Theta is used as radians, while phi was converted from degrees.
      math::Vector4 d = combine(m, std::sin(theta) * std::cos(phi), l, std::sin(theta) * std::sin(phi), h,
                                std::cos(theta));
      float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // Dividing by the length takes the matrix's scaling out of the direction, so only
      // transformScale affects the speed. A direction of length zero gives a particle at rest
      // instead of a division by zero.
      float f = length > 0 ? speed * scale / length : 0;
      ParticleRecord& rec = block[k];
      rec = {};
      rec.x = position.x, rec.y = position.y, rec.z = position.z, rec.rotation = rotation;
      rec.vx = d.x * f, rec.vy = d.y * f, rec.vz = d.z * f, rec.spin = spin;
      rec.lifetime = lifetime, rec.remaining = lifetime;
      rec.color = p.tintColor;
      rec.sizeMultiplier = sizeMultiplier;
    }
    advanceParticles(s, writer, block, n, tau, ts, *follow, bounds);
    // The next batch goes on where this one's ages ended, so the second starts at 64 * ts.
    tau += static_cast<float>(n) * ts;
    done += n;
  }
}

// Transposes four records into one register per field, computes all lanes, then transposes back
// and stores only the living ones, in their old order and without gaps. The input has to be
// readable up to the next multiple of four records.
void advanceParticles(const AnimDirectionalParticleSystem& s, ParticleVertexWriter& writer,
                      const ParticleRecord* first, std::uint32_t count, float base, float increment,
                      const math::Vector4& follow, Bounds* bounds) {
  const AnimDirectionalParams& p = *s.params;
  const ParticleCurveTable& table = *p.curveTable;
  const F4 zero = _mm_setzero_ps();
  const F4 steps = _mm_set_ps(3, 2, 1, 0);
  // Life fractions from 0 to 1 map to frames 0 to count - 1, so the table must hold at least one
  // frame.
  const F4 last = splat(static_cast<float>(table.count - 1));
  const F4 gravity = splat(p.gravity);
  const F4 ex = splat(follow.x), ey = splat(follow.y), ez = splat(follow.z);
  const std::uint32_t tint = p.tintColor;
  const F4 tintA = splat(static_cast<float>(tint >> 24)), tintR = splat(static_cast<float>(tint >> 16 & 0xFF));
  const F4 tintG = splat(static_cast<float>(tint >> 8 & 0xFF)), tintB = splat(static_cast<float>(tint & 0xFF));
  F4 lo = bounds->min, hi = bounds->max, extent = zero;
  // Starts behind what earlier calls left uncommitted, so several batches and the old run line up
  // as one.
  ParticleRecord* out = writer.current() + writer.pending;
  std::uint32_t written = 0;
  for (std::uint32_t i = 0; i < count; i += 4) {
    const ParticleRecord* r = first + i;
    _mm_prefetch(reinterpret_cast<const char*>(r + 8), _MM_HINT_T0);
    F4 X = _mm_load_ps(&r[0].x), Y = _mm_load_ps(&r[1].x), Z = _mm_load_ps(&r[2].x), ROT = _mm_load_ps(&r[3].x);
    F4 VX = _mm_load_ps(&r[0].vx), VY = _mm_load_ps(&r[1].vx), VZ = _mm_load_ps(&r[2].vx), SPIN = _mm_load_ps(&r[3].vx);
    F4 LIFE = _mm_load_ps(&r[0].lifetime), REM = _mm_load_ps(&r[1].lifetime), SIZE = _mm_load_ps(&r[2].lifetime),
       COL = _mm_load_ps(&r[3].lifetime);
    F4 SM = _mm_load_ps(&r[0].sizeMultiplier), Q1 = _mm_load_ps(&r[1].sizeMultiplier),
       Q2 = _mm_load_ps(&r[2].sizeMultiplier), Q3 = _mm_load_ps(&r[3].sizeMultiplier);
    transpose(X, Y, Z, ROT);
    transpose(VX, VY, VZ, SPIN);
    transpose(LIFE, REM, SIZE, COL);
    transpose(SM, Q1, Q2, Q3);
    // Each lane has its own time. The old run passes increment 0 and the whole step as base, so
    // its lanes are equal.
    F4 t = madd(_mm_add_ps(splat(static_cast<float>(i)), steps), splat(increment), splat(base));
    F4 rem = _mm_sub_ps(REM, t);
    // Switches off lanes past the end: for a count of 6 the second group keeps lanes 0 and 1.
    F4 inRun = _mm_cmplt_ps(_mm_add_ps(splat(static_cast<float>(i)), steps), splat(static_cast<float>(count)));
    F4 alive = _mm_and_ps(_mm_cmpgt_ps(rem, zero), inRun);
    // One minus the remaining share of life, scaled to frames: lifetime 2, remaining 1.5 and 65
    // frames give 0.25 * 64 = 16. The clamp keeps lanes that are dead or rounded inside the table.
    F4 L = _mm_mul_ps(clamp01(_mm_sub_ps(splat(1), _mm_mul_ps(rem, reciprocal(LIFE)))), last);
    alignas(16) float position[4];
    _mm_store_ps(position, L);
    F4 c[4], v[4];
    for (int k = 0; k < 4; ++k) lifeValues(table, position[k], &c[k], &v[k]);
    transpose(c[0], c[1], c[2], c[3]);  // red, green, blue, alpha
    transpose(v[0], v[1], v[2], v[3]);  // size, acceleration
    // The speed along the direction of travel changes by the acceleration; a
    // zero speed (NaN from the estimate) gains none.
    F4 len2 = madd(VX, VX, madd(VY, VY, _mm_mul_ps(VZ, VZ)));
    F4 inv = reciprocalSqrt(len2);
    // The new speed over the old: speed 4, acceleration 2 and t 0.5 give 5 / 4 = 1.25. A strong
    // enough braking makes the factor negative and turns the particle round.
    F4 k = _mm_mul_ps(madd(v[1], t, _mm_mul_ps(len2, inv)), inv);
    k = _mm_and_ps(k, _mm_and_ps(ordered(k), _mm_cmpgt_ps(len2, zero)));
    F4 vx = _mm_mul_ps(VX, k), vy = _mm_sub_ps(_mm_mul_ps(VY, k), _mm_mul_ps(gravity, t)), vz = _mm_mul_ps(VZ, k);
    // The position uses the velocity just updated. The follow share moves the particle but is not
    // stored in its velocity, so it does not build up over frames.
    F4 x = madd(_mm_add_ps(vx, ex), t, X), y = madd(_mm_add_ps(vy, ey), t, Y), z = madd(_mm_add_ps(vz, ez), t, Z);
    F4 rot = madd(SPIN, t, ROT);
    // Computed from the tint and the curves, not from the stored colour, so truncation does not
    // add up from frame to frame. A tint byte of 200 at curve value 0.5 gives 100.
    I4 colour = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(truncatePositive(_mm_mul_ps(c[3], tintA)), 24),
                     _mm_slli_epi32(truncatePositive(_mm_mul_ps(c[0], tintR)), 16)),
        _mm_or_si128(_mm_slli_epi32(truncatePositive(_mm_mul_ps(c[1], tintG)), 8),
                     truncatePositive(_mm_mul_ps(c[2], tintB))));
    F4 size = v[0];
    // Dead lanes and lanes past the run count as zero, or their sizes would swell the box.
    extent = _mm_max_ps(extent, select(alive, _mm_mul_ps(size, SM), zero));
    F4 col = _mm_castsi128_ps(colour);
    // Back to records: the transposes give each lane's four quads.
    F4 o0 = x, o1 = y, o2 = z, o3 = rot;
    transpose(o0, o1, o2, o3);
    F4 w0 = vx, w1 = vy, w2 = vz, w3 = SPIN;
    transpose(w0, w1, w2, w3);
    F4 l0 = LIFE, l1 = rem, l2 = size, l3 = col;
    transpose(l0, l1, l2, l3);
    F4 s0 = SM, s1 = Q1, s2 = Q2, s3 = Q3;
    transpose(s0, s1, s2, s3);
    const F4 quads[4][4] = {{o0, w0, l0, s0}, {o1, w1, l1, s1}, {o2, w2, l2, s2}, {o3, w3, l3, s3}};
    int mask = _mm_movemask_ps(alive);
    for (int lane = 0; lane < 4; ++lane) {
      if (!(mask >> lane & 1)) continue;
      // The position quad's xyz lanes widen the box.
      lo = _mm_min_ps(lo, quads[lane][0]);
      hi = _mm_max_ps(hi, quads[lane][0]);
      float* dst = &out[written].x;
      for (int q = 0; q < 4; ++q) _mm_store_ps(dst + 4 * q, quads[lane][q]);
      ++written;
    }
  }
  // Only counted here: committing would move the write pointer while the system is still adding to
  // its run.
  writer.pending += written;
  // Half the longer side of the largest living quad: extent 3, transformScale 1 and a quad of 2 by
  // 1 give 3. The margin is added on top of those from earlier calls. If nothing lived, the box
  // stays as it came in.
  float e = horizontalMax(extent) * s.transformScale * std::max(p.quadWidth, p.quadHeight) * 0.5f;
  bounds->min = _mm_sub_ps(lo, splat(e));
  bounds->max = _mm_add_ps(hi, splat(e));
}

}  // namespace part
