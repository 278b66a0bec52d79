#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/gprj/hdl_map_init.h"
#include "app/ornp/hdl_timer.h"
#include "datacompile/image/image_relocator.h"
#include "game/environment/tests/environment_fixture.h"
#include "game/volcheck/volume_checker.h"
#include "platform/physics/vehicle_action_data.h"
#include "tools/image_writer/image_writer.h"
#include "tools/physdata/physics_source.h"
#include "vehicle/car_path/ai_controller_data.h"
#include "vehicle/controller/vehicle_controller.h"
#include "vehicle/kit/start_up.h"
#include "vehicle/kit/tests/kit_fixture.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_importer.h"

namespace vehicletest {

namespace pp = platform::physics;

// The bytes of one "Vehicle" section and where a test may damage them.
struct CarSection {
  std::vector<std::uint8_t> bytes;
  // The 32-bit slots of the near and far meshes' "Mesh" section references.
  std::uint32_t meshSlotAt[2] = {};
  std::uint32_t physicsCountAt = 0;
  std::uint32_t controllerAt = 0;  // the controller data's root
};

// Appends the stream form of the image of root (and what it reaches);
// the offset of the root in bytes.
template <typename T>
bool appendStream(const T* root, std::vector<std::uint8_t>* bytes, std::uint32_t* rootAt) {
  datacompile::ImageWriter writer;
  writer.add(root);
  datacompile::ImageBuffer image;
  std::size_t position = bytes->size();
  if (!writer.writeStream(image, position, root)) return false;
  auto* data = reinterpret_cast<const std::uint8_t*>(image.data());
  std::size_t wordAt = (position + 3) / 4 * 4;
  std::memcpy(rootAt, data + wordAt, sizeof *rootAt);
  bytes->insert(bytes->end(), data + position, data + image.size());
  return true;
}

// What a car is made of before it is written.
struct CarParts {
  CarParts() {
    for (int i = 0; i < 4; ++i) wheelNodes[0][i] = wheelNodes[1][i] = {kWheelNames[i], nullptr};
    int lod = 0;
    for (game::VehicleMesh* m : {&near, &far}) {
      *m = {};
      m->wheelsPerAxle = 2;
      m->wheelCount = 4;
      // Each mesh its own list: a shared one would hold the nodes of the mesh resolved last.
      m->wheels = wheelNodes[lod++];
      m->flags = game::VehicleMesh::kNoAxles | game::VehicleMesh::kNoAntenna;
    }
    meshes.lod[0] = &near;
    meshes.lod[1] = &far;
    meshes.current = nullptr;
    game.scale = 1.0f;
    game.topSpeed = 120.0f;
    game.maxGhostTime = 3.0f;
    game.ghostShowDelay = 0.5f;
    game.maxBoostTime = 5.0f;
    game.surfaceTypeCount = 1;
    game.surfaceTypes = &surfaceType;
    game.surfacesFriction = &surfaceFriction;
    game.surfacesSpeedFactors = &surfaceSpeed;
    input.type = 0;
    camera.type = 0;
  }
  static constexpr const char* kWheelNames[4] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
  game::NamedSceneNodePtr wheelNodes[2][4];
  game::VehicleMesh near, far;
  game::VehicleLodMeshes meshes;
  game::VehicleGameData game{};
  std::int32_t surfaceType = 3;
  float surfaceFriction = 1.2f, surfaceSpeed = 1.0f;
  // The controller data written: a computer driver's when ai is set, else
  // controller, else input.
  game::VehicleInputControllerData input{};
  const game::TypifiedData* controller = nullptr;
  const car_path::AIVehicleControllerData* ai = nullptr;
  game::VehicleDefaultCameraData camera{};
};

// A car's physics data: its chassis body named name over a box, and the
// kit car on it with the given number of the kit fixture's wheels.
inline std::vector<std::uint8_t> carPhysics(const std::string& name, int wheels) {
  physdata::ObjContext objs;
  physdata::PhysicsSource source;
  std::string error;
  EXPECT_TRUE(physdata::parsePhysics("shape c box 0.9 0.4 2\nsystem car\nbody " + name + " c mass=1000 at=0,1,0\n",
                                     objs, &source, &error))
      << error;
  cstl::RefPtr<pp::RigidBody> chassis = kit_test::makeChassis(0, 1, 0);
  // A car of no wheels cannot be set up: one of one wheel stands for it, its count put to 0.
  int built = wheels < 1 ? 1 : wheels;
  std::vector<std::uint8_t> records = kit_test::fourWheels();
  records.resize(static_cast<std::size_t>(built) * game::kCompiledWheelSize);
  for (int i = 4; i < built; ++i)
    std::memcpy(records.data() + i * game::kCompiledWheelSize, records.data(), game::kCompiledWheelSize);
  kit_test::SetupFile setup(kit_test::setupText(""));
  cstl::RefPtr<pp::VehicleInstance> kit =
      game::setUpKitVehicle(setup.file, chassis.get(), records.data(), records.size());
  EXPECT_TRUE(kit);
  if (!kit) return {};
  std::vector<std::uint8_t> payload = pp::writeVehicleAction(*kit, 0, pp::kNoPhantom);
  if (wheels < 1) std::memset(payload.data() + 8, 0, 4);
  source.systems[0].actions.push_back({pp::kVehicleActionKind, payload});
  return physdata::writeBlob(source);
}

// The section of the parts over the physics data.
inline bool carSection(const CarParts& parts, const std::vector<std::uint8_t>& physics, CarSection* out) {
  *out = CarSection{};
  std::uint32_t meshesAt = 0, gameAt = 0, cameraAt = 0;
  if (!appendStream(&parts.meshes, &out->bytes, &meshesAt) || !appendStream(&parts.game, &out->bytes, &gameAt))
    return false;
  // The mesh slots, found in a relocated copy of the image just written.
  std::vector<std::uint8_t> copy = out->bytes;
  std::size_t position = 0;
  datacompile::ImageRelocator relocator;
  auto* loaded = relocator.relocateStream<game::VehicleLodMeshes>(reinterpret_cast<std::byte*>(copy.data()), &position,
                                                                  copy.size());
  if (!loaded) return false;
  for (int i = 0; i < 2; ++i)
    out->meshSlotAt[i] =
        static_cast<std::uint32_t>(reinterpret_cast<std::uint8_t*>(&loaded->lod[i]->mesh) - copy.data());
  out->physicsCountAt = static_cast<std::uint32_t>(out->bytes.size());
  auto count = static_cast<std::uint32_t>(physics.size());
  for (int k = 0; k < 4; ++k) out->bytes.push_back(static_cast<std::uint8_t>(count >> (8 * k)));
  out->bytes.resize((out->bytes.size() + 15) / 16 * 16, 0);
  out->bytes.insert(out->bytes.end(), physics.begin(), physics.end());
  bool written = parts.ai           ? appendStream(parts.ai, &out->bytes, &out->controllerAt)
                 : parts.controller ? appendStream(parts.controller, &out->bytes, &out->controllerAt)
                                    : appendStream(&parts.input, &out->bytes, &out->controllerAt);
  return written && appendStream(&parts.camera, &out->bytes, &cameraAt);
}

inline void putWord(std::vector<std::uint8_t>& bytes, std::uint32_t at, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
}

// A controller of a kind the tests make, which notes what it is told.
struct TestController final : game::VehicleController {
  TestController(game::Vehicle* vehicle, int kind) : VehicleController(vehicle), kind(kind) {}
  void resetInput() override { ++resets; }
  void update(float) override {}
  void updateTransform(float) override { ++transforms; }
  void updateInput(float) override {}
  void afterPhysicsStep(float) override { ++steps; }
  bool setParameter(int, const char*, int, const char*) override { return false; }
  int getKind() const override { return kind; }
  int kind;
  int resets = 0;
  int transforms = 0;
  int steps = 0;
};

template <int kKind>
game::VehicleController* makeTest(const game::TypifiedData&, game::Vehicle* vehicle) {
  return new TestController(vehicle, kKind);
}

template <int kKind>
inline const game::VehicleControllerKind kTestKind = {&makeTest<kKind>,
                                                      &game::holdsControllerData<game::TypifiedData>};
inline const game::VehicleControllerKind kInputKind = {&makeTest<0>,
                                                       &game::holdsControllerData<game::VehicleInputControllerData>};

// A network session whose local player has a name, counting the network cars made.
struct TestNetwork final : game::ports::Network {
  int sessionMode() const override { return mode; }
  const char* localPlayerName() const override { return localName.c_str(); }
  int playerCounter() const override { return counter; }
  void advancePlayerCounter() override { ++counter; }
  int mode = 0;
  std::string localName;
  int counter = 0;
};

// Cars made from written sections, loaded over the prop fixture's scene
// loader, mesh importer and physics world, with the volume checker and the
// kit's classes as the game starts them.
class VehicleSceneTest : public envtest::EnvironmentSceneTest {
 protected:
  void SetUp() override {
    EnvironmentSceneTest::SetUp();
    game::ports::installNetwork(&net);
    ASSERT_TRUE(game::startVehicleKit());
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(gprj::createMapInitCollection());
    ASSERT_TRUE(volCheck::VolumeChecker::create());
    ASSERT_TRUE(volCheck::startVolumeCheckerSwitch());
    ASSERT_TRUE(game::VehicleImporter::create());
    ASSERT_TRUE(game::startVehicleControllers());
    game::setVehicleControllerKind(0, &kInputKind);
    for (int kind = 1; kind < 4; ++kind) game::setVehicleControllerKind(kind, nullptr);
  }
  void TearDown() override {
    loaders.clear();
    handle.reset();
    for (int kind = 0; kind < 4; ++kind) game::setVehicleControllerKind(kind, nullptr);
    game::stopVehicleControllers();
    game::VehicleImporter::destroy();
    volCheck::stopVolumeCheckerSwitch();
    volCheck::VolumeChecker::destroy();
    gprj::destroyMapInitCollection();
    ornp::destroyTimerCollection();
    game::stopVehicleKit();
    EnvironmentSceneTest::TearDown();
  }

