/*
 * Stores key curves as a record plus an untyped run of keys, and evaluates, edits, measures and
 * bakes them. The kind fixes the key size and the byte offsets, so key fields are read through
 * keyBytes with the record's keySize. evaluate sends time-ordered kinds through findSegment, then
 * to inSegment or, outside the keys, to beyondEnd; two-dimensional Bezier curves are instead
 * solved for the parameter at which their x coordinate matches. Failures travel as a Result
 * without a value until evaluate turns them into 0 and a cleared flag. The segment cache is the
 * one field that evaluation writes.
 */
#include "math/curve/curve.h"

#include <cmath>
#include <cstring>

#include "datacompile/block/block.h"
#include "math/scalar/scalar.h"

namespace curve {

namespace {

// Serves both as the shortest time span that is divided by and as the distance at which x counts
// as lying on a key.
constexpr float kTimeEpsilon = 1e-6f;
// Where the polynomial's extension takes its slope, as a share of the end segment.
constexpr float kSlopeStep = 0.001f;
constexpr int kChordsPerSegment = 10;
constexpr std::uint32_t kValueOffset = 8;

// For 0x421 this gives 4, and dimension gives 2.
std::uint32_t interpolation(std::uint32_t kind) { return kind >> 8; }
std::uint32_t dimension(std::uint32_t kind) { return (kind >> 4) & 0xF; }

// Keys that start right after the record share its block, so they must not be freed or reallocated
// on their own.
bool keysInline(const Curve* c) { return c->keys == static_cast<const void*>(c + 1); }

void freeKeys(Curve* c) {
  if (c->keys && !keysInline(c)) datacompile::freeBlock(c->keys);
  c->keys = nullptr;
}

std::uint8_t* keyBytes(const Curve* c, std::uint32_t i) { return static_cast<std::uint8_t*>(c->keys) + i * c->keySize; }
std::int32_t segmentTypeOf(const Curve* c, std::uint32_t i) {
  std::int32_t type;
  std::memcpy(&type, keyBytes(c, i), sizeof type);
  return type;
}
float floatAt(const Curve* c, std::uint32_t i, std::uint32_t offset) {
  float v;
  std::memcpy(&v, keyBytes(c, i) + offset, sizeof v);
  return v;
}
float timeOf(const Curve* c, std::uint32_t i) { return floatAt(c, i, 4); }
float valueOf(const Curve* c, std::uint32_t i) { return floatAt(c, i, kValueOffset); }
float inTangentOf(const Curve* c, std::uint32_t i) { return floatAt(c, i, 12); }
float outTangentOf(const Curve* c, std::uint32_t i) { return floatAt(c, i, 16); }

// What an evaluation gives: a value, or none.
struct Result {
  float value = 0.0f;
  bool ok = false;
};
Result value(float v) { return Result{v, true}; }
constexpr Result kNoValue{};

float lerp(float a, float b, float u) { return a + (b - a) * u; }

// The kinds whose insertion place insertKey finds by time. kLinear2 and kLinear3 belong here
// although evaluate gives no value for them.
bool timedKind(std::uint32_t kind) {
  switch (kind) {
    case kStep: case kLinear: case kLinear2: case kLinear3: case kHermite: case kPolynomial: return true;
    default: return false;
  }
}

// The polynomial through every key, in double precision; none when two keys share a time.
Result polynomial(const Curve* c, float x) {
  // Lagrange form: each key's value is weighted by a product that is 1 at its own time and 0 at
  // the other keys. For keys (0, 0), (1, 1), (2, 4) and x = 3 the terms are 0, -3 and 12, so the
  // sum is 9.
  double sum = 0.0;
  for (std::uint32_t k = 0; k < c->keyCount; ++k) {
    double tk = timeOf(c, k), product = valueOf(c, k);
    for (std::uint32_t j = 0; j < c->keyCount; ++j) {
      if (j == k) continue;
      double tj = timeOf(c, j);
      if (tk == tj) return kNoValue;
      product *= (static_cast<double>(x) - tj) / (tk - tj);
    }
    sum += product;
  }
  return value(static_cast<float>(sum));
}

// Needs i + 1 < keyCount. The step kind is tested before the segment type, so a line segment does
// not change it, while it does override the Hermite and polynomial forms.
Result inSegment(const Curve* c, std::uint32_t i, float x) {
  float ta = timeOf(c, i), tb = timeOf(c, i + 1), va = valueOf(c, i), vb = valueOf(c, i + 1);
  float span = tb - ta;
  if (c->kind == kStep) return value(va);
  if (c->kind == kLinear || segmentTypeOf(c, i) == kSegmentLine)
    return value(span < kTimeEpsilon ? va : lerp(va, vb, (x - ta) / span));
  if (c->kind == kHermite) {
    if (span < kTimeEpsilon) return value((va + vb) * 0.5f);
    float u = (x - ta) / span, u2 = u * u, u3 = u2 * u;
    // Tangents are slopes per unit of time, hence the factor span. With keys at times 0 and 2,
    // values 0 and 1, out tangent 1 and in tangent 0, x = 1 gives u = 0.5 and 0.5 + 0.125 * 2 * 1
    // = 0.75.
    return value((2 * u3 - 3 * u2 + 1) * va + (-2 * u3 + 3 * u2) * vb + (u3 - 2 * u2 + u) * span * outTangentOf(c, i) +
                 (u3 - u2) * span * inTangentOf(c, i + 1));
  }
  // On a key the stored value is returned directly, without the rounding of the full polynomial.
  if (std::fabs(x - ta) < kTimeEpsilon) return value(va);
  if (std::fabs(x - tb) < kTimeEpsilon) return value(vb);
  return polynomial(c, x);
}

// The straight line through key k and the curve's value a small step into its
// end segment towards n, continued to x. The step is taken in that segment
// itself, so keys out of order cannot send it back here.
Result polynomialTangent(const Curve* c, std::uint32_t k, std::uint32_t n, float x) {
  float tk = timeOf(c, k), probe = tk + kSlopeStep * (timeOf(c, n) - tk);
  // Equal key times, or a step lost in float rounding, leave no distance to divide by, so the
  // key's value is held.
  if (probe == tk) return value(valueOf(c, k));
  // A segment is named by its lower index, which is k at the front of the curve and n at the back.
  Result near = inSegment(c, k < n ? k : n, probe);
  if (!near.ok) return kNoValue;
  return value(valueOf(c, k) + (x - tk) * (near.value - valueOf(c, k)) / (probe - tk));
}

// Beyond the end key k, whose neighbour is n; the curve has at least one key.
Result extend(Curve* c, std::uint32_t k, std::uint32_t n, float x) {
  float vk = valueOf(c, k);
  if (c->keyCount == 1 || c->kind == kStep) return value(vk);
  float tk = timeOf(c, k), tn = timeOf(c, n);
  switch (c->kind) {
    case kLinear:
      if (std::fabs(tk - tn) < kTimeEpsilon) return value(vk);
      // Continues the line through the two end keys: with (1, 3) before a last key (2, 4), x = 5
      // gives 4 + 3 * 1 / 1 = 7.
      return value(vk + (x - tk) * (vk - valueOf(c, n)) / (tk - tn));
    // The in tangent serves at both ends. After the last key it is the slope with which the final
    // Hermite segment arrives, so the curve goes on without a kink.
    case kHermite: return value(vk + (x - tk) * inTangentOf(c, k));
    default: return polynomialTangent(c, k, n, x);
  }
}

Result repeat(Curve* c, float x) {
  std::uint32_t n = c->keyCount;
  float wrapped = math::wrapToRange(x, timeOf(c, 0), timeOf(c, n - 1));
  std::int32_t s = findSegment(c, wrapped);
  if (s == kBeforeFirst) s = 0;
  // A wrapped x can land on the last key's time, which findSegment reports as past the end; the
  // final segment covers it. beyondEnd has already ruled out curves with fewer than two keys.
  if (s == kAtOrAfterLast) s = static_cast<std::int32_t>(n) - 2;
  if (s < 0) return kNoValue;
  return inSegment(c, static_cast<std::uint32_t>(s), wrapped);
}

Result beyondEnd(Curve* c, std::int32_t behaviour, std::uint32_t k, std::uint32_t n, float x) {
  if (behaviour == kHold) return value(valueOf(c, k));
  if (behaviour == kExtend) return extend(c, k, n, x);
  if (c->keyCount <= 1) return value(valueOf(c, k));
  return repeat(c, x);
}

Result evaluateTimed(Curve* c, float x) {
  std::int32_t s = findSegment(c, x);
  // With no keys this wraps around, but findSegment then returns kNoKeys and last is not used.
  std::uint32_t last = c->keyCount - 1;
  switch (s) {
    case kNoKeys: case kNoSegment: return kNoValue;
    case kBeforeFirst: return beyondEnd(c, c->pre, 0, last > 0 ? 1 : 0, x);
    case kAtOrAfterLast: return beyondEnd(c, c->post, last, last > 0 ? last - 1 : 0, x);
    default: return inSegment(c, static_cast<std::uint32_t>(s), x);
  }
}

// Points into the curve's own key block, so it must not be kept across a call that moves or frees
// the keys.
struct Controls {
  const float* p[4];
};
// Reads keys i and i + 1, so the caller must make sure that both exist.
Controls controlsOf(const Curve* c, std::uint32_t i) {
  std::uint8_t* a = keyBytes(c, i);
  std::uint8_t* b = keyBytes(c, i + 1);
  return Controls{{reinterpret_cast<const float*>(a + kValueOffset), getOutTangent(c->kind, a),
                   getInTangent(c->kind, b), reinterpret_cast<const float*>(b + kValueOffset)}};
}

float bezier(const Controls& k, int d, float t) {
  float s = 1.0f - t;
  return s * s * s * k.p[0][d] + 3 * s * s * t * k.p[1][d] + 3 * s * t * t * k.p[2][d] + t * t * t * k.p[3][d];
}

// The root in [0, 1] of b t^2 + c t + d = 0, stably for b near 0 (the x of a
// segment whose handles lie at thirds is linear).
float quadraticRoot(double b, double c, double d) {
  double disc = c * c - 4 * b * d;
  // Giving the square root the sign of c makes the two terms add up instead of cancelling. With b
  // = 0, c = 3, d = -1.5, q is -3 and d / q gives the root 0.5; the other root is set to -1,
  // outside the accepted range.
  double q = -0.5 * (c + std::copysign(std::sqrt(disc > 0 ? disc : 0), c));
  double roots[2] = {q != 0 ? d / q : 0.0, b != 0 ? q / b : -1.0};
  for (double r : roots)
    if (r >= -1e-4 && r <= 1 + 1e-4) return static_cast<float>(r < 0 ? 0 : r > 1 ? 1 : r);
  return 0.0f;
}

// Newton steps on the segment's own cubic from the solver's root, kept inside
// the bracket [0, 1] by bisection: in float the solver loses the root when a is
// small against b (a nearly quadratic x(t)).
float polishRoot(double a, double b, double c, double d, float start) {
  auto f = [&](double t) { return ((a * t + b) * t + c) * t + d; };
  double lo = 0, hi = 1, flo = f(lo), fhi = f(hi);
  if (flo > 0 || fhi < 0 || flo == fhi) return start;  // not bracketed: x(t) not rising over the segment
  double t = start;
  for (int i = 0; i < 30; ++i) {
    double ft = f(t);
    if (ft == 0) break;
    (ft < 0 ? lo : hi) = t;
    double slope = (3 * a * t + 2 * b) * t + c;
    // A zero slope yields lo - 1, which lies outside the bracket and so forces the bisection
    // below.
    double next = slope != 0 ? t - ft / slope : lo - 1;
    // Written as a negated test so that a NaN step also falls back to the midpoint.
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::fabs(next - t) < 1e-9) {
      t = next;
      break;
    }
    t = next;
  }
  return static_cast<float>(t);
}

// y at x of a curve through two-dimensional points.
Result evaluateBezierY(const Curve* c, float x) {
  std::uint32_t n = c->keyCount;
  if (n == 0) return kNoValue;
  // The search runs on the points' x coordinates; the key times play no part here.
  float firstX = floatAt(c, 0, kValueOffset), lastX = floatAt(c, n - 1, kValueOffset);
  // Outside the x range the end point's y is held, whatever pre and post say.
  if (x < firstX || std::fabs(x - firstX) < kTimeEpsilon) return value(floatAt(c, 0, kValueOffset + 4));
  if (x > lastX || std::fabs(x - lastX) < kTimeEpsilon) return value(floatAt(c, n - 1, kValueOffset + 4));
  if (n < 2) return kNoValue;
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    // Each range is widened a little so that rounding at a joint cannot leave x between two
    // segments; the first match wins. A NaN x matches none and gives no value.
    if (!(floatAt(c, i, kValueOffset) - kTimeEpsilon <= x && x <= floatAt(c, i + 1, kValueOffset) + kTimeEpsilon))
      continue;
    Controls k = controlsOf(c, i);
    // Coefficients of x(t) - x = 0 in powers of t. Control points with x at 0, 1, 2, 3 give a = 0,
    // b = 0, cc = 3, and for x = 1.5, d = -1.5, so t is 0.5.
    float a = k.p[3][0] - 3 * k.p[2][0] + 3 * k.p[1][0] - k.p[0][0];
    float b = 3 * k.p[2][0] - 6 * k.p[1][0] + 3 * k.p[0][0];
    float cc = 3 * k.p[1][0] - 3 * k.p[0][0];
    float d = k.p[0][0] - x;
    float t = std::fabs(a) < 0.001f ? quadraticRoot(b, cc, d) : math::solveCubicReal(a, b, cc, d);
    return value(bezier(k, 1, polishRoot(a, b, cc, d, t)));
  }
  return kNoValue;
}

