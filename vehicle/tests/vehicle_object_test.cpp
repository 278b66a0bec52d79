// One imported car in the physics world: placement, the ground snap, life,
// ghost mode through its collision filter, and the frame update.
#include <gtest/gtest.h>

#include <cmath>

#include "game/hud/minimap_import.h"
#include "game/level/mesh_layout.h"
#include "game/physics/conversions.h"
#include "gfx/scene/camera.h"
#include "game/physics/physics_world.h"
#include "game/render/render_settings.h"
#include "vehicle/tests/vehicle_fixture.h"

namespace {

using namespace vehicletest;

// Every test here starts with one freshly loaded car. vehicle is a plain pointer that owns
// nothing, while ground holds a reference and stays null unless a test calls addSlope.
class VehicleObjectTest : public VehicleSceneTest {
 protected:
  void SetUp() override {
    VehicleSceneTest::SetUp();
    writeCars("car.sbf", {car("racer")});
    ASSERT_EQ(load("car.sbf", false), 0);
    ASSERT_EQ(importer().count(), 1u);
    vehicle = carAt(0);
  }
  void TearDown() override {
    // The slab leaves the physics world while this reference still keeps it alive; then the
    // reference is dropped and the scene torn down. Tests without a slope have a null ground and
    // skip the removal.
    if (ground) game::PhysicsWorld::get()->removeEntity(ground.get());
    ground.reset();
    VehicleSceneTest::TearDown();
  }

  // A fixed slab, turned about x by the angle, its top through (0, 0.5 / cos, 0).
  void addSlope(float angle) {
    // The box is centred on the origin and reaches 0.5 along its own normal, so straight above the
    // origin the tilted top lies at 0.5 / cos(angle), about 0.523 for 0.3 rad.
    cstl::RefPtr<pp::Shape> box = pp::Shape::createBox({20, 0.5f, 20, 0});
    pp::RigidBodyInfo info;
    info.shape = box.get();
    info.motionType = pp::kMotionFixed;
    // Both rows turn by the same angle, which keeps them of unit length and square to each other:
    // their dot product is -cos * sin + sin * cos = 0.
    info.transform.axis[1] = {0, std::cos(angle), std::sin(angle), 0};
    info.transform.axis[2] = {0, -std::sin(angle), std::cos(angle), 0};
    ground = pp::RigidBody::create(info);
    ASSERT_TRUE(game::PhysicsWorld::get()->addEntity(ground.get()));
  }

  static math::Matrix44 at(float x, float y, float z) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}; }

  game::Vehicle* vehicle = nullptr;
  cstl::RefPtr<pp::RigidBody> ground;
  // The environment is handed this node's address, so it lives in the fixture and not in a test
  // body: it must still exist while TearDown runs.
  gfx::SceneNode sceneRoot;
};

gfx::SceneNode* rootOf(const game::VehicleMesh* mesh) { return mesh->mesh.mesh->root; }

