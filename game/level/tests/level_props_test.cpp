// The level over props of levelc kinds, loaded as the loader's stages run:
// its map init gives the world the break-off parts, its map load makes the
// props their listener, its race frame flies the pieces and its unload sends
// their nodes home. The shared geometry it keeps loaded.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/gprj/hdl_map_init.h"
#include "app/orn/game_event_manager.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "game/environment/breakable_parts.h"
#include "game/environment/environment_object.h"
#include "game/environment/tests/environment_fixture.h"
#include "game/level/level.h"
#include "game/physics/level_physics.h"
#include "game/ports/vehicles.h"
#include "gfx/scene/scene_node.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/shape.h"
#include "script/lua/system/script_system.h"
#include "tools/datafile/data_file_writer.h"

namespace {

namespace pp = platform::physics;
using envtest::obj;

// The folder in this name picks the level's script, levels/parts/script.lua, so it must match the
// folder that SetUp writes the script to.
constexpr char kRequest[] = "scenes/parts/parts.sbf";

// A fixed fence of three planks side by side along x.
constexpr char kLevel[] =
    "level parts\n"
    "prop fence fence.obj break 2 keys 0 1 2 masses 3 3 3 type 33\n"
    "parent plank0 fence\nparent plank1 fence\nparent plank2 fence\n"
    "shape p0 hull obj=plank0\nshape p0t translate p0 -1.2 0 0\n"
    "shape p1 hull obj=plank1\n"
    "shape p2 hull obj=plank2\nshape p2t translate p2 1.2 0 0\n"
    "shape planks list p0t p1 p2t\n"
    "body fence planks motion=7 mass=0\n";

const std::map<std::string, std::string>& files() {
  static const std::map<std::string, std::string> f = {
      {"fence.obj",
       obj({{"fence", 0, 1, 0, 0.05f}, {"plank0", -1.2f, 1, 0}, {"plank1", 0, 1, 0}, {"plank2", 1.2f, 1, 0}})},
  };
  return f;
}

// The box fired at the fence is the local player's car.
struct OneCar final : game::ports::Vehicles {
  game::VehicleEntry* findVehicleEntryByObject(const void*) override { return nullptr; }
  // Matches by address alone. The null check matters because chassis is null until a test sets it,
  // and a null body would otherwise compare equal to it. The returned pointer is the address of
  // tag, a non-null token to compare and pass along, never to dereference.
  game::Vehicle* findVehicleByChassis(const pp::RigidBody* body) override {
    return body && body == chassis ? reinterpret_cast<game::Vehicle*>(&tag) : nullptr;
  }
  void setShownFlag(game::Vehicle*) override {}
  bool isLocalPlayer(game::Vehicle*) override { return true; }
  const pp::RigidBody* chassis = nullptr;
  int tag = 0;
};

struct RecordingEvents final : orn::GameEventHandler {
  // Keeps only the kind, which for the fence is the 33 of its type in kLevel. The vehicle and the
  // float are dropped, so a test compares plain strings.
  void onPlayerBrokeObject(game::Vehicle*, int kind, float) override { calls.push_back("player " + std::to_string(kind)); }
  std::vector<std::string> calls;
};

// The car and the event handler are members that global registries point at, so TearDown has to
// take both out before the fixture is destroyed.
class LevelPropsTest : public envtest::EnvironmentSceneTest {
 protected:
  void SetUp() override {
    EnvironmentSceneTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function. Without this check the
    // rest would go on over a half-made scene.
    if (HasFatalFailure()) return;
    // The level makes the worlds at map init.
    game::physics::releaseLevelWorlds(*game::PhysicsWorld::get());
    game::ports::installVehicles(&car);
    ASSERT_TRUE(orn::GameEventManager::create());
    ASSERT_TRUE(orn::GameEventManager::get()->addHandler(&events));
    dir.write("scripts/levels/parts/script.lua", "_G.ranParts = true\n");
    // The level's script beside the game's, whose preludes every state runs.
    for (const std::string& folder : {dir.path() + "/scripts", std::string(SCRIPT_DATA_DIR)})
      ASSERT_TRUE(fs::async::MountTable::get()->mount(
          fs::async::win32::createWin32PathDriver(2, folder.c_str(), false), "/scripts/"));
    // Comes after the mounts, since a new script state already reads its preludes through
    // /scripts/.
    ASSERT_TRUE(lua::system::init(lua::system::kScriptRoot, lua::system::kScriptPoolSize));
    ASSERT_TRUE(gprj::createMapInitCollection());
  }
  // Undoes SetUp from the last step back. The level goes first, while the map collection, the
  // scripts and the event hub it worked with still exist.
  void TearDown() override {
    if (started) stopLevel();
    gprj::destroyMapInitCollection();
    lua::system::shutdown();
    // The hub is null when SetUp stopped before making it, so it is checked before the handler is
    // removed.
    if (orn::GameEventManager* hub = orn::GameEventManager::get()) hub->removeHandler(&events);
    orn::GameEventManager::destroy();
    game::ports::installVehicles(nullptr);
    EnvironmentSceneTest::TearDown();
  }

