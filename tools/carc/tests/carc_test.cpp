// The demo car as carc and sbfpack build it, through the vehicle importer;
// two runs alike; the inputs carc refuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/physics/physics_world.h"
#include "gfx/tex/texture_item_importer.h"
#include "platform/physics/physics_data.h"
#include "platform/physics/tests/vehicle_fixture.h"
#include "tools/carc/car_build.h"
#include "vehicle/car_path/ai_controller_data.h"
#include "vehicle/tests/vehicle_fixture.h"

namespace {

using namespace vehicletest;

// Pi / 180. The setup file gives angles in degrees while the loaded records hold radians, so an
// expected 20 degrees is written 20 * kDegrees = 0.349.
constexpr float kDegrees = 0.017453292f;
// 1 / 3.6, from km/h to m/s: 80 km/h is expected as 22.22.
constexpr float kKmh = 0.2777778f;

// Binary mode keeps the bytes as they are, which the comparisons and copies below need. A file
// that cannot be opened comes back as an empty string, not as an error.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The exit code of a command and what it printed on both streams.
int runCommand(const std::string& command, std::string* output) {
  // carc prints its warnings and errors on stderr, so that stream is folded into the one pipe the
  // tests search.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  // A line longer than the buffer arrives in several pieces. Appending joins them again, and also
  // keeps whatever the caller's string held before the call.
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) *output += buffer;
  // The loop above has read to the end of the output first, so the command never loses its reader
  // while still printing; pclose then waits for its status.
  int status = pclose(pipe);
  // A command ended by a signal gives -1, so a crash is not mistaken for the exit code 1 of a
  // refused input.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Loads the scene the build packed, under a temporary folder laid out like the game's, and hands
// each test its one car. Most tests only read the records; the plane test also adds a ground body,
// which TearDown takes out of the world again.
class DemoCarTest : public VehicleSceneTest {
 protected:
  void SetUp() override {
    VehicleSceneTest::SetUp();
    // Has to exist before the scene is loaded, since the car's scene carries texture sections as
    // well as the vehicle.
    ASSERT_TRUE(gfx::tex::TextureItemImporter::create());
    // The scene and its pixel files, as the build put them beside the game.
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(DEMO_SCENE).parent_path()))
      dir.write("scenes/cars/demo/" + file.path().filename().string(), readText(file.path().string()));
    ASSERT_EQ(loadOwn("scenes/cars/demo/demo.sbf"), 0);
    ASSERT_EQ(importer().count(), 1u);
    vehicle = carAt(0);
  }
  void TearDown() override {
    // Only the plane test sets the ground. It leaves the world before its last reference here is
    // dropped, and before the base class tears down.
    if (ground) game::PhysicsWorld::get()->removeEntity(ground.get());
    ground.reset();
    // The car goes before the textures it holds.
    loaders.clear();
    gfx::tex::TextureItemImporter::destroy();
    VehicleSceneTest::TearDown();
  }
  // Borrowed from the importer, so it must not be used once TearDown has cleared the loaders.
  game::Vehicle* vehicle = nullptr;
  cstl::RefPtr<pp::RigidBody> ground;
};

TEST_F(DemoCarTest, TheRecordsHoldTheSetupFilesValuesAsStored) {
  const game::VehicleGameData& d = vehicle->gameData();
  EXPECT_STREQ(vehicle->name(), "demo");
  EXPECT_FLOAT_EQ(d.topSpeed, 130.0f) << "kept in km/h";
  EXPECT_FLOAT_EQ(d.boostMaxSteeringAngle, 20 * kDegrees);
  // Unlike topSpeed above, this speed is stored converted, so the two fields must not be compared
  // without a unit change.
  EXPECT_FLOAT_EQ(d.boostMaxSpeedFullSteeringAngle, 80 * kKmh);
  EXPECT_FLOAT_EQ(d.wheelsDriftSlipAngles[2], 8 * kDegrees);
  EXPECT_FLOAT_EQ(d.reorientStrength[1], 0.4f);
  EXPECT_FLOAT_EQ(d.maxGhostTime, 3.0f);
  EXPECT_EQ(d.rpmTremblingPeriod, 4);
  // The surface arrays run in parallel: index 1 is surface type 3 with friction 0.8. The count is
  // asserted before they are indexed.
  ASSERT_EQ(d.surfaceTypeCount, 3);
  EXPECT_EQ(d.surfaceTypes[1], 3);
  EXPECT_FLOAT_EQ(d.surfacesFriction[1], 0.8f);
  EXPECT_FLOAT_EQ(d.surfacesSpeedFactors[2], 0.9f);
  EXPECT_FLOAT_EQ(d.antenna.antennaStrength, 0.6f);
  EXPECT_STREQ(d.engineSoundName, "demo");
  for (const game::VehicleTexData* texture : d.textures) {
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->texture.isEmpty()) << "the trace textures' sections are loaded first";
  }
  EXPECT_EQ(vehicle->controllerKind(), game::ports::kInputController);
  const game::VehicleDefaultCameraData& camera = *importer().entry(0).cameraData;
  EXPECT_EQ(camera.type, 0) << "the follow camera's data";
  EXPECT_FLOAT_EQ(camera.speedSets[1].fov, 70.0f);
  EXPECT_FLOAT_EQ(camera.speedSets[2].position[2], -8.0f);
  // The cast itself checks nothing; the controller kind tested above is what says that this record
  // belongs to the input controller.
  const auto& input = *static_cast<const game::VehicleInputControllerData*>(importer().entry(0).controllerData);
  EXPECT_FLOAT_EQ(input.airControlAccelTime, 0.3f);
}

