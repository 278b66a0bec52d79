// game.Vehicle, the game namespace's vehicle functions and game_sound over a
// headless level of two cars and the game's sound manager.
#include "bindings/tests/world_fixture.h"
#include "sound/sound_engine.h"

namespace bindingtest {
namespace {

using vehicletest::TestController;

// Keeps each car twice, as a script global and as a C++ pointer, so a test can act through one and
// check through the other. Car 0 of the fixture is Red, car 1 Blue.
class VehicleBindingTest : public WorldBindingTest {
 protected:
  void SetUp() override {
    WorldBindingTest::SetUp();
    ASSERT_TRUE(run("RED = game.getVehicle('Red') BLUE = game.getVehicle('Blue')"));
    red = carAt(0);
    blue = carAt(1);
  }
  // One step of the sound manager. The tests run it between a script call and the check of what
  // reached the sound engine.
  void soundFrame() { game_sound::SoundManager::get()->OnTimer(0.02f); }

  game::Vehicle* red = nullptr;
  game::Vehicle* blue = nullptr;
};

TEST_F(VehicleBindingTest, GetVehicleFindsACarInAnyLetterCaseAndNilForAStranger) {
  ASSERT_TRUE(run("UPPER = game.getVehicle('RED') LOWER = game.getVehicle('blue')"));
  EXPECT_EQ(objectOf<game::Vehicle>("RED"), red);
  EXPECT_EQ(objectOf<game::Vehicle>("UPPER"), red);
  EXPECT_EQ(objectOf<game::Vehicle>("LOWER"), blue);
  // An unknown name and a nil name both give nil without an error, so a script can test for a
  // missing car.
  EXPECT_EQ(eval("game.getVehicle('Green')"), "nil");
  EXPECT_EQ(eval("game.getVehicle(nil)"), "nil");
  EXPECT_EQ(eval("getmetatable(RED) == game.Vehicle"), "true");
}

TEST_F(VehicleBindingTest, EveryMethodIsAnsweredOnAHandle) {
  const char* names[] = {"aiControlled", "placeOnMarker", "place", "getPositionLua", "setColor", "respawn",
                         "setController", "getController", "setVehicleLife", "getVehicleLife", "setVehicleMaxLife",
                         "getVehicleMaxLife", "disableAI", "getMeshName", "getBoostTime", "setBoostTime",
                         "changeControllerState", "playFinishRaceCutscene", "stopFinishRaceCutscene",
                         "playWinnerCutscene", "stopCameraFollowing", "hide", "releaseBomb", "acquireBomb",
                         "detonateBomb", "prepareForVirusRun", "setNickName", "becomeGhost"};
  for (const char* name : names)
    EXPECT_EQ(eval(std::string("RED.") + name + " == rawget(game.Vehicle, '" + name + "')"), "true") << name;
  for (const char* name : {"getVehicle", "activateControllerLayout", "enableControllerSensor",
                           "lockVehiclesControllers", "unlockVehiclesControllers", "setPlayerInputDevice",
                           "setVehicleInputDevice"})
    EXPECT_EQ(eval(std::string("type(game.") + name + ")"), "function") << name;
  // A name the class does not have reads as nil; it raises only if the script goes on to call it.
  EXPECT_EQ(eval("RED.drive"), "nil");
}

TEST_F(VehicleBindingTest, GetPositionLuaWritesXyzAndZeroIntoTwoVectors) {
  // The last row of the matrix is the position, 4 5 6, and the third the direction the car faces,
  // along z.
  red->setTransform({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 5, 6, 1}}}, false, false, false);
  // Both w start at 9, so the zeros found below were really written.
  ASSERT_TRUE(run("P = math.Vector4.new_local() D = math.Vector4.new_local() P.w = 9 D.w = 9 RED:getPositionLua(P, D)"));
  EXPECT_EQ(eval("P.x .. ' ' .. P.y .. ' ' .. P.z .. ' ' .. P.w"), "4 5 6 0");
  // The direction is normalised, exact to the processor's rounding.
  EXPECT_EQ(eval("string.format('%.5f %.5f %.5f %.5f', D.x, D.y, D.z, D.w)"), "0.00000 0.00000 1.00000 0.00000");
  // A missing vector is passed over; one of three floats cannot take four.
  ASSERT_TRUE(run("P.x = -1 RED:getPositionLua(nil, D) RED:getPositionLua(nil, nil)"));
  EXPECT_EQ(eval("P.x"), "-1");
  // The receiver counts as argument 1, which makes the first vector argument 2.
  EXPECT_NE(failure("RED:getPositionLua(math.Vector3.new_local(), D)")
                .find("game.Vehicle:getPositionLua: bad argument #2 (a math.Vector4 expected"),
            std::string::npos);
}

// The cars here have no computer drivers to copy: nothing changes.
TEST_F(VehicleBindingTest, SetComputerDriverWithoutAComputerModelChangesNothing) {
  // The controller is remembered by address: the refused call must answer false and also leave the
  // very same object on the car.
  game::VehicleController* own = red->getController();
  EXPECT_EQ(eval("game.setComputerDriver(RED, BLUE)"), "false");
  EXPECT_EQ(red->getController(), own);
}