  // The break-off parts, the level and its pictogram, as the game makes them.
  void startLevel() {
    ASSERT_TRUE(game::startBreakOffParts());
    ASSERT_TRUE(game::Level::create());
    ASSERT_TRUE(game::startPictogram());
    started = true;
  }
  // The reverse of startLevel. Being static, it cannot clear started, so a test that calls it
  // early must do that itself or TearDown would stop the level a second time.
  static void stopLevel() {
    game::stopPictogram();
    game::Level::destroy();
    game::stopBreakOffParts();
  }
  // The loader's stages: map init, the scene's sections, map loaded.
  void loadParts() {
    startLevel();
    gprj::HDL_MAP_INIT_COLLECTION* maps = gprj::getMapInitCollection();
    ASSERT_EQ(maps->InitMap(kRequest), gprj::kMapInitSuccess);
    // The scene goes in between the two stages: SetUp released the fixture's worlds, and InitMap
    // makes the one that the fence's body enters.
    ASSERT_EQ(loadLevel(kLevel, files()), 0);
    // Set before the map counts as loaded and before anything can break, because a broken plank's
    // node is hung under this root.
    environment().setSceneRoot(&root);
    ASSERT_EQ(maps->MapLoaded(kRequest), gprj::kMapInitSuccess) << reports.text();
  }
  // A box of 0.25 m fired at the fence's middle plank from +z.
  cstl::RefPtr<pp::RigidBody> fire(float speed) {
    cstl::RefPtr<pp::Shape> shape = pp::Shape::createBox({0.25f, 0.25f, 0.25f, 0});
    pp::RigidBodyInfo info;
    info.shape = shape.get();
    // The box starts level with the middle plank's centre, 0.8 m in front of it. At 20 m/s it
    // covers that in 0.04 s, within the first three frames.
    info.transform = pp::Transform::translated(0, 1, 0.8f);
    info.mass = 2;
    info.linearVelocity = {0, 0, -speed, 0};
    cstl::RefPtr<pp::RigidBody> box = pp::RigidBody::create(info);
    EXPECT_TRUE(game::PhysicsWorld::get()->addEntity(box.get()));
    return box;
  }
  // Race frames of 1/60 s.
  void tick(float seconds) {
    // The small tolerance absorbs the rounding that builds up in t. For 0.5 s it keeps the loop at
    // 30 frames, where a sum just under 0.5 would add another.
    for (float t = 0; t < seconds - 1e-4f; t += game::PhysicsWorld::kFixedStep)
      game::Level::get()->update(game::PhysicsWorld::kFixedStep);
  }