// Copies count keys into a fresh block; null when refused.
void* copyKeys(const Curve* c, std::uint32_t count) {
  // count must be at least the curve's keyCount, since all existing keys are copied. insertKey
  // asks for one more, which leaves a free slot at the end.
  void* block = datacompile::allocZeroed(count, c->keySize);
  if (block && c->keys && c->keyCount) std::memcpy(block, c->keys, std::size_t{c->keyCount} * c->keySize);
  return block;
}

}  // namespace

std::uint32_t keySizeOf(std::uint32_t kind) {
  switch (kind) {
    case kRaw: return 4;
    case kStep: case kLinear: case kPolynomial: return sizeof(Key);
    case kLinear2: return 16;
    case kLinear3: return 20;
    case kHermite: return sizeof(HermiteKey);
    case kBezier2: return sizeof(BezierKey2);
    case kBezier3: return sizeof(BezierKey3);
    default: return 0;
  }
}

bool isKnownKind(std::uint32_t kind) { return kind == kNone || keySizeOf(kind) != 0; }

Curve* create(std::uint32_t kind, std::int32_t pre, std::int32_t post) {
  if (!isKnownKind(kind)) return nullptr;
  auto* c = static_cast<Curve*>(datacompile::allocZeroed(1, sizeof(Curve)));
  if (!c) return nullptr;
  c->kind = kind;
  c->pre = pre;
  c->post = post;
  c->keySize = keySizeOf(kind);
  return c;
}

