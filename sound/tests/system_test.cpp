/*
 * Checks how the sound system starts and stops, what its silent device answers, how file names are
 * joined to the device path, and how its pool and node allocators use memory. Each test creates
 * the system over the fixture's host pool, whose counters show which requests reached it and which
 * blocks came back. A test can also make the host refuse the next requests to drive the retry
 * path. The system has to be destroyed before the host is let go.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/mem/allocation.h"
#include "core/mem/pools/wrapping_pool.h"
#include "sound/null_sound_instance.h"
#include "sound/pool_allocator.h"
#include "sound/proxy_pool.h"
#include "sound/roll_off_curve.h"
#include "sound/sound_resource.h"
#include "sound/system.h"

namespace {

// A host that refuses a given number of requests before it serves again.
class RefusingHost : public mem::pools::WrappingPool {
 public:
  RefusingHost() : WrappingPool(mem::getSystemDefaultPool(), "RefusingHost", "refusing") {}
  const char* getClassName() const override { return "RefusingHost"; }
  // Made with new: the last release deletes it.
  void destroy(std::uint32_t) override { Pool::destroy(1); }
  // How many of the next allocations fail; each refusal takes one off. Reallocations are neither
  // refused nor counted.
  int refuse = 0;
  // Counts refused requests as well, so it can equal freed only in a test that refuses nothing.
  int asked = 0;
  int freed = 0;

 protected:
  void* doAllocate(std::size_t size, std::size_t align, mem::CodeAddress addr, std::uint32_t kind) override {
    ++asked;
    if (refuse > 0) {
      --refuse;
      return nullptr;
    }
    return getWrappedPool()->allocate(size, align, addr, kind);
  }
  void* doReallocate(void* b, std::size_t s, std::size_t a, mem::CodeAddress addr, std::uint32_t k) override {
    return getWrappedPool()->reallocate(b, s, a, addr, k);
  }
  void doFree(void* b, mem::CodeAddress addr, std::uint32_t k) override {
    ++freed;
    getWrappedPool()->free(b, addr, k);
  }
};

class SoundSystem : public ::testing::Test {
 protected:
  void SetUp() override { host.reset(new RefusingHost()); }
  // The system goes first, while the host member still holds the pool under it. The hook is
  // cleared so that it does not reach into the next test.
  void TearDown() override {
    sound::destroySystem();
    sound::setIdleReleaseHook(nullptr);
  }
  // The cast holds because SetUp() put a RefusingHost there.
  RefusingHost& hostPool() { return *static_cast<RefusingHost*>(host.get()); }
  mem::PoolRef host;
};

TEST_F(SoundSystem, DeviceKinds) {
  struct Case {
    std::int32_t kind;
    bool started;
  } cases[] = {{sound::kSilentDevice, true}, {2, false}, {-1, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(sound::createSystem(host, c.kind), c.started) << c.kind;
    EXPECT_EQ(sound::isDeviceCreated(), c.started) << c.kind;
    // The pool stays even without a device.
    ASSERT_TRUE(sound::getMemoryPool()) << c.kind;
    EXPECT_STREQ(sound::getMemoryPool()->getClassName(), "sound::ProxyPool");
    EXPECT_STREQ(sound::getMemoryPool()->name(), "sound-ProxyPool");
    // Needed after a failed start too, since the pool was made even then and the next round
    // creates the system anew.
    sound::destroySystem();
    EXPECT_FALSE(sound::getMemoryPool());
  }
  // The pool's block and the devices went back to the host.
  EXPECT_EQ(hostPool().freed, hostPool().asked);
}

TEST_F(SoundSystem, TheSilentDeviceAcceptsEveryCall) {
  ASSERT_TRUE(sound::createSystem(host, sound::kSilentDevice));
  EXPECT_EQ(sound::getListener(), nullptr);
  sound::updateDevice(0.1f);
  sound::RollOffCurve* curve = sound::createRollOffCurve();
  ASSERT_TRUE(curve);
  curve->setPoints(nullptr, 0);
  curve->release();
  // No file stands behind this name; the silent device makes a resource all the same.
  sound::SoundResource* r = sound::currentDevice()->createSoundResource("anything", 7);
  ASSERT_TRUE(r);
  auto* v = static_cast<sound::NullSoundInstance*>(r->createInstance(true));
  ASSERT_TRUE(v);
  // The steps run in order on one voice. The second 'z' shows that pausing a paused voice leaves
  // it paused and does not toggle it, and a paused voice does not count as stopped.
  struct Step {
    char op;
    sound::NullSoundInstance::State state;
    bool stopped;
  } steps[] = {{'p', sound::NullSoundInstance::kPlaying, false},
               {'z', sound::NullSoundInstance::kPaused, false},
               {'z', sound::NullSoundInstance::kPaused, false},
               {'s', sound::NullSoundInstance::kStopped, true}};
  for (const Step& s : steps) {
    if (s.op == 'p') {
      EXPECT_TRUE(v->play());
    } else if (s.op == 'z') {
      v->pause();
    } else {
      v->stop();
    }
    EXPECT_EQ(v->state(), s.state) << s.op;
    EXPECT_EQ(v->isStopped(), s.stopped) << s.op;
  }
  EXPECT_FLOAT_EQ(v->getFrequency(), 22050);
  EXPECT_FALSE(v->fade(0, 1, 1, 0, 0));
  v->release();
  EXPECT_TRUE(r->moveInstancesTo(nullptr, [](void*) { return true; }, nullptr));
  r->release();
}

// Joining puts exactly one slash between path and name, and resolving then drops a leading slash.
// "/media/sound/" with "/engine.ogg" joins to "/media/sound/engine.ogg" and resolves to
// "media/sound/engine.ogg". "C:/sound/x.ogg" has no leading slash, so both results are the same.
TEST_F(SoundSystem, DevicePathKeepsAllButAFinalSlash) {
  ASSERT_TRUE(sound::createSystem(host, sound::kSilentDevice));
  char out[sound::kFileNameCapacity];
  struct Case {
    const char* path;  // null: none set
    const char* name;
    const char* joined;
    const char* resolved;
  } cases[] = {
      {"/media/sound/", "/engine.ogg", "/media/sound/engine.ogg", "media/sound/engine.ogg"},
      {"/media/sound", "/engine.ogg", "/media/sound/engine.ogg", "media/sound/engine.ogg"},
      {"/media/sound/", "/music/menu.wav", "/media/sound/music/menu.wav", "media/sound/music/menu.wav"},
      {nullptr, "/engine.ogg", "/engine.ogg", "engine.ogg"},
      {nullptr, "engine.ogg", "engine.ogg", "engine.ogg"},
      {"C:/sound", "/x.ogg", "C:/sound/x.ogg", "C:/sound/x.ogg"},
  };
  for (const Case& c : cases) {
    sound::setDevicePath(c.path);
    EXPECT_STREQ(sound::joinDevicePath(c.name, out), c.joined) << c.name;
    EXPECT_STREQ(sound::resolveSoundFileName(c.name, out), c.resolved) << c.name;
  }
  // The capacity includes the ending zero: a name of kFileNameCapacity characters is refused, and
  // one character less fits. The device path is cleared before the second check because the last
  // row's "C:/sound" would take up room.
  std::string longName(sound::kFileNameCapacity, 'a');
  EXPECT_EQ(sound::joinDevicePath(longName.c_str(), out), nullptr);
  longName.resize(sound::kFileNameCapacity - 1);
  sound::setDevicePath(nullptr);
  EXPECT_NE(sound::joinDevicePath(longName.c_str(), out), nullptr);
}

// The pool's retry: a refusal purges the node allocators and runs the idle
// release, and the second request is served.
TEST_F(SoundSystem, AFailedAllocationPurgesAndRetriesOnce) {
  ASSERT_TRUE(sound::createSystem(host, sound::kSilentDevice));
  // Static because the hook is a plain function that can capture nothing; set to 0 again because a
  // static outlives one run of the test.
  static int idleRuns = 0;
  idleRuns = 0;
  sound::setIdleReleaseHook([] { ++idleRuns; });
  using Nodes = sound::PoolAllocator<16, 8>;
  // Taking a node and giving it back leaves it on the allocator's free list, where the purge can
  // find it.
  void* cached = Nodes::instance().allocate();
  ASSERT_TRUE(cached);
  Nodes::instance().free(cached);
  int freedBefore = hostPool().freed;
  // The first request fails, the purge and the hook run, and the second request is served.
  hostPool().refuse = 1;
  void* block = sound::getMemoryPool()->allocate(64, 16, mem::ownCodeAddress(), mem::kKindRaw);
  EXPECT_TRUE(block);
  EXPECT_EQ(idleRuns, 1);
  EXPECT_EQ(hostPool().freed, freedBefore + 1);  // the cached node went back
  sound::getMemoryPool()->free(block, mem::ownCodeAddress(), mem::kKindRaw);
  // Two refusals use up both the request and its retry, so the caller gets null. The hook has run
  // once more, which makes 2 in all; there is no third try.
  hostPool().refuse = 2;
  EXPECT_EQ(sound::getMemoryPool()->allocate(64, 16, mem::ownCodeAddress(), mem::kKindRaw), nullptr);
  EXPECT_EQ(idleRuns, 2);
}

TEST_F(SoundSystem, AllocatorsRecycleNodesUntilPurged) {
  ASSERT_TRUE(sound::createSystem(host, sound::kSilentDevice));
  using Nodes = sound::PoolAllocator<12, 4>;
  // A node is larger than its payload, 24 bytes for 12 and 16 for 8, and it is aligned to 8 even
  // though 4 was asked for.
  EXPECT_EQ(Nodes::kNodeSize, 24u);
  EXPECT_EQ(Nodes::kNodeAlign, 8u);
  EXPECT_EQ((sound::PoolAllocator<8, 4>::kNodeSize), 16u);
  int asked = hostPool().asked;
  void* a = Nodes::instance().allocate();
  void* b = Nodes::instance().allocate();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 8, 0u);
  Nodes::instance().free(a);
  Nodes::instance().free(b);
  // The free list gives back the last node freed first: a then b went in, so b then a come out.
  // The host saw only the two first requests.
  EXPECT_EQ(Nodes::instance().allocate(), b);
  EXPECT_EQ(Nodes::instance().allocate(), a);
  EXPECT_EQ(hostPool().asked, asked + 2);
  // Both nodes must be back on the free list, since the purge below is expected to return exactly
  // these two to the host.
  Nodes::instance().free(a);
  Nodes::instance().free(b);
  int freed = hostPool().freed;
  sound::purgePoolAllocators();
  EXPECT_EQ(hostPool().freed, freed + 2);
  // Every group is on the chain.
  int groups = 0;
  // Follows the links to the null end; a chain cut short would give fewer than 8.
  for (auto* p = sound::BasePoolAllocator::firstAllocator(); p; p = p->nextAllocator()) ++groups;
  EXPECT_EQ(groups, 8);
}

}  // namespace
