/*
 * Checks the port answers of the created capabilities object and, apart from it, those of the
 * plain accessor interface. The timer collection must exist before create and outlive destroy,
 * because the object sits in that collection.
 */
#include "input/caps/controller_caps.h"

#include <gtest/gtest.h>

#include "app/ornp/hdl_timer.h"
#include "input/caps/internal/dummy_accessor.h"

namespace {

TEST(ControllerCaps, OnlyPortOneIsConnectedAndNothingSensesMotion) {
  ASSERT_TRUE(ornp::createTimerCollection());
  ASSERT_TRUE(caps::ControllerCaps::create());
  caps::ControllerCaps* c = caps::ControllerCaps::get();
  EXPECT_EQ(c->GetCollection(), ornp::getTimerCollection());
  ornp::getTimerCollection()->Update(0.016f);
  const struct {
    std::int32_t port;
    bool connected;
  } cases[] = {{-1, false}, {0, false}, {1, true}, {2, false}, {3, false}, {4, false}};
  // Ports count from 1: 0 and -1 are as unconnected as 2.
  for (const auto& k : cases) {
    EXPECT_EQ(c->isPortConnected(k.port), k.connected) << k.port;
    EXPECT_FALSE(c->isSixAxis(k.port)) << k.port;
  }
  caps::ControllerCaps::destroy();
  // destroy has to take the object out of the collection.
  EXPECT_TRUE(ornp::getTimerCollection()->list().empty());
  ornp::destroyTimerCollection();
}

TEST(ControllerCaps, TheInterfaceAnswersConnectedWithoutMotion) {
  caps::INativeAccessor base;
  EXPECT_TRUE(base.isPortConnected(0));
  EXPECT_FALSE(base.isSixAxis(0));
}

}  // namespace