TEST_F(VehicleObjectTest, SnappingOntoASlopeStandsTheCarOnItsSpringsAtRest) {
  const float angle = 0.3f;
  addSlope(angle);
  // The car is set moving first, so that the zero velocities checked below prove that the
  // placement stopped it.
  vehicle->chassis()->setLinearVelocity({3, 1, 2, 0});
  vehicle->chassis()->setAngularVelocity({0, 1, 0, 0});
  // A placement whose axes are not quite square and not of unit length.
  math::Matrix44 placement = {{{2, 0, 0.1f, 0}, {0, 1.5f, 0, 0}, {0.1f, 0, 1, 0}, {0, 5, 0, 1}}};
  vehicle->setTransform(placement, true, true, true);
  pp::Transform t = vehicle->chassis()->transform();
  // h = radius 0.35 - hard point y -0.2 + suspension length 0.5.
  const float h = 1.05f;
  // From a height of 5 the car must come down to 0.523 + 1.05 = 1.573, with x and z untouched.
  EXPECT_NEAR(t.translation.x, 0, 1e-4f);
  EXPECT_NEAR(t.translation.y, 0.5f / std::cos(angle) + h, 1e-3f);
  EXPECT_NEAR(t.translation.z, 0, 1e-4f);
  // The rows passed in had lengths of about 2.002, 1.5 and 1.005; a rigid body needs a pure
  // rotation, so each must come back with length 1.
  for (int i = 0; i < 3; ++i) {
    const pp::Vector4& a = t.axis[i];
    EXPECT_NEAR(a.x * a.x + a.y * a.y + a.z * a.z, 1.0f, 1e-4f) << "axis " << i;
  }
  // Leaning with the slope would give cos(0.3) = 0.955 here, far outside the tolerance: the snap
  // changes the height and not the tilt.
  EXPECT_NEAR(t.axis[1].y, 1.0f, 1e-5f) << "the up axis is kept";
  EXPECT_NEAR(t.axis[0].x * t.axis[2].x + t.axis[0].y * t.axis[2].y + t.axis[0].z * t.axis[2].z, 0, 1e-5f);
  pp::Vector4 v = vehicle->chassis()->linearVelocity(), w = vehicle->chassis()->angularVelocity();
  // A sum of squares that equals zero exactly leaves no component with a small remainder, which a
  // tolerance would let through.
  EXPECT_EQ(v.x * v.x + v.y * v.y + v.z * v.z, 0.0f);
  EXPECT_EQ(w.x * w.x + w.y * w.y + w.z * w.z, 0.0f);
  const pp::VehicleInstance& kit = vehicle->kit();
  for (int i = 0; i < kit.wheelCount(); ++i)
    EXPECT_FLOAT_EQ(kit.wheel(i).suspensionLength, kit.suspension.wheels[static_cast<std::size_t>(i)].length);
}

TEST_F(VehicleObjectTest, WithoutGroundUnderItTheCarStaysWhereItIsPut) {
  // No slab was added, so the search for ground finds nothing and the height of 3 must survive the
  // snap.
  vehicle->setTransform(at(40, 3, -7), true, false, false);
  pp::Vector4 p = vehicle->chassis()->transform().translation;
  EXPECT_FLOAT_EQ(p.x, 40);
  EXPECT_FLOAT_EQ(p.y, 3);
  EXPECT_FLOAT_EQ(p.z, -7);
}

TEST_F(VehicleObjectTest, AnUnknownMarkerMovesNothing) {
  pp::Vector4 before = vehicle->chassis()->transform().translation;
  // Both a name no marker has and a null name must return before the chassis is touched, hence the
  // exact comparison of the positions afterwards.
  vehicle->placeOnMarker("no_such_marker");
  vehicle->placeOnMarker(nullptr);
  pp::Vector4 after = vehicle->chassis()->transform().translation;
  EXPECT_EQ(before.x, after.x);
  EXPECT_EQ(before.y, after.y);
  EXPECT_EQ(before.z, after.z);
}

TEST_F(VehicleObjectTest, LifeOfARemoteCarChangesOnlyWhenForced) {
  vehicle->setController(new TestController(vehicle, game::ports::kNetGhostController));
  // The unforced 0.5 is dropped and the life stays 1.0, because this controller kind marks the car
  // as driven elsewhere. The forced 2.0 goes through.
  vehicle->setVehicleLife(0.5f, false);
  EXPECT_EQ(vehicle->getVehicleLife(), 1.0f);
  vehicle->setVehicleLife(2.0f, true);
  EXPECT_EQ(vehicle->getVehicleLife(), 2.0f);
  EXPECT_EQ(vehicle->getVehicleMaxLife(), 2.0f) << "a life above the maximum raises it";
  vehicle->explode();
  EXPECT_EQ(vehicle->getVehicleLife(), 2.0f) << "a remote car explodes on its own machine";
  // With the kind switched to a local one the same explode call brings the life from 2 to 0, so it
  // is the kind that decided before.
  vehicle->setController(new TestController(vehicle, game::ports::kInputController));
  vehicle->explode();
  EXPECT_EQ(vehicle->getVehicleLife(), 0.0f);
  vehicle->setController(nullptr);
  EXPECT_EQ(vehicle->controllerKind(), game::ports::kInputController) << "a null controller is ignored";
}

