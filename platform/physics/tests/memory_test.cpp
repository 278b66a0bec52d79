/*
 * Checks that physics allocations are served from one preallocated block while a Memory object
 * lives, and that the default allocator takes over once it is gone. Worlds and bodies are built in
 * inner scopes so that they are released before the pool's use is measured or the memory
 * destroyed. Captured log lines show which events are reported and how often.
 */
#include "platform/physics/memory.h"

#include <gtest/gtest.h>

#include "core/mem/pools/buffer_pool.h"
#include "core/tests/log_capture.h"
#include "world_fixture.h"

namespace {

using namespace physics_test;

TEST(PhysicsMemory, WorldsLiveInTheBlockAndTheDefaultComesBackAfter) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "free list");
    testing_output::LogCapture log("physics", vel::MSG_DEBUG);
    std::unique_ptr<pp::Memory> memory = pp::Memory::create(16u << 20, debug);
    ASSERT_TRUE(memory);
    {
      // These references must be gone before the used bytes are read below, or live objects would
      // count as lost blocks.
      cstl::RefPtr<pp::World> world = makeWorld();
      cstl::RefPtr<pp::Shape> shape = box(0.5f);
      cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 5, 0);
      world->addRigidBody(body.get());
      run(*world, 10);
      EXPECT_GT(memory->allocationCount(), 0u);
      EXPECT_EQ(memory->fallbackCount(), 0u);
      auto* base = mem::Pool::findBaseBufferPool(memory->pool());
      ASSERT_NE(base, nullptr);
      EXPECT_GT(base->getUsedBytes(), 0u);
    }
    // Has to be read before memory.reset(), while the pool still exists.
    auto* base = mem::Pool::findBaseBufferPool(memory->pool());
    EXPECT_EQ(base->getUsedBytes(), 0u) << "every block went back";
    memory.reset();
    // Without a memory the library's own allocator serves again.
    cstl::RefPtr<pp::World> after = makeWorld();
    EXPECT_TRUE(after);
    EXPECT_EQ(log.lines.size(), 0u) << log.text();
  }
}

TEST(PhysicsMemory, AnExhaustedBlockFallsBackReportedOnce) {
  testing_output::LogCapture log("physics", vel::MSG_DEBUG);
  // 64 KiB is too little for two worlds and a body, yet creation and stepping must still succeed
  // through the fallback.
  std::unique_ptr<pp::Memory> memory = pp::Memory::create(64u << 10, false);
  ASSERT_TRUE(memory);
  {
    cstl::RefPtr<pp::World> first = makeWorld();
    cstl::RefPtr<pp::World> second = makeWorld();
    cstl::RefPtr<pp::Shape> shape = box(0.5f);
    cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 5, 0);
    ASSERT_TRUE(first->addRigidBody(body.get()));
    run(*first, 30);
    EXPECT_LT(body->position().y, 5.0f);
    // More than one fallback is needed here, or the single log line below would not show that
    // repeats stay silent.
    EXPECT_GT(memory->fallbackCount(), 1u);
  }
  ASSERT_EQ(log.lines.size(), 1u) << log.text();
  EXPECT_NE(log.lines[0].find("exhausted"), std::string::npos);
}

TEST(PhysicsMemory, RefusesASecondMemoryAndABlockThatCannotBeHad) {
  testing_output::LogCapture log("physics", vel::MSG_DEBUG);
  std::unique_ptr<pp::Memory> memory = pp::Memory::create(1u << 20, false);
  ASSERT_TRUE(memory);
  EXPECT_FALSE(pp::Memory::create(1u << 20, false));
  // Released first, so that the next two refusals come from the requested sizes and not from a
  // memory already being installed.
  memory.reset();
  // Past what any pool hands out.
  EXPECT_FALSE(pp::Memory::create(std::size_t{8} << 30, false));
  EXPECT_FALSE(pp::Memory::create(16, false)) << "too small for its pool";
  // One line for each of the three refusals, in call order, so lines[1] belongs to the 8 GiB
  // request.
  ASSERT_EQ(log.lines.size(), 3u) << log.text();
  EXPECT_NE(log.lines[1].find("could not be allocated"), std::string::npos);
  EXPECT_TRUE(pp::Memory::create(1u << 20, false)) << "nothing stays installed after a refusal";
}

}  // namespace
