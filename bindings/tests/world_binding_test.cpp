// The world bindings over the two-car level and a level of props: the
// cheat handler and the controller capabilities, props made by scripts and
// by the factories and what happens to their handles when the level goes,
// the race statistics and the minimap.
#include "bindings/gen/environment_object.h"
#include "bindings/tests/world_fixture.h"
#include "bindings/world/prop_adapters.h"
#include "game/cheat/cheat_handler.h"
#include "game/gs/game_stat_importer.h"
#include "game/hud/minimap_import.h"
#include "input/caps/controller_caps.h"

namespace bindingtest {
namespace {

// Two prop kinds, "crate", a loose box, and "post", fixed, neither made at
// load, on a loader of their own, with the crate's prototype as the global
// PROTO.
class WorldTest : public WorldBindingTest {
 protected:
  void SetUp() override {
    WorldBindingTest::SetUp();
    Built built;
    std::string error;
    // Both kinds say "create 0", so loading the level makes no prop and the counts in the tests
    // move only by what scripts make or destroy.
    ASSERT_TRUE(build("level props\nprop crate crate.obj create 0\nbody crate hull mass=5\n"
                      "prop post post.obj create 0\nbody post hull motion=7 mass=0\n",
                      {{"crate.obj", envtest::obj({{"crate", 0, 1, 0}})}, {"post.obj", envtest::obj({{"post", 5, 1, 0}})}},
                      &built, &error))
        << error;
    writeScene({&built}, "props.sbf");
    ASSERT_EQ(loadOwn("props.sbf"), 0);
    // The newest loader is the last in the list. The pointer is borrowed, and unloadProps uses it
    // to find the owner again.
    props = loaders.back().get();
    crate = importer().findByName("crate");
    ASSERT_NE(crate, nullptr);
    bindings::gen::game_EnvironmentProto::pushObject(L(), const_cast<game::EnvironmentEntry*>(crate),
                                                     lua::wrap::ObjectHandle::kProgram);
    lua_setglobal(L(), "PROTO");
  }
  // Runs after each test, including those that never created these singletons, and comes before
  // the base shuts the script state down.
  void TearDown() override {
    gs::GameStatImporter::destroy();
    hud::MinimapImport::destroy();
    caps::ControllerCaps::destroy();
    cheat::CheatHandler::destroy();
    WorldBindingTest::TearDown();
  }

  game::EnvironmentImporter& importer() { return *game::EnvironmentImporter::get(); }
  std::uint32_t propCount() { return importer().environment().count(); }
  // Lua finalizes a dropped userdata in one cycle and frees its memory in a later one, hence two
  // full passes.
  void collect() { ASSERT_TRUE(run("collectgarbage() collectgarbage()")); }
  // The props level goes, and every prop of its kinds with it.
  void unloadProps() {
    // The slot is emptied, not erased, so the loop over loaders stays valid and the other loaders
    // keep their places.
    for (auto& loader : loaders)
      if (loader.get() == props) loader.reset();
    props = nullptr;
  }

