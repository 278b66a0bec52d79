/*
 * Puts the engine's request queue under load from four threads while the test's own thread calls
 * updateEngine(). The threads post parameter values, events and emitter releases, and a shared
 * counter tells the updating loop when they are done. After the threads are joined, one more
 * update applies what was still waiting, and only then are the results compared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sound/engine/event.h"
#include "sound/engine/event_action.h"
#include "sound/engine/game_parameter.h"
#include "sound/engine/project.h"
#include "sound/sound_engine.h"
#include "sound/tests/image_files.h"
#include "sound/tests/sound_test_support.h"
#include "sound/tests/test_voice.h"

namespace {

using namespace sound::engine;

// Four threads post game and emitter parameters while the game thread
// updates; once they stop, the last update has applied every last value.
class RequestsThreaded : public soundtest::SilentSound {};

TEST_F(RequestsThreaded, FourThreadsPostWhileTheGameThreadUpdates) {
  constexpr int kThreads = 4, kPosts = 2000;
  GameParameter parameters[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    // The loader wants ascending hashes, so the parameters get 1 to 4.
    parameters[t].nameHash = static_cast<std::uint32_t>(t + 1);
    // The range reaches the highest posted value, so clamping cannot hide a lost post.
    parameters[t].max = static_cast<float>(kPosts);
  }
  std::vector<ResourceChain> chains(1);
  Project p;
  p.gameParameters = {parameters, kThreads};
  p.resourceChains = {chains.data(), 1};
  datacompile::ImageWriter writer;
  writer.add(&p);
  soundtest::writeFile(root / "sound.prj", soundtest::blobOf(writer, &p));

  ASSERT_NE(sound::SoundEngine::create(600), nullptr);
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  GameParameter* found[kThreads];
  std::int32_t slots[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    // The posts must go to the parameters inside the loaded image; the local array merely served
    // to write the file.
    found[t] = sound::findGameParameterByHash(static_cast<std::uint32_t>(t + 1));
    ASSERT_NE(found[t], nullptr);
    slots[t] = sound::createEmitter();
  }
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread has a parameter and an emitter to itself, so its last post, 2000, is the value
      // that must remain.
      for (int i = 1; i <= kPosts; ++i) {
        sound::setGameParameter(found[t], static_cast<float>(i));
        sound::setEmitterParameter(slots[t], found[t], static_cast<float>(i));
      }
      // Comes after the last post, so a count of zero means that nothing more will be posted.
      running.fetch_sub(1);
    });
  while (running.load() > 0) sound::updateEngine();
  for (std::thread& t : threads) t.join();
  // The last update in the loop may have run just before the final posts, so these need one more.
  sound::updateEngine();
  sound::SoundEngine* e = sound::getEngine();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(found[t]->value, static_cast<float>(kPosts));
    EXPECT_EQ(e->emitter(slots[t]).parameters.lookup(found[t]), static_cast<float>(kPosts));
  }
  sound::destroyEngine();
}

// Four threads make emitters, post events and values on them and release
// them while the game thread updates. An event on an emitter that is kept
// is always fired; one on an emitter released soon after is fired or
// dropped, never fired twice, and every index comes back.
TEST_F(RequestsThreaded, FourThreadsPostEventsAndReleaseWhileTheGameThreadUpdates) {
  constexpr int kThreads = 4, kPosts = 1000;
  soundtest::TestSoundResource sound;
  sound::SoundResource* const sounds[1] = {&sound};
  // The project is built in memory and handed to the engine directly, without a file.
  soundtest::MemoryProject<1> memory{sounds};
  GameParameter parameter;
  parameter.max = static_cast<float>(kPosts);
  // Each fired event adds 1 dB to its node: kept[t] for the kept emitter,
  // passing[t] for the short-lived ones.
  ParamsModifierResource kept[kThreads], passing[kThreads];
  ChangeVolumeEventAction keptStep[kThreads], passingStep[kThreads];
  cstl::Pointer<char> keptActions[kThreads], passingActions[kThreads];
  Event keptEvent[kThreads], passingEvent[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    keptStep[t].target = &kept[t];
    passingStep[t].target = &passing[t];
    // With 1 dB for each firing, the offset of a node counts how often its event was fired.
    keptStep[t].value.offset = passingStep[t].value.offset = 1;
    keptActions[t].object = &keptStep[t];
    passingActions[t].object = &passingStep[t];
    keptEvent[t].actions = {&keptActions[t], 1};
    passingEvent[t].actions = {&passingActions[t], 1};
  }
  sound::SoundEngine* engine = sound::SoundEngine::create(600);
  ASSERT_NE(engine, nullptr);
  engine->setProject(&memory.project);

  std::atomic<int> running{kThreads};
  std::int32_t keptSlot[kThreads];
  // The kept emitters are taken before the threads start, so the short-lived ones cannot use up
  // the indices first.
  for (std::int32_t& slot : keptSlot) slot = sound::createEmitter();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 1; i <= kPosts; ++i) {
        sound::postEvent(keptSlot[t], &keptEvent[t]);
        sound::setEmitterParameter(keptSlot[t], &parameter, static_cast<float>(i));
        std::int32_t slot = sound::createEmitter();
        // All indices may be in use for the moment. The round then posts no passing event, which
        // is one reason why that count may stay below 1000.
        if (slot < 0) continue;
        sound::postEvent(slot, &passingEvent[t]);
        sound::setGameParameter(&parameter, static_cast<float>(i));
        sound::releaseEmitter(slot);
      }
      running.fetch_sub(1);
    });
  // The bound ends the loop after ten million updates even if the counter has not reached zero.
  for (int bound = 0; running.load() > 0 && bound < 10'000'000; ++bound) sound::updateEngine();
  for (std::thread& t : threads) t.join();
  sound::updateEngine();
  for (int t = 0; t < kThreads; ++t) {
    // Exactly 1000: a lost event would give less and one fired twice would give more. Whole
    // numbers this small add up in a float without rounding.
    EXPECT_FLOAT_EQ(kept[t].volume.offset, static_cast<float>(kPosts)) << t;
    EXPECT_LE(passing[t].volume.offset, static_cast<float>(kPosts)) << t;
    // The parameter is shared, but the emitter's value is not: one thread posts to this emitter,
    // so its last value is known. The game's value depends on which thread came last and is not
    // compared.
    EXPECT_EQ(engine->emitter(keptSlot[t]).parameters.lookup(&parameter), static_cast<float>(kPosts)) << t;
    sound::releaseEmitter(keptSlot[t]);
  }
  // Released emitters are given back during an update, so the count of free ones is taken after
  // it. All 600 must be there again, the four kept ones included.
  sound::updateEngine();
  EXPECT_EQ(sound::countFreeEmitters(), 600u);
  // The project belongs to the test, so the engine lets go of it before it is destroyed.
  engine->setProject(nullptr);
  sound::destroyEngine();
}

}  // namespace
