// The tuning channel's names on a car: where each lands, what is ignored,
// what answers false, and the size change that rescales kit, antenna and
// ground probe.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "vehicle/camera/vehicle_camera.h"
#include "vehicle/tests/vehicle_parts_fixture.h"

namespace {

using namespace vehicletest;

// A camera that notes its resets and takes one name.
struct TuningCamera final : game::VehicleCamera {
  using VehicleCamera::VehicleCamera;
  void reset() override { ++resets; }
  void update(float) override {}
  void startTransition(const game::VehicleCameraPose&, float, const float[2], float) override {}
  void detach(bool, bool, float) override {}
  void startCamera() override {}
  void winnerCamera() override {}
  void startShake(int, float) override {}
  void stopShake(int) override {}
  void apply(gfx::Camera&) override {}
  bool isSettled() const override { return true; }
  // The value is neither read nor stored. A true answer for this one name is enough to show that
  // the call got as far as the camera.
  bool setParameter(int, const char* name, int, const char*) override { return std::string(name) == "fov"; }
  void setInput(inp::Device*, int) override {}
  int resets = 0;
};

// Both cars are loaded at scale 1 and have already stood on the floor for the 90 frames that
// loadCars runs, so the tests begin with settled suspensions.
class VehicleParametersTest : public PartsSceneTest {
 protected:
  void SetUp() override {
    PartsSceneTest::SetUp();
    loadCars(1.0f);
  }
  bool set(const char* name, int index, const char* value) { return player->setParameter(0, name, index, value); }
  pp::VehicleInstance& kit() { return player->kit(); }
};

TEST_F(VehicleParametersTest, EachNameLandsWhereItBelongs) {
  struct Case {
    const char* name;
    int index;
    const char* value;
    bool taken;
    std::function<bool(game::Vehicle&)> holds;
  };
  // These are copied before the first name is set. The table's lambdas compare against them later,
  // by reference, so they must outlive the loop below.
  const float before = kit().data.torqueRollFactor;
  const float inertia = kit().data.chassisUnitInertiaYaw;
  const float ratio = kit().transmission.primaryTransmissionRatio;
  // The cases run in order on one car with nothing put back between them. The text before the !
  // gives the kind of value: f a float, i an integer, 3 a vector. Units change on the way in: 10
  // degrees become 0.1745 rad and 36 becomes 10, a division by 3.6, while topSpeed is kept as
  // written. A zero scale, roll factor or yaw inertia answers true and yet changes nothing.
  const Case cases[] = {
      {"scale", -1, "f!0", true, [](game::Vehicle& v) { return v.gameData().scale == 1.0f; }},
      {"torqueRollFactor", -1, "f!0", true, [&](game::Vehicle& v) { return v.kit().data.torqueRollFactor == before; }},
      {"torqueRollFactor", -1, "f!-1", true, [&](game::Vehicle& v) { return v.kit().data.torqueRollFactor == before; }},
      {"chassisUnitInertiaYaw", -1, "f!0", true,
       [&](game::Vehicle& v) { return v.kit().data.chassisUnitInertiaYaw == inertia; }},
      {"chassisUnitInertiaYaw", -1, "f!2", true,
       [](game::Vehicle& v) { return v.chassis()->inertia().y == 2 * v.chassis()->mass(); }},
      {"axlesSpringsStrength", 1, "f!80", true,
       [](game::Vehicle& v) {
         // An axle index a covers wheels 2a and 2a + 1: index 1 writes 80 to wheels 2 and 3, and
         // wheels 0 and 1 keep their 50.
         const auto& s = v.kit().suspension.wheels;
         return s[0].strength == 50 && s[1].strength == 50 && s[2].strength == 80 && s[3].strength == 80;
       }},
      {"wheelsFriction", 2, "f!1.25", true,
       [](game::Vehicle& v) {
         // Checks the addressed wheel and a neighbour, so that a write spread over the whole set
         // would be noticed.
         const auto& w = v.kit().data.wheels[2];
         return w.friction == 1.25f && w.maxFriction == 2.5f && v.kit().data.wheels[1].friction != 1.25f;
       }},
      {"wheelsSlipAngle", 0, "f!10", true,
       [](game::Vehicle& v) { return std::fabs(v.kit().data.wheels[0].slipAngle - 0.17453292f) < 1e-6f; }},
      {"maxRPM", -1, "f!3750", true,
       [&](game::Vehicle& v) { return std::fabs(v.kit().transmission.primaryTransmissionRatio - ratio / 2) < 1e-4f; }},
      {"maxSpeedFullSteeringAngle", -1, "f!36", true,
       [](game::Vehicle& v) { return std::fabs(v.kit().steering.maxSpeedFullSteeringAngle - 10.0f) < 1e-4f; }},
      {"topSpeed", -1, "f!90", true, [](game::Vehicle& v) { return v.gameData().topSpeed == 90.0f; }},
      {"minPedalInputToBlock", -1, "f!0.5", true,
       [](game::Vehicle& v) { return v.kit().brake.wheels[3].minPedalInputToBlock == 0.5f; }},
      {"wheelConnectedToHandbrake", 1, "i!0", true,
       [](game::Vehicle& v) { return !v.kit().brake.wheels[1].isConnectedToHandbrake; }},
      {"extraGravity", -1, "3!0 -4 1", true, [](game::Vehicle& v) { return v.kit().aerodynamics.extraGravity.y == -4; }},
      {"boostMaxSteeringAngle", -1, "f!90", true,
       [](game::Vehicle& v) { return std::fabs(v.kitVehicle().boost.maxSteeringAngle - 1.5707964f) < 1e-5f; }},
      {"wheelsDriftSlipAngles", 3, "f!180", true,
       [](game::Vehicle& v) { return std::fabs(v.gameData().wheelsDriftSlipAngles[3] - 3.1415927f) < 1e-5f; }},
      {"surfacesFriction", 0, "f!0.7", true, [](game::Vehicle& v) { return v.kitVehicle().surfaces.friction[0] == 0.7f; }},
      {"rpmTremblingPeriod", -1, "i!7", true, [](game::Vehicle& v) { return v.gameData().rpmTremblingPeriod == 7; }},
      {"maxScale", -1, "f!2", true, [](game::Vehicle& v) { return v.gameData().maxScale == 2.0f; }},
      // Outside the list: nothing written.
      {"wheelsFriction", 4, "f!9", false, [](game::Vehicle& v) { return v.kit().data.wheels[3].friction != 9.0f; }},
      {"wheelsFriction", -1, "f!9", false, [](game::Vehicle& v) { return v.kit().data.wheels[0].friction != 9.0f; }},
      {"axlesSpringsStrength", 2, "f!9", false, [](game::Vehicle& v) { return v.kit().suspension.wheels[0].strength != 9; }},
      {"gearsRatios", 4, "f!9", false, [](game::Vehicle&) { return true; }},
      {"maxBreakingTorque", 7, "f!9", false, [](game::Vehicle&) { return true; }},
      {"surfacesFriction", 1, "f!9", false, [](game::Vehicle&) { return true; }},
      {"boostWheelsFriction", 4, "f!9", false, [](game::Vehicle&) { return true; }},
      {"noSuchName", -1, "f!1", false, [](game::Vehicle&) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << "[" << c.index << "] = " << c.value);
    // The set call must come first, since holds looks at the car afterwards. For a refused index,
    // such as wheel 4 of 0 to 3, holds confirms that a neighbouring entry was not overwritten, or
    // simply returns true where only the answer counts.
    EXPECT_EQ(set(c.name, c.index, c.value), c.taken);
    EXPECT_TRUE(c.holds(*player));
  }
}

TEST_F(VehicleParametersTest, TheAntennaTakesItsValuesAtOnce) {
  ASSERT_EQ(player->antenna().constraintCount(), 4);
  const pp::Constraint& chain = *player->antenna().constraint(game::Antenna::kHoldConstraints);
  // Copied by value, because chain refers to the live constraint and will show the new stiffness
  // after the call.
  float stiffness = chain.info().angularStiffness;
  EXPECT_TRUE(set("antennaStrength", -1, "f!0.3"));
  EXPECT_EQ(player->gameData().antenna.antennaStrength, 0.3f);
  // loadCars starts the antenna from 0.6, so 0.3 must halve the stiffness. The tolerance is a
  // fraction of the stiffness itself, which keeps the check meaningful whatever its size.
  EXPECT_NEAR(chain.info().angularStiffness, stiffness / 2, stiffness * 1e-4f);
}

TEST_F(VehicleParametersTest, NamesTheCarLacksGoToItsDriverThenItsCamera) {
  // The same call is made before and after the camera is attached; as nothing else changes in
  // between, the true answer must come from the camera.
  EXPECT_FALSE(set("fov", -1, "f!1"));
  auto* camera = new TuningCamera(player);
  player->setCamera(camera);
  EXPECT_TRUE(set("fov", -1, "f!1"));
  // Once car, driver and camera have all declined, the answer stays false.
  EXPECT_FALSE(set("noSuchName", -1, "f!1"));
}

TEST_F(VehicleParametersTest, ScaleRescalesKitAntennaAndProbeAndResetsThePlayersCamera) {
  auto* camera = new TuningCamera(player);
  player->setCamera(camera);
  // Everything the rescale touches is copied first, since the kit and antenna are changed in
  // place. Of the probe only the address is kept, to be compared and not read.
  float radius = kit().data.wheels[0].radius;
  pp::Vector4 hardPoint = kit().suspension.wheels[0].hardpointChassisSpace;
  float strength = kit().suspension.wheels[0].strength;
  float rest = player->antenna().link(2).rest.m[3][1];
  float mass = player->chassis()->mass();
  const pp::Shape* probe = player->probeShape();
  EXPECT_TRUE(set("scale", -1, "f!2"));
  EXPECT_EQ(player->gameData().scale, 2.0f);
  // Lengths grow with the scale, so a radius of 0.35 becomes 0.7, while the spring strength is
  // divided by it and the mass stays as it was.
  EXPECT_FLOAT_EQ(kit().data.wheels[0].radius, 2 * radius);
  EXPECT_FLOAT_EQ(kit().suspension.wheels[0].hardpointChassisSpace.z, 2 * hardPoint.z);
  EXPECT_FLOAT_EQ(kit().suspension.wheels[0].strength, strength / 2);
  EXPECT_FLOAT_EQ(player->antenna().link(2).rest.m[3][1], 2 * rest);
  EXPECT_EQ(player->chassis()->mass(), mass);
  EXPECT_NE(player->probeShape(), probe) << "rebuilt from the larger chassis";
  EXPECT_EQ(camera->resets, 1);
  // The kit has to be usable straight after the change, because the frames below step it without
  // any further set-up.
  EXPECT_TRUE(kit().isInitialized());
  // Twice the size, it settles on its larger wheels.
  frames(120);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(kit().isWheelOnGround(i)) << i;
  // The floor is at y = 0, so a resting wheel's centre stands one new radius above it, 0.7, with
  // 0.05 allowed for how far it settles.
  EXPECT_NEAR(kit().wheelTransform(0).translation.y, 2 * radius, 0.05f);
  // The computer's car accepts the new scale as well; the reset count staying at 1 shows that only
  // the camera part is left out for it.
  EXPECT_TRUE(rival->setParameter(0, "scale", -1, "f!2"));
  EXPECT_EQ(camera->resets, 1) << "the computer's car has no say over the player's camera";
}

}  // namespace