// The keys go first, because finding out whether they are inline needs the record. Inline keys are
// released with the record's block.
void destroy(Curve* curve) {
  if (!curve) return;
  freeKeys(curve);
  datacompile::freeBlock(curve);
}

bool resizeKeys(Curve* curve, std::uint32_t count) {
  if (!curve) return false;
  // The old keys are gone before the new block is requested, so a refusal leaves an empty curve
  // and not the former one. Key pointers handed out earlier end here.
  freeKeys(curve);
  curve->keys = datacompile::allocZeroed(count, curve->keySize);
  curve->keyCount = curve->keys ? count : 0;
  curve->segmentCache = 0;
  return curve->keys != nullptr;
}

Curve* clone(const Curve* curve) {
  if (!curve) return nullptr;
  auto* c = static_cast<Curve*>(datacompile::allocZeroed(1, sizeof(Curve)));
  if (!c) return nullptr;
  *c = *curve;
  // Replaces the pointer just copied from the source, so the two curves do not share keys. Inline
  // keys become a separate block in the clone.
  c->keys = copyKeys(curve, curve->keyCount);
  if (!c->keys) {
    datacompile::freeBlock(c);
    return nullptr;
  }
  return c;
}

// Needs keys sorted by time. The cache speeds up lookups that move forward: the scan starts at the
// segment found last when x lies beyond its start, otherwise at 0.
std::int32_t findSegment(Curve* curve, float x) {
  std::uint32_t n = curve->keyCount;
  if (n == 0) return kNoKeys;
  if (x < timeOf(curve, 0)) return kBeforeFirst;
  if (x >= timeOf(curve, n - 1)) return kAtOrAfterLast;
  std::int32_t& cache = curve->segmentCache;
  // insertKey and removeKey leave the cache alone, so it may point past the end by now; it is only
  // a hint and is checked here.
  if (cache < 0 || static_cast<std::uint32_t>(cache) > n - 1) cache = 0;
  std::uint32_t start = x > timeOf(curve, static_cast<std::uint32_t>(cache)) ? static_cast<std::uint32_t>(cache) : 0;
  for (std::uint32_t i = start; i + 1 < n; ++i)
    if (x < timeOf(curve, i + 1)) return cache = static_cast<std::int32_t>(i);
  // Reached by a NaN x, for which each comparison above is false.
  return kNoSegment;
}

