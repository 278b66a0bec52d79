// What a car tells its emitter, traced on the silent sound device: the
// engine starting and revving, the telemetry, tyre hits, the ground and
// skid mixer, and the RPM ring.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "game/npc/tests/npc_fixture.h"
#include "vehicle/tests/vehicle_parts_fixture.h"

namespace {

using namespace vehicletest;

// Handed to the sound log in SetUp. Every event that a test below names is in this list.
const std::vector<std::string> kEvents = {
    "play_vehicle_engine_racer",  "play_vehicle_slow_down",    "stop_vehicle_slow_down",   "play_vehicle_friction",
    "vehicle_tire_hit",           "play_vehicle_air_flip",     "play_vehicle_surf_send",   "play_vehicle_skid_pesok",
    "play_vehicle_surf_wetsand",  "play_vehicle_surf_asphalt", "play_vehicle_skid_asphalt", "stop_vehicle_skid_asphalt"};
const std::vector<std::string> kParameters = {"KMPH",   "inBoost",    "inAir",      "acceleration_depth",
                                              "reverse", "RPM",       "flip_angle", "skid_pesok",
                                              "surface_send", "surface_wetsend", "skid_asphalt", "surface_asphalt"};

// Gives each test loaded cars and a log of the events and parameters they send. The log is emptied
// at the end of SetUp, so a test sees only what it causes itself.
class VehicleSoundsTest : public PartsSceneTest {
 protected:
  void SetUp() override {
    PartsSceneTest::SetUp();
    // The log is made before the cars are loaded, and a log that is not ok ends SetUp here, before
    // loadCars.
    sounds = std::make_unique<npctest::SoundLog>(kEvents, kParameters);
    ASSERT_TRUE(sounds->ok);
    loadCars(1.0f);
    sounds->take();
  }
  // The base class tears down first, so the log is still alive while that runs.
  void TearDown() override {
    PartsSceneTest::TearDown();
    sounds.reset();
  }
  // Reads the value held for this car's own emitter, so the player and the rival are told apart.
  // The tests below take NaN to mean that the parameter was never sent.
  float parameter(const game::Vehicle& car, const char* name) { return sounds->parameter(car.emitterId(), name); }

