#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sound/engine/game_parameter.h"
#include "sound/engine/project.h"
#include "sound/sound_engine.h"
#include "sound/tests/image_files.h"
#include "sound/tests/sound_test_support.h"

namespace {

using namespace sound::engine;

// Four threads post game and emitter parameters while the game thread
// updates; once they stop, the last update has applied every last value.
class RequestsThreaded : public soundtest::SilentSound {};

TEST_F(RequestsThreaded, FourThreadsPostWhileTheGameThreadUpdates) {
  constexpr int kThreads = 4, kPosts = 2000;
  GameParameter parameters[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    parameters[t].nameHash = static_cast<std::uint32_t>(t + 1);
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
    found[t] = sound::findGameParameterByHash(static_cast<std::uint32_t>(t + 1));
    ASSERT_NE(found[t], nullptr);
    slots[t] = sound::createEmitter();
  }
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 1; i <= kPosts; ++i) {
        sound::setGameParameter(found[t], static_cast<float>(i));
        sound::setEmitterParameter(slots[t], found[t], static_cast<float>(i));
      }
      running.fetch_sub(1);
    });
  while (running.load() > 0) sound::updateEngine();
  for (std::thread& t : threads) t.join();
  sound::updateEngine();
  sound::SoundEngine* e = sound::getEngine();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(found[t]->value, static_cast<float>(kPosts));
    EXPECT_EQ(e->emitter(slots[t]).parameters.lookup(found[t]), static_cast<float>(kPosts));
  }
  sound::destroyEngine();
}

}  // namespace
