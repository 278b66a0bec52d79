/*
 * Tests the cheat handler together with the option registry, timer collection, map collection and
 * event hub it works with. Loading a map sets the processing flag from an option; while the flag
 * is on, a timer update raises the code of each active event through the hub, where a recorder
 * collects it. The last test covers the functions that create those events in a group of limited
 * size.
 */
#include "game/cheat/cheat_handler.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/orn/game_event_manager.h"
#include "app/vels/options.h"
#include "core/mem/allocation.h"
#include "input/inp/device_list.h"
#include "input/inp/event_group.h"
#include "input/tests/test_device.h"

namespace {

using cheat::CheatHandler;

struct CheatRecorder : orn::GameEventHandler {
  void onCheatPressed(int code) override { codes.push_back(code); }
  std::vector<int> codes;
};

class CheatHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(gprj::createMapInitCollection());
    // The handler comes last and goes first in TearDown, because it works with the timer and map
    // collections made above.
    ASSERT_TRUE(CheatHandler::create());
  }
  void TearDown() override {
    CheatHandler::destroy();
    // This runs for each test, including those that never made the hub or have already destroyed
    // it.
    orn::GameEventManager::destroy();
    gprj::destroyMapInitCollection();
    ornp::destroyTimerCollection();
    vels::destroyRegistry();
  }
  static CheatHandler& cheats() { return *CheatHandler::get(); }
};

TEST_F(CheatHandlerTest, TheOptionSwitchesProcessingOnAtALoadAndAnUnloadSwitchesItOff) {
  EXPECT_EQ(cheats().GetCollection(), ornp::getTimerCollection());
  // A missing option counts as 0, and any other value than 0 switches processing on, even -3. The
  // missing case must stay first, since nothing here removes the option once it is added.
  const struct {
    bool present;
    int value;
    bool processing;
  } cases[] = {{false, 0, false}, {true, 0, false}, {true, 1, true}, {true, -3, true}};
  for (const auto& c : cases) {
    if (c.present) {
      vels::addIntOption(nullptr, CheatHandler::kOptionName);
      vels::writeIntOption(nullptr, CheatHandler::kOptionName, c.value);
    }
    // Starting from the opposite state shows that the load sets the flag, rather than finding it
    // right by chance.
    cheats().setProcessing(!c.processing);
    ASSERT_EQ(gprj::getMapInitCollection()->InitMap("scenes/a/a.sbf"), gprj::kMapInitSuccess);
    ASSERT_EQ(gprj::getMapInitCollection()->MapLoaded("scenes/a/a.sbf"), gprj::kMapInitSuccess);
    EXPECT_TRUE(gprj::getMapInitCollection()->IsMapReady());
    EXPECT_EQ(cheats().isProcessing(), c.processing) << c.present << " " << c.value;
    gprj::getMapInitCollection()->UnloadMap();
    gprj::getMapInitCollection()->ReleaseMap();
    EXPECT_FALSE(cheats().isProcessing());
  }
}

TEST_F(CheatHandlerTest, AnActiveCodeReachesTheHubWhileProcessing) {
  ASSERT_TRUE(orn::GameEventManager::create());
  CheatRecorder recorder;
  ASSERT_TRUE(orn::GameEventManager::get()->addHandler(&recorder));
  {
    inp::DeviceList list;
    auto* pad = new inp::testing::TestDevice(inp::kJoystick);
    ASSERT_TRUE(list.addDevice(pad));
    auto* group = new (MEM_NEW_IN(mem::getSystemDefaultPool())) inp::EVENT_GROUP(&list, 10);
    cheats().setEvents(group);
    for (int code = 0; code < CheatHandler::kCodeCount; ++code)
      cheats().setEvent(code, cheat::createKeyEvent(group, inp::kJoystick, 1 + code, 0.4f, 0.15f));
    cheats().setEvents(group);  // taking the same group again keeps its events
    cheats().setEvent(CheatHandler::kCodeCount, group->GetAt(0));  // out of range: ignored
    ASSERT_NE(cheats().codes[9], nullptr);
    // Code n was bound to input 1 + n above, so inputs 4 and 8 are codes 3 and 7.
    pad->set(4, 1.0f);
    pad->set(8, 1.0f);

    ornp::getTimerCollection()->Update(0.02f);
    EXPECT_TRUE(recorder.codes.empty()) << "not processing";
    cheats().setProcessing(true);
    ornp::getTimerCollection()->Update(0.02f);
    EXPECT_EQ(recorder.codes, (std::vector<int>{3, 7}));
    // Without a hub nothing is raised, and nothing fails.
    orn::GameEventManager::destroy();
    ornp::getTimerCollection()->Update(0.02f);
    EXPECT_EQ(recorder.codes.size(), 2u);
    // The handler deletes the group, with its events, before the devices go.
    cheats().setEvents(nullptr);
    // The code slots must be emptied along with the group, or they would point at deleted events.
    EXPECT_EQ(cheats().codes[3], nullptr);
  }
}

TEST_F(CheatHandlerTest, TheCreatorsGiveNullWhenTheGroupIsFull) {
  // The key event and the edge event fill both places, so each creator called after them has to
  // give null.
  inp::EVENT_GROUP group(nullptr, 2);
  inp::EVENT* key = cheat::createKeyEvent(&group, inp::kKeyboard, 33, 0.4f, 0.15f);
  ASSERT_NE(key, nullptr);
  inp::EVENT* edge = cheat::createRisingEdgeEvent(&group, key);
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(group.GetAt(1), edge);
  EXPECT_EQ(cheat::createKeyEvent(&group, inp::kKeyboard, 34, 0.4f, 0.15f), nullptr);
  EXPECT_EQ(cheat::createRisingEdgeEvent(&group, key), nullptr);
  EXPECT_EQ(cheat::createAndEvent(&group, key, edge), nullptr);
  EXPECT_EQ(cheat::createAndEvent(nullptr, key, edge), nullptr);
  group.DeleteAll();
  // The operands are not checked: with room in the group, two nulls still make an event.
  EXPECT_NE(cheat::createAndEvent(&group, nullptr, nullptr), nullptr);
}

}  // namespace