TEST_F(DemoCarTest, WheelStopLightAndAntennaNodesResolve) {
  const game::VehicleLodMeshes& meshes = *vehicle->meshes();
  for (int lod = 0; lod < 2; ++lod) {
    const game::VehicleMesh& m = *meshes.lod[lod];
    ASSERT_EQ(m.wheelCount, 4u);
    for (std::uint32_t w = 0; w < m.wheelCount; ++w) EXPECT_NE(m.wheels[w].node, nullptr) << lod << " " << w;
  }
  // The flag is a negative one: clear means that the mesh has an antenna.
  EXPECT_FALSE(meshes.lod[0]->flags & game::VehicleMesh::kNoAntenna);
  EXPECT_NE(meshes.lod[0]->antennaRoot.node, nullptr);
  EXPECT_TRUE(meshes.lod[1]->flags & game::VehicleMesh::kNoAntenna) << "the far mesh has no antenna";
  ASSERT_NE(meshes.lod[0]->antennaRoot.node, nullptr);
  const gfx::SceneNode* link = meshes.lod[0]->antennaRoot.node;
  int links = 0;
  // Follows first children only, counting the root link too. Three links hung side by side would
  // count 1, so 3 proves the chain.
  for (; link; link = link->firstChild) ++links;
  EXPECT_EQ(links, 3) << "each link hangs under the one before";
}

TEST_F(DemoCarTest, TheKitCarHoldsTheKitSetUpOfTheSameFile) {
  const pp::VehicleInstance& kit = vehicle->kit();
  ASSERT_EQ(kit.wheelCount(), 4);
  EXPECT_FLOAT_EQ(kit.engine.maxTorque, 600.0f);
  EXPECT_FLOAT_EQ(kit.steering.maxSteeringAngle, 35 * kDegrees);
  EXPECT_FLOAT_EQ(kit.steering.maxSpeedFullSteeringAngle, 60 * kKmh);
  EXPECT_FLOAT_EQ(kit.chassis()->mass(), 1000.0f);
  for (int i = 0; i < 4; ++i) {
    const auto& spring = kit.suspension.wheels[static_cast<std::size_t>(i)];
    EXPECT_FLOAT_EQ(spring.strength, 50.0f);
    EXPECT_FLOAT_EQ(spring.length, 0.5f);
    EXPECT_FLOAT_EQ(spring.hardpointChassisSpace.y, -0.2f);
    EXPECT_FLOAT_EQ(kit.data.wheels[static_cast<std::size_t>(i)].radius, 0.35f);
  }
  // Wheels keep the setup file's order LF, RF, LB, RB, so index 1 is the right front and the right
  // side has negative x.
  EXPECT_FLOAT_EQ(kit.suspension.wheels[1].hardpointChassisSpace.x, -0.8f);
}

// The car the physics data stores is the one the kit's set-up made: loaded
// again it writes the same bytes.
TEST_F(DemoCarTest, TheStoredKitCarReadsBackBitForBit) {
  tools::RunFiles run;
  carc::BuiltCar built;
  std::string error;
  ASSERT_TRUE(carc::buildCar(DEMO_SETUP, run, &built, &error)) << error;
  physdata::PhysicsSource source;
  // The same blob is read twice: here into plain records whose action payload stays raw bytes,
  // below into live objects that can be written out again.
  ASSERT_TRUE(physdata::readBlob(built.physics.data(), built.physics.size(), &source, &error)) << error;
  ASSERT_EQ(source.systems.size(), 1u);
  ASSERT_EQ(source.systems[0].actions.size(), 1u);
  cstl::RefPtr<pp::PhysicsData> data = pp::readPhysicsData(built.physics.data(), built.physics.size());
  ASSERT_TRUE(data);
  auto* car = dynamic_cast<pp::VehicleInstance*>(data->systems()[0]->actions()[0].get());
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(pp::writeVehicleAction(*car, 0, pp::kNoPhantom), source.systems[0].actions[0].payload);
}