void* keyAt(const Curve* curve, std::uint32_t index) {
  return curve && index < curve->keyCount ? keyBytes(curve, index) : nullptr;
}

std::int32_t insertKey(Curve* curve, const void* key, std::int32_t index) {
  if (!curve || !key || curve->keySize == 0) return -1;
  std::int32_t n = static_cast<std::int32_t>(curve->keyCount);
  if (timedKind(curve->kind)) {
    float time;
    std::memcpy(&time, static_cast<const std::uint8_t*>(key) + 4, sizeof time);
    std::int32_t s = n == 0 ? kBeforeFirst : findSegment(curve, time);
    if (s == kNoSegment) return -1;
    // A key goes after those with the same time: adding time 1 to times 0, 1, 2 finds segment 1
    // and inserts at index 2.
    index = s == kBeforeFirst ? 0 : s == kAtOrAfterLast ? n : s + 1;
  } else if (interpolation(curve->kind) != 4 || index < 0 || index > n) {
    return -1;
  }
  std::size_t size = curve->keySize, bytes = std::size_t(n + 1) * size;
  // Inline keys cannot be resized in place, so they are copied to a block of their own. Pointers
  // from keyAt may be stale after either path.
  void* block = keysInline(curve) ? copyKeys(curve, static_cast<std::uint32_t>(n + 1))
                                  : datacompile::reallocBlock(curve->keys, bytes);
  if (!block) return -1;
  curve->keys = block;
  std::uint8_t* at = keyBytes(curve, static_cast<std::uint32_t>(index));
  // Shifts the keys from index on up by one slot; the ranges overlap, hence memmove. The count is
  // raised only once the new key is in place.
  std::memmove(at + size, at, std::size_t(n - index) * size);
  std::memcpy(at, key, size);
  curve->keyCount = static_cast<std::uint32_t>(n + 1);
  return index;
}

