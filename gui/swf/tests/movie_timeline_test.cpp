/*
 * Checks how movie timelines move under play, update and stop, for single nodes, the root and
 * groups of nodes on one path. A play stores a range and a start frame in the instance's data
 * block, and update adds time and steps once a frame's duration is used up, carrying the rest
 * over. Tests on "ten", a movie of ten frames of 0.1 s each, work out expected frames from that
 * rule. Random group plays draw from the global generator, so those tests seed it and predict the
 * draws with a copy.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gui/swf/tests/movie_fixture.h"
#include "math/random/random.h"

namespace {

using swf::Movie;
using swf::MovieInstanceNode;

using TimelineTest = swftest::PlaybackTest;

// One row of the range test: a play, the state right after it, and the state after each tick.
struct TimelineCase {
  const char* name;
  const char* path;
  // Gets the node itself, so a row can set a frame first and then play from it.
  std::function<void(MovieInstanceNode&)> play;
  std::int32_t firstFrame;
  bool firstPlaying;
  float dt;
  // After each tick of dt.
  std::vector<std::int32_t> frames;
  // Needs an entry for each entry of frames, since the test indexes both with the same tick.
  std::vector<bool> playing;
};

TEST_F(TimelineTest, RangesPlayAsTheyAreTicked) {
  // A step needs more than the frame's duration, so a first tick of exactly 0.1 s stays put. With
  // 0.12 s from frame 9 to 7, the ticks reach 8 with 0.02 left, then 7 with 0.04 left, and the
  // third one stops. A missing label counts as -1, the last frame, so with both missing the range
  // is frame 9 alone and does not play.
  const TimelineCase cases[] = {
      {"once over three frames", "/a/b", [](MovieInstanceNode& n) { n.play(0, 2, false, nullptr); }, 0, true, 0.1f,
       {0, 1, 2, 2}, {true, true, true, false}},
      {"looping over three frames", "/a/b", [](MovieInstanceNode& n) { n.play(0, 2, true, nullptr); }, 0, true, 0.1f,
       {0, 1, 2, 0, 1}, {true, true, true, true, true}},
      {"backwards from 5 to 2", "ten", [](MovieInstanceNode& n) { n.play(5, 2, false, nullptr); }, 5, true, 0.1f,
       {5, 4, 3, 2, 2}, {true, true, true, true, false}},
      {"a freeze on the current frame", "ten",
       [](MovieInstanceNode& n) {
         // Both ends of the range stand for the current frame, so it has to be set before the
         // play.
         n.setCurrentFrame(4);
         n.play(Movie::kCurrentFrame, Movie::kCurrentFrame, false, nullptr);
       },
       4, false, 0.5f, {4}, {false}},
      {"a start beyond the last frame", "ten", [](MovieInstanceNode& n) { n.play(99, 7, false, nullptr); }, 9, true,
       0.12f, {8, 7, 7}, {true, true, false}},
      {"an end of -1 is the last frame", "ten", [](MovieInstanceNode& n) { n.play(8, Movie::kLastFrame, false, nullptr); },
       8, true, 0.12f, {9, 9}, {true, false}},
      {"a single frame once", "lone", [](MovieInstanceNode& n) { n.play(0, 0, false, nullptr); }, 0, false, 0.2f, {0},
       {false}},
      {"a single frame looping", "lone", [](MovieInstanceNode& n) { n.play(0, 0, true, nullptr); }, 0, true, 0.25f,
       {0, 0, 0}, {true, true, true}},
      {"labels found", "ten", [](MovieInstanceNode& n) { n.playLabels("Hot", "Out", false, nullptr); }, 4, true, 0.12f,
       {5, 6, 7, 7}, {true, true, true, false}},
      {"labels missing jump to the last frame", "ten",
       [](MovieInstanceNode& n) { n.playLabels("Nope", "hot", false, nullptr); }, 9, false, 0.2f, {9}, {false}},
      {"a tick over several durations carries the rest", "ten",
       [](MovieInstanceNode& n) { n.play(0, 9, false, nullptr); }, 0, true, 0.32f, {3, 6, 9, 9}, {true, true, true, false}},
      {"a new range kept on its frame", "ten",
       [](MovieInstanceNode& n) {
         // Frame 6 lies inside the new range, and the first tick goes on to 7 instead of
         // restarting at 0.
         n.setCurrentFrame(6);
         n.playKeepFrame(0, 9, false, nullptr);
       },
       6, true, 0.12f, {7, 8, 9}, {true, true, true}},
      {"labels kept on their frame", "ten",
       [](MovieInstanceNode& n) {
         // The labels span frames 4 to 7. Frame 2 lies outside but is kept too, and the ticks walk
         // towards the range from there.
         n.setCurrentFrame(2);
         n.playLabelsKeepFrame("Hot", "Out", true, nullptr);
       },
       2, true, 0.11f, {3, 4}, {true, true}},
  };
  for (const TimelineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new instance for each row, so no frame or leftover time passes from one row to the next.
    swf::MovieInstance fresh;
    ASSERT_TRUE(fresh.init(record));
    MovieInstanceNode* n = fresh.findNode(c.path);
    ASSERT_NE(n, nullptr);
    c.play(*n);
    EXPECT_EQ(n->getCurrentFrame(), c.firstFrame);
    EXPECT_EQ(n->isPlaying(), c.firstPlaying);
    for (std::size_t t = 0; t < c.frames.size(); ++t) {
      fresh.update(c.dt);
      EXPECT_EQ(n->getCurrentFrame(), c.frames[t]) << "after tick " << t + 1;
      EXPECT_EQ(n->isPlaying(), c.playing[t]) << "after tick " << t + 1;
    }
  }
}

TEST_F(TimelineTest, TheRemainderOfALongTickCarriesIntoTheNext) {
  MovieInstanceNode& ten = node("ten");
  ten.play(0, 9, false, nullptr);
  // Three steps use 0.3 s and leave 0.05 s.
  instance.update(0.35f);
  EXPECT_EQ(ten.getCurrentFrame(), 3);
  instance.update(0.06f);
  EXPECT_EQ(ten.getCurrentFrame(), 4) << "0.05 left over and 0.06 pass one duration";
  // 0.01 s was left after the last step, and 0.07 s in all is less than a frame.
  instance.update(0.06f);
  EXPECT_EQ(ten.getCurrentFrame(), 4);
}

// Frames past the end and negative ones are both stored as the last frame, 9, whether set through
// the movie or its node.
TEST_F(TimelineTest, StoredFramesStayInsideTheMovie) {
  Movie* ten = node("ten").movie();
  ASSERT_NE(ten, nullptr);
  std::byte* data = instance.data();
  const struct {
    std::int32_t frame;
    std::int32_t stored;
  } frames[] = {{3, 3}, {9, 9}, {10, 9}, {25, 9}, {-1, 9}, {-7, 9}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.frame);
    // Starts from 0 each time, so a call that stored nothing would not pass on the frame of the
    // row before.
    ten->setCurrentFrame(data, 0);
    ten->setCurrentFrame(data, f.frame);
    EXPECT_EQ(ten->getCurrentFrame(data), f.stored);
    node("ten").setCurrentFrame(0);
    node("ten").setCurrentFrame(f.frame);
    EXPECT_EQ(node("ten").getCurrentFrame(), f.stored);
  }
  // Both 40 and 30 lie past the last frame and are pulled back to 9, so the play starts on its end
  // and the next long tick stops it.
  ten->playFrom(data, 1, 40, 30, false);
  EXPECT_EQ(ten->getCurrentFrame(data), 9);
  instance.update(0.5f);
  EXPECT_EQ(ten->getCurrentFrame(data), 9) << "the end was stored as the last frame";
  EXPECT_FALSE(ten->isPlaying(data));
  ten->playAll(data, 12, true);
  EXPECT_EQ(ten->getCurrentFrame(data), 9);
  EXPECT_TRUE(ten->isLooping(data));
  // One step wraps from 9 to 0, and the 0.05 s left over is too short for another.
  instance.update(0.15f);
  EXPECT_EQ(ten->getCurrentFrame(data), 0) << "wrapped from the last frame";
}

TEST_F(TimelineTest, DirectionPlayCounterAndFrameRecords) {
  Movie* ten = node("ten").movie();
  std::byte* data = instance.data();
  EXPECT_EQ(ten->getDirection(data), 0) << "a fresh timeline is stopped";
  // The counter is kept on the movie, not in the instance's block, so the test compares with the
  // value found here.
  std::uint32_t before = ten->playCounter;
  EXPECT_EQ(node("ten").play(2, 6, false, nullptr), before + 1);
  EXPECT_EQ(ten->getDirection(data), 1);
  EXPECT_EQ(instance.playNode("ten", 6, 2, false, nullptr), before + 2);
  // The direction follows the order of the range's ends: 6 to 2 runs backwards.
  EXPECT_EQ(ten->getDirection(data), -1);
  ten->stop(data);
  EXPECT_EQ(ten->getDirection(data), 0);
  EXPECT_EQ(ten->getCurrentFrame(data), 6) << "a stop keeps the frame";
  EXPECT_STREQ(node("ten").getFrameLabel(4), "Hot");
  EXPECT_EQ(node("ten").getFrameLabel(5), nullptr);
  EXPECT_EQ(node("ten").getFrameLabel(10), nullptr);
  // Frame records belong to the movie itself, so the node returns a pointer into its array.
  EXPECT_EQ(node("ten").getLastFrame(), &ten->frames[9]);
  EXPECT_EQ(ten->findLabel("Out"), 7);
  EXPECT_EQ(ten->findLabel("out"), -1);
  EXPECT_EQ(ten->findLabel(nullptr), -1);
}

TEST_F(TimelineTest, TheRootPlaysWithoutAListenerAndShowsOnlyItsCurrentFrame) {
  EXPECT_EQ(instance.getFrameCount(), 2u);
  EXPECT_EQ(instance.findLabel("Second"), 1);
  EXPECT_FALSE(instance.isPlaying());
  node("ten").play(0, 9, false, nullptr);
  // "ten" advances although the root is stopped: a stopped root still updates what its current
  // frame shows.
  instance.update(0.15f);
  EXPECT_EQ(node("ten").getCurrentFrame(), 1);
  // A range of one frame played once sets the frame and does not play.
  instance.playLabels("Second", "Second", false);
  EXPECT_EQ(instance.getCurrentFrame(), 1);
  EXPECT_FALSE(instance.isPlaying());
  instance.update(0.15f);
  EXPECT_EQ(node("ten").getCurrentFrame(), 1) << "ten is not in the root's current frame";
  // Being left out of the update freezes the node but does not stop it.
  EXPECT_TRUE(node("ten").isPlaying());
  instance.play(0, 1, true);
  EXPECT_TRUE(instance.isPlaying());
  EXPECT_EQ(instance.getCurrentFrame(), 0);
}

// A node without a movie and a path without a node give the same answers: 0 for a play, false for
// playing and -1 for a frame or label.
TEST_F(TimelineTest, NodesOfOtherKindsAndMissingPathsIgnorePlayback) {
  MovieInstanceNode& label = node("label");
  EXPECT_EQ(label.movie(), nullptr);
  EXPECT_EQ(instance.playNode("label", 0, 1, true, nullptr), 0u);
  EXPECT_FALSE(instance.isNodePlaying("label"));
  EXPECT_EQ(instance.getNodeCurrentFrame("label"), -1);
  EXPECT_EQ(instance.findNodeLabel("label", "Hot"), -1);
  label.stop();
  label.setCurrentFrame(3);
  EXPECT_EQ(label.getLastFrame(), nullptr);
  EXPECT_EQ(instance.playNode("nowhere", 0, 1, true, nullptr), 0u);
  EXPECT_FALSE(instance.isNodePlaying("nowhere"));
  EXPECT_EQ(instance.getNodeCurrentFrame("nowhere"), -1);
  EXPECT_EQ(instance.findNodeLabel("nowhere", "Hot"), -1);
  EXPECT_EQ(instance.findNodeLabel("ten", "Hot"), 4);
  EXPECT_TRUE(instance.activeNodes().empty());
}

// 1e-30 s is below what a tenth of a second can lose: each tick steps once.
TEST_F(TimelineTest, AFrameTooShortForTheTickStillEndsIt) {
  // In float, 0.1 minus 1e-30 is still 0.1, so a loop that only subtracts durations would never
  // use up the tick.
  MovieInstanceNode& flicker = node("flicker");
  flicker.play(0, 1, true, nullptr);
  instance.update(0.1f);
  EXPECT_EQ(flicker.getCurrentFrame(), 1);
  instance.update(0.1f);
  EXPECT_EQ(flicker.getCurrentFrame(), 0);
  EXPECT_TRUE(flicker.isPlaying());
}

// The frame of each group node after the play, in node order.
std::vector<std::int32_t> groupFrames(swf::MovieInstance& instance) {
  std::vector<std::int32_t> frames;
  // Keeps node order, so the first entry is "ten", the node that "row" finds, followed by tenB and
  // tenC. Nodes without a path are skipped before the string is built.
  for (MovieInstanceNode* n = instance.nodes().head(); n; n = static_cast<MovieInstanceNode::InstanceItem*>(n)->nextItem())
    if (n->path() && std::string(n->path()) == "row") frames.push_back(n->getCurrentFrame());
  return frames;
}

TEST_F(TimelineTest, GroupsPlayTheOtherNodesOfThePath) {
  instance.playGroup("row", 2, 6, false, nullptr);
  EXPECT_EQ(groupFrames(instance), (std::vector<std::int32_t>{0, 2, 2})) << "the found node is left out";
  EXPECT_FALSE(node("ten").isPlaying());
  EXPECT_TRUE(node("tenB").isPlaying());
  EXPECT_TRUE(node("tenC").isPlaying());

  instance.update(0.15f);
  // Sets tenC apart from tenB, which is on frame 3, to show that each node keeps its own frame in
  // the next play.
  node("tenC").setCurrentFrame(5);
  instance.playGroupKeepFrame("row", 0, 9, true, nullptr);
  EXPECT_EQ(groupFrames(instance), (std::vector<std::int32_t>{0, 3, 5}));
  EXPECT_TRUE(node("tenC").movie()->isLooping(instance.data()));

  // A stop leaves the frames where they are.
  instance.stopGroup("row");
  EXPECT_FALSE(node("tenB").isPlaying());
  EXPECT_FALSE(node("tenC").isPlaying());
  EXPECT_EQ(groupFrames(instance), (std::vector<std::int32_t>{0, 3, 5}));

  std::uint32_t counter = node("/a/b").movie()->playCounter;
  instance.playGroup("/a/b", 0, 2, true, nullptr);
  EXPECT_EQ(node("/a/b").movie()->playCounter, counter) << "one node on the path: nothing plays";
  EXPECT_FALSE(node("/a/b").isPlaying());
  // An unknown path is simply ignored.
  instance.playGroup("nowhere", 0, 2, true, nullptr);
}

// Each node of the group except the found one starts on its own random frame. The ranges cover a
// normal one, the last-frame marker, a single frame and a reversed one.
TEST_F(TimelineTest, RandomGroupFramesFollowTheGlobalGenerator) {
  struct Range {
    std::int32_t start, end;
  };
  const Range ranges[] = {{2, 6}, {0, Movie::kLastFrame}, {5, 5}, {6, 2}};
  for (const Range& range : ranges) {
    SCOPED_TRACE(testing::Message() << range.start << " to " << range.end);
    math::Random* global = math::Random::global();
    *global = math::Random{11u, 22u, 33u, 44u};
    // A copy of the seeded state, so the test can repeat the draws without touching the global
    // generator.
    math::Random expected = *global;
    instance.playGroupRandom("row", range.start, range.end, true, nullptr);
    std::uint32_t last = range.end == Movie::kLastFrame ? 9u : static_cast<std::uint32_t>(range.end);
    // "ten" gets no random frame, so whatever frame it is on is taken over as expected.
    std::vector<std::int32_t> want{groupFrames(instance)[0]};
    for (int k = 0; k < 2; ++k) {
      std::uint32_t r = math::Random::next(&expected);
      // For 2 to 6 the width is 5, so r % 5 gives 0 to 4 and the frame 2 to 6. For 6 to 2 the
      // unsigned width wraps to 2^32 - 3, so the result is mostly huge and is cut to 9 below.
      std::uint32_t frame = static_cast<std::uint32_t>(range.start) + r % (last - range.start + 1);
      want.push_back(static_cast<std::int32_t>(frame > 9 ? 9 : frame));
    }
    EXPECT_EQ(groupFrames(instance), want);
    // Equal states mean that just two numbers were drawn, even for the range 5 to 5 where the
    // result cannot vary.
    EXPECT_EQ(global->w, expected.w) << "one draw a node";
    EXPECT_TRUE(node("tenB").isPlaying());
  }
}

// From 1 back to 0 the range is 2^32 frames wide: its width wraps to 0.
TEST_F(TimelineTest, ARandomGroupOverTheWholeCircleDrawsWithoutDividing) {
  *math::Random::global() = math::Random{1u, 2u, 3u, 4u};
  math::Random expected = *math::Random::global();
  instance.playGroupRandom("row", 1, 0, false, nullptr);
  std::vector<std::int32_t> want{0};
  for (int k = 0; k < 2; ++k) {
    // With a width of 0 the draw is used whole, without a remainder. The sum may wrap as well: a
    // draw of 2^32 - 1 gives frame 0.
    std::uint32_t frame = 1u + math::Random::next(&expected);
    want.push_back(static_cast<std::int32_t>(frame > 9 ? 9 : frame));
  }
  EXPECT_EQ(groupFrames(instance), want);
}

}  // namespace
