// What the player sees of a car on a floor: the wheel and axle nodes posed
// from the kit, the enlarged far computer's car standing on its wheels, the
// drawn wheel spin, and the antenna that follows the mesh.
#include <gtest/gtest.h>

#include <cmath>

#include "game/level/mesh_layout.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/scene_node.h"
#include "vehicle/tests/vehicle_parts_fixture.h"

namespace {

using namespace vehicletest;
using VehiclePartsTest = PartsSceneTest;

TEST_F(VehiclePartsTest, WheelNodesStandWhereTheKitHoldsItsWheelsAndAxlesBetweenThem) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    loadCars(scale);
    game::VehicleMesh* mesh = player->currentLodMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh, player->meshes()->lod[0]);
    // Without a camera there is no distance to judge by; the call is used here to pose the nodes
    // from the kit's present state.
    player->updateLod(nullptr);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(mesh->wheels[i].node);
      // The node's world position includes the scaled root, while the kit's is already in world
      // space, so they agree only if the scale is applied exactly once.
      math::Vector4 kitAt = game::physics::toVector4(player->kit().wheelTransform(i).translation);
      EXPECT_LT(distance(worldAt(*mesh->wheels[i].node), kitAt), 1e-3f) << "wheel " << i;
    }
    for (int k = 0; k < 2; ++k) {
      ASSERT_TRUE(mesh->axles[k].node);
      // Axle k joins wheels 2k and 2k + 1, so axle 1 must lie midway between wheels 2 and 3. All
      // three are read as local matrices, in the space of the mesh.
      const math::Matrix44& first = mesh->wheels[2 * k].node->local;
      const math::Matrix44& last = mesh->wheels[2 * k + 1].node->local;
      const math::Matrix44& axle = mesh->axles[k].node->local;
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(axle.m[3][c], 0.5f * (first.m[3][c] + last.m[3][c]), 1e-5f);
      // Pointing from the one wheel to the other, across the car.
      EXPECT_NEAR(axle.m[2][0], -1.0f, 1e-3f);
    }
    EXPECT_NEAR(rowLength(root(*player)->world, 0), scale, 1e-4f);
    // The next turn calls loadCars again, which puts a new body into floor and expects exactly two
    // cars. The old floor must leave the world while it can still be reached, and the old scene
    // must go.
    game::PhysicsWorld::get()->removeEntity(floor.get());
    handle.reset();
  }
}

TEST_F(VehiclePartsTest, AFarComputersCarIsEnlargedOnItsWheelsAndThePlayersNever) {
  loadCars(1.0f);
  struct Case {
    float depth;
    float factor;
  };
  // Growth runs from distance 30 to 120 and up to 1.5: at 75 it is 1 + 0.5 * (75 - 30) / 90 =
  // 1.25. Nearer than 30 it stays 1, and beyond 120 it is held at 1.5.
  for (const Case c : {Case{10.0f, 1.0f}, Case{30.0f, 1.0f}, Case{75.0f, 1.25f}, Case{120.0f, 1.5f}, Case{300.0f, 1.5f}}) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth);
    gfx::Camera camera = cameraBehind(*rival, c.depth);
    EXPECT_NEAR(rival->distanceFactor(camera), c.factor, 1e-4f);
    rival->updateLod(&camera);
    EXPECT_NEAR(rowLength(root(*rival)->world, 1), c.factor, 1e-4f);
    // The drawn wheels touch the floor.
    const game::VehicleMesh& mesh = *rival->currentLodMesh();
    // At factor 1.25 a wheel's centre must be at 0.35 * 1.25 = 0.4375. Growing the car about its
    // middle alone would push the wheels through the floor, so it has to be raised too.
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(worldAt(*mesh.wheels[i].node).y - 0.35f * c.factor, 0.0f, 0.02f) << "wheel " << i;
    gfx::Camera own = cameraBehind(*player, c.depth);
    EXPECT_EQ(player->distanceFactor(own), 1.0f);
  }
  // Unlocked, the car would be drawn at 1.5 from this distance, as the table above shows.
  rival->changeControllerState(true);
  EXPECT_EQ(rival->distanceFactor(cameraBehind(*rival, 120.0f)), 1.0f) << "a locked computer's car keeps its size";
}