void removeKey(Curve* curve, std::int32_t index) {
  if (!curve || index < 0 || static_cast<std::uint32_t>(index) >= curve->keyCount) return;
  std::uint8_t* at = keyBytes(curve, static_cast<std::uint32_t>(index));
  // Closes the gap over the removed key. The block keeps its size, and pointers to later keys now
  // see their successors.
  std::memmove(at, at + curve->keySize, (curve->keyCount - 1 - static_cast<std::uint32_t>(index)) * curve->keySize);
  --curve->keyCount;
}

float* getInTangent(std::uint32_t kind, void* key) {
  if (interpolation(kind) != 4 || !key) return nullptr;
  std::uint32_t d = dimension(kind);
  // The handles follow type, time and point: 8 + 2 * 4 = 16 in two dimensions, 8 + 3 * 4 = 20 in
  // three. The out handle lies one point further, at 24 or 32.
  if (d == 2) return reinterpret_cast<float*>(static_cast<std::uint8_t*>(key) + 16);
  if (d == 3) return reinterpret_cast<float*>(static_cast<std::uint8_t*>(key) + 20);
  return nullptr;
}

float* getOutTangent(std::uint32_t kind, void* key) {
  if (interpolation(kind) != 4 || !key) return nullptr;
  std::uint32_t d = dimension(kind);
  if (d == 2) return reinterpret_cast<float*>(static_cast<std::uint8_t*>(key) + 24);
  if (d == 3) return reinterpret_cast<float*>(static_cast<std::uint8_t*>(key) + 32);
  return nullptr;
}

