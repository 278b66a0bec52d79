/*
 * Converts one wheel between its 80-byte compiled record and the CompiledWheel struct, in both
 * directions. Reader and writer share the same member table and offsets, so a field added or moved
 * there changes both together. The caller must supply a full record; neither function checks its
 * length.
 */
#include "vehicle/kit/compiled_wheel.h"

#include <cstring>

namespace game {

namespace {

float readFloat(const std::uint8_t* at) {
  // Assembling the value from single bytes makes it independent of the machine's byte order and of
  // the record's alignment. The bytes 00 00 80 3F become 0x3F800000, which is 1.0.
  std::uint32_t bits = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                       static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

void writeFloat(float value, std::uint8_t* at) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// The wheel parameters' floats in record order.
float platform::physics::VehicleWheelParams::*const kParamFloats[] = {
    &platform::physics::VehicleWheelParams::radius,
    &platform::physics::VehicleWheelParams::mass,
    &platform::physics::VehicleWheelParams::width,
    &platform::physics::VehicleWheelParams::friction,
    &platform::physics::VehicleWheelParams::viscosityFriction,
    &platform::physics::VehicleWheelParams::maxFriction,
    &platform::physics::VehicleWheelParams::slipAngle,
    &platform::physics::VehicleWheelParams::forceFeedbackMultiplier,
    &platform::physics::VehicleWheelParams::maxContactBodyAcceleration,
};
constexpr std::size_t kAxleAt = 36;
constexpr std::size_t kLengthAt = 40;
constexpr std::size_t kHardPointAt = 48;

}  // namespace

CompiledWheel readCompiledWheel(const std::uint8_t* record) {
  CompiledWheel wheel;
  std::size_t at = 0;
  // Nine floats of four bytes end at 36, exactly where the axle byte sits, so the table's order
  // and length are part of the format.
  for (auto field : kParamFloats) wheel.params.*field = readFloat(record + at), at += 4;
  // Read as signed: a byte of 0xFF is axle -1.
  wheel.params.axle = static_cast<std::int8_t>(record[kAxleAt]);
  wheel.suspensionLength = readFloat(record + kLengthAt);
  wheel.hardPoint = {readFloat(record + kHardPointAt), readFloat(record + kHardPointAt + 4),
                     readFloat(record + kHardPointAt + 8), readFloat(record + kHardPointAt + 12)};
  return wheel;
}

void writeCompiledWheel(const CompiledWheel& wheel, std::uint8_t* record) {
  // Clears the spare bytes, so equal wheels give identical records.
  std::memset(record, 0, kCompiledWheelSize);
  std::size_t at = 0;
  for (auto field : kParamFloats) writeFloat(wheel.params.*field, record + at), at += 4;
  record[kAxleAt] = static_cast<std::uint8_t>(wheel.params.axle);
  writeFloat(wheel.suspensionLength, record + kLengthAt);
  const platform::physics::Vector4& p = wheel.hardPoint;
  const float hard[4] = {p.x, p.y, p.z, p.w};
  for (int i = 0; i < 4; ++i) writeFloat(hard[i], record + kHardPointAt + 4 * i);
}

}  // namespace game
