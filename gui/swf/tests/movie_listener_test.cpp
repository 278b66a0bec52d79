/*
 * Checks when listeners on movie nodes are told of a play and when they are detached. Each
 * listener writes its name and state to one shared log, so the log shows the order of calls across
 * listeners: 0 for a start, 1 for an end, 2 for a replacement. A play attaches its listener to the
 * node and puts the node on the instance's active list; an end, a stop, a replacement or a release
 * takes it off. Several tests change nodes from inside a callback, which the instance must survive
 * in the middle of its own walk.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/swf/tests/movie_fixture.h"

namespace {

using swf::MovieInstanceNode;

// Writes "name:state" to a shared log, then runs its reaction.
class LoggingListener : public swf::MovieControllerListener {
 public:
  // The log is borrowed, so it must outlive the listener.
  LoggingListener(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void onStateChange(MovieInstanceNode* node, std::int32_t state) override {
    log_->push_back(name_ + ":" + std::to_string(state));
    // Frame and play state are recorded before the reaction runs, since the reaction may start
    // another play on the same node.
    seenFrames.push_back(node->getCurrentFrame());
    seenPlaying.push_back(node->isPlaying());
    if (react) react(node, state);
  }
  std::function<void(MovieInstanceNode*, std::int32_t)> react;
  std::vector<std::int32_t> seenFrames;
  std::vector<bool> seenPlaying;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

class ListenerTest : public swftest::PlaybackTest {
 protected:
  using Log = std::vector<std::string>;
  // Declared before the listeners, which keep its address, so it is destroyed after them.
  Log log;
  LoggingListener first{"first", &log};
  LoggingListener second{"second", &log};
  LoggingListener third{"third", &log};
};

TEST_F(ListenerTest, APlayReplacesTheListenerBeforeTheNewOneStarts) {
  MovieInstanceNode& n = node("/a/b");
  // Parks the node on frame 1, so the frame seen by the first listener tells the old position from
  // the new start at 0.
  n.play(1, 1, false, nullptr);
  n.play(0, 2, false, &first);
  EXPECT_EQ(log, (Log{"first:0"}));
  EXPECT_EQ(first.seenFrames, (std::vector<std::int32_t>{1})) << "the range starts after the listeners are told";
  EXPECT_EQ(first.node(), &n);
  EXPECT_EQ(instance.activeNodes().count(), 1u);

  n.play(0, 2, false, &second);
  EXPECT_EQ(log, (Log{"first:0", "first:2", "second:0"}));
  EXPECT_EQ(first.node(), nullptr);
  EXPECT_EQ(n.listener(), &second);

  // Playing again with the same listener is still a replacement: it is told 2 for the old play,
  // then 0 for the new one.
  n.play(0, 2, true, &second);
  EXPECT_EQ(log, (Log{"first:0", "first:2", "second:0", "second:2", "second:0"}));
  EXPECT_EQ(second.node(), &n);
  EXPECT_EQ(instance.activeNodes().count(), 1u);

  instance.playNode("a/b", 0, 2, false, nullptr);
  EXPECT_EQ(log.back(), "second:2");
  EXPECT_EQ(second.node(), nullptr);
  // The node plays on, but the active list holds only nodes with a listener.
  EXPECT_TRUE(instance.activeNodes().empty());
}

TEST_F(ListenerTest, AOnceRangeEndsOnTheTickThatStopsIt) {
  instance.playNode("/a/b", 0, 2, false, &first);
  instance.playNode("ten", 0, 9, true, &second);
  // The first tick of exactly 0.1 s does not yet leave frame 0; the next two reach frames 1 and 2.
  // Only the fourth passes the end frame and stops the range.
  for (int tick = 0; tick < 3; ++tick) instance.update(0.1f);
  EXPECT_EQ(log, (Log{"first:0", "second:0"})) << "on the end frame, still playing";
  instance.update(0.1f);
  EXPECT_EQ(log, (Log{"first:0", "second:0", "first:1"}));
  EXPECT_FALSE(first.seenPlaying.back());
  EXPECT_EQ(first.node(), nullptr);
  for (int tick = 0; tick < 40; ++tick) instance.update(0.1f);
  EXPECT_EQ(log.size(), 3u) << "a loop never ends";
  EXPECT_EQ(second.node(), &node("ten"));
}

// Here the listener still sees the node playing, whereas a range that runs out has already stopped
// when its listener is told.
TEST_F(ListenerTest, AStopEndsThePlayBeforeTheTimelineStops) {
  MovieInstanceNode& n = node("ten");
  n.play(0, 9, true, &first);
  n.stop();
  EXPECT_EQ(log, (Log{"first:0", "first:1"}));
  EXPECT_TRUE(first.seenPlaying.back()) << "told before the stop";
  EXPECT_FALSE(n.isPlaying());
  EXPECT_EQ(first.node(), nullptr);
  instance.update(0.1f);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(ListenerTest, AReleaseTellsEveryAttachedListener) {
  instance.playNode("/a/b", 0, 2, true, &first);
  instance.playNode("ten", 0, 9, true, &second);
  instance.playNode("lone", 0, 0, true, &third);
  // Calls back into the instance while it is being released. Nothing may be found or attached by
  // then, or the log would gain another "first:0".
  third.react = [&](MovieInstanceNode*, std::int32_t state) {
    if (state == swf::kPlayReplaced) {
      EXPECT_EQ(instance.findNode("/a/b"), nullptr) << "gone already";
      EXPECT_EQ(instance.findNode(nullptr), nullptr);
      instance.play(0, 1, true);
      instance.playNode("label", 0, 1, true, &first);
    }
  };
  log.clear();
  instance.release();
  EXPECT_EQ(log, (Log{"first:2", "second:2", "third:2"}));
  EXPECT_EQ(first.node(), nullptr);
  EXPECT_EQ(second.node(), nullptr);
  EXPECT_EQ(third.node(), nullptr);
  EXPECT_EQ(record->liveInstances, 0u);
}

TEST_F(ListenerTest, ADestroyedListenerLeavesItsNodesPlayingUntold) {
  auto gone = std::make_unique<LoggingListener>("gone", &log);
  instance.playNode("/a/b", 0, 2, false, gone.get());
  // The group leaves out "ten", the node that "row" finds, so tenB and tenC join "/a/b" as the
  // three active nodes.
  instance.playGroup("row", 0, 9, false, gone.get());
  EXPECT_EQ(instance.activeNodes().count(), 3u);
  EXPECT_EQ(gone->node(), &node("tenC")) << "attached last";
  // The destructor must detach the listener from each of its nodes, not just the one node()
  // returns, or later ticks would call a dead object.
  gone.reset();
  EXPECT_TRUE(instance.activeNodes().empty());
  EXPECT_EQ(node("tenB").listener(), nullptr);
  EXPECT_EQ(node("/a/b").listener(), nullptr);
  for (int tick = 0; tick < 12; ++tick) instance.update(0.1f);
  EXPECT_EQ(log, (Log{"gone:0", "gone:0", "gone:0"}));
  EXPECT_FALSE(node("/a/b").isPlaying()) << "played out";
}

TEST_F(ListenerTest, AListenerMayPlayAgainFromItsEndCallback) {
  MovieInstanceNode& n = node("/a/b");
  first.react = [&](MovieInstanceNode* at, std::int32_t state) {
    // The log entry is written before this runs, so the size is 2 at the first end, which plays
    // again, and 4 at the second, which does not.
    if (state == swf::kPlayEnded && log.size() < 4) at->play(0, 1, false, &first);
  };
  n.play(0, 2, false, &first);
  for (int tick = 0; tick < 4; ++tick) instance.update(0.1f);
  // There is no "first:2" between the end and the new start: the listener is already detached when
  // told of the end, so the play it starts stays attached.
  EXPECT_EQ(log, (Log{"first:0", "first:1", "first:0"}));
  EXPECT_EQ(n.listener(), &first);
  EXPECT_TRUE(n.isPlaying());
  EXPECT_EQ(instance.activeNodes().count(), 1u);
  for (int tick = 0; tick < 3; ++tick) instance.update(0.1f);
  EXPECT_EQ(log, (Log{"first:0", "first:1", "first:0", "first:1"}));
  EXPECT_EQ(first.node(), nullptr);
}

// The end walk goes on past nodes that callbacks detach, whichever they are.
TEST_F(ListenerTest, CallbacksMayDetachTheNodeTheEndWalkVisitsNext) {
  instance.playNode("/a/b", 0, 0, true, &first);
  instance.playNode("ten", 0, 9, true, &second);
  instance.playNode("lone", 0, 0, true, &third);
  first.react = [&](MovieInstanceNode*, std::int32_t state) {
    if (state == swf::kPlayEnded) node("ten").play(0, 9, true, nullptr);
  };
  // Stopping the movie directly, not through its node, tells no listener, so both nodes stay
  // active until the next update finds them stopped.
  node("/a/b").movie()->stop(instance.data());
  node("lone").movie()->stop(instance.data());
  log.clear();
  // The first callback takes "ten" off the active list just as the walk is about to reach it; the
  // walk must still get to "lone".
  instance.update(0.01f);
  EXPECT_EQ(log, (Log{"first:1", "second:2", "third:1"}));
  EXPECT_TRUE(instance.activeNodes().empty());
}

TEST_F(ListenerTest, AReplacedListenerMayTakeTheNodeBack) {
  MovieInstanceNode& n = node("ten");
  n.play(0, 9, true, &first);
  // The second listener is already on the node when the first hears of its replacement. Setting
  // the third therefore sends "second:2" although the second never got a start.
  first.react = [&](MovieInstanceNode* at, std::int32_t state) {
    if (state == swf::kPlayReplaced) at->setListener(&third);
  };
  n.play(0, 9, true, &second);
  EXPECT_EQ(log, (Log{"first:0", "first:2", "second:2", "third:0", "third:0"}))
      << "the node's listener, as the callback left it, is told the play starts";
  EXPECT_EQ(n.listener(), &third);
  EXPECT_EQ(second.node(), nullptr);
  EXPECT_EQ(instance.activeNodes().count(), 1u);
}

}  // namespace
