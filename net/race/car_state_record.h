#pragma once

#include <cstdint>

#include "math/types/matrix44.h"
#include "math/types/vector4.h"
#include "net/race/net_object.h"

// A car's state as it travels in the race's state packets, 36 bytes,
// little-endian, bit fields filled from bit 0 of their first byte:
//
//   0  4  rotation: three quaternion components in 10-bit two's complement
//         (bits 0-9, 10-19, 20-29), the index of the one left out (0 x .. 3 w)
//         in bits 30-31
//   4  6  position x, y, z: int16, each the value in [-2500, 2500] x 32767 / 2500
//  10  4  linear velocity, packed vector of maximum 100
//  14  4  angular velocity, packed vector of maximum 40
//  18  1  life: 0 for none, else its whole part (at most 240) + 1
//  19  1  flags (CarStateFlag); bits 6 and 7 zero
//  20  1  steering, int8 of -127 to 127
//  21  3  zero
//  24  4  player id of the sender's local player
//  28  1  respawn counter, 0 to 254
//  29  3  zero
//  32  4  the sender's network time in milliseconds
//
// A packed vector: uint16 length / maximum x 65535, then a 16-bit direction
// of the unit vector u: bits 0-7 int8 ux x 127, bits 8-14 7-bit uy x 63, bit
// 15 set when uz is negative. Four zero bytes for a vector too short to have one.
namespace rk7net {

enum CarStateFlag : std::uint8_t {
  kFlagBoost = 0x01,
  kFlagReverse = 0x02,
  kFlagHandbrake = 0x04,
  // The kit car's auto-reverse switch, the state flag that travels with the car.
  kFlagVehicleState = 0x08,
  kFlagGhost = 0x10,
  kFlagBomb = 0x20,
};

struct PackedVector {
  std::uint16_t length = 0;
  std::uint16_t direction = 0;
};

struct CarStateRecord {
  static constexpr float kLinearMaximum = 100.0f;
  static constexpr float kAngularMaximum = 40.0f;
  static constexpr float kPositionLimit = 2500.0f;

  std::uint32_t rotation = 0;
  std::int16_t position[3] = {};
  PackedVector linearVelocity;
  PackedVector angularVelocity;
  std::uint8_t life = 0;
  std::uint8_t flags = 0;
  std::int8_t steering = 0;
  std::uint32_t playerId = 0;
  std::uint8_t respawnCounter = 0;
  std::uint32_t time = 0;

  // All zero but the identity transform.
  static CarStateRecord initial();

  void write(std::uint8_t (&out)[kCarStateRecordSize]) const;
  static CarStateRecord read(const std::uint8_t (&in)[kCarStateRecordSize]);

  // Rotation and translation of a rigid transform whose last row is the translation.
  void setTransform(const math::Matrix44& transform);
  // A rotation matrix with the translation in row 3 and (0, 0, 0, 1) as fourth column.
  math::Matrix44 transform() const;
  bool has(CarStateFlag flag) const { return (flags & flag) != 0; }
  void set(CarStateFlag flag, bool on) { flags = static_cast<std::uint8_t>(on ? flags | flag : flags & ~flag); }
};

// Vectors shorter than this have no direction to send.
inline constexpr float kShortestPackedVector = 0.00001f;

PackedVector packVector(const math::Vector4& v, float maximum);
math::Vector4 unpackVector(const PackedVector& packed, float maximum);
std::uint8_t lifeByte(float life);
std::int8_t steeringByte(float steering);

// The quaternion (x, y, z, w) the rotation field holds.
math::Vector4 unpackRotation(std::uint32_t rotation);
std::uint32_t packRotation(const math::Vector4& xyzw);

// Whether the transform is the identity within 0.001 in every element of its
// rotation and translation: what a record never set carries.
bool isIdentityTransform(const math::Matrix44& transform);

}  // namespace rk7net
