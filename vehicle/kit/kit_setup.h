#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/physics/vehicle_instance.h"

namespace gsf2 {
class GSF_FILE;
}

namespace game {

// The kit vehicle of the chassis, filled in the kit's order from the setup
// file's named values, with the kit defaults for the names it lacks, over
// the compiled wheel records (kCompiledWheelSize bytes each, in kit wheel
// order), and initialised. Its wheel collide is the friction map. Null,
// reported, for records that are no whole number of wheels, a gear count
// below 1, a gear past the defaults' four without its "gearsRatios" element,
// or components the kit refuses.
cstl::RefPtr<platform::physics::VehicleInstance> setUpKitVehicle(const gsf2::GSF_FILE& setup,
                                                                 platform::physics::RigidBody* chassis,
                                                                 const std::uint8_t* wheelRecords,
                                                                 std::size_t recordBytes);

}  // namespace game