  sbf2::SBF_LOADER_FAST* props = nullptr;
  // Belongs to the props level, so it must not be read after unloadProps. Tests compare it by
  // address with the entry of a made prop.
  const game::EnvironmentEntry* crate = nullptr;
};

TEST_F(WorldTest, TheCheatConstantsAreAnsweredByTheNamespace) {
  // The values run one below the number in the name: 1 gives 0, 10 gives 9, and the maximum equals
  // the count, 10.
  EXPECT_EQ(eval("cheat.CHEAT_KEY_CODE_1"), "0");
  EXPECT_EQ(eval("cheat.CHEAT_KEY_CODE_5"), "4");
  EXPECT_EQ(eval("cheat.CHEAT_KEY_CODE_10"), "9");
  EXPECT_EQ(eval("cheat.CHEAT_KEY_CODE_MAX"), "10");
  // rawget skips metatables, so nil here shows that the constant is not stored in the table but
  // answered when the lookup misses.
  EXPECT_EQ(eval("rawget(cheat, 'CHEAT_KEY_CODE_1')"), "nil");
  EXPECT_EQ(eval("cheat.CHEAT_KEY_CODE_11"), "nil");
  EXPECT_EQ(eval("type(cheat.CheatHandler)"), "table");
  // A raw field comes first.
  ASSERT_TRUE(run("cheat.CHEAT_KEY_CODE_MAX = 'mine'"));
  EXPECT_EQ(eval("cheat.CHEAT_KEY_CODE_MAX"), "mine");
}

TEST_F(WorldTest, TheCheatHandlerAndTheControllerCapsAreFoundOnceTheyExist) {
  // Asking before creation gives nil and raises no error, so scripts can test for the object.
  EXPECT_EQ(eval("cheat.CheatHandler.instance()"), "nil");
  EXPECT_EQ(eval("caps.ControllerCaps.instance()"), "nil");
  ASSERT_TRUE(cheat::CheatHandler::create());
  ASSERT_TRUE(caps::ControllerCaps::create());
  // The number 1 is taken as true. The call with ":" further down also passes the class table as
  // an argument, which instance accepts.
  ASSERT_TRUE(run("cheat.CheatHandler.instance():setProcessing(1)"));
  EXPECT_TRUE(cheat::CheatHandler::get()->isProcessing());
  ASSERT_TRUE(run("cheat.CheatHandler:instance():setProcessing(false)"));
  EXPECT_FALSE(cheat::CheatHandler::get()->isProcessing());
  // This platform: one port, no motion sensor.
  EXPECT_EQ(eval("caps.ControllerCaps.instance():isPortConnected(1)"), "true");
  EXPECT_EQ(eval("caps.ControllerCaps.instance():isSixAxis(1)"), "false");
}

TEST_F(WorldTest, DeleteOnALocalPropDoesNothingAndThePropGoesWithItsHandle) {
  std::uint32_t before = propCount();
  // The call after p:delete() would raise if the prop were gone, and run would then fail. p is
  // local to the chunk, so its handle is unreachable once the chunk ends.
  ASSERT_TRUE(run("local p = game.EnvironmentObject.new_local(PROTO) p:delete() p:setVisible(false) KEPT = p ~= nil"));
  EXPECT_EQ(propCount(), before + 1);
  // Collecting the handle is what destroys the prop: the count falls from before + 1 to before.
  collect();
  EXPECT_EQ(propCount(), before);
  EXPECT_EQ(bindings::world::propsHandedOut(L()), 0u);
  // A nil prototype gives nil; with ":" the class table below is not read.
  EXPECT_EQ(eval("game.EnvironmentObject.new(nil)"), "nil");
  EXPECT_EQ(eval("game.EnvironmentObject.new_local(nil)"), "nil");
  EXPECT_EQ(eval("game.EnvironmentObject:new_local(PROTO) ~= nil"), "true");
}

TEST_F(WorldTest, APropMadeWithNewLivesUntilDeleted) {
  std::uint32_t before = propCount();
  // Both names refer to one handle, and OTHER still holds it after P is cleared, so the collection
  // must leave the prop alone.
  ASSERT_TRUE(run("P = game.EnvironmentObject.new(PROTO) local other = P P = nil OTHER = other"));
  collect();
  EXPECT_EQ(propCount(), before + 1);
  auto* prop = objectOf<game::EnvironmentObject>("OTHER");
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(prop->entry(), crate);
  EXPECT_TRUE(prop->ownsCopies());
  // Placed at the marker, its collisions heard, and out of the world.
  ASSERT_TRUE(run("OTHER:place(vmrk.IMPORT_MARKER.GetMarkerByName('start')) OTHER:place(nil)"
                  " OTHER:enableSoundProcessing(true) OTHER:setVisible(false)"));
  // Read after place(nil) as well, so the position also shows that a nil marker leaves the prop at
  // the marker's (10, 2, 3).
  math::Vector4 at;
  ASSERT_TRUE(prop->getPosition(at));
  EXPECT_NEAR(at.x, 10, 1e-4f);
  EXPECT_NEAR(at.z, 3, 1e-4f);
  EXPECT_TRUE(prop->soundListener().enabled());
  EXPECT_FALSE(prop->isVisible());
  ASSERT_TRUE(run("OTHER:delete()"));
  EXPECT_EQ(propCount(), before);
  // The handle outlives its object and remembers the deletion. Argument 1 is the handle itself,
  // passed by the ":" call.
  EXPECT_NE(failure("OTHER:setVisible(true)").find("game.EnvironmentObject:setVisible: bad argument #1 (its object was deleted)"),
            std::string::npos);
}

TEST_F(WorldTest, TwoCreateByNameOfOneNameGiveTwoProps) {
  std::uint32_t before = propCount();
  // The factory takes both "." and ":" calls, and each call makes a new prop even when the name
  // repeats.
  ASSERT_TRUE(run("A = game.EnvironmentFactory.createByName('crate') B = game.EnvironmentFactory:createByName('crate')"));
  EXPECT_EQ(propCount(), before + 2);
  EXPECT_NE(objectOf<game::EnvironmentObject>("A"), objectOf<game::EnvironmentObject>("B"));
  EXPECT_EQ(objectOf<game::EnvironmentObject>("A")->entry(), crate);
  // Names are matched with their case, so "Crate" finds nothing.
  EXPECT_EQ(eval("game.EnvironmentFactory.createByName('Crate')"), "nil");
  EXPECT_EQ(eval("game.EnvironmentFactory.createByName(nil)"), "nil");
  ASSERT_TRUE(run("A:delete() B:delete()"));
  EXPECT_EQ(propCount(), before);
}

TEST_F(WorldTest, AFactoryWithoutItsImporterGivesNil) {
  // "crate" is a name the prop importer knows, so nil also shows that these factories do not fall
  // back on it.
  for (const char* factory : {"SeagullFactory", "WalkingNPCFactory", "SittingNPCFactory", "StandingFishermanFactory",
                              "SittingFishermanFactory", "DogFactory", "FrogFactory"})
    EXPECT_EQ(eval(std::string("game.npc.") + factory + ".createByName('crate')"), "nil") << factory;
}

TEST_F(WorldTest, APropTheLevelUnloadDestroyedMakesItsHandleRaiseAScriptError) {
  // Covers the three ways a script gets a prop, with both kinds, because the unload has to reach
  // each of them whoever owns the prop.
  ASSERT_TRUE(run("MADE = game.EnvironmentFactory.createByName('crate') NEW = game.EnvironmentObject.new(PROTO)"
                  " LOCAL = game.EnvironmentObject.new_local(PROTO) POST = game.EnvironmentFactory.createByName('post')"));
  EXPECT_EQ(bindings::world::propsHandedOut(L()), 4u);
  unloadProps();
  EXPECT_EQ(propCount(), 0u);
  // The unload also takes the props off the handed-out list, which is how it differs from a
  // script's own delete in the message: "was destroyed" against "was deleted".
  EXPECT_EQ(bindings::world::propsHandedOut(L()), 0u);
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"MADE:setVisible(true)", "game.EnvironmentObject:setVisible: bad argument #1 (the game.EnvironmentObject of this handle was destroyed)"},
      {"MADE:delete()", "game.EnvironmentObject:delete: bad argument #1 (the game.EnvironmentObject of this handle was destroyed)"},
      {"NEW:place(nil)", "was destroyed"},
      {"LOCAL:enableSoundProcessing(false)", "was destroyed"},
      {"POST:delete()", "was destroyed"},
  };
  // The failure call in the message is evaluated only when the check fails, so a passing case runs
  // its code once.
  for (const Case& c : cases) EXPECT_NE(failure(c.code).find(c.message), std::string::npos) << c.code << ": " << failure(c.code);
  // The local handle's collection leaves the destroyed prop alone.
  ASSERT_TRUE(run("LOCAL = nil"));
  collect();
}