// The curve is not const because findSegment updates its cache, so evaluating one curve from two
// threads writes shared state. Kinds absent from the switch yield 0 with the flag cleared.
float evaluate(Curve* curve, float x, int* flag) {
  Result r;
  if (curve) {
    switch (curve->kind) {
      case kStep: case kLinear: case kHermite: case kPolynomial: r = evaluateTimed(curve, x); break;
      case kBezier2: r = evaluateBezierY(curve, x); break;
      default: break;
    }
  }
  if (flag) *flag = r.ok ? 1 : 0;
  return r.ok ? r.value : 0.0f;
}

// Each output needs room for as many floats as the kind has dimensions. A refused call leaves the
// outputs untouched, which is why length and bake pass zeroed buffers. Derivatives are taken by t,
// not by key time.
void evaluateBezierSegment(const Curve* curve, std::int32_t segment, float t, float* point, float* firstDerivative,
                           float* secondDerivative) {
  if (!curve || (curve->kind != kBezier2 && curve->kind != kBezier3)) return;
  if (segment < 0 || static_cast<std::uint32_t>(segment) + 1 >= curve->keyCount) return;
  std::uint32_t i = static_cast<std::uint32_t>(segment);
  std::int32_t type = segmentTypeOf(curve, i);
  if (type != kSegmentCurve && type != kSegmentLine) return;
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  float s = 1.0f - t;
  Controls k = controlsOf(curve, i);
  int dims = static_cast<int>(dimension(curve->kind));
  for (int d = 0; d < dims; ++d) {
    float p0 = k.p[0][d], p1 = k.p[1][d], p2 = k.p[2][d], p3 = k.p[3][d];
    if (type == kSegmentLine) {
      if (point) point[d] = p0 + (p3 - p0) * t;
      if (firstDerivative) firstDerivative[d] = p3 - p0;
      if (secondDerivative) secondDerivative[d] = 0.0f;
      continue;
    }
    if (point) point[d] = bezier(k, d, t);
    if (firstDerivative)
      firstDerivative[d] = -3 * s * s * p0 + 3 * (3 * t - 1) * (t - 1) * p1 + 3 * (2 - 3 * t) * t * p2 + 3 * t * t * p3;
    if (secondDerivative)
      secondDerivative[d] = 6 * s * p0 + 6 * (3 * t - 2) * p1 + 6 * (1 - 3 * t) * p2 + 6 * t * p3;
  }
}

