/*
 * Drives a simulated car through whole physics steps and holds the outcome against figures worked
 * out by hand: spring compression, top speed, braking, turning circle and drag. The driving tests
 * build a car, change its components, place it in a CarWorld, then alternate between setting the
 * driver's input or the chassis velocity and running steps. Many run a few steps first so that the
 * car has settled on its springs before anything is measured. The remaining tests look at parts
 * that need little or no driving: the input and torque curves, refusals by init(), creation by
 * class name, and copies of a car or of its wheel states.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/tests/log_capture.h"
#include "platform/physics/system.h"
#include "platform/physics/tests/vehicle_fixture.h"

namespace {

using namespace physics_test;

// Leaves w out, so only the three spatial components count towards the length.
float length3(const pp::Vector4& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// A car standing still settles on springs compressed by the gravity it feels
// over their strength, whatever that strength is.
TEST(VehicleKit, RestingSpringsCompressByGravityOverStrength) {
  struct Case {
    float strength;
    float extraGravity;
  };
  // The second case changes only the extra gravity and the third only the strength, so a wrong
  // dependence on either shows by itself.
  for (Case c : {Case{50, -8}, Case{50, 0}, Case{80, -8}}) {
    cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, 0);
    for (auto& s : car->suspension.wheels) s.strength = c.strength;
    car->aerodynamics.extraGravity = v(0, c.extraGravity, 0);
    CarWorld w(40, car);
    ASSERT_TRUE(w.initialized);
    // 400 steps are over six seconds, time for the bounce of the first landing to die out before
    // the springs are read.
    w.run(400);
    // Extra gravity points down and is negative, so subtracting it adds to the load: (9.8 + 8) /
    // 50 = 0.356 m, 9.8 / 50 = 0.196 m and 17.8 / 80 = 0.2225 m. The chassis mass does not appear,
    // so strength acts here as a force per unit of mass.
    float expected = (9.8f - c.extraGravity) / c.strength;
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(car->isWheelOnGround(i)) << "wheel " << i;
      float compression = car->suspension.wheels[i].length - car->wheel(i).suspensionLength;
      EXPECT_NEAR(compression, expected, 0.03f * expected) << "strength " << c.strength << " wheel " << i;
    }
    // Between steps the chassis carries the push the springs gave against the next step's gravity.
    pp::Vector4 u = w.velocity();
    EXPECT_LT(std::hypot(u.x, u.z), 0.01f);
  }
}

// Full throttle in one gear of ratio 1 without air: the engine stops pulling
// at maxRPM, which the primary ratio puts at 120 km/h.
TEST(VehicleKit, FullThrottleInTheOneGearReachesTheTopSpeed) {
  cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, -240);
  car->transmission.gearsRatio = {1.0f};
  car->aerodynamics.dragCoefficient = car->aerodynamics.liftCoefficient = 0;
  CarWorld w(500, car);
  ASSERT_TRUE(w.initialized);
  w.run(30);
  car->driverStatus.positionY = 1;
  float top = 0;
  // 900 steps are 15 seconds. The peak is tracked at each step because the final speed alone would
  // hide an overshoot that had already decayed.
  for (int i = 0; i < 900; ++i) {
    w.run(1);
    top = std::max(top, car->speedKmh());
  }
  // The margins are 3 percent: 3.6 of 120 km/h and 225 of 7500 rpm. Checking the peak and the last
  // speed together means the car must reach the limit and also hold it.
  EXPECT_NEAR(top, 120.0f, 3.6f);
  EXPECT_NEAR(car->speedKmh(), 120.0f, 3.6f);
  EXPECT_NEAR(car->rpm(), 7500.0f, 225.0f);
  EXPECT_EQ(car->currentGear(), 0);
  EXPECT_FALSE(car->isReversing());
}

// Braking from 20 m/s: the brakes' torque limits the deceleration until the
// friction of the loaded wheels does.
TEST(VehicleKit, BrakingDecelerationIsTheLesserOfTorqueAndFriction) {
  for (float torque : {1500.0f, 3000.0f, 8000.0f}) {
    cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, -200);
    // Engine drag would add to the deceleration and blur the comparison with the brakes' torque,
    // so it is zero at all three points of its curve.
    car->engine.resistanceFactorAtMinRPM = car->engine.resistanceFactorAtOptRPM = 0;
    car->engine.resistanceFactorAtMaxRPM = 0;
    for (auto& b : car->brake.wheels) b.maxBreakingTorque = torque;
    CarWorld w(500, car);
    ASSERT_TRUE(w.initialized);
    w.run(60);
    car->chassis()->setLinearVelocity(v(0, 0, 20));
    w.run(2);
    car->driverStatus.positionY = -1;
    // Braking is measured from 17 m/s rather than from the first touch of the pedal, which leaves
    // the onset out of the average. Both loops give up after 600 steps, so a car that does not
    // slow fails the test instead of hanging it.
    int steps = 0;
    while (car->forwardSpeed() > 17 && steps < 600) w.run(1), ++steps;
    // The speed is read again because the loop ends somewhat below 17, by as much as one step of
    // braking. Measuring stops at about 5 m/s, well before a held brake could turn into reversing.
    float from = car->forwardSpeed();
    int counted = 0;
    while (car->forwardSpeed() > 5 && counted < 600) w.run(1), ++counted;
    float measured = (from - car->forwardSpeed()) / (counted * kStep);
    float load = 9.8f + 8.0f;
    // Four wheels of radius 0.35 m brake 1000 kg. A torque of 1500 gives 6000 / 350 = 17.1 m/s²,
    // below the friction limit of 1.5 * 17.8 = 26.7. Torques of 3000 and 8000 would give 34.3 and
    // 91.4, so there friction decides.
    float expected = std::min(4 * torque / (0.35f * 1000.0f), 1.5f * load);
    EXPECT_NEAR(measured, expected, 0.1f * expected) << "brake torque " << torque;
  }
}

// Full lock at walking pace follows the steering geometry's circle.
TEST(VehicleKit, FullLockTurnsOnTheWheelbaseCircle) {
  cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, 0);
  CarWorld w(200, car);
  ASSERT_TRUE(w.initialized);
  w.run(60);
  car->driverStatus.positionX = 1;
  float radius = 0;
  int samples = 0;
  for (int i = 0; i < 600; ++i) {
    // A proportional speed hold around 5 m/s: full throttle up to 3 m/s, none at 5, and half brake
    // at 6. A steady speed is needed because the radius is averaged over many steps.
    car->driverStatus.positionY = std::clamp((5.0f - car->forwardSpeed()) * 0.5f, -1.0f, 1.0f);
    w.run(1);
    // The first five seconds are spent getting up to speed and into the turn, so they are not
    // sampled.
    if (i < 300) continue;
    // The circle of the rear axle's middle, which does not steer.
    pp::Vector4 spin = car->chassis()->angularVelocity(), u = w.velocity();
    pp::Transform t = car->chassis()->transform();
    // From the chassis origin to the rear axle, 1.3 m backwards along the chassis' z axis as it
    // lies in the world.
    pp::Vector4 r = {-1.3f * t.axis[2].x, 0, -1.3f * t.axis[2].z, 0};
    // Velocity of that point: the chassis velocity plus spin × r, with only the yaw taken into
    // account. On a circle the speed divided by the yaw rate is the radius.
    float vx = u.x + spin.y * r.z, vz = u.z - spin.y * r.x;
    radius += std::hypot(vx, vz) / std::fabs(spin.y);
    ++samples;
  }
  radius /= static_cast<float>(samples);
  // With the rear axle unsteered, the radius is the wheelbase over the tangent of the steering
  // angle; 2.6 m is twice the 1.3 m used above.
  float expected = 2.6f / std::tan(car->steering.maxSteeringAngle);
  EXPECT_NEAR(radius, expected, 0.1f * expected);
  EXPECT_LT(car->chassis()->angularVelocity().y, 0) << "steering right turns clockwise seen from above";
}

// The chassis velocity is set directly, so each steering limit is read after a single step at a
// known speed and without a long run-up.
TEST(VehicleKit, SteeringLimitHalvesAtTwiceTheFullAngleSpeed) {
  cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, -200);
  CarWorld w(500, car);
  ASSERT_TRUE(w.initialized);
  w.run(30);
  car->driverStatus.positionX = 1;
  float full = car->steering.maxSpeedFullSteeringAngle;
  car->chassis()->setLinearVelocity(v(0, 0, 0.5f * full));
  w.run(1);
  // At half the threshold speed the limit has not begun to shrink, so the angle must equal the
  // maximum.
  EXPECT_FLOAT_EQ(car->mainSteeringAngle(), car->steering.maxSteeringAngle);
  car->chassis()->setLinearVelocity(v(0, 0, 2 * full));
  w.run(1);
  EXPECT_NEAR(car->mainSteeringAngle(), 0.5f * car->steering.maxSteeringAngle, 0.01f * car->steering.maxSteeringAngle);
}

// Rolling with the engine's resistance off, only the air slows the car.
TEST(VehicleKit, CoastingSlowsByTheDragAlone) {
  cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, -200);
  car->engine.resistanceFactorAtMinRPM = car->engine.resistanceFactorAtOptRPM = 0;
  car->engine.resistanceFactorAtMaxRPM = 0;
  CarWorld w(500, car);
  ASSERT_TRUE(w.initialized);
  w.run(60);
  car->chassis()->setLinearVelocity(v(0, 0, 30));
  // Half a second passes between setting the speed and the first reading, so the jolt of the
  // sudden 30 m/s is not counted as drag.
  w.run(30);
  float before = car->forwardSpeed();
  w.run(60);
  float after = car->forwardSpeed();
  float mean = 0.5f * (before + after);
  float measured = (before - after) / (60 * kStep);
  const pp::VehicleAerodynamics& a = car->aerodynamics;
  // Drag force 0.5 * density * area * coefficient * v², divided by the car's 1000 kg to give a
  // deceleration.
  float expected = 0.5f * a.airDensity * a.frontalArea * a.dragCoefficient * mean * mean / 1000.0f;
  EXPECT_NEAR(measured, expected, 0.05f * expected);
}

// The same input from the same start gives the same car, bit for bit.
TEST(VehicleKit, TwoRunsAreBitIdentical) {
  auto drive = [] {
    cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, -50);
    CarWorld w(200, car);
    std::vector<pp::Transform> path;
    for (int i = 0; i < 400; ++i) {
      // Throttle for 200 steps, partial braking for the next 200 and a steering wave of about 126
      // steps take both runs through acceleration, braking and turns to both sides.
      car->driverStatus.positionY = i < 200 ? 1.0f : -0.6f;
      car->driverStatus.positionX = std::sin(i * 0.05f);
      w.run(1);
      path.push_back(car->chassis()->transform());
    }
    return path;
  };
  std::vector<pp::Transform> a = drive(), b = drive();
  ASSERT_EQ(a.size(), b.size());
  // Compares bytes rather than values within a tolerance, so a difference in the last bit of one
  // step fails. The sizes are asserted first because memcmp reads the same length from both.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(pp::Transform)), 0);
}

// Braking a stopped car drives it backwards; accelerating ends that.
TEST(VehicleKit, HoldingTheBrakeOnAStoppedCarReverses) {
  cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, 0);
  CarWorld w(200, car);
  ASSERT_TRUE(w.initialized);
  w.run(60);
  car->driverStatus.positionY = -1;
  w.run(120);
  EXPECT_TRUE(car->isReversing());
  EXPECT_LT(car->forwardSpeed(), -1.0f);
  car->driverStatus.positionY = 1;
  // Twice as long as the reversing, since the throttle must first undo the backward speed before
  // the car can pass 1 m/s forwards.
  w.run(240);
  EXPECT_FALSE(car->isReversing());
  EXPECT_GT(car->forwardSpeed(), 1.0f);
}

// Up to the change point the response rises with slope 0.4, reaching 0.2 at 0.5. From there a
// steeper line runs to (1, 1) with slope 0.8 / 0.5 = 1.6, so 0.75 gives 0.2 + 0.25 * 1.6 = 0.6.
// Negative input mirrors this, and input beyond 1 is held at 1.
TEST(VehicleKit, AnalogInputFollowsItsTwoSlopes) {
  pp::VehicleDriverInput input;
  input.slopeChangePointX = 0.5f;
  input.initialSlope = 0.4f;
  struct Case {
    float in, out;
  };
  for (Case c : {Case{0, 0}, Case{0.25f, 0.1f}, Case{0.5f, 0.2f}, Case{0.75f, 0.6f}, Case{1, 1}, Case{-0.25f, -0.1f},
                 Case{2, 1}}) {
    EXPECT_NEAR(input.response(c.in), c.out, 1e-6f) << c.in;
  }
  input.slopeChangePointX = 0;
  EXPECT_FLOAT_EQ(input.response(0.3f), 0.3f) << "no change point: the input as it is";
}

// Uses the engine's default values. Torque stays at 400 below 1000 rpm, peaks at 500 at 5500 and
// falls evenly back to 400 just short of 7500: halfway, at 6500, it is 450. At 7500 it drops to 0
// in one jump, which is why 7499.9 is tested as well.
TEST(VehicleKit, EngineTorqueIsZeroFromMaxRpm) {
  pp::VehicleEngine e;
  struct Case {
    float rpm, torque;
  };
  for (Case c : {Case{500, 400}, Case{1000, 400}, Case{5500, 500}, Case{6500, 450}, Case{7499.9f, 400.0f},
                 Case{7500, 0}, Case{9000, 0}}) {
    EXPECT_NEAR(e.torque(c.rpm), c.torque, 0.1f) << c.rpm;
  }
  // Resistance does not vanish along with the torque, so an engine turning too fast is still
  // slowed.
  EXPECT_FLOAT_EQ(e.resistance(9000), 150.0f);
}

// The rays hit what the phantom overlaps and the filter lets through: never
// the car's own parts.
TEST(VehicleKit, WheelRaysSkipTheCarsOwnSystemGroup) {
  // Layer 1 in system group 5. The slab below has layer 2 but the same group, so the shared group
  // is what must make the rays pass through it.
  std::uint32_t word = pp::GroupFilter::calcFilterInfo(1, 5);
  cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, 0, word);
  CarWorld w(40, car);
  ASSERT_TRUE(w.initialized);
  cstl::RefPtr<pp::GroupFilter> filter = pp::GroupFilter::create();
  w.world->setCollisionFilter(filter.get());
  // A slab of the same group under the wheels, above the plane.
  cstl::RefPtr<pp::Shape> slab = pp::Shape::createBox(v(3, 0.05f, 3));
  // The box sizes are half extents, so the slab fills y = 0.05 to 0.15. Rays that did not skip it
  // would report it before the plane.
  cstl::RefPtr<pp::RigidBody> own = makeBody(slab.get(), 0, 0.1f, 0, pp::kMotionFixed,
                                             pp::GroupFilter::calcFilterInfo(2, 5));
  w.world->addRigidBody(own.get());
  w.run(120);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(car->wheel(i).contactBody, w.plane.get()) << "wheel " << i;
  // The phantom takes the car's system group but not its layer: the word given had layer 1, and
  // the phantom's says 7.
  EXPECT_EQ(pp::GroupFilter::layerOf(car->wheelCollide()->phantom()->filterWord()), 7);
  EXPECT_EQ(pp::GroupFilter::systemGroupOf(car->wheelCollide()->phantom()->filterWord()), 5u);
  w.world->removeRigidBody(own.get());
}

TEST(VehicleKit, ABodyTakenOutOfTheWorldIsLetGoByTheWheelsStandingOnIt) {
  cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, 0);
  CarWorld w(40, car);
  ASSERT_TRUE(w.initialized);
  // A slab under the wheels, above the plane, held only by the world once placed.
  cstl::RefPtr<pp::Shape> shape = pp::Shape::createBox(v(3, 0.05f, 3));
  cstl::RefPtr<pp::RigidBody> slab = makeBody(shape.get(), 0, 0.1f, 0, pp::kMotionFixed);
  pp::RigidBody* held = slab.get();
  w.world->addRigidBody(held);
  // Drops the test's own reference, so the removal below destroys the slab. From then on held may
  // not be followed.
  slab.reset();
  w.run(60);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(car->wheel(i).contactBody, held) << "wheel " << i;
  // Freed with its removal: no wheel may point at it before the next step.
  w.world->removeRigidBody(held);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(car->wheel(i).contactBody, nullptr) << "wheel " << i;
    EXPECT_FALSE(car->isWheelOnGround(i));
  }
  // Half a second lets the car drop the 0.15 m from the slab's top to the plane and find new
  // contacts.
  w.run(30);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(car->wheel(i).contactBody, w.plane.get()) << "the next steps find the plane";
  // A body no wheel stands on leaves the contacts as they are.
  cstl::RefPtr<pp::RigidBody> aside = makeBody(shape.get(), 10, 0.1f, 10, pp::kMotionFixed);
  w.world->addRigidBody(aside.get());
  w.world->removeRigidBody(aside.get());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(car->wheel(i).contactBody, w.plane.get());
}

TEST(VehicleKit, TeleportHangsTheWheelsAtRestAndBreaksTheMarks) {
  cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, 0);
  CarWorld w(200, car);
  ASSERT_TRUE(w.initialized);
  car->driverStatus.positionY = 1;
  w.run(120);
  ASSERT_GT(car->tyreMarks.pointCount(0), 0);
  car->chassis()->setTransform(pp::Transform::translated(20, 5, 20));
  // Must follow setTransform, and no step runs before the checks, so this call alone has to clear
  // contacts, spring lengths and marks left over from the old place.
  car->teleported();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(car->wheel(i).contactBody, nullptr);
    EXPECT_EQ(car->wheel(i).suspensionLength, car->suspension.wheels[i].length);
    pp::Vector4 hard = car->wheelHardPointWorld(i);
    // The new transform has no rotation, so the hard point is the chassis-space offset plus the 20
    // m shift.
    EXPECT_NEAR(hard.x, 20 + car->suspension.wheels[i].hardpointChassisSpace.x, 1e-4f);
  }
  EXPECT_EQ(car->tyreMarks.pointCount(0), 0);
}

// Each case damages one component of a fresh car, so one refusal cannot hide another. The torque
// ratios get an entry too many where the other lists get too few: a longer list is refused just
// like a shorter one.
TEST(VehicleKit, InitRefusesComponentsThatDoNotMatchTheWheels) {
  struct Case {
    const char* name;
    void (*spoil)(pp::VehicleInstance&);
  };
  const Case cases[] = {
      {"steering", [](pp::VehicleInstance& c) { c.steering.doesWheelSteer.pop_back(); }},
      {"torque ratios", [](pp::VehicleInstance& c) { c.transmission.wheelsTorqueRatio.push_back(0); }},
      {"gears", [](pp::VehicleInstance& c) { c.transmission.gearsRatio.clear(); }},
      {"brake", [](pp::VehicleInstance& c) { c.brake.wheels.pop_back(); }},
      {"suspension", [](pp::VehicleInstance& c) { c.suspension.wheels.pop_back(); }},
      {"axle", [](pp::VehicleInstance& c) { c.data.wheels[1].axle = 9; }},
  };
  for (const Case& c : cases) {
    cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, 0);
    c.spoil(*car);
    // Starts capturing just before init(), so the single expected line is the refusal's own.
    testing_output::LogCapture log("physics");
    EXPECT_FALSE(car->init()) << c.name;
    EXPECT_FALSE(car->isInitialized()) << c.name;
    ASSERT_EQ(log.lines.size(), 1u) << c.name;
    EXPECT_EQ(log.levels[0], vel::MSG_ERROR) << c.name;
  }
}

TEST(VehicleKit, WheelCollideClassesAreMadeByName) {
  cstl::RefPtr<pp::VehicleRaycastWheelCollide> base = pp::VehicleRaycastWheelCollide::createByName("VehicleRaycastWheelCollide");
  ASSERT_TRUE(base);
  EXPECT_STREQ(base->className(), "VehicleRaycastWheelCollide");
  EXPECT_FALSE(pp::VehicleRaycastWheelCollide::createByName("NoSuchCollide"));
  // The name is taken already, so registering it again answers false.
  EXPECT_FALSE(pp::VehicleRaycastWheelCollide::registerClass("VehicleRaycastWheelCollide",
                                                             [] { return pp::VehicleRaycastWheelCollide::create(); }));
}

// A system's copy carries its own car on the copied chassis and phantom.
TEST(VehicleKit, SystemCopyDrivesItsOwnCar) {
  cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, 0);
  ASSERT_TRUE(car->init());
  cstl::RefPtr<pp::System> system = pp::System::create();
  // The car's chassis and phantom go into the system with it, so that clone() can put the copied
  // car on their copies. Being the first of their kinds, they are found at index 0.
  system->addRigidBody(car->chassis());
  system->addPhantom(car->wheelCollide()->phantom());
  system->addAction(car.get());
  cstl::RefPtr<pp::System> copy = system->clone();
  ASSERT_EQ(copy->actions().size(), 1u);
  // The cast needs no check because the car was the one action added to the system.
  auto* other = static_cast<pp::VehicleInstance*>(copy->actions()[0].get());
  EXPECT_EQ(other->chassis(), copy->rigidBodies()[0].get());
  EXPECT_EQ(other->wheelCollide()->phantom(), copy->phantoms()[0].get());
  EXPECT_TRUE(other->isInitialized());

  cstl::RefPtr<pp::World> world = makeWorld(1000);
  cstl::RefPtr<pp::RigidBody> plane = makeMeshPlane(200);
  world->addRigidBody(plane.get());
  world->addSystem(*copy);
  other->driverStatus.positionY = 1;
  run(*world, 120);
  EXPECT_GT(other->forwardSpeed(), 3.0f);
  EXPECT_EQ(car->chassis()->linearVelocity().z, 0.0f) << "the original is not in the world";
  world->removeSystem(*copy);
  world->removeRigidBody(plane.get());
}

// A mirror car takes what its wheels carry between steps from the car it follows.
TEST(VehicleKit, WheelStatesCopyToAnotherCar) {
  cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, 0);
  CarWorld w(300, car);
  ASSERT_TRUE(w.initialized);
  car->driverStatus.positionY = 1;
  w.run(60);
  ASSERT_GT(car->wheel(0).spinVelocity, 0.0f);
  // This car is initialized but put in no world, so its wheels can have these values only from the
  // copy.
  cstl::RefPtr<pp::VehicleInstance> other = makeCar({}, 50, 0.8f, 0);
  ASSERT_TRUE(other->init());
  other->copyWheelStates(*car);
  for (int i = 0; i < car->wheelCount(); ++i) {
    EXPECT_EQ(other->wheel(i).spinVelocity, car->wheel(i).spinVelocity) << i;
    EXPECT_EQ(other->wheel(i).contactPoint.y, car->wheel(i).contactPoint.y) << i;
    EXPECT_EQ(other->wheel(i).contactNormal.y, car->wheel(i).contactNormal.y) << i;
    EXPECT_EQ(other->wheel(i).contactBody, nullptr) << "a body of the other world is never taken";
  }
}

// The handbrake is pulled at 20 m/s, so the tyres slide and gather skid energy, which must show as
// strength in the newest mark.
TEST(VehicleKit, SlidingWheelsLeaveDarkerMarks) {
  cstl::RefPtr<pp::VehicleInstance> car = makeCar({}, 0, 0.8f, -100);
  CarWorld w(300, car);
  ASSERT_TRUE(w.initialized);
  w.run(60);
  car->chassis()->setLinearVelocity(v(0, 0, 20));
  car->driverStatus.handbrakeButtonPressed = true;
  w.run(30);
  EXPECT_GT(car->wheel(0).skidEnergyDensity, 0.0f);
  int n = car->tyreMarks.pointCount(0);
  // Asserted rather than expected, because the next line indexes the last point with n - 1.
  ASSERT_GT(n, 1);
  EXPECT_GT(car->tyreMarks.point(0, n - 1).strength, 0.0f);
  EXPECT_LE(n, pp::VehicleTyreMarks::kDefaultPointsPerWheel);
  EXPECT_NEAR(length3(car->wheel(0).contactNormal), 1.0f, 1e-4f);
}

}  // namespace