TEST_F(VehicleObjectTest, AReplaceRequestRestoresLifeInGhostModeUntilPlacedAgain) {
  auto* driver = static_cast<TestController*>(vehicle->getController());
  // The filter word keeps the system group in its upper 16 bits and the layer below: group 3 on
  // layer 9 reads 3 * 65536 + 9 = 196617.
  std::uint32_t group = vehicle->systemGroup();
  vehicle->setVehicleLife(0.25f, false);
  vehicle->setShownFlag();
  // The request set above takes effect in the next update, which refills the life from 0.25 and
  // moves both the chassis and the wheels' phantom to layer 9.
  vehicle->update(1.0f / 60);
  EXPECT_EQ(vehicle->getVehicleLife(), vehicle->getVehicleMaxLife());
  EXPECT_TRUE(vehicle->isGhost());
  EXPECT_EQ(vehicle->chassis()->filterWord(), group << 16 | 9);
  EXPECT_EQ(vehicle->kit().wheelCollide()->phantom()->filterWord(), group << 16 | 9);
  EXPECT_EQ(driver->transforms, 1);
  // Placing ends the ghost. The chassis and the phantom return to different layers, 1 and 7, so
  // each word is checked on its own.
  vehicle->place(at(0, 2, 0));
  EXPECT_FALSE(vehicle->isGhost());
  EXPECT_EQ(vehicle->chassis()->filterWord(), group << 16 | 1);
  EXPECT_EQ(vehicle->kit().wheelCollide()->phantom()->filterWord(), group << 16 | 7);
  EXPECT_EQ(driver->resets, 1) << "the local player's input is reset on placing";
}

TEST_F(VehicleObjectTest, TheStepOperationRunsTheControllersOwnStep) {
  auto* driver = static_cast<TestController*>(vehicle->getController());
  // Despite its name this call is checked for running the controller's step: two calls count two
  // steps and no transform update.
  importer().setThrottle(vehicle, 1.0f / 60);
  importer().setThrottle(vehicle, 1.0f / 60);
  EXPECT_EQ(driver->steps, 2);
  EXPECT_EQ(driver->transforms, 0) << "the step is not the frame's update";
}

TEST_F(VehicleObjectTest, OnlyACarWhoseFirstWheelIsNearTheFrustumIsInView) {
  gfx::Camera camera;
  camera.setPosition({0, 1, -10, 0});
  struct Case {
    math::Vector4 direction;
    bool inView;
  };
  const Case cases[] = {{{0, 0, 1, 0}, true}, {{0, 0, -1, 0}, false}, {{1, 0, 0, 0}, false}};
  for (const Case& c : cases) {
    camera.setDirection(c.direction, {0, 1, 0, 0});
    // The car is the same in each case and only the view direction changes, so the flag must be
    // worked out anew on each call: it has to fall back to false after the first case.
    importer().renderVehicles(camera, nullptr, game::EnvironmentBuckets{});
    EXPECT_EQ(vehicle->inView(), c.inView) << c.direction.x << " " << c.direction.z;
  }
}

TEST_F(VehicleObjectTest, TheMapsFirstRegionMarksTheCarsThatAreInIt) {
  ASSERT_TRUE(hud::MinimapImport::create());
  hud::MinimapImport& map = *hud::MinimapImport::get();
  vehicle->setTransform(at(5, 2, -2), false, false, false);
  vehicle->update(1.0f / 60);
  EXPECT_EQ(map.markerCount, 0u) << "a map without regions marks nothing";
  // The region runs from x -10 to 30 and z -20 to 20, 40 each way. The car at (5, -2) lands at (5
  // + 10) / 40 = 0.375 and, with z flipped, (20 + 2) / 40 = 0.55.
  ASSERT_TRUE(map.addRegion({-10, -20, 30, 20}));
  vehicle->update(1.0f / 60);
  ASSERT_EQ(map.markerCount, 1u);
  EXPECT_NEAR(map.markers[0].x, 15.0f / 40, 1e-4f);
  EXPECT_NEAR(map.markers[0].y, 22.0f / 40, 1e-4f) << "north is up";
  EXPECT_EQ(map.markers[0].kind, hud::MinimapImport::kPlayerMarker);
  // Markers pile up until they are cleared, so the same car seen with a computer's controller adds
  // a second entry at index 1.
  vehicle->setController(new TestController(vehicle, game::ports::kAiController));
  vehicle->update(1.0f / 60);
  ASSERT_EQ(map.markerCount, 2u);
  EXPECT_EQ(map.markers[1].kind, hud::MinimapImport::kOpponentMarker);
  map.clearMarkers();
  vehicle->setTransform(at(-15, 2, 0), false, false, false);
  vehicle->update(1.0f / 60);
  EXPECT_EQ(map.markerCount, 0u) << "a car outside the first region is not marked";
  hud::MinimapImport::destroy();
}

