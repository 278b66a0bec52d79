/*
 * Checks how WidgetSignal queues records, delivers them and lets one lead to the next. An emit
 * puts a record in the ring, and OnTimer later hands it to the event handler. A record without a
 * receiver also fires the connections of its sender, which queue new records behind those already
 * waiting; an addressed one goes to its receiver, whose reaction may emit again. Tests that
 * destroy a root themselves follow it with forget(), to keep the fixture in step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/tests/widget_fixture.h"

namespace guitest {
namespace {

using namespace widget::gui;

TEST_F(WidgetTreeTest, AConnectionAndItsReceiversOwnBroadcastArriveInTheSameFrame) {
  RootWidget* root = build("signals.ui");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->registrations().count(), 1u);
  EXPECT_STREQ(signals().connections().head()->sender, "Menu\\A");
  EXPECT_STREQ(signals().connections().head()->receiver, "Menu\\B");

  // The click queues A's broadcast, the broadcast fires the connection as a record addressed to B,
  // and B's reaction queues a broadcast of its own. One OnTimer call works through all three.
  root->getChildByName("A")->onClicked();
  signals().OnTimer(0.0f);
  EXPECT_EQ(handler.events, (std::vector<SignalEvent>{{wstClicked, "Menu\\A", "", ""},
                                                      {wstClicked, "Menu\\A", "Menu\\B", ""},
                                                      {wstClicked, "Menu\\B", "", ""}}));
  EXPECT_TRUE(root->getChildByName("B")->isClicked());
  EXPECT_EQ(signals().pending(), 0);
}

TEST_F(WidgetTreeTest, AConnectionCarriesTheFiringIdAndTheData) {
  RootWidget* root = build("signals.ui");
  ASSERT_NE(root, nullptr);
  // The sender matches "Menu\\A" without regard to case, and the record that the connection queues
  // carries the connection's own spelling.
  signals().emit(WidgetSignalRecord::make(wstClicked, 0, "MENU\\a", "", "payload"));
  // An addressed record never fires a connection, whoever sent it.
  signals().emit(WidgetSignalRecord::make(wstClicked, 0, "Menu\\A", "Menu\\Nobody", ""));
  ASSERT_EQ(signals().pending(), 2);
  signals().OnTimer(0.0f);
  // Two records were waiting, so the connection's record comes third and B's own broadcast fourth.
  // The payload travels with the connection but not into B's broadcast.
  ASSERT_EQ(handler.events.size(), 4u);
  EXPECT_EQ(handler.events[1], (SignalEvent{wstClicked, "Menu\\A", "Menu\\Nobody", ""}));
  EXPECT_EQ(handler.events[2], (SignalEvent{wstClicked, "Menu\\A", "Menu\\B", "payload"}));
  EXPECT_EQ(handler.events[3], (SignalEvent{wstClicked, "Menu\\B", "", ""}));
}

TEST_F(WidgetTreeTest, AFullRingDropsItsOldestRecord) {
  // The loop runs once more than the ring has places: records 0 to 256 are 257, so record 0 is
  // dropped and "1" becomes the oldest.
  for (int i = 0; i <= WidgetSignal::kCapacity; ++i)
    signals().emit(WidgetSignalRecord::make(wstData, i, "S\\S", "", std::to_string(i).c_str()));
  ASSERT_EQ(signals().pending(), WidgetSignal::kCapacity);
  EXPECT_STREQ(signals().at(0).data, "1");
  signals().OnTimer(0.0f);
  ASSERT_EQ(handler.events.size(), 256u);
  EXPECT_EQ(handler.events.front().data, "1");
  EXPECT_EQ(handler.events.back().data, "256");
}

TEST_F(WidgetTreeTest, TextsAreCutTo127Characters) {
  std::string longName(300, 'n');
  // Null data must turn into an empty text, since it is compared as a string below.
  WidgetSignalRecord record = WidgetSignalRecord::make(wstData, 0, longName.c_str(), longName.c_str(), nullptr);
  EXPECT_EQ(std::strlen(record.sender), 127u);
  EXPECT_EQ(std::strlen(record.receiver), 127u);
  EXPECT_STREQ(record.data, "");
}

TEST_F(WidgetTreeTest, ACycleOfConnectionsTricklesFromFrameToFrame) {
  RootWidget* root = build("cycle.ui");
  ASSERT_NE(root, nullptr);
  root->getChildByName("A")->onClicked();
  signals().OnTimer(0.0f);
  // In a cycle each delivery leads to another record, so without the limit per frame this OnTimer
  // call would not come to an end. What is left waits for the next call.
  EXPECT_EQ(handler.events.size(), static_cast<std::size_t>(WidgetSignal::kMaxDeliveriesPerFrame));
  EXPECT_GT(signals().pending(), 0);
  signals().OnTimer(0.0f);
  EXPECT_EQ(handler.events.size(), 2u * WidgetSignal::kMaxDeliveriesPerFrame);
}

// Fills the ring while it handles the first record, then checks what it was handed.
class FloodingHandler : public SignalEventHandler {
 public:
  // The texts are read only after 512 emits have gone through the 256 places. If they pointed into
  // the ring they would read "flood" by now, so delivery has to work on a copy. The flag stops the
  // flood's own records from starting another one and from replacing what was seen.
  void onWidgetEvent(int id, const char* sender, const char* receiver, const char* data) override {
    if (flooded) return;
    flooded = true;
    for (int i = 0; i < 2 * WidgetSignal::kCapacity; ++i)
      WidgetSignal::get()->emit(WidgetSignalRecord::make(wstData, i, "Flood\\Flood", "Flood\\Flood", "flood"));
    seen = {id, sender, receiver, data};
  }
  bool flooded = false;
  SignalEvent seen{};
};

TEST_F(WidgetTreeTest, ARingFilledDuringDeliveryLeavesTheDeliveredRecordIntact) {
  FloodingHandler flooding;
  signals().setSignalEventHandler(&flooding);
  signals().emit(WidgetSignalRecord::make(wstClicked, 7, "Menu\\A", "Menu\\B", "first"));
  signals().emit(WidgetSignalRecord::make(wstClicked, 8, "Menu\\C", "", "second"));
  signals().OnTimer(0.0f);
  EXPECT_EQ(flooding.seen, (SignalEvent{wstClicked, "Menu\\A", "Menu\\B", "first"}));
  // The flood pushed the second record out; its newest 256 were delivered after the first.
  EXPECT_EQ(signals().pending(), 0);
}

class Subscriber : public WidgetSignalSubscriber {
 public:
  bool handleSignal(const WidgetSignalRecord& signal) override {
    ids.push_back(signal.id);
    return false;
  }
  std::vector<int> ids;
};

TEST_F(WidgetTreeTest, SubscribersSeeEmitsAndConnectionsGoByRootName) {
  Subscriber subscriber;
  ASSERT_TRUE(signals().addSubscriber(&subscriber));
  signals().emit(WidgetSignalRecord::make(wstShow, 0, "S\\S", "", ""));
  signals().removeSubscriber(&subscriber);
  signals().emit(WidgetSignalRecord::make(wstHide, 0, "S\\S", "", ""));
  // OnTimer has not run yet, so subscribers are called from emit itself. The hide came after the
  // removal and is not seen.
  EXPECT_EQ(subscriber.ids, std::vector<int>{wstShow});

  RootWidget* cycle = build("cycle.ui");
  ASSERT_NE(cycle, nullptr);
  EXPECT_EQ(signals().connections().count(), 2u);
  // "Men" only begins the root's name: the whole part before the backslash has to match.
  signals().removeConnectionsOf("Men");
  EXPECT_EQ(signals().connections().count(), 2u);
  signals().removeConnectionsOf("Menu");
  EXPECT_EQ(signals().connections().count(), 0u);
  // The root still frees its registrations.
  factory().Destroy(cycle);
  forget(cycle);
}

TEST_F(WidgetTreeTest, DestroyingARootTakesItsConnectionsAway) {
  RootWidget* signalsRoot = build("signals.ui");
  RootWidget* cycle = build("cycle.ui");
  ASSERT_NE(signalsRoot, nullptr);
  ASSERT_NE(cycle, nullptr);
  // Roots are chained in the order they were built.
  EXPECT_EQ(RootWidget::firstRoot(), signalsRoot);
  EXPECT_EQ(signalsRoot->nextRoot(), cycle);
  EXPECT_EQ(signals().connections().count(), 3u);
  factory().Destroy(signalsRoot);
  forget(signalsRoot);
  // Both roots are called "Menu", so removal by name would leave none. A root takes away just the
  // connections it registered: one of three goes and the two of the cycle stay.
  EXPECT_EQ(signals().connections().count(), 2u);
  EXPECT_EQ(RootWidget::firstRoot(), cycle);
}

}  // namespace
}  // namespace guitest
