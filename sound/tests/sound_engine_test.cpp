/*
 * Checks the sound engine's facade on a silent device, from handing out emitter slots to loading
 * projects and banks, looking up names and applying queued requests. The fixture mounts a fresh
 * temporary folder at "/", writeProject and writeBank put image files there, and loadProject and
 * loadBank read them back by their mounted paths. Parameter values sent through the facade are
 * only queued until updateEngine applies them, so several tests look at a slot or parameter both
 * before and after that call. Slot numbers are compared exactly, because a new engine of 600 slots
 * hands out 599 first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "sound/emitter_handle.h"
#include "sound/engine/game_parameter.h"
#include "sound/engine/hash_name.h"
#include "sound/engine/project.h"
#include "sound/sound_engine.h"
#include "sound/system.h"
#include "sound/tests/image_files.h"
#include "sound/tests/sound_test_support.h"

namespace {

using namespace sound::engine;

// The silent sound tree with an engine of 600 slots.
class SoundEngineTest : public soundtest::SilentSound {
 protected:
  void SetUp() override {
    SilentSound::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be asked
    // for here before an engine is made on a half-built system.
    if (HasFatalFailure()) return;
    engine = sound::SoundEngine::create(600);
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override {
    // The engine has to go before the base class destroys the sound system. The facade is asked
    // instead of the engine member, since a test may have destroyed that engine or put another in
    // its place.
    if (sound::isEngineCreated()) sound::destroyEngine();
    SilentSound::TearDown();
  }

  // A project with the events and game parameters of these names.
  void writeProject(const std::string& file, const std::vector<const char*>& eventNames,
                    const std::vector<const char*>& parameterNames) {
    std::vector<Event> events(eventNames.size());
    for (std::size_t i = 0; i < events.size(); ++i) events[i].nameHash = hashName(eventNames[i]);
    // The records are stored by ascending hash, so their order in the image need not follow the
    // order of the names passed in.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.nameHash < b.nameHash; });
    std::vector<GameParameter> parameters(parameterNames.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      parameters[i].nameHash = hashName(parameterNames[i]);
      // With the minimum left at its default this gives the range [0, 1], which the test of
      // clamped requests relies on.
      parameters[i].max = 1;
    }
    std::sort(parameters.begin(), parameters.end(),
              [](const GameParameter& a, const GameParameter& b) { return a.nameHash < b.nameHash; });
    std::vector<ResourceChain> chains(1);
    Project p;
    // The project's arrays refer to the vectors' own storage, so the vectors must stay alive and
    // keep their size until blobOf has built the image below.
    p.events = {events.data(), static_cast<std::uint32_t>(events.size())};
    p.gameParameters = {parameters.data(), static_cast<std::uint32_t>(parameters.size())};
    p.resourceChains = {chains.data(), 1};
    datacompile::ImageWriter writer;
    writer.add(&p);
    soundtest::writeFile(root / file, soundtest::blobOf(writer, &p));
  }
  void writeBank(const std::string& file) {
    SoundBank bank;
    datacompile::ImageWriter writer;
    writer.add(&bank);
    soundtest::writeFile(root / file, soundtest::blobOf(writer, &bank));
  }

  // Set by SetUp and not updated afterwards: once a test calls destroyEngine this pointer is dead,
  // and only the facade functions may be used.
  sound::SoundEngine* engine = nullptr;
};

TEST_F(SoundEngineTest, SlotsCountDownFromTheLastAndRunOut) {
  EXPECT_TRUE(sound::isEngineCreated());
  EXPECT_EQ(sound::getEngine(), engine);
  EXPECT_EQ(sound::SoundEngine::instance(), engine);
  EXPECT_EQ(sound::countFreeEmitters(), 600u);
  EXPECT_EQ(sound::createEmitter(), 599);
  EXPECT_EQ(sound::createEmitter(), 598);
  // Continues the countdown from i = 2, which expects 597, to i = 599, which expects 0. ASSERT
  // stops at the first wrong index instead of reporting hundreds.
  for (int i = 2; i < 600; ++i) ASSERT_EQ(sound::createEmitter(), 599 - i);
  EXPECT_EQ(sound::countFreeEmitters(), 0u);
  // With every slot taken the answer is -1, the same value an empty handle holds as its id.
  EXPECT_EQ(sound::createEmitter(), -1);
}

TEST_F(SoundEngineTest, TheLastReleaseResetsTheSlotAndItsIndexWaitsForTheUpdate) {
  writeProject("sound.prj", {}, {"speed"});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  GameParameter* speed = sound::findGameParameter("speed");
  ASSERT_NE(speed, nullptr);
  std::int32_t slot = sound::createEmitter();
  ASSERT_EQ(slot, 599);
  Emitter& e = engine->emitter(slot);
  // The answer is the count before the new reference: createEmitter left 1, and the slot now holds
  // 2, so it takes two releases to reach 0.
  EXPECT_EQ(sound::addRefEmitter(slot), 1);
  ASSERT_TRUE(e.parameters.set(speed, 0.25f));
  const float position[4] = {1, 2, 3, 0}, velocity[4] = {0, 0, -1, 0};
  // The position goes straight into the slot, with no update in between, unlike a value sent
  // through setEmitterParameter.
  sound::setEmitterPosition(slot, position, velocity);
  EXPECT_TRUE(e.positionSet);
  EXPECT_EQ(e.position[2], 3.0f);
  EXPECT_EQ(e.velocity[2], -1.0f);

  sound::releaseEmitter(slot);  // one reference left: nothing changes
  EXPECT_EQ(e.refCount.load(), 1);
  EXPECT_NE(e.parameters.first(), nullptr);
  sound::releaseEmitter(slot);
  EXPECT_EQ(e.refCount.load(), 0);
  EXPECT_EQ(e.parameters.first(), nullptr);
  EXPECT_FALSE(e.positionSet);

  // Not handed out again before the update ends.
  EXPECT_EQ(sound::countFreeEmitters(), 599u);
  // Index 599 has no references left but is not free yet, so the next emitter gets 598, and 598
  // slots remain free until the return below.
  EXPECT_EQ(sound::createEmitter(), 598);
  engine->returnReleasedSlots();
  EXPECT_EQ(sound::countFreeEmitters(), 599u);
  // The returned 599 is handed out ahead of 597, which was never used, so a returned index is the
  // first to be reused.
  EXPECT_EQ(sound::createEmitter(), 599);
}

TEST_F(SoundEngineTest, TheBasePathLosesOnlyAFinalSlashAndJoinsWithOne) {
  std::filesystem::create_directories(root / "media");
  writeProject("media/sound.prj", {"horn"}, {});
  struct Row {
    const char* base;
    const char* stored;
  } rows[] = {{"/media/", "/media"}, {"/media", "/media"}};
  // Both spellings of the base are stored as "/media", and the file name works with or without its
  // leading slash: each of the four combinations has to reach "/media/sound.prj".
  for (const Row& r : rows) {
    sound::setBasePath(r.base);
    ASSERT_NE(engine->basePath(), nullptr);
    EXPECT_STREQ(engine->basePath(), r.stored) << r.base;
    EXPECT_TRUE(sound::loadProject("/sound.prj")) << r.base;
    EXPECT_TRUE(sound::loadProject("sound.prj")) << r.base;
    EXPECT_NE(sound::findEvent("HORN"), nullptr);
  }
  // Null removes the base path, so the next load has to give the full mounted path itself.
  sound::setBasePath(nullptr);
  EXPECT_EQ(engine->basePath(), nullptr);
  EXPECT_TRUE(sound::loadProject("/media/sound.prj"));
}

TEST_F(SoundEngineTest, AJoinedPathTooLongIsRefusedNotCut) {
  // The cut path would name this shorter file; a folder of its own under
  // the long name keeps the host path short.
  std::string dir(245, 'd');
  std::filesystem::create_directories(root / "long");
  writeProject("long/sound.pr", {}, {});
  // A second driver shows the short host folder "long" under the long mounted name, so only the
  // mounted path comes near the limit.
  auto driver = fs::async::win32::createWin32PathDriver(2, (root / "long").c_str(), false);
  ASSERT_TRUE(driver);
  ASSERT_TRUE(fs::async::MountTable::get()->mount(driver, ("/" + dir).c_str()));
  // The base has 1 + 245 = 246 characters. "/sound.prj" adds 10 and makes 256, one over the limit,
  // while "/sound.pr" adds 9 and makes exactly 255.
  sound::setBasePath(("/" + dir).c_str());
  soundtest::LogCapture log;
  EXPECT_FALSE(sound::loadProject("/sound.prj"));  // 256 characters joined, "sound.pr" if cut
  EXPECT_TRUE(log.saw("longer than 255"));
  EXPECT_EQ(sound::loadBank("/sound.bnk"), nullptr);
  EXPECT_TRUE(sound::loadProject("/sound.pr"));  // 255 characters fit
}

TEST_F(SoundEngineTest, AMissingProjectLeavesNoneAndLookupsAnswerNull) {
  soundtest::LogCapture log;
  EXPECT_FALSE(sound::loadProject("/none.prj"));
  // A failed load leaves the project pointer null, and the lookups below have to check for that
  // before they search.
  EXPECT_EQ(engine->project(), nullptr);
  EXPECT_EQ(sound::findEvent("horn"), nullptr);
  EXPECT_EQ(sound::findGameParameterByHash(hashName("speed")), nullptr);
  EXPECT_EQ(sound::getSoundResource(0), nullptr);
  sound::clearEngine();  // nothing to clear
}

TEST_F(SoundEngineTest, ABankNeedsAProject) {
  // The bank file is there from the start, so the first load can fail only for want of a project.
  writeBank("first.bnk");
  soundtest::LogCapture log;
  EXPECT_EQ(sound::loadBank("/first.bnk"), nullptr);
  EXPECT_TRUE(log.saw("no sound project"));
  writeProject("sound.prj", {}, {});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  SoundBank* bank = sound::loadBank("/first.bnk");
  ASSERT_NE(bank, nullptr);
  // A loaded bank is linked into the current project's list, and unloadBank takes it out again.
  // This link is why a bank cannot be loaded without a project.
  EXPECT_EQ(engine->project()->banks.first(), bank);
  sound::unloadBank(bank);
  EXPECT_TRUE(engine->project()->banks.empty());
  // A second bank stays loaded into the clear, which unloads it with the project.
  ASSERT_NE(sound::loadBank("/first.bnk"), nullptr);
}

TEST_F(SoundEngineTest, LookupsByNameAndHashFoldCase) {
  writeProject("sound.prj", {"engine", "horn", "music"}, {"SFXVolume", "speed"});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  Event* horn = sound::findEvent("horn");
  ASSERT_NE(horn, nullptr);
  EXPECT_EQ(horn->nameHash, hashName("horn"));
  EXPECT_EQ(sound::findEvent("HORN"), horn);
  // The hash is taken after folding case, so hashing "music" and looking up "Music" lead to the
  // same record.
  EXPECT_EQ(sound::findEventByHash(hashName("music")), sound::findEvent("Music"));
  EXPECT_EQ(sound::findEvent("siren"), nullptr);
  GameParameter* volume = sound::findGameParameter("sfxvolume");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(sound::findGameParameterByHash(hashName("SFXVolume")), volume);
  // Folding stops at case: the trailing space stays part of the name and gives another hash.
  EXPECT_EQ(sound::findGameParameter("speed "), nullptr);
}

TEST_F(SoundEngineTest, ALoadReplacesTheProjectAndSetProjectKeepsTheOld) {
  writeProject("a.prj", {"horn"}, {});
  writeProject("b.prj", {"music"}, {});
  ASSERT_TRUE(sound::loadProject("/a.prj"));
  Project* a = engine->project();
  // The pointer in a is dead after this call and is assigned anew before its next use.
  ASSERT_TRUE(sound::loadProject("/b.prj"));  // a is unloaded first
  EXPECT_EQ(sound::findEvent("horn"), nullptr);
  EXPECT_NE(sound::findEvent("music"), nullptr);
  EXPECT_FALSE(sound::loadProject("/none.prj"));  // b goes too
  EXPECT_EQ(engine->project(), nullptr);

  // This loader only returns the project and does not make it the engine's current one. The caller
  // owns it and has to unload it with the same pool.
  a = sound::engine::loadProject("/a.prj", sound::getEnginePool());
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(sound::loadProject("/b.prj"));
  Project* b = engine->project();
  sound::setProject(a);  // b stays loaded: its owner unloads it
  EXPECT_NE(sound::findEvent("horn"), nullptr);
  // Putting b back first means the engine does not point at a when a is unloaded, and it leaves b
  // to be unloaded with the engine in TearDown.
  sound::setProject(b);
  a->unload(sound::getEnginePool());
}

TEST_F(SoundEngineTest, ClearUnloadsTheProjectAndKeepsTheEmitters) {
  writeProject("sound.prj", {"horn"}, {"speed"});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  std::int32_t slot = sound::createEmitter();
  // Links the slot into the change list so that the clear has something to unlink. The emitter
  // itself must survive with its one reference, which is why 599 slots are still free at the end.
  engine->markEmitterChanged(slot);
  sound::clearEngine();
  EXPECT_EQ(engine->project(), nullptr);
  EXPECT_EQ(sound::findEvent("horn"), nullptr);
  EXPECT_TRUE(engine->changedEmitters().empty());
  EXPECT_FALSE(engine->emitter(slot).isLinked());
  EXPECT_EQ(engine->emitter(slot).refCount.load(), 1);
  EXPECT_EQ(sound::countFreeEmitters(), 599u);
}

TEST_F(SoundEngineTest, ChangeListsTakeEachMemberOnce) {
  writeProject("sound.prj", {}, {"a", "b"});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  GameParameter* a = sound::findGameParameter("a");
  GameParameter* b = sound::findGameParameter("b");
  sound::markGameParameterChanged(a);
  sound::markGameParameterChanged(b);
  // Marking a again neither adds a second link nor moves it to the end, so the order stays a, then
  // b.
  sound::markGameParameterChanged(a);
  auto& changed = engine->changedGameParameters();
  ASSERT_EQ(changed.first(), a);
  EXPECT_EQ(changed.nextOf(changed.first()), b);
  EXPECT_EQ(changed.last(), b);
  ParamsModifierResource node;
  sound::queueDirtyNode(&node);
  sound::queueDirtyNode(&node);
  EXPECT_EQ(engine->dirtyNodes().first(), &node);
  EXPECT_EQ(engine->dirtyNodes().last(), &node);
  // The node is a local of this test, so the list has to let go of it before the scope ends and
  // leaves a link to dead memory.
  engine->dirtyNodes().clear();
  changed.clear();
  std::int32_t slot = sound::createEmitter();
  engine->markEmitterChanged(slot);
  engine->markEmitterChanged(slot);
  EXPECT_EQ(engine->changedEmitters().first(), engine->changedEmitters().last());
}

TEST_F(SoundEngineTest, DestructionFreesEverythingActiveAndClearsTheFacade) {
  writeProject("sound.prj", {"horn"}, {"speed"});
  writeBank("first.bnk");
  // From here to the destruction the test builds up the state the engine must give back: a base
  // path, a project with a bank, an emitter with two references and a parameter value, and a
  // second emitter.
  sound::setBasePath("/");
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  ASSERT_NE(sound::loadBank("/first.bnk"), nullptr);
  std::int32_t slot = sound::createEmitter();
  sound::addRefEmitter(slot);
  ASSERT_TRUE(engine->emitter(slot).parameters.set(sound::findGameParameter("speed"), 1));
  sound::createEmitter();
  // Nothing is released by hand beforehand, so slots with references left and a loaded bank must
  // not keep the engine from going.
  sound::destroyEngine();
  EXPECT_FALSE(sound::isEngineCreated());
  EXPECT_EQ(sound::getEngine(), nullptr);
  EXPECT_EQ(sound::SoundEngine::instance(), nullptr);
  // A new engine starts from a clean state.
  ASSERT_NE(sound::SoundEngine::create(2), nullptr);
  // An engine of two slots starts at index 2 - 1 = 1, with nothing carried over from the emitters
  // left in the old one.
  EXPECT_EQ(sound::createEmitter(), 1);
}

TEST_F(SoundEngineTest, GameParameterRequestsWaitForTheUpdateAndHoldTheirRange) {
  writeProject("sound.prj", {}, {"volume"});  // range [0, 1]
  sound::updateEngine();                      // no project: nothing to do
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  GameParameter* volume = sound::findGameParameter("volume");
  struct Case {
    float posted;
    float held;
  };
  // The range is applied by the update: -3 is held at 0, 7 at 1, and 0.25 passes unchanged. The
  // same update also empties the change list.
  for (const Case& c : {Case{-3, 0}, Case{7, 1}, Case{0.25f, 0.25f}}) {
    sound::setGameParameter(volume, c.posted);
    sound::updateEngine();
    EXPECT_EQ(volume->value, c.held) << c.posted;
    EXPECT_TRUE(engine->changedGameParameters().empty());
  }
  // In posting order: the last one holds.
  sound::setGameParameterByName("VOLUME", 0.5f);
  EXPECT_EQ(volume->value, 0.25f);  // not before the update
  sound::setGameParameterByName("volume", 0.75f);
  // No parameter has this name, so the request has no effect and the 0.75 posted before it stays
  // the last value.
  sound::setGameParameterByName("loudness", 0.0f);
  sound::updateEngine();
  EXPECT_EQ(volume->value, 0.75f);
}

// -1 is what a handle holds without an emitter; no index outside the array
// may reach a slot.
TEST_F(SoundEngineTest, CallsWithNoSlotIndexChangeNothing) {
  writeProject("sound.prj", {"horn"}, {"speed"});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  GameParameter* speed = sound::findGameParameter("speed");
  Event* horn = sound::findEvent("horn");
  const float position[4] = {1, 2, 3, 0};
  // The values are the empty id, the first index past the last slot 599, and one far beyond the
  // array. Each must be turned away before it is used as an index.
  for (std::int32_t slot : {-1, 600, 1 << 30}) {
    sound::postEvent(slot, horn);
    sound::setEmitterParameter(slot, speed, 1);
    sound::setEmitterPosition(slot, position, position);
    // A refused reference answers 0, which no successful call gives, since a slot in use counts at
    // least 1 beforehand.
    EXPECT_EQ(sound::addRefEmitter(slot), 0) << slot;
    sound::releaseEmitter(slot);
  }
  // Here the slot is valid and the event is null. This emitter is the one missing from the 599
  // free slots counted below.
  sound::postEvent(sound::createEmitter(), nullptr);
  sound::setGameParameter(nullptr, 1);
  sound::updateEngine();
  EXPECT_EQ(sound::countFreeEmitters(), 599u);
  EXPECT_TRUE(engine->changedEmitters().empty());
}

TEST_F(SoundEngineTest, AValueQueuedBeforeAReleaseNeverReachesTheNextOwner) {
  writeProject("sound.prj", {}, {"speed"});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  GameParameter* speed = sound::findGameParameter("speed");
  sound::SoundEngine* e = engine;
  // Two slots: the first keeps its value, the second is released before the update.
  std::int32_t kept = sound::createEmitter(), gone = sound::createEmitter();
  sound::setEmitterParameter(kept, speed, 0.5f);
  sound::setEmitterParameter(gone, speed, 0.75f);
  // The request for 0.75 is already queued and still names this index when the update runs, so it
  // has to be dropped there and not written to the slot.
  sound::releaseEmitter(gone);
  // Even the emitter that stays has no value yet, because setEmitterParameter only queues it.
  EXPECT_EQ(e->emitter(kept).parameters.first(), nullptr);
  sound::updateEngine();
  ASSERT_NE(e->emitter(kept).parameters.first(), nullptr);
  EXPECT_EQ(e->emitter(kept).parameters.lookup(speed), 0.5f);
  EXPECT_TRUE(e->changedEmitters().empty());
  // The released index is free again, and clean.
  EXPECT_EQ(sound::createEmitter(), gone);
  // A value of 0.75 here would mean that the request meant for the former owner had been applied
  // to the reused slot.
  EXPECT_EQ(e->emitter(gone).parameters.first(), nullptr);
}

TEST_F(SoundEngineTest, AReleaseOffTheEngineThreadLeavesTheResetToTheUpdate) {
  writeProject("sound.prj", {}, {"speed"});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  std::int32_t slot = sound::createEmitter();
  const float position[4] = {1, 2, 3, 0}, velocity[4] = {};
  sound::setEmitterPosition(slot, position, velocity);
  // The join finishes the release before the checks below, so they read the slot without racing
  // the other thread.
  std::thread([slot] { sound::releaseEmitter(slot); }).join();
  EXPECT_EQ(engine->emitter(slot).refCount.load(), 0);
  EXPECT_TRUE(engine->emitter(slot).positionSet);  // untouched until the update
  EXPECT_EQ(sound::countFreeEmitters(), 599u);
  sound::updateEngine();
  // One update does both halves of the work: it resets the slot and then puts its index back among
  // the free ones, from 599 to 600.
  EXPECT_FALSE(engine->emitter(slot).positionSet);
  EXPECT_EQ(sound::countFreeEmitters(), 600u);
}

TEST_F(SoundEngineTest, ClearAndDestructionDropQueuedRequests) {
  writeProject("sound.prj", {}, {"speed"});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  GameParameter* speed = sound::findGameParameter("speed");
  std::int32_t slot = sound::createEmitter();
  sound::setGameParameter(speed, 1);
  sound::setEmitterParameter(slot, speed, 1);
  // The queued requests refer to a parameter of the project being unloaded, so they have to go
  // with it. The local speed is dead from here on, and the parameter is looked up again by name.
  sound::clearEngine();
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  sound::updateEngine();  // nothing left to apply to the new project
  EXPECT_EQ(sound::findGameParameter("speed")->value, 0.0f);
  EXPECT_EQ(engine->emitter(slot).parameters.first(), nullptr);
  // This request is left in the queue on purpose, with no update before the destruction.
  sound::setGameParameter(sound::findGameParameter("speed"), 1);
  sound::destroyEngine();  // the leak check of the pool sees the request freed
}

TEST_F(SoundEngineTest, EmitterHandlesMakeTheirEmitterOnFirstUseAndShareIt) {
  writeProject("sound.prj", {}, {"speed"});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  // The count covers all living handles, so the checks compare with the number found here instead
  // of assuming zero.
  std::int32_t before = sound::getEmitterHandleCount();
  {
    sound::EmitterHandle a;
    EXPECT_EQ(sound::getEmitterHandleCount(), before + 1);
    EXPECT_EQ(a.id(), -1);
    // An unknown name still answers 0; -1 is kept for a handle that cannot get an emitter.
    EXPECT_EQ(a.setGameParameter("unknown", 1), 0);  // still makes the emitter
    EXPECT_EQ(a.id(), 599);
    EXPECT_EQ(a.setGameParameter("Speed", 0.5f), 0);
    sound::updateEngine();
    EXPECT_EQ(engine->emitter(599).parameters.lookup(sound::findGameParameter("speed")), 0.5f);

    sound::EmitterHandle empty;
    // Copying has to give the empty source an emitter first. Two handles that stayed empty would
    // each make their own on first use and no longer share one.
    sound::EmitterHandle copy(empty);  // both get one emitter
    EXPECT_EQ(empty.id(), 598);
    EXPECT_EQ(copy.id(), 598);
    EXPECT_EQ(engine->emitter(598).refCount.load(), 2);
    // The assignment moves one reference: 598 falls from 2 to 1 and 599 rises from 1 to 2.
    copy = a;  // drops one reference of 598
    EXPECT_EQ(copy.id(), 599);
    EXPECT_EQ(engine->emitter(598).refCount.load(), 1);
    EXPECT_EQ(engine->emitter(599).refCount.load(), 2);
    copy.swap(empty);
    EXPECT_EQ(copy.id(), 598);
    EXPECT_EQ(empty.id(), 599);
    const float position[4] = {0, 0, 1, 0}, velocity[4] = {};
    EXPECT_EQ(a.setPosition(position, velocity), 0);
    EXPECT_TRUE(engine->emitter(599).positionSet);
    EXPECT_EQ(sound::getEmitterHandleCount(), before + 3);
    // The swap left 599 with the handle named empty, so giving up this reference takes the count
    // from 2 to 1 and the emitter stays in use.
    a.release();
    EXPECT_EQ(a.id(), -1);
    EXPECT_EQ(engine->emitter(599).refCount.load(), 1);
  }
  // The end of the scope destroyed all three handles, among them the released one, and each gave
  // back what it still held.
  EXPECT_EQ(sound::getEmitterHandleCount(), before);
  EXPECT_EQ(engine->emitter(599).refCount.load(), 0);
  EXPECT_EQ(engine->emitter(598).refCount.load(), 0);
}

TEST_F(SoundEngineTest, AHandleWithoutAFreeSlotStaysEmpty) {
  // The engine made by SetUp is replaced by one with no slots, so the very first request for an
  // emitter fails.
  sound::destroyEngine();
  ASSERT_NE(sound::SoundEngine::create(0), nullptr);
  sound::EmitterHandle h;
  EXPECT_FALSE(h.ensure());
  EXPECT_EQ(h.setGameParameter("speed", 1), -1);
  const float v[4] = {};
  EXPECT_EQ(h.setPosition(v, v), -1);
  EXPECT_EQ(h.id(), -1);
}

TEST(SoundEngineWithoutPool, CreationFailsWithoutTheSoundPool) {
  // Without the fixture no sound system has been created, so there is no pool to build the engine
  // from, and create answers null.
  EXPECT_EQ(sound::SoundEngine::create(600), nullptr);
  EXPECT_FALSE(sound::isEngineCreated());
}

TEST_F(SoundEngineTest, ReferencesOfASlotNotInUseAreRefused) {
  writeProject("sound.prj", {}, {});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  std::int32_t slot = sound::createEmitter();
  EXPECT_EQ(sound::addRefEmitter(slot), 1);
  sound::releaseEmitter(slot);
  sound::releaseEmitter(slot);
  // The count goes from 1 to 2, back to 1 and then to 0. This third release must neither take it
  // below 0 nor queue the index a second time.
  sound::releaseEmitter(slot);  // one too many
  EXPECT_EQ(engine->emitter(slot).refCount.load(), 0);
  EXPECT_EQ(sound::addRefEmitter(slot), 0);  // released, not yet free
  EXPECT_EQ(engine->emitter(slot).refCount.load(), 0);
  sound::updateEngine();
  EXPECT_EQ(sound::countFreeEmitters(), 600u);  // queued once
  EXPECT_EQ(sound::addRefEmitter(0), 0);        // free
  EXPECT_EQ(engine->emitter(0).refCount.load(), 0);
  std::int32_t first = sound::createEmitter();
  EXPECT_EQ(first, slot);
  // Had the index been queued twice, two emitters in a row would have been given the same slot.
  EXPECT_NE(sound::createEmitter(), slot);
}

// A handle kept past the level's engine, or used before the next one.
TEST_F(SoundEngineTest, AHandleOutlivingTheEngineForgetsItsSlot) {
  writeProject("sound.prj", {"horn"}, {});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  sound::EmitterHandle h;
  EXPECT_EQ(h.postEvent("horn"), 0);
  ASSERT_NE(h.id(), -1);
  sound::destroyEngine();
  // The handle still holds an index, but the slot array it belonged to is gone, so the release may
  // only forget the index and not touch the slot.
  h.release();
  EXPECT_EQ(h.id(), -1);
  EXPECT_FALSE(h.ensure());
  EXPECT_EQ(h.postEvent("horn"), -1);
  const float position[4] = {};
  EXPECT_EQ(h.setPosition(position, position), -1);
}

}  // namespace