  // The car's two meshes as levelc builds them: a body, four wheels and two
  // stop lights each, and an antenna chain of antennaLinks nodes from
  // "antenna_0" up, each 0.4 above the one before. The chain hangs from a
  // node "mount" at the body's centre, so that its root keeps its offset when
  // the mesh's own children are put at the identity.
  void buildMeshes(const std::string& name, Built* out) {
    std::string error;
    std::string parents = antennaLinks > 0 ? "parent antenna_0 mount\n" : "";
    for (int k = 1; k < antennaLinks; ++k)
      parents += "parent antenna_" + std::to_string(k) + " antenna_" + std::to_string(k - 1) + "\n";
    std::string shader = meshShaders.empty() ? "" : "shader " + meshShaders + " LevelMesh\n";
    std::string text = "level " + name + "\n" + shader + "mesh " + name + "_near car.obj\n" + parents + "mesh " +
                       name + "_far car.obj\n" + parents;
    std::vector<envtest::Box> boxes = {{"body", 0, 1, 0, 0.8f},
                                       {"wheel_fl", 0.8f, 0.35f, 1.3f, 0.3f},
                                       {"wheel_fr", -0.8f, 0.35f, 1.3f, 0.3f},
                                       {"wheel_rl", 0.8f, 0.35f, -1.3f, 0.3f},
                                       {"wheel_rr", -0.8f, 0.35f, -1.3f, 0.3f},
                                       {"stop_1", 0.6f, 1.0f, -2.0f, 0.1f},
                                       {"stop_2", -0.6f, 1.0f, -2.0f, 0.1f}};
    if (antennaLinks > 0) boxes.push_back({"mount", 0, 1, 0, 0.05f});
    if (axleNodes)
      for (const envtest::Box& axle : {envtest::Box{"axle_0", 0, 0.35f, 1.3f, 0.1f}, envtest::Box{"axle_1", 0, 0.35f, -1.3f, 0.1f}})
        boxes.push_back(axle);
    for (int k = 0; k < antennaLinks; ++k)
      boxes.push_back({"antenna_" + std::to_string(k), 0.5f, 1.2f + 0.4f * static_cast<float>(k), -1.5f, 0.05f});
    ASSERT_TRUE(build(text, {{"car.obj", envtest::obj(boxes)}}, out, &error)) << error;
  }

