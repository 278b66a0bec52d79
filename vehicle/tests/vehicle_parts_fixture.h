#pragma once

// A player's car and a computer's car on a floor, their meshes with wheels,
// axles and an antenna, stepped frame by frame as the level does.
#include <gtest/gtest.h>

#include <cmath>

#include "game/level/mesh_layout.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "gfx/scene/camera.h"
#include "platform/physics/tests/vehicle_fixture.h"
#include "vehicle/tests/vehicle_fixture.h"

namespace vehicletest {

constexpr float kFrame = 1.0f / 60.0f;

inline math::Vector4 worldAt(const gfx::SceneNode& node) { return {node.world.m[3][0], node.world.m[3][1], node.world.m[3][2], 0}; }
inline float rowLength(const math::Matrix44& m, int r) {
  return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}
inline float distance(const math::Vector4& a, const math::Vector4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class PartsSceneTest : public VehicleSceneTest {
 protected:
  void SetUp() override {
    VehicleSceneTest::SetUp();
    antennaLinks = 3;
    axleNodes = true;
  }
  void TearDown() override {
    if (floor && floor->world()) game::PhysicsWorld::get()->removeEntity(floor.get());
    floor.reset();
    VehicleSceneTest::TearDown();
  }

  // A player's car and a computer's car, both at the scale, on a floor at y = 0, standing still.
  // They show the same meshes: a test poses the car it looks at last.
  void loadCars(float scale) {
    CarParts parts;
    parts.game.scale = scale;
    parts.game.antenna = {0.6f, 0.3f, 1.0f};
    parts.game.lodDistanceSquare = 1e6f;
    parts.game.changeScaleDist = 30.0f;
    parts.game.maxScaleDist = 120.0f;
    parts.game.maxScale = 1.5f;
    parts.game.vehicleManualWheelAngleSpeed = 1.0f;
    parts.game.vehicleManualWheelMaxAngle = 0.5f;
    parts.game.engineSoundName = "racer";
    parts.game.topSpeed = 120.0f;
    // Each mesh resolves its own nodes.
    for (int lod = 0; lod < 2; ++lod) {
      game::VehicleMesh* m = lod == 0 ? &parts.near : &parts.far;
      for (int i = 0; i < 4; ++i) wheels[lod][i] = {CarParts::kWheelNames[i], nullptr};
      axles[lod][0] = {"axle_0", nullptr};
      axles[lod][1] = {"axle_1", nullptr};
      m->flags = 0;
      m->wheels = wheels[lod];
      m->axleCount = 2;
      m->axles = axles[lod];
    }
    parts.near.antennaRoot = {"antenna_0", nullptr};
    parts.far.flags = game::VehicleMesh::kNoAntenna;
    writeCars("cars.sbf", {car("player", parts), car("rival", parts)});
    ASSERT_EQ(load("cars.sbf", false), 0);
    ASSERT_EQ(importer().count(), 2u);
    player = carAt(0);
    rival = carAt(1);
    player->setController(new TestController(player, game::ports::kInputController));
    rival->setController(new TestController(rival, game::ports::kAiController));
    floor = physics_test::makeMeshPlane(200.0f, 20);
    ASSERT_TRUE(game::PhysicsWorld::get()->addEntity(floor.get()));
    rival->setTransform(at(20, 3, 0), true, true, true);
    player->setTransform(at(0, 3, 0), true, true, true);
    for (game::Vehicle* c : {player, rival}) c->kit().driverStatus = {0, 0, true, false};
    frames(90);
  }

  static math::Matrix44 at(float x, float y, float z) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}; }

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      for (game::Vehicle* c : {player, rival}) {
        c->setThrottle(kFrame);
        c->setControllerValue(kFrame);
      }
      game::PhysicsWorld::get()->stepWorldOnce();
      for (game::Vehicle* c : {player, rival}) c->update(kFrame);
    }
  }

  // A camera on the car's forward axis, the car depth in front of it.
  static gfx::Camera cameraBehind(const game::Vehicle& car, float depth) {
    gfx::Camera camera;
    math::Vector4 p = game::physics::toVector4(car.chassis()->position());
    camera.setPosition({p.x, p.y, p.z - depth, 0});
    camera.lookAt(p, {0, 1, 0, 0});
    return camera;
  }

  static gfx::SceneNode* root(const game::Vehicle& car) { return car.currentLodMesh()->mesh.mesh->root; }

  game::NamedSceneNodePtr wheels[2][4];
  game::NamedSceneNodePtr axles[2][2];
  game::Vehicle* player = nullptr;
  game::Vehicle* rival = nullptr;
  cstl::RefPtr<pp::RigidBody> floor;
};

}  // namespace vehicletest
