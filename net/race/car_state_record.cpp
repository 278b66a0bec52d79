/*
 * Turns a car's pose, velocities and controls into small integers and back, and lays those out as
 * the packet's bytes. A sender fills a record through setTransform, packVector, lifeByte and
 * steeringByte, then calls write; a receiver calls read, then transform and unpackVector. Packing
 * truncates towards zero, so a round trip can give back a slightly smaller magnitude. Position,
 * vector length, life and steering are clamped to their ranges first.
 */
#include "net/race/car_state_record.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "math/types/quaternion.h"

namespace rk7net {

namespace {

constexpr float kRotationScale = 511.0f;
constexpr std::uint32_t kComponentBits = 10;
constexpr std::uint32_t kComponentMask = (1u << kComponentBits) - 1;
constexpr float kLengthScale = 65535.0f;
constexpr float kDirectionXScale = 127.0f;
constexpr float kDirectionYScale = 63.0f;
constexpr std::uint16_t kNegativeZ = 0x8000;
constexpr float kSteeringScale = 127.0f;
constexpr float kLifeCap = 240.0f;
constexpr float kIdentityTolerance = 0.001f;

constexpr math::Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The n-bit two's-complement number in the low bits.
std::int32_t signExtend(std::uint32_t value, std::uint32_t bits) {
  // Flipping the sign bit and subtracting its weight extends the number: 10-bit 0x3FF becomes
  // 0x1FF, and 511 - 512 = -1.
  std::uint32_t sign = 1u << (bits - 1);
  value &= (1u << bits) - 1;
  return static_cast<std::int32_t>(value ^ sign) - static_cast<std::int32_t>(sign);
}

float component(const math::Vector4& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w; }

void put16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(v >> (8 * k));
}
std::uint16_t get16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t get32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void putVector(std::uint8_t* at, const PackedVector& v) {
  put16(at, v.length);
  put16(at + 2, v.direction);
}
PackedVector getVector(const std::uint8_t* at) { return {get16(at), get16(at + 2)}; }

}  // namespace

std::uint32_t packRotation(const math::Vector4& xyzw) {
  math::Vector4 q = xyzw;
  int largest = 0;
  for (int i = 1; i < 4; ++i)
    if (component(q, i) > component(q, largest)) largest = i;
  // The comparison above is signed, so the chosen component is negative only when all four are. q
  // and -q are the same rotation, so negating makes the dropped component positive, and
  // unpackRotation can take the positive root. The identity (0, 0, 0, 1) drops w and packs to
  // 0xC0000000.
  if (component(q, largest) < 0) q = {-q.x, -q.y, -q.z, -q.w};
  std::uint32_t packed = 0, shift = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == largest) continue;
    auto c = static_cast<std::int32_t>(component(q, i) * kRotationScale);
    packed |= (static_cast<std::uint32_t>(c) & kComponentMask) << shift;
    shift += kComponentBits;
  }
  return packed | static_cast<std::uint32_t>(largest) << 30;
}

math::Vector4 unpackRotation(std::uint32_t rotation) {
  auto missing = static_cast<int>(rotation >> 30);
  float c[4] = {};
  float squares = 0;
  std::uint32_t shift = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == missing) continue;
    c[i] = static_cast<float>(signExtend(rotation >> shift, kComponentBits)) / kRotationScale;
    squares += c[i] * c[i];
    shift += kComponentBits;
  }
  float rest = 1.0f - squares;
  // Arbitrary packet bits can make the squares exceed 1; the missing component is then 0 instead
  // of NaN.
  c[missing] = rest < 0 ? 0.0f : std::sqrt(rest);
  return {c[0], c[1], c[2], c[3]};
}

PackedVector packVector(const math::Vector4& v, float maximum) {
  float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length < kShortestPackedVector) return {};
  float ux = v.x / length, uy = v.y / length, uz = v.z / length;
  PackedVector out;
  // Only the length is clamped; the direction is kept. At maximum 100, (0, 0, -50) gives length
  // 32767 and direction 0x8000, while lengths under about 0.0015 truncate to 0 and unpack as the
  // zero vector.
  out.length = static_cast<std::uint16_t>(std::min(length, maximum) / maximum * kLengthScale);
  auto x = static_cast<std::int8_t>(ux * kDirectionXScale);
  auto y = static_cast<std::int32_t>(uy * kDirectionYScale);
  out.direction = static_cast<std::uint16_t>(static_cast<std::uint8_t>(x) | (static_cast<std::uint32_t>(y) & 0x7F) << 8 |
                                             (uz < 0 ? kNegativeZ : 0));
  return out;
}