  std::unique_ptr<npctest::SoundLog> sounds;
};

TEST_F(VehicleSoundsTest, TheEngineStartsOnItsCountdownAndRevsForOneSecond) {
  player->setBoostLevel(0.5f);
  // -1 stands for not started yet, so a second start event fails the check in the loop.
  int startedAt = -1;
  std::vector<float> rpm;
  for (int frame = 0; frame < 150; ++frame) {
    frames(1);
    std::vector<std::string> posted = sounds->take();
    if (npctest::count(posted, "play_vehicle_engine_racer") > 0) {
      EXPECT_EQ(startedAt, -1) << "started once";
      startedAt = frame;
    }
    rpm.push_back(parameter(*player, "RPM"));
  }
  // 0.5 s at 60 frames a second; the countdown reaches 0 in the 30th.
  ASSERT_NEAR(startedAt, 29, 1);
  // The assertion above also guards the indexing: a start that never came would leave -1 and stop
  // the test there.
  for (int frame = 0; frame < startedAt; ++frame) EXPECT_EQ(rpm[static_cast<std::size_t>(frame)], 0.0f) << frame;
  // The frame of the start itself is checked by neither loop. With a start at 29 this covers
  // frames 30 to 89, which is one second.
  for (int frame = startedAt + 1; frame <= startedAt + 60; ++frame)
    EXPECT_EQ(rpm[static_cast<std::size_t>(frame)], 15000.0f) << "revving, frame " << frame;
  EXPECT_LT(rpm.back(), 12000.0f) << "then the engine's own";
  EXPECT_TRUE(player->engineStarted());
  EXPECT_FALSE(rival->engineStarted());
}

TEST_F(VehicleSoundsTest, ACarWhoseCountdownWasNeverSetStaysSilent) {
  frames(120);
  EXPECT_EQ(npctest::count(sounds->take(), "play_vehicle_engine_racer"), 0);
  // Equality holds even if the countdown runs, because taking a frame's time from FLT_MAX gives
  // FLT_MAX again in float.
  EXPECT_EQ(rival->engineStartCountdown(), FLT_MAX);
  EXPECT_EQ(parameter(*rival, "RPM"), 0.0f);
  EXPECT_FALSE(rival->engineStarted());
}

TEST_F(VehicleSoundsTest, ThePedalReadsAsTheDepthAgainstTheWayTheCarGoes) {
  // The cases share one car and depend on their order: "still braking" posts nothing because the
  // case before it already began the slow-down. The last case expects a stop although none is
  // playing, so stops and starts do not pair up.
  struct Case {
    const char* what;
    float positionY;  // the kit's sign: positive accelerates
    float speed;      // m/s along the car, set before the frame
    float depth;
    bool reversing;
    std::vector<std::string> posted;
  };
  const Case cases[] = {
      {"accelerating forwards", 0.8f, 5.0f, 0.8f, false, {}},
      {"braking forwards", -0.6f, 8.0f, 0.0f, false, {"play_vehicle_slow_down"}},
      {"still braking", -0.6f, 8.0f, 0.0f, false, {}},
      {"let go", 0.0f, 8.0f, 0.0f, false, {"stop_vehicle_slow_down"}},
      {"backing away on the brake", -0.6f, -3.0f, 0.6f, true, {"stop_vehicle_slow_down"}},
  };
  player->kit().driverStatus.handbrakeButtonPressed = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player->kit().driverStatus.positionY = c.positionY;
    math::Vector4 forward = game::physics::toVector4(player->chassis()->transform().axis[2]);
    // The sign of the speed sets the direction of travel, since the velocity is laid along the
    // chassis's third axis. It is set anew for each case, so the previous frame's motion does not
    // carry over.
    player->chassis()->setLinearVelocity({forward.x * c.speed, forward.y * c.speed, forward.z * c.speed, 0});
    frames(1);
    std::vector<std::string> posted = sounds->take();
    std::vector<std::string> slowDown;
    // Other events may be posted in the same frame; only the slow-down pair is compared.
    for (const std::string& e : posted)
      if (e.find("slow_down") != std::string::npos) slowDown.push_back(e);
    ASSERT_EQ(player->kit().isReversing(), c.reversing);
    EXPECT_NEAR(parameter(*player, "acceleration_depth"), c.depth, 1e-5f);
    EXPECT_EQ(parameter(*player, "reverse"), c.reversing ? 1.0f : 0.0f);
    EXPECT_EQ(slowDown, c.posted);
    // Compared with the kit's speed after the frame, not with the case's speed, which the step may
    // have changed.
    EXPECT_NEAR(parameter(*player, "KMPH"), player->kit().speedKmh(), 1e-3f);
    EXPECT_EQ(parameter(*player, "inBoost"), 0.0f);
    EXPECT_EQ(parameter(*player, "inAir"), 0.0f);
  }
  EXPECT_TRUE(std::isnan(parameter(*rival, "inAir"))) << "only the player's car tells whether it flies";
}

TEST_F(VehicleSoundsTest, WheelsLandingAfterAFlightHitOnceEach) {
  // The last row is the position, so the car is put 3 up with its axes unturned.
  player->setTransform({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 3, 0, 1}}}, false, true, true);
  frames(1);
  EXPECT_EQ(parameter(*player, "inAir"), 1.0f);
  int hits = 0;
  for (int i = 0; i < 90; ++i) {
    frames(1);
    // The first take also returns what the frame before the loop posted. A wheel that hit again
    // after a bounce would push the total past four.
    hits += npctest::count(sounds->take(), "vehicle_tire_hit");
  }
  EXPECT_EQ(hits, 4);
  EXPECT_EQ(parameter(*player, "inAir"), 0.0f);
}

