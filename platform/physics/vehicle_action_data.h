#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/physics_data.h"
#include "platform/physics/vehicle_instance.h"

// The vehicle kit's car as an action of the physics data. Payload, every
// number little-endian, f32 unless noted:
//   0   u32 chassis: an index into the system's bodies (a dynamic one)
//   4   u32 phantom: an index into the system's phantoms, or 0xFFFFFFFF to
//       build the wheel collide's own
//   8   u32 wheels (1 to 16), 12 u32 gears (1 to 16)
//   16  the wheel collide's kit-class name, zero-terminated in 64 bytes
//   80  vehicle data: gravity (three), friction equalizer, torque roll, pitch
//       and yaw factors, extra torque factor, positional-friction speed,
//       unit inertias yaw, roll, pitch
//   128 driver input: slope change point, initial slope, dead zone, u32 auto-reverse
//   144 steering: maximum angle, full-angle speed
//   152 engine: maximum torque, min, opt, max rpm, torque factors at min and
//       max, resistance factors at min, opt and max
//   188 transmission: downshift and upshift rpm, primary ratio, clutch delay,
//       reverse ratio
//   208 brake: time to block
//   212 aerodynamics: air density, frontal area, drag and lift coefficients,
//       extra gravity (three)
//   240 velocity damper: normal and collision spin damping, threshold
//   252 tyre marks: minimum and maximum energy, u32 points per wheel (1 to 1024)
//   264 the gear ratios, then per wheel 100 bytes: its parameters as the
//       compiled wheel record's first 40 bytes; suspension length, strength,
//       damping in compression and relaxation, hard point and direction
//       (three each); u32 steers, torque ratio, maximum braking torque,
//       pedal to block, u32 on the handbrake
namespace platform::physics {

inline constexpr std::uint32_t kVehicleActionKind = 0x4B484556;  // "VEHK"
inline constexpr std::uint32_t kNoPhantom = 0xFFFFFFFFu;

// The payload of the car, an initialised one; the chassis and phantom
// indices are where the system of the blob holds them.
std::vector<std::uint8_t> writeVehicleAction(const VehicleInstance& car, std::uint32_t chassis, std::uint32_t phantom);
// The reader of kVehicleActionKind: null, reported, for a payload whose
// sizes, indices, class name or components do not hold.
cstl::RefPtr<Action> readVehicleAction(const std::uint8_t* payload, std::uint32_t size, const System& system);
// Registers the reader; later calls do nothing.
void registerVehicleActionKind();

}  // namespace platform::physics