TEST_F(DemoCarTest, DroppedOnAPlaneTheCarSettlesOnItsSprings) {
  ground = physics_test::makeMeshPlane(200);
  ASSERT_TRUE(game::PhysicsWorld::get()->addEntity(ground.get()));
  // The last row is the translation. The car starts at y = 3, and its unloaded wheels reach down
  // 1.05, so it falls about 1.95 before they touch.
  vehicle->setTransform({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 3, 0, 1}}}, true, true, true);
  game::PhysicsWorld& physics = *game::PhysicsWorld::get();
  for (int i = 0; i < 600; ++i) {
    vehicle->setThrottle(game::PhysicsWorld::kFixedStep);
    vehicle->setControllerValue(game::PhysicsWorld::kFixedStep);
    physics.stepWorldOnce();
  }
  // h = radius 0.35 - hard point y -0.2 + length 0.5; the springs give
  // (gravity 9.8 + extra gravity 8) / strength 50.
  const float expected = 1.05f - 17.8f / 50.0f;
  // 17.8 / 50 = 0.356 of spring travel, so the chassis rests at 1.05 - 0.356 = 0.694.
  EXPECT_NEAR(vehicle->chassis()->transform().translation.y, expected, 0.01f);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(vehicle->kit().isWheelOnGround(i)) << i;
}

class CarcRunTest : public scenetest::SceneTest {
 protected:
  // carc on the setup text beside copies of the demo car's meshes; its
  // exit code, what it printed into output.
  int carc(const std::string& setup, const std::string& out, std::string* output) {
    std::filesystem::path demo = std::filesystem::path(DEMO_SETUP).parent_path();
    // The setup file is left out because the caller's text takes its place; the meshes must lie
    // beside it to be found.
    for (const auto& file : std::filesystem::directory_iterator(demo))
      if (file.path().filename() != "car.gsf")
        dir.write("car/" + file.path().filename().string(), readText(file.path().string()));
    dir.write("car/car.gsf", setup);
    return runCommand(std::string(CARC) + " " + dir.path() + "/car/car.gsf " + dir.path() + "/" + out, output);
  }
};

TEST_F(CarcRunTest, TwoRunsWriteTheSameBytes) {
  std::string setup = readText(DEMO_SETUP), output;
  ASSERT_EQ(carc(setup, "a", &output), 0) << output;
  ASSERT_EQ(carc(setup, "b", &output), 0) << output;
  for (const char* file : {"demo_near.section", "demo_far.section", "texture_trace_bump.section", "pixels/trace_bump",
                           "demo.vehicle.section", "demo.txt"}) {
    std::string a = readText(dir.path() + "/a/" + file);
    // Two missing files would both read as empty and compare equal, so emptiness is ruled out
    // first.
    EXPECT_FALSE(a.empty()) << file;
    EXPECT_EQ(a, readText(dir.path() + "/b/" + file)) << file;
  }
}

TEST_F(CarcRunTest, BadInputsAreRefusedByNameWithNothingWritten) {
  struct Case {
    const char* what;
    std::string from, to;
    const char* message;
  };
  // Each case swaps the first occurrence of one text in the demo setup. Node indices count from 0,
  // so node[3] is the fourth wheel, RB.
  const Case cases[] = {
      {"five wheels", "Int count = 4", "Int count = 5", "count 5 is not 1 to 4"},
      {"a wheel without its node", "\"wheel_rb\"}", "\"wheel_xx\"}", "node[3] \"wheel_xx\" is no object of near.obj"},
      {"a missing OBJ", "Text far = \"far.obj\"", "Text far = \"gone.obj\"", "gone.obj"},
      {"a gear without its ratio", "Float maxTorque = 600", "Float maxTorque = 600\nInt numGears = 5", "gearsRatios"},
      {"a malformed setup file", "Float scale = 1", "Float scale = {", "E0"},
  };
  const std::string demo = readText(DEMO_SETUP);
  for (const Case& c : cases) {
    std::string setup = demo;
    std::size_t at = setup.find(c.from);
    // If the demo setup is reworded, the case stops here instead of running carc on an unchanged
    // file.
    ASSERT_NE(at, std::string::npos) << c.what;
    setup.replace(at, c.from.size(), c.to);
    std::string output;
    EXPECT_EQ(carc(setup, "out", &output), 1) << c.what;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.what << ": " << output;
    // The cases share one output folder, so a manifest written by one would fail the later ones as
    // well.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out/demo.txt")) << c.what;
  }
}

