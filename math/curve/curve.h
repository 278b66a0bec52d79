#pragma once

#include <cstdint>

// Key curves: a float parameter mapped to a value through a sorted run of
// keys. A kind's hexadecimal digits are interpolation, dimension, 1. Every key
// starts with its segment type (1: a straight line to the next key whatever
// the interpolation) and its time; the values follow.
namespace curve {

enum Kind : std::uint32_t {
  kNone = 0x000,
  kRaw = 0x011,
  kStep = 0x111,
  kLinear = 0x211,
  kLinear2 = 0x221,
  kLinear3 = 0x231,
  kHermite = 0x311,
  kBezier2 = 0x421,
  kBezier3 = 0x431,
  kPolynomial = 0x511,
};

// What a curve gives before its first and after its last key; any other value repeats.
enum Behaviour : std::int32_t { kHold = 0, kExtend = 1, kRepeat = 2 };

// Segment types.
inline constexpr std::int32_t kSegmentCurve = 0;
inline constexpr std::int32_t kSegmentLine = 1;

// The record, also as scene files hold it (there, keys is a position in the
// section until imported).
struct Curve {
  std::uint32_t kind;
  std::int32_t pre;
  std::int32_t post;
  std::uint32_t keyCount;
  std::uint32_t keySize;
  void* keys;  // may lie directly after the record
  std::int32_t segmentCache;
};

struct Key {
  std::int32_t segmentType;
  float time;
  float value;
};
struct HermiteKey {
  std::int32_t segmentType;
  float time;
  float value;
  float inTangent;
  float outTangent;
};
// The tangents of a Bezier key are handle points, used as control points.
struct BezierKey2 {
  std::int32_t segmentType;
  float time;
  float point[2];
  float inTangent[2];
  float outTangent[2];
};
struct BezierKey3 {
  std::int32_t segmentType;
  float time;
  float point[3];
  float inTangent[3];
  float outTangent[3];
};

// Bytes per key of a kind; 0 for a kind outside the table (and for kNone).
std::uint32_t keySizeOf(std::uint32_t kind);
bool isKnownKind(std::uint32_t kind);

// Blocks come from the system default pool; null when one cannot be had or
// for a kind outside the table.
Curve* create(std::uint32_t kind, std::int32_t pre, std::int32_t post);
void destroy(Curve* curve);
// count zeroed keys in place of the old ones; false (count 0) when refused.
bool resizeKeys(Curve* curve, std::uint32_t count);
Curve* clone(const Curve* curve);

// The segment i with time(i) <= x < time(i + 1); negative when none.
inline constexpr std::int32_t kNoKeys = -4;
inline constexpr std::int32_t kBeforeFirst = -3;
inline constexpr std::int32_t kAtOrAfterLast = -2;
inline constexpr std::int32_t kNoSegment = -1;
std::int32_t findSegment(Curve* curve, float x);

// The index the copy of the key went to, or -1 when nothing was inserted.
// Kinds ordered by time place the key by it (the index is not used); the
// Bezier kinds take the index, 0 to the key count.
std::int32_t insertKey(Curve* curve, const void* key, std::int32_t index);
void removeKey(Curve* curve, std::int32_t index);
void* keyAt(const Curve* curve, std::uint32_t index);

// The handle points of a Bezier key; null for other kinds.
float* getInTangent(std::uint32_t kind, void* key);
float* getOutTangent(std::uint32_t kind, void* key);

// The curve's value at x; flag (may be null) says whether there was one.
float evaluate(Curve* curve, float x, int* flag = nullptr);
// Point and derivatives of a Bezier segment at t clamped to [0, 1]; each output may be null.
void evaluateBezierSegment(const Curve* curve, std::int32_t segment, float t, float* point, float* firstDerivative,
                           float* secondDerivative);
// Over the segments first up to but not including end.
float length(const Curve* curve, std::int32_t firstSegment, std::int32_t endSegment);
// A linear curve of the same dimension through samples points per segment.
Curve* bake(const Curve* curve, std::int32_t samples);

}  // namespace curve
