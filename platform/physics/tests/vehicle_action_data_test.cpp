/*
 * Checks the byte form of a vehicle: a car is written to a payload and read back against a system
 * that holds its chassis and phantom. The payload names those two by their index in the system, so
 * reader and writer must agree on the order in which they were added. Damaged payloads must give
 * null and a log message. The damage is done at fixed byte offsets, so a change to the layout has
 * to be carried over here.
 */
#include "platform/physics/vehicle_action_data.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/tests/log_capture.h"
#include "platform/physics/system.h"
#include "platform/physics/tests/vehicle_fixture.h"

namespace {

using namespace physics_test;

// The car's chassis and phantom in a system, the way a blob holds them.
struct StoredCar {
  StoredCar() : car(makeCar({}, 0, 0.8f, 0)), system(pp::System::create()) {
    // These settings differ from wheel to wheel or from what makeCar sets, so a field that is
    // dropped or read into the wrong wheel shows after reading back. They are made before init().
    car->engine.maxTorque = 321;
    car->suspension.wheels[2].strength = 61;
    car->brake.wheels[1].isConnectedToHandbrake = false;
    car->transmission.gearsRatio = {3, 2, 1};
    car->tyreMarks.init(4, 64);
    EXPECT_TRUE(car->init());
    // The first body and the first phantom, hence index 0 for both in the calls to
    // writeVehicleAction.
    system->addRigidBody(car->chassis());
    system->addPhantom(car->wheelCollide()->phantom());
  }
  cstl::RefPtr<pp::VehicleInstance> car;
  cstl::RefPtr<pp::System> system;
};

TEST(VehicleActionData, ACarReadBackIsTheCarWritten) {
  StoredCar stored;
  std::vector<std::uint8_t> payload = pp::writeVehicleAction(*stored.car, 0, 0);
  cstl::RefPtr<pp::Action> read = pp::readVehicleAction(payload.data(), static_cast<std::uint32_t>(payload.size()),
                                                        *stored.system);
  ASSERT_TRUE(read);
  auto* car = static_cast<pp::VehicleInstance*>(read.get());
  EXPECT_TRUE(car->isInitialized());
  // Pointer equality: the reader takes the system's own chassis and phantom by index and makes no
  // copies.
  EXPECT_EQ(car->chassis(), stored.car->chassis());
  EXPECT_EQ(car->wheelCollide()->phantom(), stored.car->wheelCollide()->phantom());
  EXPECT_EQ(car->engine.maxTorque, 321.0f);
  EXPECT_EQ(car->suspension.wheels[2].strength, 61.0f);
  EXPECT_FALSE(car->brake.wheels[1].isConnectedToHandbrake);
  EXPECT_EQ(car->transmission.gearsRatio.size(), 3u);
  EXPECT_EQ(car->tyreMarks.pointsPerWheel(), 64);
  // makeCar gives wheel i the axle i / 2, so wheel 3 is on axle 1.
  EXPECT_EQ(car->data.wheels[3].axle, 1);
  // Writing the car again must give the same bytes, which also covers written fields not compared
  // one by one above.
  EXPECT_EQ(pp::writeVehicleAction(*car, 0, 0), payload);
}

TEST(VehicleActionData, TheReaderIsRegisteredForItsKind) {
  pp::registerVehicleActionKind();
  // A second registration must be harmless, while registering the kind directly reports that it is
  // taken.
  pp::registerVehicleActionKind();
  EXPECT_FALSE(pp::registerActionKind(pp::kVehicleActionKind, &pp::readVehicleAction)) << "already there";
}

// Overwrites four bytes in the machine's own byte order; at + 4 must not exceed the payload's
// size.
void put(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v) { std::memcpy(&p[at], &v, 4); }

TEST(VehicleActionData, MalformedPayloadsAreRefused) {
  struct Case {
    const char* name;
    void (*spoil)(std::vector<std::uint8_t>&);
  };
  // Each entry damages one thing. The stored car has three gears, one body and one phantom, so
  // gear count 5, chassis index 1 and phantom index 7 are all out of range. The wheel count
  // 0x40000000 times 4 is 2^32, which would wrap to 0 in a 32-bit size check. The 14 bytes copied
  // for the unknown class include its terminating zero.
  const Case cases[] = {
      {"truncated header", [](std::vector<std::uint8_t>& p) { p.resize(100); }},
      {"truncated wheels", [](std::vector<std::uint8_t>& p) { p.pop_back(); }},
      {"one byte more", [](std::vector<std::uint8_t>& p) { p.push_back(0); }},
      {"no wheels", [](std::vector<std::uint8_t>& p) { put(p, 8, 0); }},
      {"too many wheels", [](std::vector<std::uint8_t>& p) { put(p, 8, 0x40000000u); }},
      {"no gears", [](std::vector<std::uint8_t>& p) { put(p, 12, 0); }},
      {"gear count past the bytes", [](std::vector<std::uint8_t>& p) { put(p, 12, 5); }},
      {"chassis past the bodies", [](std::vector<std::uint8_t>& p) { put(p, 0, 1); }},
      {"phantom past the phantoms", [](std::vector<std::uint8_t>& p) { put(p, 4, 7); }},
      {"unterminated class name", [](std::vector<std::uint8_t>& p) { std::memset(&p[16], 'x', 64); }},
      {"unknown class", [](std::vector<std::uint8_t>& p) { std::memcpy(&p[16], "NoSuchCollide", 14); }},
      {"no tyre mark points", [](std::vector<std::uint8_t>& p) { put(p, 260, 0); }},
      {"axle past the kit's", [](std::vector<std::uint8_t>& p) { p[264 + 12 + 36] = 9; }},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, so no damage carries over to the next.
    StoredCar stored;
    std::vector<std::uint8_t> payload = pp::writeVehicleAction(*stored.car, 0, 0);
    c.spoil(payload);
    // Starts after the car is built and written, so only the reader's messages are counted.
    testing_output::LogCapture log("physics");
    EXPECT_FALSE(pp::readVehicleAction(payload.data(), static_cast<std::uint32_t>(payload.size()), *stored.system))
        << c.name;
    EXPECT_FALSE(log.lines.empty()) << c.name;
  }
}

TEST(VehicleActionData, AFixedChassisIsRefused) {
  StoredCar stored;
  // The index is written as given: body 1 does not exist yet and becomes the fixed slab added
  // below.
  std::vector<std::uint8_t> payload = pp::writeVehicleAction(*stored.car, 1, pp::kNoPhantom);
  cstl::RefPtr<pp::Shape> slab = box(1);
  stored.system->addRigidBody(makeBody(slab.get(), 0, 0, 0, pp::kMotionFixed).get());
  testing_output::LogCapture log("physics");
  EXPECT_FALSE(pp::readVehicleAction(payload.data(), static_cast<std::uint32_t>(payload.size()), *stored.system));
  // Also without a phantom but with the real chassis, which shows that the refusal above came from
  // the fixed body.
  std::vector<std::uint8_t> own = pp::writeVehicleAction(*stored.car, 0, pp::kNoPhantom);
  cstl::RefPtr<pp::Action> read =
      pp::readVehicleAction(own.data(), static_cast<std::uint32_t>(own.size()), *stored.system);
  ASSERT_TRUE(read) << "without a phantom the car builds its own";
  EXPECT_NE(static_cast<pp::VehicleInstance*>(read.get())->wheelCollide()->phantom(), nullptr);
}

}  // namespace