TEST_F(VehicleBindingTest, AControllerTakenFromOneCarDrivesTheOther) {
  // Taken before the script runs, because the car will have lost it afterwards. The cast relies on
  // the fixture giving its cars TestControllers.
  auto* moved = static_cast<TestController*>(red->getController());
  ASSERT_NE(moved, nullptr);
  ASSERT_TRUE(run("C = RED:getController() REPLACED = BLUE:getController()"));
  // A controller reaches the script as a bare userdata without a metatable, so it can be passed on
  // but has no methods, and no class of that name is exposed.
  EXPECT_EQ(eval("type(C) == 'userdata' and getmetatable(C) == nil"), "true");
  EXPECT_EQ(eval("game.VehicleController"), "nil");
  ASSERT_TRUE(run("BLUE:setController(C)"));
  EXPECT_EQ(blue->getController(), moved);
  EXPECT_EQ(moved->driven(), blue);
  // The car it came from lets it go, so that one car alone deletes it.
  EXPECT_EQ(red->getController(), nullptr);
  EXPECT_EQ(eval("RED:getController()"), "nil");
  // The step count shows who really drives: moving Blue adds one step, moving Red, now without a
  // controller, adds none.
  int steps = moved->steps;
  blue->setThrottle(1.0f / 60);
  EXPECT_EQ(moved->steps, steps + 1);
  red->setThrottle(1.0f / 60);
  EXPECT_EQ(moved->steps, steps + 1);
  // Blue's own was deleted with the change: its handle reaches nothing.
  EXPECT_NE(failure("RED:setController(REPLACED)")
                .find("game.Vehicle:setController: bad argument #2 (the game.VehicleController of this handle was destroyed)"),
            std::string::npos);
  // Moving it back leaves Blue empty, as its first controller is gone and nothing takes the place
  // of the one given away.
  ASSERT_TRUE(run("RED:setController(BLUE:getController())"));
  EXPECT_EQ(red->getController(), moved);
  EXPECT_EQ(blue->getController(), nullptr);
}

TEST_F(VehicleBindingTest, NothingElsePassesForAControllerOrACar) {
  // The marker is a valid handle of another class, so the errors below come from the class check
  // and not from a dead or missing handle.
  ASSERT_TRUE(run("M = vmrk.IMPORT_MARKER.GetMarkerByName('start')"));
  ASSERT_NE(eval("M"), "nil");
  // Two refusals are told apart: nil where a handle is needed, and a handle of the wrong class.
  // The methods name themselves with a colon and count the car as argument 1; the functions of
  // game use a dot.
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"RED:setController(M)", "game.Vehicle:setController: bad argument #2 (a game.VehicleController expected"},
      {"RED:setController(math.Vector4.new_local())", "(a game.VehicleController expected"},
      {"game.setVehicleInputDevice(nil, 0)", "game.setVehicleInputDevice: bad argument #1 (a handle expected, got nil)"},
      {"game.activateControllerLayout(nil, 1, 2)", "game.activateControllerLayout: bad argument #1 (a handle expected, got nil)"},
      {"game.enableControllerSensor(nil, true)", "game.enableControllerSensor: bad argument #1 (a handle expected, got nil)"},
      {"game.setVehicleInputDevice(M, 0)", "game.setVehicleInputDevice: bad argument #1 (a game.Vehicle expected"},
      {"game.Vehicle.hide(M, 1)", "game.Vehicle:hide: bad argument #1 (a game.Vehicle expected"},
      {"game.setComputerDriver(RED, nil)", "game.setComputerDriver: bad argument #2 (a handle expected, got nil)"},
  };
  for (const Case& c : cases) EXPECT_NE(failure(c.code).find(c.message), std::string::npos) << c.code << ": " << failure(c.code);
  // nil as the controller is passed on, and the car keeps its own.
  game::VehicleController* own = red->getController();
  // None of these may raise, not even with -1 as the device.
  ASSERT_TRUE(run("RED:setController(nil) game.setVehicleInputDevice(RED, -1) game.activateControllerLayout(BLUE, 1, 0)"
                  " game.enableControllerSensor(RED, true) game.setPlayerInputDevice(3)"));
  EXPECT_EQ(red->getController(), own);
}

