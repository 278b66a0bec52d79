// A car off the ground in a Bullet world: jumps, the flip recovery, air
// control, landings, the turn count, drifts and the stuck test.
#include <gtest/gtest.h>

#include <cmath>

#include "vehicle/tests/vehicle_contact_fixture.h"

namespace {

using namespace vehicletest;

// Each test poses or pushes the player's car, advances it with step, frames or update, and then
// reads the car's state and the events gathered in log. Update alone runs the car's own logic,
// while the pose and velocity set on the body stay as the test left them.
class VehicleAirborneTest : public ContactSceneTest {
 protected:
  // Standing on its wheels, settled on its springs.
  void SetUp() override {
    ContactSceneTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function; without this check the
    // frames would run on a scene that was not built.
    if (HasFatalFailure()) return;
    frames(150);
  }
  // The car at the height with the rotation of the axes (side, up, forward), at rest.
  void hold(float y, const math::Vector4& side, const math::Vector4& up, const math::Vector4& forward) {
    // The rows of the matrix are the car's axes and the last row its position. The three axes must
    // be at right angles, of unit length and keep their handedness.
    math::Matrix44 m = {{{side.x, side.y, side.z, 0}, {up.x, up.y, up.z, 0}, {forward.x, forward.y, forward.z, 0},
                         {0, y, 0, 1}}};
    player->setTransform(m, false, true, true);
  }
  pp::Vector4 velocity() const { return player->chassis()->linearVelocity(); }
};

// Only one step separates the two jumps, so the second falls inside the blocked time. The velocity
// is read again after that step because gravity has changed it, and nothing moves the body between
// the last two readings, hence the exact comparison. Asking vibrated also clears the answer, so
// the last check sees only the second jump.
TEST_F(VehicleAirborneTest, ASecondJumpWithinTheFirstFifthOfASecondDoesNothing) {
  ASSERT_TRUE(player->anyWheelOnGround());
  float before = velocity().y;
  player->jump();
  EXPECT_EQ(player->airborne().jumpState, game::VehicleAirborne::kJumped);
  EXPECT_TRUE(vibrated(5));
  EXPECT_NEAR(velocity().y - before, 6.0f, 1e-3f) << "jumpSpeed";
  step();
  float after = velocity().y;
  player->jump();
  EXPECT_EQ(velocity().y, after);
  EXPECT_FALSE(vibrated(5));
}

TEST_F(VehicleAirborneTest, AFastCarJumpsStraightUpAndASlowOneAlongItsUpAxis) {
  // Tilted on a slab that is turned about the forward axis, wheels down.
  const float angle = 0.3f;
  pp::Transform t = pp::Transform::translated(0, 5, 0);
  t.axis[0] = {std::cos(angle), std::sin(angle), 0, 0};
  t.axis[1] = {-std::sin(angle), std::cos(angle), 0, 0};
  pp::RigidBody* ramp = prop(20, 0.5f, 20, t, pp::kMotionFixed);
  // The two speeds lie on either side of the switch. With the car tilted by 0.3 its up axis is
  // about (-0.30, 0.96, 0), so the slow jump adds about (-1.8, 5.7, 0) and the fast one (0, 6, 0).
  struct Case {
    float speed;
    bool alongUp;
  } cases[] = {{11.0f, false}, {9.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    math::Matrix44 m = {{{std::cos(angle), std::sin(angle), 0, 0},
                         {-std::sin(angle), std::cos(angle), 0, 0},
                         {0, 0, 1, 0},
                         {0, 8, 0, 1}}};
    player->setTransform(m, true, true, true);
    step();
    ASSERT_TRUE(player->anyWheelOnGround());
    pp::Vector4 forward = player->chassis()->transform().axis[2];
    // Replaces whatever velocity the placing left, so the speed along the forward axis is exactly
    // the one of the case.
    player->chassis()->setLinearVelocity({forward.x * c.speed, forward.y * c.speed, forward.z * c.speed, 0});
    pp::Vector4 before = velocity();
    player->jump();
    pp::Vector4 after = velocity();
    pp::Vector4 up = player->chassis()->transform().axis[1];
    pp::Vector4 expected = c.alongUp ? pp::Vector4{up.x * 6, up.y * 6, up.z * 6, 0} : pp::Vector4{0, 6, 0, 0};
    EXPECT_NEAR(after.x - before.x, expected.x, 1e-3f);
    EXPECT_NEAR(after.y - before.y, expected.y, 1e-3f);
    EXPECT_NEAR(after.z - before.z, expected.z, 1e-3f);
    // One second of update outlasts the fifth of a second in which a new jump is ignored, so the
    // next case can jump.
    player->update(1.0f);
    for (int i = 0; i < 20; ++i) step();
  }
  game::PhysicsWorld::get()->removeEntity(ramp);
}

TEST_F(VehicleAirborneTest, ACarOnItsRoofNearTheGroundGetsTheFlipJumpAndIsTurnedUpright) {
  // Upside down, the roof resting on the floor.
  hold(0.42f, {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0});
  step();
  ASSERT_FALSE(player->anyWheelOnGround());
  ASSERT_TRUE(player->airborne().probe.nearGround());
  bool flipped = false;
  ASSERT_TRUE(player->flipTest(&flipped));
  EXPECT_TRUE(flipped);
  player->update(kDt);
  EXPECT_EQ(log.flips, 1);
  player->jump();
  EXPECT_EQ(player->airborne().jumpState, game::VehicleAirborne::kFlipJump);
  game::OrientAction* recovery = player->airOrientation();
  ASSERT_TRUE(recovery->world());
  EXPECT_FLOAT_EQ(recovery->strength, 0.3f) << "reorientStrength[0]";
  EXPECT_FLOAT_EQ(recovery->damping, 0.05f);
  // Upright with world up: the up axis of the target is (0, 1, 0).
  pp::Vector4 q = recovery->target;
  // These are the x and y components of the up axis turned by the quaternion. With y at 1 and unit
  // length, z has to be 0, and the heading stays free: any pure turn about y passes.
  EXPECT_NEAR(2 * (q.x * q.y - q.w * q.z), 0, 1e-4f);
  EXPECT_NEAR(1 - 2 * (q.x * q.x + q.z * q.z), 1, 1e-4f);
  EXPECT_EQ(player->kit().velocityDamper.collisionThreshold, game::VehicleAirborne::kNoDampingThreshold);
  EXPECT_FALSE(player->canStartAirControl()) << "no air control in a flip jump";
}

TEST_F(VehicleAirborneTest, HighInTheAirKeepHighLeavesAirControlOnAndLowerItRightsTheCar) {
  hold(9.0f, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0});
  step();
  ASSERT_GT(player->airborne().probe.distance, 7.0f);
  ASSERT_TRUE(player->canStartAirControl());
  player->startAirControl();
  ASSERT_TRUE(player->airborne().airControl);
  // The true argument asks to keep air control while high. The same call is made above and below a
  // probe distance of 7 m, and only the lower one ends it.
  player->stopAirControl(true);
  EXPECT_TRUE(player->airborne().airControl) << "8 m up with keep-high";
  hold(5.0f, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0});
  player->startAirControl();
  step();
  ASSERT_LT(player->airborne().probe.distance, 7.0f);
  player->stopAirControl(true);
  EXPECT_FALSE(player->airborne().airControl);
  ASSERT_TRUE(player->airOrientation()->world()) << "the air reorientation";
  // The flip recovery uses the same action with strength 0.3, so 0.2, reorientStrength[1], shows
  // that the air reorientation set it up.
  EXPECT_FLOAT_EQ(player->airOrientation()->strength, 0.2f);
}