  // A scene of the cars' meshes and then their sections in order; damage
  // changes a section's bytes once its mesh references are in.
  void writeCars(const std::string& scene, std::vector<CarSection> cars, std::uint32_t version = 70,
                 const std::function<void(std::size_t, CarSection&)>& damage = {}) {
    Built built;
    buildMeshes("cars", &built);
    tools::scene::SceneWriter w;
    std::vector<std::uint16_t> roots, meshSections;
    for (auto& m : built.meshes) {
      // Drawn meshes' geometry lies where the game finds it, beside the scene.
      if (!m->geometryName().empty()) {
        const std::vector<std::uint8_t>& geometry = m->geometryFile();
        dir.write(m->geometryName(), std::string(geometry.begin(), geometry.end()));
      }
      datacompile::ImageBuffer image;
      ASSERT_TRUE(m->write(image));
      auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
      meshSections.push_back(w.addSection({"Mesh", game::MeshImport::kVersion, 0, 0, {},
                                           std::vector<std::uint8_t>(bytes, bytes + image.size())}));
      roots.push_back(meshSections.back());
    }
    std::vector<std::uint16_t> carSections;
    for (CarSection& car : cars) {
      carSections.push_back(w.addSection({"Vehicle", version, 0, 0, meshSections, car.bytes}));
      roots.push_back(carSections.back());
    }
    w.setRootDependencies(roots);
    for (std::size_t k = 0; k < cars.size(); ++k) {
      for (int i = 0; i < 2; ++i) putWord(cars[k].bytes, cars[k].meshSlotAt[i], w.sectionReference(meshSections[i]));
      if (damage) damage(k, cars[k]);
      w.setSectionBytes(carSections[k], cars[k].bytes);
    }
    write(w, scene);
  }

