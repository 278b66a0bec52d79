#pragma once

#include <lua.hpp>

#include <string>

#include "bindings/root.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "game/vmrk/marker_import.h"
#include "platform/audio/output.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/state.h"
#include "script/lua/wrap/object_handle.h"
#include "sound/game_sound/sound_manager.h"
#include "sound/tests/manager_project.h"
#include "tools/levelc/volume_sections.h"
#include "vehicle/tests/vehicle_fixture.h"

namespace bindingtest {

// A headless level of two cars, "Red" and "Blue", over the prop fixture's
// scene loader, mesh and prop importers and physics world; a placed marker
// "start" at (10, 2, 3); the game's sound manager over its test project,
// mixing into a loopback whose frames are dropped; and a script state with
// every binding.
class WorldBindingTest : public vehicletest::VehicleSceneTest {
 protected:
  static constexpr std::uint32_t kSoundEvents = 2;

  void SetUp() override {
    VehicleSceneTest::SetUp();
    ASSERT_TRUE(vmrk::IMPORT_MARKER::create());
    writeCars("cars.sbf", {car("Red"), car("Blue")});
    ASSERT_EQ(loadOwn("cars.sbf"), 0);
    ASSERT_EQ(importer().count(), 2u);
    writeMarker();
    ASSERT_EQ(loadOwn("marker.sbf"), 0);
    soundtest::writeManagerProject(dir.path() + "/media", kSoundEvents);
    soundtest::writeEmptyBank(dir.path() + "/media");
    platform::audio::setLoopbackForNextOutput([](const float*, std::size_t) {});
    ASSERT_TRUE(game_sound::SoundManager::create());
    game_sound::SoundManager::get()->setUp();
    ASSERT_TRUE(game_sound::SoundManager::get()->projectLoaded());
    auto scripts = fs::async::win32::createWin32PathDriver(2, SCRIPT_DATA_DIR, false);
    ASSERT_TRUE(scripts && fs::async::MountTable::get()->mount(scripts, "/scripts/"));
    ASSERT_TRUE(lua::system::init(lua::system::kScriptRoot, lua::system::kScriptPoolSize));
    orn::luawrap::registerAll(L());
  }
  void TearDown() override {
    lua::system::shutdown();
    if (game_sound::SoundManager* sounds = game_sound::SoundManager::get()) sounds->tearDown();
    game_sound::SoundManager::destroy();
    loaders.clear();
    handle.reset();
    vmrk::IMPORT_MARKER::destroy();
    VehicleSceneTest::TearDown();
  }

  lua_State* L() const { return lua::system::mainState()->luaState(); }
  bool run(const std::string& code) {
    lua::vm::State* state = lua::system::mainState();
    return state->loadBuffer(code.data(), code.size(), "=test") && state->pcall(L(), 0, 0);
  }
  // The value of a Lua expression through tostring; "<error>" when it fails.
  std::string eval(const std::string& expression) {
    std::string code = "return tostring(" + expression + ")";
    lua::vm::State* state = lua::system::mainState();
    if (!state->loadBuffer(code.data(), code.size(), "=eval") || !state->pcall(L(), 0, 1)) return "<error>";
    std::string value = lua_tostring(L(), -1);
    lua_pop(L(), 1);
    return value;
  }
  // The error text of a chunk that must fail; empty when it ran.
  std::string failure(const std::string& code) {
    std::string text = eval("select(2, pcall(function() " + code + " end))");
    return text == "nil" ? "" : text;
  }
  // The object of the global handle.
  template <typename T>
  T* objectOf(const char* global) {
    lua_getglobal(L(), global);
    auto* box = lua::wrap::isBox(L(), -1) ? static_cast<lua::wrap::ObjectHandle*>(lua_touserdata(L(), -1)) : nullptr;
    lua_pop(L(), 1);
    return box ? static_cast<T*>(box->object) : nullptr;
  }

 private:
  void writeMarker() {
    levelc::MarkerItem m;
    m.name = "start";
    m.typeKey = 3;
    m.matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 2, 3, 1}}};
    tools::scene::SceneWriter w;
    std::uint8_t f = w.addFile("world.dat");
    std::uint16_t list =
        w.addSection({"MarkerCommon", vmrk::IMPORT_MARKER_COMMON::kVersion, f, 0, {}, levelc::markerListBytes({m})});
    std::uint16_t placed = w.addSection({"Marker", vmrk::IMPORT_MARKER_COMMON::kVersion, f, 0, {list}, {0}});
    w.setRootDependencies({list, placed});
    w.setSectionBytes(placed, levelc::markerPlacementBytes(0, w.sectionReference(list), nullptr));
    write(w, "marker.sbf");
  }
};

}  // namespace bindingtest