TEST_F(VehicleAirborneTest, ALandingAfterMoreThanHalfASecondVibratesAndShakesAndAShortOneDoesNot) {
  // The kit's extra gravity makes the fall 17.8 m/s²: about 0.64 s and 0.34 s.
  struct Case {
    float dropHeight;
    bool hard;
  } cases[] = {{3.6f, true}, {1.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropHeight);
    // Drops the events of the previous case and of the settling; an old landing would end the wait
    // below before the car had fallen.
    log.landed.clear();
    camera->shakes.clear();
    vibrated(3);
    // The car stands at a height of about 1.05, so dropHeight is the free fall left under its
    // wheels.
    hold(1.05f + c.dropHeight, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0});
    for (int i = 0; i < 90 && log.landed.empty(); ++i) frames(1);
    ASSERT_EQ(log.landed.size(), 1u);
    float airTime = log.landed[0].airTime;
    EXPECT_EQ(airTime > 0.5f, c.hard) << airTime;
    EXPECT_NEAR(log.landed[0].upright, 1.0f, 0.05f);
    EXPECT_EQ(vibrated(3), c.hard);
    EXPECT_EQ(!camera->shakes.empty(), c.hard);
    if (c.hard && !camera->shakes.empty()) {
      EXPECT_EQ(camera->shakes[0].slot, 0);
      // Strength grows from zero at half a second in the air: a fall of 0.64 s gives about 0.09.
      EXPECT_NEAR(camera->shakes[0].strength, (airTime - 0.5f) * 0.6666667f, 1e-4f);
    }
    frames(30);
  }
}