// The copies a level holds: the demo car named "ai_1", driven by the
// controller of another setup file whose profile lies in the data folder.
class CarCopyTest : public VehicleSceneTest {
 protected:
  void SetUp() override {
    VehicleSceneTest::SetUp();
    ASSERT_TRUE(gfx::tex::TextureItemImporter::create());
  }
  void TearDown() override {
    loaders.clear();
    gfx::tex::TextureItemImporter::destroy();
    VehicleSceneTest::TearDown();
  }
};

TEST_F(CarCopyTest, ANamedCopyTakesTheOtherControllerAndItsProfile) {
  std::string line = "closed\n";
  // Sixteen points, 22.5 degrees apart, on an ellipse with half axes 30 and 20; i = 4 gives about
  // (0, 20). The last lies at 337.5 degrees and the first is not repeated, as the line is marked
  // closed.
  for (int i = 0; i < 16; ++i) {
    float a = 6.2831853f * static_cast<float>(i) / 16.0f;
    line += "point " + std::to_string(30.0f * std::cos(a)) + " 0 " + std::to_string(20.0f * std::sin(a)) + " 15\n";
  }
  dir.write("src/lap.line", line);
  // Kept apart from src, where the controller's setup file lies, so the profile can be found only
  // through --data.
  std::filesystem::create_directories(dir.path() + "/made");
  std::string output;
  ASSERT_EQ(runCommand(std::string(PATHPROF) + " " + dir.path() + "/src/lap.line " + dir.path() + "/made/lap.profile",
                       &output),
            0)
      << output;
  dir.write("src/ai.gsf", ".Setup Controller\nInt type = 1\nFloat steerRelax = 4\nFloat speedFactor = 1\n"
                          "Text profile0 = \"lap.profile\"\n.End\n");
  // The options come before the two paths, because carc stops reading options at the first
  // argument that does not begin with "--".
  std::string carc = std::string(CARC) + " --name ai_1 --controller " + dir.path() + "/src/ai.gsf ";
  EXPECT_EQ(runCommand(carc + DEMO_SETUP + " " + dir.path() + "/out", &output), 1) << "no data folder, no profile";
  EXPECT_NE(output.find("lap.profile"), std::string::npos) << output;
  // runCommand appends, so the expected refusal would otherwise show up in the next failure
  // message.
  output.clear();
  ASSERT_EQ(runCommand(carc + "--data " + dir.path() + "/made " + DEMO_SETUP + " " + dir.path() + "/out", &output), 0)
      << output;
  ASSERT_TRUE(std::filesystem::exists(dir.path() + "/out/ai_1.vehicle.section"));
  ASSERT_TRUE(std::filesystem::exists(dir.path() + "/out/pixels/trace_bump"));
  ASSERT_EQ(runCommand(std::string(SBFPACK) + " " + dir.path() + "/out/ai_1.txt " + dir.path() +
                           "/scenes/cars/ai_1/ai_1.sbf",
                       &output),
            0)
      << output;
  // Pixel files go directly beside the packed scene, without the pixels folder carc writes them
  // to.
  for (const auto& file : std::filesystem::directory_iterator(dir.path() + "/out/pixels"))
    dir.write("scenes/cars/ai_1/" + file.path().filename().string(), readText(file.path().string()));
  ASSERT_EQ(loadOwn("scenes/cars/ai_1/ai_1.sbf"), 0);
  ASSERT_EQ(importer().count(), 1u);
  EXPECT_STREQ(carAt(0)->name(), "ai_1");
  ASSERT_NE(importer().entry(0).controllerData, nullptr);
  // Asserted before the cast below, which is only valid for a type 1 record.
  ASSERT_EQ(importer().entry(0).controllerData->type, 1) << "the computer driver's record";
  const auto* ai = reinterpret_cast<const car_path::AIVehicleControllerData*>(importer().entry(0).controllerData);
  EXPECT_GT(ai->profiles[0].entries.count(), 10u) << "the profile from the data folder";
  EXPECT_FLOAT_EQ(ai->steerRelax, 4.0f);
  EXPECT_NE(game::VehicleImporter::getVehicle("ai_1"), nullptr);
  // The new name replaces the Chassis name and is not added to it, so a copy cannot be found as
  // "demo".
  EXPECT_EQ(game::VehicleImporter::getVehicle("demo"), nullptr);
}

}  // namespace
