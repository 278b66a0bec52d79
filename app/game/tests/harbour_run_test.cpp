// The game in this process on the demo harbour, beside the game's own data:
// loaded through the level loader, then 600 frames of its race. The main
// thread's allocations are counted through the wrapped malloc.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/game/tests/in_process_game.h"
#include "app/start/application.h"
#include "game/environment/environment.h"
#include "game/environment/environment_object.h"
#include "game/level/level.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/system.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/state.h"
#include "malloc_counter.h"

namespace {

using gametest::kFrame;
constexpr int kRaceFrames = 600;
// The loader's frames until the level runs.

bool globalIsTrue(const char* name) {
  lua::vm::State* state = lua::system::mainState();
  if (!state) return false;
  lua_getglobal(state->luaState(), name);
  bool value = lua_toboolean(state->luaState(), -1) != 0;
  lua_pop(state->luaState(), 1);
  return value;
}

TEST(HarbourRunTest, SixHundredFramesRunTheRaceWithThePropsAtRestAndAllocateNothing) {
  orn::APPLICATION app;
  ASSERT_NO_FATAL_FAILURE(gametest::startOnMap(app, "harbour_run_test", "harbour"));
  game::Level* level = game::Level::get();
  EXPECT_TRUE(globalIsTrue("harbourScriptRan"));
  game::Environment* environment = level->environment();
  ASSERT_NE(environment, nullptr);
  ASSERT_GT(environment->count(), 0u);

  float startTime = level->environmentTime();
  std::uint64_t mallocsAfterFirst = 0;
  for (int frame = 0; frame < kRaceFrames; ++frame) {
    std::uint64_t before = memtest::threadMallocCount();
    app.Tick(kFrame);
    if (frame > 0) mallocsAfterFirst += memtest::threadMallocCount() - before;
  }
  EXPECT_TRUE(level->isRunning());
  EXPECT_NEAR(level->environmentTime() - startTime, game::Level::kEnvironmentTimeRate * kRaceFrames * kFrame, 1e-3f)
      << "the race frame ran unpaused every tick";
  EXPECT_EQ(mallocsAfterFirst, 0u) << "the main thread allocated after the first race frame";

  // Every loose prop has settled on the track: still, and above the water.
  int loose = 0;
  for (std::uint32_t i = 0; i < environment->count(); ++i) {
    game::EnvironmentObject& object = *environment->at(i);
    platform::physics::System* system = object.getPhysicsSystem();
    if (!system) continue;
    for (const auto& body : system->rigidBodies()) {
      if (!body || body->isFixed() || body->isKeyframed() || !body->world()) continue;
      ++loose;
      const platform::physics::Vector4 v = body->linearVelocity();
      EXPECT_LT(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.05f) << "prop " << i << " still moves";
      EXPECT_GT(body->position().y, -0.5f) << "prop " << i << " fell through the track";
    }
  }
  EXPECT_GT(loose, 0) << "the harbour has loose props";
  app.Shutdown();
}

}  // namespace