TEST_F(VehicleAirborneTest, OneFullPitchTurnCountsAsOneOverTheThresholdScale) {
  // About a second of falling takes some 9 m, so from 40 m the car stays clear of the floor for
  // the whole count.
  hold(40.0f, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0});
  step();
  player->startAirControl();
  ASSERT_TRUE(player->airborne().airControl);
  player->airPitch(1.0f);
  const float turnRate = 6.2831855f;
  // The first step counts from where air control started: 61 steps see 60 turns.
  for (int i = 0; i < 61; ++i) {
    // Set again before each step, so that neither damping nor air control can change the rate of 6
    // degrees a step.
    player->chassis()->setAngularVelocity({turnRate, 0, 0, 0});
    step();
  }
  ASSERT_FALSE(log.rotations.empty());
  // One turn over a scale of 0.5 gives 2. A step too many or too few would shift this by 0.033,
  // more than the tolerance.
  EXPECT_NEAR(log.rotations.back().pitch, 1.0f / 0.5f, 0.02f);
  EXPECT_EQ(log.rotations.back().roll, 0.0f) << "no roll input";
  EXPECT_NEAR(player->getMaxRotationAngleDeg(), 360.0f, 4.0f);
}

TEST_F(VehicleAirborneTest, ADriftPastTheIntervalIsRaisedAndStartsAgain) {
  ASSERT_TRUE(player->anyWheelOnGround());
  // 15 m/s at 30 degrees off the forward axis: cosine 0.87, inside (0, 0.95).
  player->chassis()->setLinearVelocity({7.5f, 0, 12.99f, 0});
  // Only the car is updated, not the world, so friction cannot turn or slow the velocity and the
  // drift angle holds.
  auto updates = [&](int n) {
    for (int i = 0; i < n; ++i) player->update(kDt);
  };
  // The interval ends between the 29th and the 31st update. A further 31 are enough for a second
  // drift only if the timer began anew.
  updates(29);
  EXPECT_EQ(log.drifts, 0);
  updates(2);
  EXPECT_EQ(log.drifts, 1) << "after detectDriftInterval";
  updates(31);
  EXPECT_EQ(log.drifts, 2) << "it restarted";
  player->chassis()->setLinearVelocity({0, 0, 15, 0});
  for (int i = 0; i < 40; ++i) player->update(kDt);
  EXPECT_EQ(log.drifts, 2) << "straight on is no drift";
}

TEST_F(VehicleAirborneTest, ThreeSecondsAgainstAWallWithThePedalHeldAskForOneRespawn) {
  // A wall just in front of the nose, the pedal down.
  prop(5.0f, 2.0f, 0.5f, pp::Transform::translated(0, 2, 2.0f + 0.5f - 0.01f), pp::kMotionFixed);
  // Half a second beyond the three, so the request has time to come, yet too short for a second
  // full wait.
  for (int i = 0; i < 60 * 3 + 30; ++i) {
    // The pedal is written before every frame, so it counts as held whatever a frame does to the
    // driver status.
    player->kit().driverStatus.positionY = 1.0f;
    frames(1);
  }
  ASSERT_GE(player->contacts().total(), 1);
  ASSERT_EQ(log.respawns.size(), 1u);
  EXPECT_EQ(log.respawns[0].vehicle, player);
  EXPECT_TRUE(log.respawns[0].flag);
}

}  // namespace