  OneCar car;
  RecordingEvents events;
  gfx::SceneNode root;
  bool started = false;
};

TEST_F(LevelPropsTest, ThePartsACarBreaksFlyInTheRaceFrameAndGoHomeAtUnload) {
  loadParts();
  game::Level& level = *game::Level::get();
  ASSERT_TRUE(level.isRunning());
  game::BreakOffPartsSystem& parts = *game::BreakOffPartsSystem::get();
  EXPECT_EQ(parts.listener(), &environment()) << "the props hear of their broken parts";
  game::EnvironmentObject* fence = objectOf("fence");
  ASSERT_NE(fence, nullptr);

  cstl::RefPtr<pp::RigidBody> box = fire(20.0f);
  // Has to be set before the first tick. The plank breaks within a few frames, and the hit is
  // credited to the player only if the box is already known as a car.
  car.chassis = box.get();
  tick(0.5f);
  // Part 1 is the plank at x = 0, the one in the line of fire.
  const game::BreakablePart& plank = fence->part(1);
  ASSERT_NE(plank.newBody, nullptr) << "the world of the map init breaks the plank";
  EXPECT_EQ(parts.pieceCount(), 1u);
  EXPECT_EQ(events.calls, std::vector<std::string>{"player 33"});
  // Holds a reference of its own, so the body can still be asked for its position and world after
  // the parts system has let go of it.
  cstl::RefPtr<pp::RigidBody> piece(plank.newBody);
  gfx::SceneNode* node = plank.node;
  EXPECT_EQ(node->parent, &root);
  float y = piece->position().y;
  tick(2.0f);
  EXPECT_LT(piece->position().y, y - 1.0f) << "it falls";
  EXPECT_NEAR(node->world.m[3][1], piece->transform().translation.y, 0.3f) << "the frame moves its node with it";
  // Brings the total to 0.5 + 2.0 + 7.6 = 10.1 s. The plank broke in the first few frames, so the
  // piece has been flying for just over 10 s by now.
  tick(7.6f);
  EXPECT_EQ(piece->world(), nullptr) << "out of the world after 10 s of frames";

  gprj::getMapInitCollection()->UnloadMap();
  // The node was under the scene root while the piece flew. Unloading hangs it back under the
  // fence's own body node.
  EXPECT_EQ(node->parent, fence->bodyNode(0)) << "home again";
  EXPECT_EQ(parts.pieceCount(), 0u);
  EXPECT_EQ(parts.listener(), nullptr);
  EXPECT_EQ(game::PhysicsWorld::get()->world(), nullptr);
}

TEST_F(LevelPropsTest, TheSharedGeometryStaysLoadedWhenItIsThere) {
  // The absent case has to come first: the file written for the second pass stays in the folder,
  // and the level must not find it before then.
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "present" : "absent");
    if (present) {
      tools::datafile::DataFileWriter writer;
      // The same constant serves as the entry's name and as the file's path, so the level's lookup
      // by that name finds both.
      writer.addRaw(game::Level::kDefaultGeometry, "sea");
      std::vector<std::uint8_t> bytes;
      ASSERT_TRUE(writer.write(&bytes)) << writer.error();
      dir.write(game::Level::kDefaultGeometry, std::string(bytes.begin(), bytes.end()));
    }
    startLevel();
    const datamng::ExtPointerData& geometry = game::Level::get()->defaultGeometry();
    EXPECT_STREQ(geometry.getName(), game::Level::kDefaultGeometry);
    EXPECT_EQ(geometry.isResolved(), present) << "a missing file leaves the level without it, not stopped";
    stopLevel();
    // Tells TearDown that the level is already down, so that it isn't stopped twice.
    started = false;
    // A new pointer to the same name would resolve if the data were still loaded, so this shows
    // that stopping the level dropped it.
    datamng::ExtPointerData after(game::Level::kDefaultGeometry);
    EXPECT_FALSE(after.isResolved()) << "released with the level";
  }
}

}  // namespace
