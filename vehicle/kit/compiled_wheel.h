#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/physics/vehicle_components.h"

namespace game {

// One wheel of a compiled vehicle, 80 bytes, little-endian, read by offset:
//   0   the kit's wheel parameters: radius, mass, width, friction, viscosity
//       friction, maximum friction, slip angle, force-feedback multiplier,
//       maximum contact-body acceleration (f32 each), axle (i8) at 36, 3 spare
//   40  suspension length (f32), 4 spare
//   48  suspension hard point in chassis space (four f32)
//   64  16 spare
inline constexpr std::size_t kCompiledWheelSize = 80;

struct CompiledWheel {
  platform::physics::VehicleWheelParams params;
  float suspensionLength = 0.0f;
  platform::physics::Vector4 hardPoint = {0, 0, 0, 0};
};

CompiledWheel readCompiledWheel(const std::uint8_t* record);
void writeCompiledWheel(const CompiledWheel& wheel, std::uint8_t* record);

}  // namespace game