  // A car's section over its parts with a chassis of that name.
  CarSection car(const std::string& name, const CarParts& parts = CarParts{}, int wheels = 4) {
    CarSection section;
    EXPECT_TRUE(carSection(parts, carPhysics(name, wheels), &section));
    return section;
  }

  // Loads a scene on a loader of its own, kept until the test ends or drops it.
  std::int32_t loadOwn(const std::string& scene) {
    loaders.push_back(std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0));
    sbf2::SBF_LOADER_FAST& loader = *loaders.back();
    loader.setStrict(false);
    EXPECT_EQ(loader.LoadPrimarySBF(scene.c_str()), 1);
    return run(loader);
  }

  game::VehicleImporter& importer() { return *game::VehicleImporter::get(); }
  game::Vehicle* carAt(std::uint32_t i) { return importer().entry(i).vehicle; }

  int antennaLinks = 0;
  // A shader list: the meshes draw in its "LevelMesh" (levelc's shader line); empty, they draw nothing.
  std::string meshShaders;
  // The meshes also have "axle_0" and "axle_1" between the front and the rear wheels.
  bool axleNodes = false;
  TestNetwork net;
  std::vector<std::unique_ptr<sbf2::SBF_LOADER_FAST>> loaders;
};

}  // namespace vehicletest
