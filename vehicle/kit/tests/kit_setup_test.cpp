/*
 * Checks the path from setup text and wheel records to a finished kit vehicle: record layout,
 * defaults, unit conversion, refusals with their log messages, and the primary ratio. Most tests
 * call the local setUp helper and compare fields of the returned vehicle. Two go further: one lets
 * a car settle in a simulated world, the other clones a physics system to see that the friction
 * map goes along with the vehicle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/tests/log_capture.h"
#include "platform/physics/system.h"
#include "vehicle/kit/friction_map_wheel_collide.h"
#include "vehicle/kit/tests/kit_fixture.h"
#include "vehicle/kit/transmission_ratio.h"

namespace {

using namespace kit_test;

constexpr float kDegrees = 0.017453292f;

cstl::RefPtr<pp::VehicleInstance> setUp(const std::string& lines, pp::RigidBody* chassis,
                                        const std::vector<std::uint8_t>& wheels = fourWheels()) {
  SetupFile setup(setupText(lines));
  // Kept apart from the set-up result, so a mistake in a test's text shows as a parse failure and
  // not as a refused vehicle.
  EXPECT_TRUE(setup.loaded);
  return game::setUpKitVehicle(setup.file, chassis, wheels.data(), wheels.size());
}

TEST(KitSetup, CompiledWheelRecordsAreReadByOffset) {
  std::vector<std::uint8_t> bytes = fourWheels();
  const std::uint8_t* second = bytes.data() + game::kCompiledWheelSize;
  float length, hardZ, radius;
  // Reads the raw bytes at fixed offsets instead of using readCompiledWheel, so a layout change
  // made in both reader and writer is still noticed. memcpy avoids unaligned float access in the
  // byte buffer.
  std::memcpy(&radius, second + 0, 4);
  std::memcpy(&length, second + 40, 4);
  std::memcpy(&hardZ, second + 56, 4);
  EXPECT_EQ(radius, 0.35f);
  EXPECT_EQ(length, 0.5f);
  EXPECT_EQ(hardZ, 1.3f);
  // The fixture sets axle to i / 2, so wheel 1 has 0 and wheel 3 has 1.
  EXPECT_EQ(second[36], 0);
  EXPECT_EQ(bytes[3 * game::kCompiledWheelSize + 36], 1) << "the axle byte";
  game::CompiledWheel back = game::readCompiledWheel(second);
  // Wheel 1 weighs 12 + 1 = 13 and sits at x = -0.8, which proves the second record was read and
  // not the first.
  EXPECT_EQ(back.params.mass, 13.0f);
  EXPECT_EQ(back.params.width, 0.25f);
  EXPECT_EQ(back.hardPoint.x, -0.8f);
}

// A file without names gives the kit its defaults, converted.
TEST(KitSetup, AFileWithoutNamesGivesTheDefaults) {
  // The chassis gets a filter word of its own, which is compared with the wheel collide's at the
  // end.
  cstl::RefPtr<pp::RigidBody> chassis = makeChassis(0, 1, 0, pp::GroupFilter::calcFilterInfo(1, 3));
  cstl::RefPtr<pp::VehicleInstance> kit = setUp("", chassis.get());
  ASSERT_TRUE(kit);
  ASSERT_TRUE(kit->isInitialized());
  ASSERT_EQ(kit->wheelCount(), 4);
  struct Case {
    const char* name;
    float got, want;
  };
  // Pairs each kit field with the expected default in kit units: angles in radians, speeds in m/s,
  // the contact acceleration as 2 × 9.8 = 19.6 and the torque share as 1 / 4. The wheel index
  // varies from row to row, so a loop that filled only the first wheel would fail.
  const Case cases[] = {
      {"frictionEqualizer", kit->data.frictionEqualizer, 0.5f},
      {"torqueRollFactor", kit->data.torqueRollFactor, 0.625f},
      {"torquePitchFactor", kit->data.torquePitchFactor, 0.5f},
      {"torqueYawFactor", kit->data.torqueYawFactor, 1.5f},
      {"extraTorqueFactor", kit->data.extraTorqueFactor, -0.5f},
      {"gravity", kit->data.gravity.y, -9.8f},
      {"wheelsFriction", kit->data.wheels[2].friction, 1.5f},
      {"wheelsViscosityFriction", kit->data.wheels[2].viscosityFriction, 0.25f},
      {"maxFriction", kit->data.wheels[2].maxFriction, 20.0f},
      {"wheelsForceFeedbackMultiplier", kit->data.wheels[3].forceFeedbackMultiplier, 0.1f},
      {"maxContactBodyAcceleration", kit->data.wheels[0].maxContactBodyAcceleration, 19.6f},
      {"wheel mass from the record", kit->data.wheels[1].mass, 13.0f},
      {"maxSteeringAngle", kit->steering.maxSteeringAngle, 45 * kDegrees},
      {"maxSpeedFullSteeringAngle", kit->steering.maxSpeedFullSteeringAngle, 120 * 0.2777778f},
      {"maxTorque", kit->engine.maxTorque, 500},
      {"optRPM", kit->engine.optRPM, 5500},
      {"resistanceFactorAtMaxRPM", kit->engine.resistanceFactorAtMaxRPM, 0.3f},
      {"gearsRatios[3]", kit->transmission.gearsRatio[3], 0.75f},
      {"wheelsTorqueRatios", kit->transmission.wheelsTorqueRatio[1], 0.25f},
      {"upshiftRPM", kit->transmission.upshiftRPM, 6500},
      {"maxBreakingTorque", kit->brake.wheels[2].maxBreakingTorque, 1500},
      {"minPedalInputToBlock", kit->brake.wheels[3].minPedalInputToBlock, 0.9f},
      {"wheelsMinTimeToBlock", kit->brake.wheelsMinTimeToBlock, 1000},
      {"axlesSpringsStrength", kit->suspension.wheels[3].strength, 50},
      {"damping", kit->suspension.wheels[0].dampingRelaxation, 3},
      {"suspension length", kit->suspension.wheels[0].length, 0.5f},
      {"hard point", kit->suspension.wheels[2].hardpointChassisSpace.z, -1.3f},
      {"direction", kit->suspension.wheels[2].directionChassisSpace.y, -1},
      {"liftCoefficient", kit->aerodynamics.liftCoefficient, -0.3f},
      {"extraGravity", kit->aerodynamics.extraGravity.y, -8},
      {"collisionSpinDamping", kit->velocityDamper.collisionSpinDamping, 4},
      {"maxTyremarkEnergy", kit->tyreMarks.maxTyremarkEnergy, 280},
      {"driver status x", kit->driverStatus.positionX, 0.3f},
      {"driver status y", kit->driverStatus.positionY, -0.4f},
  };
  // EXPECT_FLOAT_EQ allows the last-digit rounding that the conversions bring; the name tells
  // which row failed.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.got, c.want) << c.name;
  EXPECT_EQ(kit->transmission.gearsRatio.size(), 4u);
  EXPECT_TRUE(kit->steering.doesWheelSteer[3]);
  EXPECT_TRUE(kit->brake.wheels[1].isConnectedToHandbrake);
  EXPECT_TRUE(kit->driverInput.autoReverse);
  EXPECT_EQ(kit->tyreMarks.pointsPerWheel(), 128);
  EXPECT_STREQ(kit->wheelCollide()->className(), "FrictionMapVehicleRaycastWheelCollide");
  EXPECT_EQ(kit->wheelCollide()->filterWord(), chassis->filterWord());
  // 7500 rpm at 120 km/h over wheels of 0.35 m: 7500 / 909.4568.
  EXPECT_NEAR(kit->transmission.primaryTransmissionRatio, 8.246679f, 2e-6f);
}

TEST(KitSetup, NamedValuesAreConvertedAndSpringsDividedByScale) {
  cstl::RefPtr<pp::RigidBody> chassis = makeChassis(0, 1, 0);
  // The spring arrays have two elements, one per axle, while slip angle, steering and handbrake
  // have four, one per wheel. The scale of 2 makes a missing division visible.
  cstl::RefPtr<pp::VehicleInstance> kit = setUp(
      "Float scale = 2\nFloat axlesSpringsStrength[2] = {40, 60}\n"
      "Float axlesSpringsDampingCompressionRelaxation[2] = {4, 8}\n"
      "Float wheelsSlipAngle[4] = {0, 10, 0, 0}\nFloat maxSteeringAngle = 30\nFloat maxSpeedFullSteeringAngle = 36\n"
      "Int doesWheelSteer[4] = {1, 1, 0, 0}\nInt wheelConnectedToHandbrake[4] = {0, 0, 1, 1}\n"
      "R3DV extraGravity = {0, -2, 1}\nFloat topSpeed = 240\n",
      chassis.get());
  ASSERT_TRUE(kit);
  for (int i = 0; i < 4; ++i) {
    // Wheels 0 and 1 are on axle 0: 40 / 2 = 20 and 4 / 2 = 2. Wheels 2 and 3 are on axle 1: 60 /
    // 2 = 30 and 8 / 2 = 4.
    float strength = i < 2 ? 20.0f : 30.0f, damping = i < 2 ? 2.0f : 4.0f;
    EXPECT_FLOAT_EQ(kit->suspension.wheels[i].strength, strength) << "wheel " << i;
    EXPECT_FLOAT_EQ(kit->suspension.wheels[i].dampingCompression, damping) << "wheel " << i;
    EXPECT_FLOAT_EQ(kit->suspension.wheels[i].dampingRelaxation, damping) << "wheel " << i;
  }
  EXPECT_FLOAT_EQ(kit->data.wheels[1].slipAngle, 10 * kDegrees);
  EXPECT_FLOAT_EQ(kit->steering.maxSteeringAngle, 30 * kDegrees);
  // 36 km/h is 10 m/s.
  EXPECT_FLOAT_EQ(kit->steering.maxSpeedFullSteeringAngle, 10.0f);
  EXPECT_FALSE(kit->steering.doesWheelSteer[2]);
  EXPECT_FALSE(kit->brake.wheels[0].isConnectedToHandbrake);
  EXPECT_FLOAT_EQ(kit->aerodynamics.extraGravity.z, 1.0f);
  // The ratio is inversely proportional to the top speed, so 240 km/h needs half the default for
  // 120, about 4.123.
  EXPECT_NEAR(kit->transmission.primaryTransmissionRatio, 8.246679f / 2, 2e-6f);
}

TEST(KitSetup, GearsPastTheDefaultsNeedTheirRatios) {
  struct Case {
    const char* lines;
    bool made;
    const char* message;
  };
  // Six gears with five ratios must get past gear 5 and fail at gear 6, which shows that the check
  // looks at each element and not just at the name. Two gears need no ratios, as the defaults
  // cover them.
  const Case cases[] = {
      {"Int numGears = 5\n", false, "gear 5 has no \"gearsRatios\" element"},
      {"Int numGears = 6\nFloat gearsRatios[5] = {3, 2, 1.5, 1, 0.8}\n", false, "gear 6"},
      {"Int numGears = 5\nFloat gearsRatios[5] = {3, 2, 1.5, 1, 0.8}\n", true, nullptr},
      {"Int numGears = 0\n", false, "\"numGears\" is 0"},
      {"Int numGears = 2\n", true, nullptr},
  };
  for (const Case& c : cases) {
    cstl::RefPtr<pp::RigidBody> chassis = makeChassis(0, 1, 0);
    // Has to exist before setUp runs, or the refusal would be logged without being captured.
    testing_output::LogCapture log("vehicle");
    cstl::RefPtr<pp::VehicleInstance> kit = setUp(c.lines, chassis.get());
    EXPECT_EQ(static_cast<bool>(kit), c.made) << c.lines;
    if (c.message) {
      EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
    }
  }
  cstl::RefPtr<pp::RigidBody> chassis = makeChassis(0, 1, 0);
  cstl::RefPtr<pp::VehicleInstance> kit = setUp("Int numGears = 5\nFloat gearsRatios[5] = {3, 2, 1.5, 1, 0.8}\n", chassis.get());
  ASSERT_TRUE(kit);
  // The fifth ratio has no default, so 0.8 can only have come from the file.
  EXPECT_EQ(kit->transmission.gearsRatio[4], 0.8f);
}

TEST(KitSetup, WheelRecordsMustBeWholeWheels) {
  cstl::RefPtr<pp::RigidBody> chassis = makeChassis(0, 1, 0);
  std::vector<std::uint8_t> wheels = fourWheels();
  // Zero is a multiple of any size and needs a refusal of its own; 79 and 81 are odd small sizes,
  // and the last is four wheels less one byte.
  for (std::size_t size : {std::size_t{0}, std::size_t{79}, std::size_t{81}, wheels.size() - 1}) {
    testing_output::LogCapture log("vehicle");
    SetupFile setup(setupText(""));
    EXPECT_FALSE(game::setUpKitVehicle(setup.file, chassis.get(), wheels.data(), size)) << size;
    // One line per refusal: the size check returns before anything else can report.
    EXPECT_EQ(log.lines.size(), 1u) << size;
  }
  SetupFile setup(setupText(""));
  // The records are good here, so it is the null chassis that makes the set-up fail.
  EXPECT_FALSE(game::setUpKitVehicle(setup.file, nullptr, wheels.data(), wheels.size()));
}

TEST(KitSetup, TheRatioNeedsAPositiveSpeedAndRadius) {
  cstl::RefPtr<pp::RigidBody> chassis = makeChassis(0, 1, 0);
  cstl::RefPtr<pp::VehicleInstance> kit = setUp("", chassis.get());
  ASSERT_TRUE(kit);
  EXPECT_FALSE(game::primaryTransmissionRatio(*kit, 0));
  EXPECT_FALSE(game::primaryTransmissionRatio(*kit, -10));
  EXPECT_TRUE(game::primaryTransmissionRatio(*kit, 60));
  // With every torque share at 0 no wheel is driven, so even a speed that gave a ratio just before
  // gives none.
  for (float& share : kit->transmission.wheelsTorqueRatio) share = 0;
  EXPECT_FALSE(game::primaryTransmissionRatio(*kit, 60)) << "no driven wheel";
}

// A default car stands on springs compressed by the gravity it feels over their strength.
TEST(KitSetup, ADefaultCarRestsOnItsSprings) {
  KitWorld w("", 60);
  ASSERT_TRUE(w.kit);
  // Gives the springs time to come to rest before they are measured.
  w.run(400);
  // The springs carry gravity and the default extra gravity, and strength works per unit of mass,
  // so the car's 1000 kg drop out: 17.8 / 50 = 0.356 m of the 0.5 m suspension. The 3% tolerance
  // is about 0.011 m.
  float expected = (9.8f + 8.0f) / 50.0f;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(w.kit->isWheelOnGround(i));
    float compression = w.kit->suspension.wheels[i].length - w.kit->wheel(i).suspensionLength;
    EXPECT_NEAR(compression, expected, 0.03f * expected) << "wheel " << i;
  }
}

// A system's copy keeps the friction map as its wheel collide.
TEST(KitSetup, TheFrictionMapIsMadeByNameAndCopied) {
  game::registerKitClasses();
  // The repeated call shows that registering twice leaves the class usable by name.
  game::registerKitClasses();
  cstl::RefPtr<pp::VehicleRaycastWheelCollide> made =
      pp::VehicleRaycastWheelCollide::createByName("FrictionMapVehicleRaycastWheelCollide");
  ASSERT_TRUE(made);
  EXPECT_STREQ(made->className(), "FrictionMapVehicleRaycastWheelCollide");

  cstl::RefPtr<pp::RigidBody> chassis = makeChassis(0, 1, 0);
  cstl::RefPtr<pp::VehicleInstance> kit = setUp("", chassis.get());
  ASSERT_TRUE(kit);
  cstl::RefPtr<pp::System> system = pp::System::create();
  system->addRigidBody(chassis.get());
  // The phantom is added beside the chassis so that the clone has a copy of it for the new wheel
  // collide to use.
  system->addPhantom(kit->wheelCollide()->phantom());
  system->addAction(kit.get());
  cstl::RefPtr<pp::System> copy = system->clone();
  ASSERT_EQ(copy->actions().size(), 1u);
  auto* other = static_cast<pp::VehicleInstance*>(copy->actions()[0].get());
  EXPECT_STREQ(other->wheelCollide()->className(), "FrictionMapVehicleRaycastWheelCollide");
  // The copied collide must hold the copy's phantom; holding the original's would tie the two
  // systems together.
  EXPECT_EQ(other->wheelCollide()->phantom(), copy->phantoms()[0].get());
  EXPECT_EQ(copy->phantoms()[0]->refCount(), 2) << "the copy's list and its wheel collide";
}

}  // namespace