TEST_F(VehiclePartsTest, TheCameraDistancePicksTheMeshAndTheAntennaFollowsIt) {
  loadCars(1.0f);
  const game::Antenna& antenna = player->antenna();
  ASSERT_EQ(antenna.linkCount(), 3);
  // Kept to compare addresses later: the far mesh takes the antenna out of the world, but its
  // bodies must be kept for the return.
  const pp::RigidBody* first = antenna.link(0).body.get();
  // The squared limit is 1e6, a distance of 1000. 2000 lies beyond it and picks the far mesh; 10
  // picks the near one again.
  gfx::Camera farAway = cameraBehind(*player, 2000.0f);
  player->updateLod(&farAway);
  EXPECT_EQ(player->currentLod(), 1);
  EXPECT_FALSE(player->effectsEnabled());
  EXPECT_FALSE(antenna.inWorld());
  gfx::Camera near = cameraBehind(*player, 10.0f);
  player->updateLod(&near);
  EXPECT_EQ(player->currentLod(), 0);
  EXPECT_TRUE(player->effectsEnabled());
  EXPECT_TRUE(antenna.inWorld());
  EXPECT_EQ(antenna.link(0).body.get(), first) << "the same bodies again";
}

TEST_F(VehiclePartsTest, TheDrawnSpinFollowsTheClampedStepAndWrapsBothWays) {
  loadCars(1.0f);
  player->kit().driverStatus = {};
  // 12 m/s forward: the kit's spin is 12 / 0.35 rad/s, a step of 0.57 rad at 60 Hz, clamped to 0.5.
  struct Case {
    float speed;
    float step;
  };
  for (const Case c : {Case{2.0f, 2.0f / 0.35f * kFrame}, Case{12.0f, 0.5f}, Case{-12.0f, -0.5f}}) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed);
    // Each case puts the car down again and lets it settle for 30 frames, so that the speed of the
    // case before does not carry over.
    player->setTransform(at(0, 3, 0), true, true, true);
    frames(30);
    player->chassis()->setLinearVelocity({0, 0, c.speed, 0});
    frames(1);
    // No frame runs between this reading and the advance by hand below, so the spin used for the
    // expected step is the one the car uses.
    float spin = player->kit().wheel(0).spinVelocity;
    float before = player->wheelSpinAngle(0);
    player->advanceWheelSpin(kFrame);
    float step = player->wheelSpinAngle(0) - before;
    // Undoes a wrap between the readings: from 6.1 a step of 0.5 ends at 0.317, a difference of
    // -5.783, and adding a full turn gives 0.5 again. A real step is at most 0.5, far below the
    // limit of 3.
    if (std::fabs(step) > 3.0f) step -= std::copysign(6.2831855f, step);
    float expected = std::fabs(spin * kFrame) < 0.5f ? spin * kFrame : std::copysign(0.5f, spin);
    EXPECT_NEAR(step, expected, 1e-4f);
    EXPECT_NEAR(expected, c.step, 0.05f);
    // At the clamp 100 frames turn the wheel by 50 rad, nearly eight turns, so the wrap is crossed
    // many times in either direction. The velocity is set anew each frame to keep the car from
    // slowing.
    for (int i = 0; i < 100; ++i) {
      player->chassis()->setLinearVelocity({0, 0, c.speed, 0});
      frames(1);
      EXPECT_LE(std::fabs(player->wheelSpinAngle(0)), 6.2831855f);
    }
  }
}

TEST_F(VehiclePartsTest, TheRePosedWheelKeepsTheKitsSteeringAndPlaceAndTurnsByTheDrawnSpin) {
  loadCars(1.0f);
  player->kit().driverStatus = {1.0f, 0, true, false};
  frames(30);
  player->chassis()->setLinearVelocity({0, 0, 5, 0});
  frames(5);
  player->updateLod(nullptr);
  player->reposeWheels();
  const game::VehicleMesh& mesh = *player->currentLodMesh();
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(testing::Message() << "wheel " << k);
    const gfx::SceneNode& node = *mesh.wheels[k].node;
    math::Matrix44 kit = game::physics::toMatrix44(player->kit().wheelTransform(k));
    EXPECT_LT(distance(worldAt(node), {kit.m[3][0], kit.m[3][1], kit.m[3][2], 0}), 1e-3f);
    // The axle points where the kit's does, steered as the kit steers it.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(node.world.m[0][c], kit.m[0][c], 1e-3f);
    // Turned about the axle by the drawn spin from the upright wheel's rest.
    math::Vector4 forward = {node.world.m[2][0], node.world.m[2][1], node.world.m[2][2], 0};
    // The horizontal length is never negative, so this tells angles apart only within a quarter
    // turn either way. Rolling freely at 5 m/s for 5 frames turns a 0.35 wheel by about 1.19 rad,
    // which stays inside that.
    float angle = std::atan2(-forward.y, std::sqrt(forward.x * forward.x + forward.z * forward.z));
    float spin = std::remainder(player->wheelSpinAngle(k), 6.2831855f);
    EXPECT_NEAR(std::fabs(std::remainder(angle - spin, 6.2831855f)), 0.0f, 0.02f) << angle << " " << spin;
  }
}

}  // namespace
