// "Vehicle" sections written with the image writer and loaded by the scene
// loader over the physics world: versions, the list and its finders, the
// controller and camera factories, the car in the world, malformed sections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/tests/log_capture.h"
#include "game/physics/physics_world.h"
#include "vehicle/camera/vehicle_camera.h"
#include "vehicle/tests/vehicle_fixture.h"

namespace {

using namespace vehicletest;

// Cars are written as "Vehicle" sections, loaded by the scene loader, and then looked for in the
// importer's list, the physics world and the volume checker. A test fills CarParts, turns them
// into bytes with car() or carSection(), lets writeCars() add the mesh references, and loads the
// scene with load() or loadOwn(). The controller kinds and the camera maker are shared state read
// while a scene loads, so they have to be set before the load. Resetting handle unloads what
// load() brought in, which keeps one case's cars out of the next case's count.
class VehicleImportTest : public VehicleSceneTest {};

TEST_F(VehicleImportTest, OnlyVersionSeventyIsRead) {
  for (std::uint32_t version : {69u, 70u, 71u}) {
    SCOPED_TRACE(version);
    // The scene of the last round goes first: the car of version 70 would otherwise still be
    // counted when 71 is checked.
    handle.reset();
    writeCars("cars.sbf", {car("racer")}, version);
    load("cars.sbf", false);
    EXPECT_EQ(importer().count(), version == 70 ? 1u : 0u);
  }
}

TEST_F(VehicleImportTest, TheTenthCarIsRefusedAndTheNineStayAsTheyWere) {
  std::vector<CarSection> cars;
  for (int i = 0; i < 10; ++i) cars.push_back(car("car" + std::to_string(i)));
  // The capture has to stand before the load, as the refusal is logged while the sections are
  // read.
  testing_output::LogCapture log("vehicle");
  writeCars("ten.sbf", cars);
  load("ten.sbf", false);
  ASSERT_EQ(importer().count(), 9u);
  for (std::uint32_t i = 0; i < 9; ++i) EXPECT_STREQ(carAt(i)->name(), ("car" + std::to_string(i)).c_str());
  EXPECT_NE(log.text().find("nine cars"), std::string::npos) << log.text();
  // One action per car in the list: the refused tenth must not leave its vehicle action behind in
  // the world.
  EXPECT_EQ(game::PhysicsWorld::get()->world()->actionCount(), 9);
  handle.reset();
  EXPECT_EQ(importer().count(), 0u);
}

TEST_F(VehicleImportTest, UnloadingTheFirstOfThreeKeepsTheOthersInOrder) {
  // A scene and a loader for each car, so that one car can be unloaded while the other two stay.
  for (const char* name : {"first", "second", "third"}) {
    writeCars(std::string(name) + ".sbf", {car(name)});
    ASSERT_EQ(loadOwn(std::string(name) + ".sbf"), 0);
  }
  ASSERT_EQ(importer().count(), 3u);
  game::Vehicle* second = carAt(1);
  // Dropping the loader unloads its scene. The entries behind close up, 1 to 0 and 2 to 1, while
  // the Vehicle object itself stays at its address, so the pointer taken before still compares
  // equal.
  loaders[0].reset();
  ASSERT_EQ(importer().count(), 2u);
  EXPECT_EQ(carAt(0), second);
  EXPECT_STREQ(carAt(1)->name(), "third");
  EXPECT_EQ(importer().entryIndexOf(second), 0);
}

// The camera the maker returned last, kept to compare its address with the car's. The test itself
// never deletes it.
game::VehicleCamera* gMadeCamera = nullptr;

// The least that makes VehicleCamera concrete. Only the object's identity matters to the test, so
// the overrides do nothing.
struct TestCamera final : game::VehicleCamera {
  explicit TestCamera(game::Vehicle* vehicle) : VehicleCamera(vehicle) {}
  void reset() override {}
  void update(float) override {}
  void startTransition(const game::VehicleCameraPose&, float, const float*, float) override {}
  void detach(bool, bool, float) override {}
  void startCamera() override {}
  void winnerCamera() override {}
  void startShake(int, float) override {}
  void stopShake(int) override {}
  void apply(gfx::Camera&) override {}
  bool isSettled() const override { return true; }
  bool setParameter(int, const char*, int, const char*) override { return false; }
  void setInput(inp::Device*, int) override {}
};

TEST_F(VehicleImportTest, OnlyCameraDataOfTypeZeroGivesACamera) {
  // Set before the load, because cars get their cameras while their sections are read. It is
  // cleared again after the load, since the fixture's TearDown resets the controller kinds but not
  // this maker.
  game::setVehicleCameraMaker([](const game::VehicleDefaultCameraData&, game::Vehicle* vehicle) {
    return gMadeCamera = new TestCamera(vehicle);
  });
  CarParts withCamera, without;
  without.camera.type = 1;
  writeCars("cameras.sbf", {car("seen", withCamera), car("unseen", without)});
  ASSERT_EQ(load("cameras.sbf", false), 0);
  game::setVehicleCameraMaker(nullptr);
  ASSERT_EQ(importer().count(), 2u);
  // This also shows that the maker ran once: a second call for the car "unseen" would have
  // overwritten gMadeCamera.
  EXPECT_EQ(carAt(0)->getCamera(), gMadeCamera);
  EXPECT_EQ(carAt(1)->getCamera(), nullptr);
}

TEST_F(VehicleImportTest, ControllerTypesPickTheirKindsAndNetworkCarsCountOnce) {
  for (int kind = 1; kind < 4; ++kind) {
    // Entry 0 is null and never used, as the loop starts at 1 and kind 0 keeps the input kind the
    // fixture registered.
    static const game::VehicleControllerKind* const kKinds[] = {nullptr, &kTestKind<1>, &kTestKind<2>, &kTestKind<3>};
    game::setVehicleControllerKind(kind, kKinds[kind]);
  }
  // Differs in case from the car "PLAYER_one" on purpose. Type 2 gives kind 2 to the car with the
  // local player's name and kind 3 to another name, such as "player_two".
  net.localName = "Player_One";
  struct Case {
    const char* name;
    // The type stored in the data is not the kind: type 3 gives no controller here, although a
    // kind 3 is registered.
    std::int32_t type;
    int kind;      // -1: none
    int counted;   // the player counter afterwards
  } cases[] = {
      {"input", 0, 0, 0},          {"computer", 1, 1, 0},    {"PLAYER_one", 2, 2, 1},
      {"player_two", 2, 3, 1},     {"kind_four", 4, -1, 0},  {"negative", -1, -1, 0},
      {"ghost_data", 3, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handle.reset();
    // The network object outlives the rounds, so without this the count of "PLAYER_one" would
    // carry over into the next case.
    net.counter = 0;
    game::TypifiedData data{c.type};
    CarParts parts;
    // Type 0 keeps parts.input, a full input record. The bare TypifiedData would be refused for
    // that type, as the last case of the malformed sections shows.
    if (c.type != 0) parts.controller = &data;
    writeCars("driver.sbf", {car(c.name, parts)});
    // A type without a controller does not fail the load: the car is still listed, with kind -1.
    ASSERT_EQ(load("driver.sbf", false), 0);
    ASSERT_EQ(importer().count(), 1u);
    game::Vehicle* vehicle = carAt(0);
    EXPECT_EQ(vehicle->controllerKind(), c.kind);
    EXPECT_EQ(net.counter, c.counted);
    if (c.kind >= 0) {
      // The cast holds because each kind registered in this test, 0 included, is made by makeTest
      // as a TestController.
      EXPECT_EQ(static_cast<TestController*>(vehicle->getController())->driven(), vehicle);
    }
    EXPECT_EQ(vehicle->aiControlled(), c.kind == 1);
  }
}

TEST_F(VehicleImportTest, TheCarIsInTheWorldUnderItsOwnGroupAndLeavesItWhole) {
  writeCars("two.sbf", {car("a"), car("b")});
  ASSERT_EQ(load("two.sbf", false), 0);
  ASSERT_EQ(importer().count(), 2u);
  pp::World& world = *game::PhysicsWorld::get()->world();
  // Each car brings one rigid body, its chassis, one phantom for its wheels and one action, so two
  // cars make two of each.
  EXPECT_EQ(world.rigidBodyCount(), 2);
  EXPECT_EQ(world.phantomCount(), 2);
  EXPECT_EQ(world.actionCount(), 2);
  EXPECT_EQ(volCheck::VolumeChecker::get()->units().count(), 2u);
  std::uint32_t groups[2];
  for (std::uint32_t i = 0; i < 2; ++i) {
    game::Vehicle* v = carAt(i);
    EXPECT_EQ(v->chassis()->owner(), v);
    EXPECT_TRUE(v->isActive());
    groups[i] = v->systemGroup();
    EXPECT_NE(groups[i], 0u);
    // The car's group fills the upper 16 bits: group 5 would give 0x50001 for the chassis and
    // 0x50007 for the wheel phantom.
    EXPECT_EQ(v->chassis()->filterWord(), groups[i] << 16 | 1);
    EXPECT_EQ(v->kit().wheelCollide()->phantom()->filterWord(), groups[i] << 16 | 7);
    EXPECT_EQ(v->kit().data.extraTorqueFactor, 0.0f);
    EXPECT_EQ(game::findVehicleByChassis(v->chassis()), v);
    EXPECT_EQ(game::KitVehicle::ofChassis(*v->chassis()), &v->kitVehicle());
  }
  EXPECT_NE(groups[0], groups[1]);
  EXPECT_EQ(game::findVehicleByChassis(nullptr), nullptr);
  handle.reset();
  EXPECT_EQ(world.rigidBodyCount(), 0);
  EXPECT_EQ(world.phantomCount(), 0);
  EXPECT_EQ(world.actionCount(), 0);
  EXPECT_EQ(volCheck::VolumeChecker::get()->units().count(), 0u);
}

TEST_F(VehicleImportTest, CarsAreFoundByNameWithoutCaseAndTheLocalPlayerByOrder) {
  CarParts computer;
  game::TypifiedData ai{1};
  computer.controller = &ai;
  game::setVehicleControllerKind(1, &kTestKind<1>);
  // The computer's car comes first, so the search for local player 0 has to pass over entry 0 and
  // return entry 1. The number counts local players, not entries.
  writeCars("race.sbf", {car("Rival", computer), car("Hero")});
  ASSERT_EQ(load("race.sbf", false), 0);
  ASSERT_EQ(importer().count(), 2u);
  EXPECT_EQ(game::VehicleImporter::getVehicle("hERO"), carAt(1));
  EXPECT_EQ(game::VehicleImporter::getVehicle("rival"), carAt(0));
  // The whole name must match; the start of "Hero" is not enough.
  EXPECT_EQ(game::VehicleImporter::getVehicle("Her"), nullptr);
  EXPECT_EQ(game::VehicleImporter::getVehicle(nullptr), nullptr);
  EXPECT_EQ(game::VehicleImporter::getLocalPlayerVehicle(0), carAt(1));
  EXPECT_EQ(game::VehicleImporter::getLocalPlayerVehicle(1), nullptr);
  EXPECT_EQ(game::ports::localPlayerVehicle(0), carAt(1));
  // In a network game only a network player's car is the local player's.
  net.mode = game::ports::kServer;
  EXPECT_EQ(game::VehicleImporter::getLocalPlayerVehicle(0), nullptr);
}

TEST_F(VehicleImportTest, MalformedSectionsAreRefusedWithAMessage) {
  struct Case {
    const char* name;
    int wheels;
    std::function<void(CarSection&)> damage;
    bool plainControllerData;
    // A part of the expected log text, enough to tell which check refused the section.
    const char* message;
  } cases[] = {
      {"no wheels", 0, {}, false, "physics"},
      {"five wheels", 5, {}, false, "1 to 4 wheels"},
      {"a truncated physics blob", 4,
       [](CarSection& c) {
         std::uint32_t count;
         std::memcpy(&count, c.bytes.data() + c.physicsCountAt, 4);
         // The count word becomes 40 too small, so the blob is cut short although its bytes are
         // all still in the section.
         putWord(c.bytes, c.physicsCountAt, count - 40);
       },
       false, "physics"},
      {"a physics count past the section", 4, [](CarSection& c) { putWord(c.bytes, c.physicsCountAt, 0x7FFFFFF0); },
       false, "physics"},
      {"a mesh reference to no section", 4, [](CarSection& c) { putWord(c.bytes, c.meshSlotAt[1], 0xFFF0); }, false,
       "does not resolve"},
      {"a root offset past the image", 4, [](CarSection& c) { putWord(c.bytes, 0, 0x00FFFFFF); }, false, "mesh set"},
      {"input controller data that is no input record", 4, {}, true, "record of its type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handle.reset();
    testing_output::LogCapture log("vehicle");
    game::TypifiedData plain{0};
    CarParts parts;
    if (c.plainControllerData) parts.controller = &plain;
    CarSection section;
    ASSERT_TRUE(carSection(parts, carPhysics("broken", c.wheels), &section));
    // The damage runs inside writeCars, after the mesh references are put in. Done to the section
    // beforehand, a changed mesh slot would be overwritten with a valid reference.
    writeCars("bad.sbf", {section}, 70, [&](std::size_t, CarSection& s) {
      if (c.damage) c.damage(s);
    });
    load("bad.sbf", false);
    EXPECT_EQ(importer().count(), 0u);
    // A refusal must also leave no chassis in the world, however far the import had come.
    EXPECT_EQ(game::PhysicsWorld::get()->world()->rigidBodyCount(), 0);
    EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
  }
}

}  // namespace
