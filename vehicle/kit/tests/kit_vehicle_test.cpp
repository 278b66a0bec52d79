/*
 * Drives a kit vehicle through its car object and checks what reaches the engine, the transmission
 * and the wheels. Some tests step a whole KitWorld and read speeds or contacts. Others build a kit
 * from a setup text and wheel bytes and call the car or its wheel collide directly, without a
 * world. Surfaces take one path throughout: a type is set as a property on a body, the car looks
 * it up in its lists, and the position found there selects a friction and a speed factor. Boost
 * values must be set before startBoost, which puts them into the kit.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/tests/log_capture.h"
#include "game/physics/body_properties.h"
#include "vehicle/kit/friction_map_wheel_collide.h"
#include "vehicle/kit/tests/kit_fixture.h"

namespace {

using namespace kit_test;

constexpr int kAsphalt = 3;
constexpr int kGrass = 7;
constexpr int kMud = 9;

// The three lists run in parallel: asphalt is entry 0, grass 1 and mud 2. The tests expect these
// positions, not the type numbers, so reordering one list means reordering the others and the
// expected indices.
void setSurfaces(game::KitVehicle& car) {
  car.surfaces.types = {kAsphalt, kGrass, kMud};
  car.surfaces.friction = {1.2f, 0.6f, 0.3f};
  car.surfaces.speedFactors = {1.0f, 0.8f, 0.5f};
}

void markSurface(pp::RigidBody& body, int type) {
  game::physics::setBodyProperty(body, game::KitVehicle::kSurfaceTypeProperty, static_cast<std::uint64_t>(type));
}

// Full throttle in one gear of ratio 1 without air until the speed settles.
float topSpeedOf(KitWorld& w, int steps) {
  w.kit->driverStatus.positionY = 1;
  w.run(steps);
  return w.kit->speedKmh();
}

// With a single gear of ratio 1 and no drag, the primary transmission ratio alone decides where
// the engine runs out of revolutions, so the settled speed can be compared with the configured
// one.
constexpr char kOneGearNoAir[] =
    "Int numGears = 1\nFloat gearsRatios[1] = {1}\nFloat dragCoefficient = 0\nFloat liftCoefficient = 0\n";

TEST(KitVehicle, FullThrottleReachesTheTopSpeed) {
  KitWorld w(kOneGearNoAir, 900, -420);
  ASSERT_TRUE(w.kit);
  // The tolerance is 3% of the expected speed, as it is for the 180 and 60 km/h expected in the
  // next two tests.
  EXPECT_NEAR(topSpeedOf(w, 900), 120.0f, 3.6f);
}

TEST(KitVehicle, BoostRaisesTheTopSpeedByItsFactor) {
  KitWorld w(kOneGearNoAir, 1900, -920);
  ASSERT_TRUE(w.kit);
  // The factor multiplies the 120 km/h reached without boost: 120 × 1.5 = 180. It has to be in
  // place before startBoost.
  w.car->boost.speedFactor = 1.5f;
  w.car->boost.torqueFactor = 2.0f;
  w.car->startBoost();
  EXPECT_NEAR(topSpeedOf(w, 1200), 180.0f, 5.4f);
}

TEST(KitVehicle, ASlowSurfaceUnderEveryWheelHalvesTheTopSpeed) {
  KitWorld w(kOneGearNoAir, 900, -420);
  ASSERT_TRUE(w.kit);
  setSurfaces(*w.car);
  markSurface(*w.plane, kMud);
  // Mud is the third entry, with speed factor 0.5, so 120 × 0.5 = 60 km/h.
  EXPECT_NEAR(topSpeedOf(w, 900), 60.0f, 1.8f);
  // The result is the position in the surface lists, 2 for mud, and not its type number 9.
  EXPECT_EQ(w.car->surfaceUnderVehicle(), 2);
}

// The wheels must agree on one listed surface for its speed factor.
TEST(KitVehicle, MixedOrUnknownSurfacesGiveTheFactorOne) {
  struct Case {
    const char* name;
    int plane;   // surface type of the plane, 0 for none
    int patch;   // of the patch under the front left wheel
    int index;   // the surface under the vehicle
  };
  const Case cases[] = {
      {"three on asphalt, one on grass", kAsphalt, kGrass, -1},
      {"all on grass", kGrass, kGrass, 1},
      {"an unlisted surface", 42, 42, -1},
      {"one wheel on a body without a type", kGrass, 0, -1},
  };
  for (const Case& c : cases) {
    KitWorld w("", 60);
    ASSERT_TRUE(w.kit);
    setSurfaces(*w.car);
    // A type of 0 leaves the property off the body altogether, which is a different case from a
    // type that is present but unlisted, such as 42.
    if (c.plane) markSurface(*w.plane, c.plane);
    cstl::RefPtr<pp::Shape> slab = pp::Shape::createBox(v(0.4f, 0.05f, 0.4f));
    cstl::RefPtr<pp::RigidBody> patch = physics_test::makeBody(slab.get(), 0.8f, 0.0f, 1.3f, pp::kMotionFixed);
    if (c.patch) markSurface(*patch, c.patch);
    w.world->addRigidBody(patch.get());
    w.run(120);
    // Shows that the front left wheel really stands on the patch. Without this check, a patch that
    // the wheel missed could pass for a result about mixed surfaces.
    EXPECT_EQ(w.kit->wheel(0).contactBody, patch.get()) << c.name;
    EXPECT_EQ(w.car->surfaceUnderVehicle(), c.index) << c.name;
    float factor = c.index < 0 ? 1.0f : w.car->surfaces.speedFactors[static_cast<std::size_t>(c.index)];
    // The ratio is inversely proportional to the top speed, and 8.246679 belongs to factor 1. All
    // wheels on grass, with factor 0.8, give 8.246679 / 0.8 = 10.30835; an index of -1 leaves the
    // ratio as it is.
    EXPECT_FLOAT_EQ(w.kit->transmission.primaryTransmissionRatio, 8.246679f / factor) << c.name;
    w.world->removeRigidBody(patch.get());
  }
}

// The friction multiplier of one wheel hit, by what the hit body carries.
TEST(KitVehicle, FrictionMapGivesEachBodyItsSurfacesFriction) {
  cstl::RefPtr<pp::RigidBody> chassis = makeChassis(0, 1, 0);
  SetupFile setup(setupText(""));
  std::vector<std::uint8_t> wheels = fourWheels();
  cstl::RefPtr<pp::VehicleInstance> kit = game::setUpKitVehicle(setup.file, chassis.get(), wheels.data(), wheels.size());
  ASSERT_TRUE(kit);
  // Declared after the kit, so it is destroyed before the kit's reference is released.
  game::KitVehicle car(kit.get());
  setSurfaces(car);
  cstl::RefPtr<pp::Shape> slab = pp::Shape::createBox(v(1, 1, 1));
  struct Case {
    const char* name;
    int surface;  // -1: none
    bool noWheels;
    float friction;
  };
  const Case cases[] = {
      {"no properties", -1, false, 1.0f},      {"listed grass", kGrass, false, 0.6f},
      {"listed mud", kMud, false, 0.3f},       {"unknown surface", 42, false, 1.0f},
      {"no collision with wheels", -1, true, 0.0f}, {"no wheels wins over a surface", kGrass, true, 0.0f},
  };
  for (const Case& c : cases) {
    cstl::RefPtr<pp::RigidBody> ground = physics_test::makeBody(slab.get(), 0, 0, 0, pp::kMotionFixed);
    // With -1 the property stays absent, while 42 is present but not in the list. Both must end at
    // the neutral factor 1.
    if (c.surface >= 0) markSurface(*ground, c.surface);
    if (c.noWheels) game::physics::setBodyProperty(*ground, game::KitVehicle::kNoWheelsProperty, 1);
    // The hit is filled in by hand, so the multiplier is tested without casting a ray or stepping
    // a world.
    pp::WheelRayHit hit = {v(0, 0, 0), v(0, 1, 0), 0.5f, ground.get()};
    EXPECT_FLOAT_EQ(kit->wheelCollide()->wheelCollisionOutput(*kit, 0, hit), c.friction) << c.name;
  }
  // A wheel ray can also report something that is not a rigid body. The phantom stands for that
  // case and must get the neutral factor 1.
  cstl::RefPtr<pp::Phantom> phantom = pp::Phantom::create(slab.get(), pp::Transform::identity(), 0);
  pp::WheelRayHit notABody = {v(0, 0, 0), v(0, 1, 0), 0.5f, phantom.get()};
  EXPECT_FLOAT_EQ(kit->wheelCollide()->wheelCollisionOutput(*kit, 0, notABody), 1.0f);
}

// A mapped friction of 0 lets the wheels spin without moving the car.
TEST(KitVehicle, NoGripSurfaceLeavesTheCarStanding) {
  KitWorld w("", 200);
  ASSERT_TRUE(w.kit);
  game::physics::setBodyProperty(*w.plane, game::KitVehicle::kNoWheelsProperty, 1);
  w.kit->driverStatus.positionY = 1;
  w.run(120);
  // Exact equality is meant here: the 0 from the map has to arrive at the wheel unchanged. Only
  // the speed below gets a margin.
  EXPECT_EQ(w.kit->wheel(0).frictionMultiplier, 0.0f);
  EXPECT_LT(std::fabs(w.kit->forwardSpeed()), 0.05f);
}

// Copies of kit values that a boost replaces, kept as plain floats so that two snapshots can be
// compared byte by byte.
struct KitSnapshot {
  float maxTorque, maxAngle, fullAngleSpeed, ratio;
  float factors[5];
  float friction[4];

  static KitSnapshot of(const pp::VehicleInstance& kit) {
    const pp::VehicleEngine& e = kit.engine;
    KitSnapshot s;
    // Clears the whole object first, so that bytes no field covers cannot make memcmp report a
    // difference.
    std::memset(&s, 0, sizeof s);
    s.maxTorque = e.maxTorque;
    s.maxAngle = kit.steering.maxSteeringAngle;
    s.fullAngleSpeed = kit.steering.maxSpeedFullSteeringAngle;
    s.ratio = kit.transmission.primaryTransmissionRatio;
    // The order matters to the boost test: entry 0 is the torque factor at minimum RPM and entry 4
    // the resistance factor at maximum RPM.
    const float factors[5] = {e.torqueFactorAtMinRPM, e.torqueFactorAtMaxRPM, e.resistanceFactorAtMinRPM,
                              e.resistanceFactorAtOptRPM, e.resistanceFactorAtMaxRPM};
    std::memcpy(s.factors, factors, sizeof factors);
    // Reads four wheels unconditionally, so the kit must have at least that many.
    for (int i = 0; i < 4; ++i) s.friction[i] = kit.data.wheels[static_cast<std::size_t>(i)].friction;
    return s;
  }
};

TEST(KitVehicle, BoostSwapsItsValuesInAndRestoresThemBitForBit) {
  // Values like 433.3 and 97.7 have no exact float form. Multiplying by a boost factor and
  // dividing again could change their last bits, so the comparison at the end asks for the stored
  // originals.
  KitWorld w("Float maxTorque = 433.3\nFloat wheelsFriction[4] = {1.1, 1.2, 1.3, 1.4}\nFloat topSpeed = 97.7\n", 60);
  ASSERT_TRUE(w.kit);
  // The car gets the same top speed as the setup, so the ratios before and during the boost start
  // from one speed and differ only by the speed factor.
  w.car->topSpeed = 97.7f;
  game::BoostTuning& b = w.car->boost;
  // Filled by position: torque factor 1.7, speed factor 1.3, steering angle and its speed, five
  // engine factors, then four wheel frictions. Reordering the members of BoostTuning would shift
  // these values.
  b = {1.7f, 1.3f, 0.3f, 20.0f, 0.9f, 0.95f, 0.01f, 0.02f, 0.03f, {2.1f, 2.2f, 2.3f, 2.4f}};
  KitSnapshot before = KitSnapshot::of(*w.kit);
  w.car->startBoost();
  ASSERT_TRUE(w.car->isBoosting());
  KitSnapshot during = KitSnapshot::of(*w.kit);
  EXPECT_FLOAT_EQ(during.maxTorque, 433.3f * 1.7f);
  EXPECT_EQ(during.maxAngle, 0.3f);
  EXPECT_EQ(during.fullAngleSpeed, 20.0f);
  EXPECT_EQ(during.factors[0], 0.9f);
  EXPECT_EQ(during.factors[4], 0.03f);
  EXPECT_EQ(during.friction[3], 2.4f);
  // A top speed 1.3 times higher needs a ratio 1.3 times smaller.
  EXPECT_FLOAT_EQ(during.ratio, before.ratio / 1.3f);
  // Starting again while boosting must not save the boosted torque of about 736.6 as the original,
  // or stopBoost would restore that instead of 433.3.
  w.car->startBoost();
  EXPECT_EQ(w.car->saved().maxTorque, before.maxTorque) << "a second start keeps the first values";
  w.car->stopBoost();
  KitSnapshot after = KitSnapshot::of(*w.kit);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// Boost touches the first four wheels only.
TEST(KitVehicle, BoostLeavesWheelsPastTheFourthAlone) {
  std::vector<std::uint8_t> wheels = fourWheels();
  std::vector<std::uint8_t> six(wheels);
  // Appends the first two wheel records again, making six. The source is the separate vector
  // because a vector must not insert a range of its own elements.
  six.insert(six.end(), wheels.begin(), wheels.begin() + 2 * game::kCompiledWheelSize);
  cstl::RefPtr<pp::RigidBody> chassis = makeChassis(0, 1, 0);
  SetupFile setup(setupText("Float wheelsFriction[6] = {1, 1, 1, 1, 0.7, 0.8}\n"));
  cstl::RefPtr<pp::VehicleInstance> kit = game::setUpKitVehicle(setup.file, chassis.get(), six.data(), six.size());
  ASSERT_TRUE(kit);
  game::KitVehicle car(kit.get());
  car.startBoost();
  // The boost tuning is left at its defaults here, which put a friction of 1.5 on the first four
  // wheels.
  EXPECT_EQ(kit->data.wheels[3].friction, 1.5f);
  EXPECT_EQ(kit->data.wheels[4].friction, 0.7f);
  EXPECT_EQ(kit->data.wheels[5].friction, 0.8f);
  car.stopBoost();
  EXPECT_EQ(kit->data.wheels[3].friction, 1.0f);
}

// A top speed that gives no ratio keeps the one there is, reported once.
TEST(KitVehicle, ARatioThatCannotBeMadeKeepsThePreviousReportedOnce) {
  KitWorld w("", 60);
  ASSERT_TRUE(w.kit);
  float ratio = w.kit->transmission.primaryTransmissionRatio;
  testing_output::LogCapture log("vehicle");
  // A speed of 0 yields no ratio. The steps that follow and the direct call with -5 all fail, yet
  // together they may log just one line.
  w.car->topSpeed = 0;
  w.run(120);
  EXPECT_EQ(w.kit->transmission.primaryTransmissionRatio, ratio);
  EXPECT_FALSE(w.car->updateTransmissionRatio(-5));
  EXPECT_EQ(log.lines.size(), 1u) << log.text();
  EXPECT_TRUE(w.car->updateTransmissionRatio(60));
  // 60 km/h is half the default 120, so the ratio doubles.
  EXPECT_FLOAT_EQ(w.kit->transmission.primaryTransmissionRatio, 2 * ratio);
}

TEST(KitVehicle, TheChassisPointsToItsCarWhileTheCarLives) {
  cstl::RefPtr<pp::RigidBody> chassis = makeChassis(0, 1, 0);
  SetupFile setup(setupText(""));
  std::vector<std::uint8_t> wheels = fourWheels();
  cstl::RefPtr<pp::VehicleInstance> kit = game::setUpKitVehicle(setup.file, chassis.get(), wheels.data(), wheels.size());
  ASSERT_TRUE(kit);
  {
    // The inner scope ends the car while the chassis and kit live on. The chassis must then return
    // null rather than a pointer to the destroyed car.
    game::KitVehicle car(kit.get());
    EXPECT_EQ(game::KitVehicle::ofChassis(*chassis), &car);
  }
  EXPECT_EQ(game::KitVehicle::ofChassis(*chassis), nullptr);
}

}  // namespace