float length(const Curve* curve, std::int32_t firstSegment, std::int32_t endSegment) {
  if (!curve || curve->keyCount < 2) return 0.0f;
  std::int32_t first = firstSegment < 0 ? 0 : firstSegment;
  // The last segment starts at the key before the last, so four keys allow an end of at most 3.
  std::int32_t end = endSegment > static_cast<std::int32_t>(curve->keyCount) - 1
                         ? static_cast<std::int32_t>(curve->keyCount) - 1
                         : endSegment;
  int dims = static_cast<int>(dimension(curve->kind));
  float total = 0.0f;
  if (interpolation(curve->kind) == 2) {
    for (std::int32_t i = first; i < end; ++i) {
      float sq = 0.0f;
      for (int d = 0; d < dims; ++d) {
        // Distance is measured between the key values alone; time does not count.
        float delta = floatAt(curve, static_cast<std::uint32_t>(i) + 1, kValueOffset + 4 * d) -
                      floatAt(curve, static_cast<std::uint32_t>(i), kValueOffset + 4 * d);
        sq += delta * delta;
      }
      total += std::sqrt(sq);
    }
  } else if (interpolation(curve->kind) == 4) {
    for (std::int32_t i = first; i < end; ++i) {
      float previous[3] = {}, next[3] = {};
      evaluateBezierSegment(curve, i, 0.0f, previous, nullptr, nullptr);
      // Sums ten straight chords per segment, which approaches the arc length from below; a line
      // segment comes out exact apart from rounding.
      for (int j = 1; j <= kChordsPerSegment; ++j) {
        evaluateBezierSegment(curve, i, static_cast<float>(j) / kChordsPerSegment, next, nullptr, nullptr);
        float sq = 0.0f;
        for (int d = 0; d < dims; ++d) sq += (next[d] - previous[d]) * (next[d] - previous[d]);
        total += std::sqrt(sq);
        std::memcpy(previous, next, sizeof previous);
      }
    }
  }
  return total;
}

Curve* bake(const Curve* curve, std::int32_t samples) {
  if (!curve || samples <= 0) return nullptr;
  // Swaps the interpolation digit for linear and keeps the others: 0x421 becomes 0x221.
  Curve* out = create((curve->kind & ~0xF00u) | 0x200u, curve->pre, curve->post);
  if (!out) return nullptr;
  std::uint32_t n = curve->keyCount;
  // Returned empty here, since n - 1 below would wrap around.
  if (n == 0) return out;
  // Neighbouring segments share their joint: 3 keys at 4 samples give 4 * 2 + 1 = 9 keys, not 10.
  std::uint32_t count = static_cast<std::uint32_t>(samples) * (n - 1) + 1;
  if (!resizeKeys(out, count)) {
    destroy(out);
    return nullptr;
  }
  int dims = static_cast<int>(dimension(curve->kind));
  auto setKey = [&](std::uint32_t k, const float* values) {
    // The baked curve is timed by key index, so each source segment spans samples units of time.
    float time = static_cast<float>(k);
    std::memcpy(keyBytes(out, k) + 4, &time, sizeof time);
    std::memcpy(keyBytes(out, k) + kValueOffset, values, sizeof(float) * static_cast<std::size_t>(dims));
  };
  for (std::uint32_t i = 0; i + 1 < n; ++i)
    for (std::int32_t j = 0; j < samples; ++j) {
      float point[3] = {};
      evaluateBezierSegment(curve, static_cast<std::int32_t>(i), static_cast<float>(j) / static_cast<float>(samples),
                            point, nullptr, nullptr);
      setKey(i * static_cast<std::uint32_t>(samples) + static_cast<std::uint32_t>(j), point);
    }
  float last[3] = {};
  // Guards the read for keys too small to hold a value at that offset, such as the 4-byte kRaw
  // keys.
  if (curve->keySize >= kValueOffset + sizeof(float) * static_cast<std::size_t>(dims))
    std::memcpy(last, keyBytes(curve, n - 1) + kValueOffset, sizeof(float) * static_cast<std::size_t>(dims));
  setKey(count - 1, last);
  return out;
}

}  // namespace curve