TEST_F(VehicleSoundsTest, SandSkidsStartAndStopOnOneEventAndWetSandNeverSkids) {
  game::SurfaceSoundMixer mixer;
  // Runs one mixer pass by hand, without stepping the scene: choose the car, add two equal wheels,
  // flush, and return the events posted.
  auto frame = [&](game::Vehicle& car, std::int32_t type, float surface, float skid) {
    car.mixSurfaceSounds(mixer);
    mixer.addWheel(type, surface, skid);
    mixer.addWheel(type, surface, skid);
    mixer.flush();
    return sounds->take();
  };
  EXPECT_EQ(frame(*player, 6, 0.5f, 200.0f),
            (std::vector<std::string>{"play_vehicle_skid_pesok", "play_vehicle_surf_send"}));
  // The two wheels add up: 200 + 200 = 400, and 400 / 1000 gives 0.4. Below, 900 + 900 = 1800 is
  // held to 1000 and gives 1.0. The surface amounts add too, 0.5 + 0.5 = 1.0.
  EXPECT_NEAR(parameter(*player, "skid_pesok"), 0.4f, 1e-5f);
  EXPECT_NEAR(parameter(*player, "surface_send"), 1.0f, 1e-5f);
  EXPECT_EQ(frame(*player, 6, 0.5f, 900.0f), std::vector<std::string>{}) << "skidding on";
  EXPECT_NEAR(parameter(*player, "skid_pesok"), 1.0f, 1e-5f) << "held to 1000";
  // The same event both starts and stops the sand skid, so it is posted only when skidding begins
  // or ends; a repeat in between would switch the sound off.
  EXPECT_EQ(frame(*player, 6, 0.5f, 0.0f), std::vector<std::string>{"play_vehicle_skid_pesok"}) << "the stop";
  EXPECT_EQ(frame(*player, 6, 0.25f, 0.0f), std::vector<std::string>{}) << "the surface event came once";
  EXPECT_NEAR(parameter(*player, "surface_send"), 0.5f, 1e-5f);

  EXPECT_EQ(frame(*player, 7, 0.5f, 300.0f), std::vector<std::string>{"play_vehicle_surf_wetsand"});
  EXPECT_EQ(frame(*player, 7, 0.5f, 0.0f), std::vector<std::string>{});
  // The player has met only types 6 and 7 here, so the asphalt skid was never sent for it.
  EXPECT_TRUE(std::isnan(parameter(*player, "skid_asphalt")));

  // Each car has its own.
  EXPECT_EQ(frame(*rival, 6, 0.5f, 0.0f), std::vector<std::string>{"play_vehicle_surf_send"});
  // A type the table lacks sounds as asphalt.
  EXPECT_EQ(frame(*rival, 42, 0.5f, 10.0f),
            (std::vector<std::string>{"play_vehicle_skid_asphalt", "play_vehicle_surf_asphalt"}));
  // A surface type is not itself the row number: type 5 maps to row 7 and type 2 to row 0.
  EXPECT_EQ(game::surfaceSoundRow(5), 7);
  EXPECT_EQ(game::surfaceSoundRow(2), 0);
}

TEST(RpmRingTest, AWindowChangeDropsTheOldestSamples) {
  game::RpmRing ring;
  for (int i = 1; i <= 10; ++i) ring.add(static_cast<float>(i));
  EXPECT_EQ(ring.count(), 10);
  EXPECT_FLOAT_EQ(ring.mean(), 5.5f);
  // Shrinking keeps the newest four, 7 to 10, whose mean is 34 / 4 = 8.5. Adding 11 then drops the
  // 7, giving 38 / 4 = 9.5.
  ring.setWindow(4);
  ASSERT_EQ(ring.count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ring.sample(i), static_cast<float>(7 + i));
  EXPECT_FLOAT_EQ(ring.mean(), 8.5f);
  ring.add(11);
  EXPECT_EQ(ring.count(), 4) << "a full window replaces its oldest";
  EXPECT_FLOAT_EQ(ring.mean(), 9.5f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ring.sample(i), static_cast<float>(8 + i)) << "in order, the newest last";
  // The window is held between 1 and 32: 0 becomes 1, which leaves only the newest sample, 11, and
  // 40 becomes 32.
  ring.setWindow(0);
  EXPECT_EQ(ring.window(), 1);
  EXPECT_FLOAT_EQ(ring.mean(), 11.0f);
  ring.setWindow(40);
  EXPECT_EQ(ring.window(), 32);
  // Forty samples overfill the window by eight, so the old 11 is pushed out and the mean is
  // exactly 2.
  for (int i = 0; i < 40; ++i) ring.add(2.0f);
  EXPECT_EQ(ring.count(), 32);
  EXPECT_FLOAT_EQ(ring.mean(), 2.0f);
}

}  // namespace