math::Vector4 unpackVector(const PackedVector& packed, float maximum) {
  if (packed.length == 0) return {0, 0, 0, 0};
  float ux = static_cast<float>(signExtend(packed.direction, 8)) / kDirectionXScale;
  float uy = static_cast<float>(signExtend(packed.direction >> 8, 7)) / kDirectionYScale;
  // z follows from the unit length, with only its sign sent. rest can fall below 0 for bits
  // packVector does not produce, such as an x of -128.
  float rest = 1.0f - ux * ux - uy * uy;
  float uz = rest < 0 ? 0.0f : std::sqrt(rest);
  if (packed.direction & kNegativeZ) uz = -uz;
  float length = static_cast<float>(packed.length) * maximum / kLengthScale;
  return {ux * length, uy * length, uz * length, 0};
}

std::uint8_t lifeByte(float life) {
  // Written as a negation so that NaN also gives 0. A life of 0.5 gives 1, so a car with any life
  // left is not sent as having none; 240 and more give 241.
  if (!(life > 0)) return 0;
  return static_cast<std::uint8_t>(static_cast<int>(std::min(life, kLifeCap)) + 1);
}

std::int8_t steeringByte(float steering) {
  // Clamping first keeps the product within -127 to 127, so the cast cannot overflow.
  return static_cast<std::int8_t>(std::clamp(steering, -1.0f, 1.0f) * kSteeringScale);
}

bool isIdentityTransform(const math::Matrix44& transform) {
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      if (std::fabs(transform.m[row][column] - kIdentity.m[row][column]) > kIdentityTolerance) return false;
  return true;
}

CarStateRecord CarStateRecord::initial() {
  CarStateRecord record;
  // A zeroed rotation field would not do: it unpacks to (1, 0, 0, 0), a half turn about x.
  record.setTransform(kIdentity);
  return record;
}

void CarStateRecord::setTransform(const math::Matrix44& transform) {
  math::Quaternion q;
  math::Quaternion::fromMatrix44(q, transform);
  math::Vector4 xyzw;
  // unpackRotation rebuilds the dropped component from a length of 1, so the quaternion must be
  // normalized before packing.
  math::normalize4(xyzw, {q.x, q.y, q.z, q.w});
  rotation = packRotation(xyzw);
  for (int i = 0; i < 3; ++i) {
    // Clamping keeps the cast below within int16. A coordinate of 100 gives 1310.68, is stored as
    // 1310 and comes back as about 99.95; one step is about 0.076.
    double v = std::clamp(static_cast<double>(transform.m[3][i]), -static_cast<double>(kPositionLimit),
                          static_cast<double>(kPositionLimit));
    // In double: the limit itself maps onto 32767, not one below it.
    position[i] = static_cast<std::int16_t>(v * 32767.0 * 0.0004);
  }
}

math::Matrix44 CarStateRecord::transform() const {
  math::Vector4 xyzw = unpackRotation(rotation);
  // This quaternion type takes w first, unlike the x, y, z, w order of the packed form.
  math::Quaternion q{xyzw.w, xyzw.x, xyzw.y, xyzw.z};
  math::Matrix44 out;
  math::Quaternion::toMatrix44(out, q);
  for (int row = 0; row < 3; ++row) out.m[row][3] = 0;
  for (int i = 0; i < 3; ++i) out.m[3][i] = static_cast<float>(position[i]) * kPositionLimit / 32767.0f;
  out.m[3][3] = 1;
  return out;
}

void CarStateRecord::write(std::uint8_t (&out)[kCarStateRecordSize]) const {
  // The fill also zeroes bytes 21-23 and 29-31, which no field below writes.
  std::fill(std::begin(out), std::end(out), std::uint8_t{0});
  put32(out, rotation);
  for (int i = 0; i < 3; ++i) put16(out + 4 + 2 * i, static_cast<std::uint16_t>(position[i]));
  putVector(out + 10, linearVelocity);
  putVector(out + 14, angularVelocity);
  out[18] = life;
  out[19] = flags & 0x3F;
  out[20] = static_cast<std::uint8_t>(steering);
  put32(out + 24, playerId);
  out[28] = respawnCounter;
  put32(out + 32, time);
}

// Mirrors write offset for offset, so a change of layout must be made in both.
CarStateRecord CarStateRecord::read(const std::uint8_t (&in)[kCarStateRecordSize]) {
  CarStateRecord record;
  record.rotation = get32(in);
  for (int i = 0; i < 3; ++i) record.position[i] = static_cast<std::int16_t>(get16(in + 4 + 2 * i));
  record.linearVelocity = getVector(in + 10);
  record.angularVelocity = getVector(in + 14);
  record.life = in[18];
  record.flags = in[19];
  record.steering = static_cast<std::int8_t>(in[20]);
  record.playerId = get32(in + 24);
  record.respawnCounter = in[28];
  record.time = get32(in + 32);
  return record;
}

}  // namespace rk7net