TEST_F(VehicleBindingTest, TheCarsOperationsReachTheCar) {
  // Each placing call is made with a real marker and with a nil or unknown one. The later calls
  // must not move the car again.
  ASSERT_TRUE(run("RED:setVehicleMaxLife(3) RED:setVehicleLife(2) RED:setBoostTime(0.5) RED:setNickName('Speedy')"
                  " RED:placeOnMarker('start') BLUE:place(vmrk.IMPORT_MARKER.GetMarkerByName('start')) BLUE:place(nil)"
                  " RED:placeOnMarker('nowhere') RED:placeOnMarker(nil)"));
  EXPECT_FLOAT_EQ(red->getVehicleMaxLife(), 3);
  EXPECT_FLOAT_EQ(red->getVehicleLife(), 2);
  EXPECT_EQ(eval("RED:getVehicleLife() .. ' ' .. RED:getVehicleMaxLife() .. ' ' .. RED:getBoostTime()"), "2 3 0.5");
  EXPECT_STREQ(red->nickname(), "Speedy");
  // The start marker lies at x = 10. Red got there by the marker's name, Blue by its handle.
  EXPECT_NEAR(red->chassis()->transform().translation.x, 10, 1e-4f);
  EXPECT_NEAR(blue->chassis()->transform().translation.x, 10, 1e-4f);
  EXPECT_EQ(eval("RED:aiControlled()"), "false");
  EXPECT_EQ(eval("RED:getMeshName()"), red->getMeshName());
  ASSERT_TRUE(run("RED:changeControllerState(true)"));
  EXPECT_TRUE(red->controllerLocked());
  ASSERT_TRUE(run("RED:changeControllerState(false) RED:hide(2.5)"));
  EXPECT_FALSE(red->controllerLocked());
  EXPECT_FLOAT_EQ(red->hideDelay(), 2.5f);
  // The functions of game lock both cars at once, where changeControllerState above touched Red
  // alone.
  ASSERT_TRUE(run("game.lockVehiclesControllers()"));
  EXPECT_TRUE(red->controllerLocked() && blue->controllerLocked());
  ASSERT_TRUE(run("game.unlockVehiclesControllers() BLUE:becomeGhost()"));
  EXPECT_FALSE(red->controllerLocked() || blue->controllerLocked());
  EXPECT_TRUE(blue->isGhost());
}

TEST_F(VehicleBindingTest, AHandleOfACarTheLevelUnloadedRaisesAScriptError) {
  // Unloading the level destroys the cars, so red and blue must not be used from here on; the test
  // goes on with the script's handles only.
  loaders.clear();
  ASSERT_EQ(importer().count(), 0u);
  EXPECT_NE(failure("RED:getVehicleLife()")
                .find("game.Vehicle:getVehicleLife: bad argument #1 (the game.Vehicle of this handle was destroyed)"),
            std::string::npos);
  // The functions of game check their car as the methods do, and a search by name no longer finds
  // it.
  EXPECT_NE(failure("game.setVehicleInputDevice(BLUE, 0)").find("was destroyed"), std::string::npos);
  EXPECT_EQ(eval("game.getVehicle('Red')"), "nil");
}

TEST_F(VehicleBindingTest, TheFourFireFunctionsFireTheSameEvent) {
  const char* fires[] = {"fireEvent", "fireSFXEvent", "fireMusicEvent", "fireEngineEvent"};
  for (int i = 0; i < 4; ++i) {
    // Each function fires the event once and is then given nil, which must add nothing.
    ASSERT_TRUE(run(std::string("game_sound.") + fires[i] + "('event_1') game_sound." + fires[i] + "(nil)"));
    soundFrame();
    // The event moves node 1 by 1 each time it is fired, so after the four functions the offset
    // has gone 1, 2, 3, 4. Node 0 stays at 0, as nothing here fires its event.
    EXPECT_FLOAT_EQ(soundtest::nodeOffset(1), static_cast<float>(i + 1)) << fires[i];
  }
  EXPECT_FLOAT_EQ(soundtest::nodeOffset(0), 0);
}

TEST_F(VehicleBindingTest, EachVolumeReadsBackWhatWasSetAndNoMusicIsEverPlayed) {
  // Three different values show that no setter writes into another's volume. The engine's 1.5
  // comes back as it is, so it is not held to 1.
  ASSERT_TRUE(run("game_sound.setSfxVolume(0.25) game_sound.setMusicVolume(0.75) game_sound.setEngineVolume(1.5)"));
  EXPECT_EQ(eval("game_sound.getSfxVolume() .. ' ' .. game_sound.getMusicVolume() .. ' ' .. game_sound.getEngineVolume()"),
            "0.25 0.75 1.5");
  // The engine's parameters are read after a frame, while the script's getters above answer at
  // once.
  soundFrame();
  EXPECT_FLOAT_EQ(sound::findGameParameter("SFXVolume")->value, 0.25f);
  EXPECT_FLOAT_EQ(sound::findGameParameter("MusicVolume")->value, 0.75f);
  ASSERT_TRUE(run("game_sound.fireMusicEvent('event_0')"));
  soundFrame();
  // The music event did arrive, so the false below is not due to a lost event.
  ASSERT_FLOAT_EQ(soundtest::nodeOffset(0), 1);
  EXPECT_EQ(eval("game_sound.isBGMusicPlayed()"), "false");
  // The namespace's getter answers a function whose raw field went.
  ASSERT_TRUE(run("game_sound.getSfxVolume = nil"));
  EXPECT_EQ(eval("game_sound.getSfxVolume()"), "0.25");
}

}  // namespace
}  // namespace bindingtest
