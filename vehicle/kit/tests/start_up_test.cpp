#include "vehicle/kit/start_up.h"

#include <gtest/gtest.h>

#include "core/tests/log_capture.h"
#include "platform/physics/physics_data.h"
#include "platform/physics/vehicle_action_data.h"
#include "tools/physdata/physics_source.h"
#include "vehicle/kit/friction_map_wheel_collide.h"
#include "vehicle/kit/tests/kit_fixture.h"

namespace {

using namespace kit_test;

// Physics data as a car's compiled file holds it: the chassis and the car
// on it, its wheel collide named by class.
std::vector<std::uint8_t> storedCar() {
  physdata::ObjContext objs;
  physdata::PhysicsSource source;
  std::string error;
  EXPECT_TRUE(physdata::parsePhysics("shape c box 0.9 0.4 2\nsystem car\nbody chassis c mass=1000 at=0,1,0\n", objs,
                                     &source, &error))
      << error;
  cstl::RefPtr<pp::RigidBody> chassis = makeChassis(0, 1, 0);
  std::vector<std::uint8_t> wheels = fourWheels();
  SetupFile setup(setupText(""));
  cstl::RefPtr<pp::VehicleInstance> kit = game::setUpKitVehicle(setup.file, chassis.get(), wheels.data(), wheels.size());
  EXPECT_TRUE(kit);
  if (kit) source.systems[0].actions.push_back({pp::kVehicleActionKind, pp::writeVehicleAction(*kit, 0, pp::kNoPhantom)});
  return physdata::writeBlob(source);
}

// Until the game's start-up started the kit, a stored car cannot be read;
// after it, the car comes back with the friction map; at shutdown both go again.
TEST(VehicleKitStartUp, StoredCarsReadOnlyWhileTheKitIsStarted) {
  std::vector<std::uint8_t> blob = storedCar();
  game::stopVehicleKit();
  {
    testing_output::LogCapture log("physics");
    EXPECT_FALSE(pp::readPhysicsData(blob.data(), blob.size())) << "no reader for the car's kind";
  }
  ASSERT_TRUE(game::startVehicleKit());
  cstl::RefPtr<pp::PhysicsData> data = pp::readPhysicsData(blob.data(), blob.size());
  ASSERT_TRUE(data);
  ASSERT_EQ(data->systems().size(), 1u);
  ASSERT_EQ(data->systems()[0]->actions().size(), 1u);
  auto* car = static_cast<pp::VehicleInstance*>(data->systems()[0]->actions()[0].get());
  EXPECT_TRUE(car->isInitialized());
  EXPECT_STREQ(car->wheelCollide()->className(), game::FrictionMapVehicleRaycastWheelCollide::kClassName);
  EXPECT_TRUE(game::startVehicleKit()) << "a second start finds both registered";
  game::stopVehicleKit();
  EXPECT_FALSE(pp::VehicleRaycastWheelCollide::createByName(game::FrictionMapVehicleRaycastWheelCollide::kClassName));
  ASSERT_TRUE(game::startVehicleKit());
}

}  // namespace
