#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/async/driver_win32_path.h"
#include "fs/async/mount_table.h"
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
    if (HasFatalFailure()) return;
    engine = sound::SoundEngine::create(600);
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override {
    if (sound::isEngineCreated()) sound::destroyEngine();
    SilentSound::TearDown();
  }

  // A project with the events and game parameters of these names.
  void writeProject(const std::string& file, const std::vector<const char*>& eventNames,
                    const std::vector<const char*>& parameterNames) {
    std::vector<Event> events(eventNames.size());
    for (std::size_t i = 0; i < events.size(); ++i) events[i].nameHash = hashName(eventNames[i]);
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.nameHash < b.nameHash; });
    std::vector<GameParameter> parameters(parameterNames.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      parameters[i].nameHash = hashName(parameterNames[i]);
      parameters[i].max = 1;
    }
    std::sort(parameters.begin(), parameters.end(),
              [](const GameParameter& a, const GameParameter& b) { return a.nameHash < b.nameHash; });
    std::vector<ResourceChain> chains(1);
    Project p;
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

  sound::SoundEngine* engine = nullptr;
};

TEST_F(SoundEngineTest, SlotsCountDownFromTheLastAndRunOut) {
  EXPECT_TRUE(sound::isEngineCreated());
  EXPECT_EQ(sound::getEngine(), engine);
  EXPECT_EQ(sound::SoundEngine::instance(), engine);
  EXPECT_EQ(sound::countFreeEmitters(), 600u);
  EXPECT_EQ(sound::createEmitter(), 599);
  EXPECT_EQ(sound::createEmitter(), 598);
  for (int i = 2; i < 600; ++i) ASSERT_EQ(sound::createEmitter(), 599 - i);
  EXPECT_EQ(sound::countFreeEmitters(), 0u);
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
  EXPECT_EQ(sound::addRefEmitter(slot), 1);
  ASSERT_TRUE(e.parameters.set(speed, 0.25f));
  const float position[4] = {1, 2, 3, 0}, velocity[4] = {0, 0, -1, 0};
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
  EXPECT_EQ(sound::createEmitter(), 598);
  engine->returnReleasedSlots();
  EXPECT_EQ(sound::countFreeEmitters(), 599u);
  EXPECT_EQ(sound::createEmitter(), 599);
}

TEST_F(SoundEngineTest, TheBasePathLosesOnlyAFinalSlashAndJoinsWithOne) {
  std::filesystem::create_directories(root / "media");
  writeProject("media/sound.prj", {"horn"}, {});
  struct Row {
    const char* base;
    const char* stored;
  } rows[] = {{"/media/", "/media"}, {"/media", "/media"}};
  for (const Row& r : rows) {
    sound::setBasePath(r.base);
    ASSERT_NE(engine->basePath(), nullptr);
    EXPECT_STREQ(engine->basePath(), r.stored) << r.base;
    EXPECT_TRUE(sound::loadProject("/sound.prj")) << r.base;
    EXPECT_TRUE(sound::loadProject("sound.prj")) << r.base;
    EXPECT_NE(sound::findEvent("HORN"), nullptr);
  }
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
  auto driver = fs::async::win32::createWin32PathDriver(2, (root / "long").c_str(), false);
  ASSERT_TRUE(driver);
  ASSERT_TRUE(fs::async::MountTable::get()->mount(driver, ("/" + dir).c_str()));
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
  EXPECT_EQ(engine->project(), nullptr);
  EXPECT_EQ(sound::findEvent("horn"), nullptr);
  EXPECT_EQ(sound::findGameParameterByHash(hashName("speed")), nullptr);
  EXPECT_EQ(sound::getSoundResource(0), nullptr);
  sound::clearEngine();  // nothing to clear
}

TEST_F(SoundEngineTest, ABankNeedsAProject) {
  writeBank("first.bnk");
  soundtest::LogCapture log;
  EXPECT_EQ(sound::loadBank("/first.bnk"), nullptr);
  EXPECT_TRUE(log.saw("no sound project"));
  writeProject("sound.prj", {}, {});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  SoundBank* bank = sound::loadBank("/first.bnk");
  ASSERT_NE(bank, nullptr);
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
  EXPECT_EQ(sound::findEventByHash(hashName("music")), sound::findEvent("Music"));
  EXPECT_EQ(sound::findEvent("siren"), nullptr);
  GameParameter* volume = sound::findGameParameter("sfxvolume");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(sound::findGameParameterByHash(hashName("SFXVolume")), volume);
  EXPECT_EQ(sound::findGameParameter("speed "), nullptr);
}

TEST_F(SoundEngineTest, ALoadReplacesTheProjectAndSetProjectKeepsTheOld) {
  writeProject("a.prj", {"horn"}, {});
  writeProject("b.prj", {"music"}, {});
  ASSERT_TRUE(sound::loadProject("/a.prj"));
  Project* a = engine->project();
  ASSERT_TRUE(sound::loadProject("/b.prj"));  // a is unloaded first
  EXPECT_EQ(sound::findEvent("horn"), nullptr);
  EXPECT_NE(sound::findEvent("music"), nullptr);
  EXPECT_FALSE(sound::loadProject("/none.prj"));  // b goes too
  EXPECT_EQ(engine->project(), nullptr);

  a = sound::engine::loadProject("/a.prj", sound::getEnginePool());
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(sound::loadProject("/b.prj"));
  Project* b = engine->project();
  sound::setProject(a);  // b stays loaded: its owner unloads it
  EXPECT_NE(sound::findEvent("horn"), nullptr);
  sound::setProject(b);
  a->unload(sound::getEnginePool());
}

TEST_F(SoundEngineTest, ClearUnloadsTheProjectAndKeepsTheEmitters) {
  writeProject("sound.prj", {"horn"}, {"speed"});
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  std::int32_t slot = sound::createEmitter();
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
  sound::setBasePath("/");
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  ASSERT_NE(sound::loadBank("/first.bnk"), nullptr);
  std::int32_t slot = sound::createEmitter();
  sound::addRefEmitter(slot);
  ASSERT_TRUE(engine->emitter(slot).parameters.set(sound::findGameParameter("speed"), 1));
  sound::createEmitter();
  sound::destroyEngine();
  EXPECT_FALSE(sound::isEngineCreated());
  EXPECT_EQ(sound::getEngine(), nullptr);
  EXPECT_EQ(sound::SoundEngine::instance(), nullptr);
  // A new engine starts from a clean state.
  ASSERT_NE(sound::SoundEngine::create(2), nullptr);
  EXPECT_EQ(sound::createEmitter(), 1);
}

TEST(SoundEngineWithoutPool, CreationFailsWithoutTheSoundPool) {
  EXPECT_EQ(sound::SoundEngine::create(600), nullptr);
  EXPECT_FALSE(sound::isEngineCreated());
}

}  // namespace