TEST_F(WorldTest, TheRaceStatisticsTakeANilCarAsOneTheyDoNotHold) {
  EXPECT_EQ(eval("gs.GameStatImporter.instance()"), "nil");
  ASSERT_TRUE(gs::GameStatImporter::create());
  // The lap count is cut to a whole number, not rounded: 2.9 becomes 2.
  ASSERT_TRUE(run("S = gs.GameStatImporter.instance() S:setNLapsFromScript(2.9)"));
  EXPECT_EQ(eval("S:getNLaps()"), "2");
  EXPECT_EQ(gs::GameStatImporter::get()->getNLaps(), 2);
  EXPECT_EQ(eval("S:getCurrentLap(nil) .. ' ' .. S:getCurrentLap(RED)"), "0 0");
  EXPECT_EQ(eval("S:getDistanceLeft(nil)"), "0");
  // A nil car still gets a place above zero, unlike the lap and the distance, which are 0.
  EXPECT_EQ(eval("S:getPlaceByDrivenDistance(nil) > 0"), "true");
  ASSERT_TRUE(run("S:onLapChangedFromScript(nil) S:onAllLapVolumesPassed(nil) S:onVehicleFinished(nil, 12.5)"
                  " S:onLapChangedFromScript(BLUE) S:update(0.1, true)"));
  // Nil is accepted as a car, but an object of another type is refused. The car is argument 2
  // because S itself is argument 1.
  EXPECT_NE(failure("S:getCurrentLap(S)").find("gs.GameStatImporter:getCurrentLap: bad argument #2 (a game.Vehicle expected"),
            std::string::npos);
}

TEST_F(WorldTest, TheMinimapAndTheLightingPresetAreSwitchedOnlyWhereTheyExist) {
  // Without a minimap importer the call passes quietly, so scripts need no check of their own.
  ASSERT_TRUE(run("hud_minimap.minimapSetVisible(false) renderSetting.setRenderSetting(2.5)"));
  ASSERT_TRUE(hud::MinimapImport::create());
  ASSERT_TRUE(run("hud_minimap.minimapSetVisible(false)"));
  EXPECT_FALSE(hud::MinimapImport::get()->visible);
  ASSERT_TRUE(run("hud_minimap.minimapSetVisible(true)"));
  EXPECT_TRUE(hud::MinimapImport::get()->visible);
  // Assigning nil does not remove the functions: reading them afterwards still finds them, and the
  // two type names join into "functionfunction".
  ASSERT_TRUE(run("renderSetting.setRenderSetting = nil hud_minimap.minimapSetVisible = nil"));
  EXPECT_EQ(eval("type(renderSetting.setRenderSetting) .. type(hud_minimap.minimapSetVisible)"), "functionfunction");
}

}  // namespace
}  // namespace bindingtest