TEST_F(VehicleObjectTest, LevelsOfDetailTakeTurnsUnderTheSceneRootAndEffectsFollowTheNearMesh) {
  EXPECT_EQ(vehicle->currentLod(), 0) << "construction shows the near mesh";
  EXPECT_TRUE(vehicle->effectsEnabled());
  environment().setSceneRoot(&sceneRoot);
  const game::VehicleLodMeshes& meshes = *vehicle->meshes();
  vehicle->selectLod(1, 1.0f, nullptr);
  EXPECT_EQ(vehicle->currentLod(), 1);
  EXPECT_FALSE(vehicle->effectsEnabled());
  EXPECT_EQ(rootOf(meshes.lod[1])->parent, &sceneRoot);
  // Going back to the near mesh must also unhang the far one; otherwise both would stay under the
  // scene root and be drawn together.
  vehicle->resetLod();
  EXPECT_EQ(vehicle->currentLod(), 0);
  EXPECT_TRUE(vehicle->effectsEnabled());
  EXPECT_EQ(rootOf(meshes.lod[0])->parent, &sceneRoot);
  EXPECT_EQ(rootOf(meshes.lod[1])->parent, nullptr) << "the far mesh left the scene";
  vehicle->selectLod(2, 1.0f, nullptr);
  EXPECT_EQ(vehicle->currentLod(), 0) << "there is no third mesh";
}

// The fixture's meshes draw without a shader, so their items have no materials.
TEST_F(VehicleObjectTest, MaterialParametersAreLookedUpWhenTheCarIsBuilt) {
  int entries = 0;
  for (const game::VehicleMesh* mesh : vehicle->meshes()->lod)
    for (const game::LevelMeshLayer& layer : mesh->mesh.mesh->layers)
      for (std::uint32_t i = 0; i < layer.count; ++i) {
        const game::RenderNode& e = layer.nodes[i];
        for (auto p : {game::RenderNode::kLightModificator, game::RenderNode::kAlphaModificator,
                       game::RenderNode::kDirtFactor})
          EXPECT_EQ(e.parameters[p], -1) << "looked up, and absent without a material";
        ++entries;
      }
  // Guards the loops above: with no entries at all their checks would pass without testing
  // anything.
  EXPECT_GT(entries, 0);
  const gfx::Material* lights[game::VehicleImporter::kMaxLights];
  vehicle->lightsOn = true;
  EXPECT_EQ(vehicle->lightMaterial(0), nullptr);
  EXPECT_EQ(importer().collectLights(lights, game::VehicleImporter::kMaxLights), 0) << "no material, no light";
}

TEST_F(VehicleObjectTest, ReplacingThePlayersCarResetsTheTunnelLighting) {
  ASSERT_TRUE(game::RenderSettings::create());
  game::RenderSettings& lighting = *game::RenderSettings::get();
  // State and factor are set again on each turn, so the second kind does not inherit the first
  // one's result. The computer's car must leave kDeep and 0.25 alone; the player's brings back
  // kOutside and 1.
  for (int kind : {game::ports::kAiController, game::ports::kInputController}) {
    lighting.tunnelState = game::RenderSettings::kDeep;
    lighting.shadowFactor = 0.25f;
    vehicle->setController(new TestController(vehicle, kind));
    vehicle->setShownFlag();
    vehicle->update(1.0f / 60);
    bool player = kind == game::ports::kInputController;
    EXPECT_EQ(lighting.tunnelState, player ? game::RenderSettings::kOutside : game::RenderSettings::kDeep);
    EXPECT_EQ(lighting.shadowFactor, player ? 1.0f : 0.25f) << "kind " << kind;
  }
  game::RenderSettings::destroy();
}

}  // namespace
