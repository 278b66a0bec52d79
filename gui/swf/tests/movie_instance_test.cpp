/*
 * Checks how a swf::MovieInstance is made from a loaded movie record, searched and released. The
 * fixture inits one instance from the playback movie before each test and releases it afterwards,
 * while the record counts its users in liveInstances. Frame and play state sit in a data block
 * that each instance has for itself, so two instances of one record move independently although
 * they share its characters. Lookups lead from a path or name to a node, or from a name to a
 * controller.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui/swf/tests/movie_fixture.h"

namespace {

using swf::MovieInstance;
using swf::MovieInstanceNode;

using InstanceTest = swftest::PlaybackTest;

TEST_F(InstanceTest, TheInstanceHoldsABlockNodesAndControllers) {
  EXPECT_EQ(record->liveInstances, 1u);
  EXPECT_EQ(instance.record(), record);
  EXPECT_EQ(instance.rootCharacter(), record->character);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(instance.data()) % 16, 0u);
  EXPECT_EQ(instance.bounds().xMax, 100.0f);
  EXPECT_EQ(instance.tag(), -1);
  EXPECT_EQ(instance.depth(), -1.0f);
  EXPECT_EQ(instance.screenRect().x2, 1.0f);
  EXPECT_EQ(instance.nodes().count(), record->nodes.count());
  ASSERT_NE(instance.rootNode(), nullptr);
  EXPECT_EQ(instance.rootNode()->character(), record->character);
  EXPECT_STREQ(instance.rootNode()->path(), "stage");
  EXPECT_TRUE(instance.activeNodes().empty());
  // A live instance refuses a second init, and the refusal must not raise the record's count.
  EXPECT_FALSE(instance.init(record)) << "made once";
  EXPECT_EQ(record->liveInstances, 1u);
}

TEST_F(InstanceTest, PathsAndNamesFindTheirNodes) {
  MovieInstanceNode* root = instance.rootNode();
  MovieInstanceNode* ab = nullptr;
  // Walks the node list by hand so that the node expected for "/a/b" does not come from findNode,
  // which is under test.
  for (MovieInstanceNode* n = instance.nodes().head(); n; n = static_cast<MovieInstanceNode::InstanceItem*>(n)->nextItem())
    if (std::string(n->path()) == "/a/b") ab = n;
  ASSERT_NE(ab, nullptr);
  MovieInstanceNode* lone = instance.findNode("lone");
  MovieInstanceNode* firstRow = instance.findNode("row");
  ASSERT_NE(firstRow, nullptr);
  EXPECT_STREQ(firstRow->character()->name, "ten") << "the first node of the path";
  // One leading and one trailing separator are optional in a path, but names must match exactly:
  // "three" finds the "/a/b" node, "/three" finds nothing.
  const struct {
    const char* query;
    MovieInstanceNode* found;
  } cases[] = {
      {nullptr, root},       {"", root},          {"/", root},          {"\\", root},
      {"/a/b", ab},          {"a/b", ab},         {"\\a\\b", ab},       {"a/b/", ab},
      {"a\\b\\", ab},        {"a/b//", nullptr},  {"A/b", nullptr},     {"a/b/c", nullptr},
      {"a/", nullptr},       {"//a/b", nullptr},  {"stage", root},      {"row", firstRow},
      {"three", ab},         {"single", lone},   {"Three", nullptr},   {"/three", nullptr},
      {"dot", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query ? c.query : "(null)");
    EXPECT_EQ(instance.findNode(c.query), c.found);
  }
}

// Both slashes are equal and one at either end is ignored, but a second one counts: "a/b//" still
// ends in a slash after one is dropped, so it differs from "a/b".
TEST_F(InstanceTest, PathComparisonFoldsSeparatorsOnly) {
  const struct {
    const char* node;
    const char* query;
    bool match;
  } cases[] = {
      {nullptr, nullptr, true}, {"", "/", true},         {"\\", "", true},       {"/", "a", false},
      {"a", nullptr, false},    {"a", "", false},        {"a", "a", true},       {"\\a", "/a", true},
      {"a/b", "a\\b", true},    {"a\\b", "a/b", true},   {"a/b", "a/b\\", true}, {"a/b", "a/b//", false},
      {"a/b", "a", false},      {"ab", "a/", false},     {"a", "ab", false},     {"//a", "/a", false},
      {"//a", "//a", true},     {"a", "A", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.node ? c.node : "(null)") << " ~ " << (c.query ? c.query : "(null)"));
    EXPECT_EQ(MovieInstance::matchPath(c.node, c.query), c.match);
  }
  EXPECT_TRUE(MovieInstance::isRootPath("/"));
  EXPECT_FALSE(MovieInstance::isRootPath("//"));
}

TEST_F(InstanceTest, TwoInstancesKeepTheirOwnBlocks) {
  {
    // Destroyed at the end of the inner scope, which takes liveInstances from 2 back to 1 without
    // an explicit release.
    MovieInstance second;
    ASSERT_TRUE(second.init(record));
    EXPECT_EQ(record->liveInstances, 2u);
    EXPECT_NE(second.data(), instance.data());
    second.playNode("ten", 0, 9, false, nullptr);
    // Frames of "ten" last 0.1 s, so 0.25 s makes two steps.
    second.update(0.25f);
    EXPECT_EQ(second.getNodeCurrentFrame("ten"), 2);
    EXPECT_EQ(instance.getNodeCurrentFrame("ten"), 0);
    EXPECT_FALSE(instance.isNodePlaying("ten"));
    instance.playNode("ten", 5, 5, false, nullptr);
    EXPECT_EQ(second.getNodeCurrentFrame("ten"), 2);
  }
  EXPECT_EQ(record->liveInstances, 1u);
  instance.release();
  EXPECT_EQ(record->liveInstances, 0u);
  EXPECT_EQ(instance.rootNode(), nullptr);
  EXPECT_TRUE(instance.nodes().empty());
  // A released instance still accepts update, isPlaying and another release; they find nothing to
  // work on.
  instance.update(0.1f);
  EXPECT_FALSE(instance.isPlaying());
  instance.release();
  // "ten" stood on frame 5 before the release, so frame 0 below shows that no old state is carried
  // over.
  ASSERT_TRUE(instance.init(record)) << "made again after its release";
  EXPECT_EQ(instance.getNodeCurrentFrame("ten"), 0) << "from a fresh block";
}

// The demo menu's own nodes and controllers, as moviec compiles it.
TEST_F(InstanceTest, TheMenuFindsItsControllersByName) {
  // A local instance is destroyed before TearDown drops the handles that keep its movie loaded.
  MovieInstance menu;
  ASSERT_TRUE(menu.init(load("menu")));
  ASSERT_NE(menu.findController("startLabel"), nullptr);
  EXPECT_EQ(menu.controllers().count(), 2u);
  EXPECT_STREQ(menu.findController("quitLabel")->name(), "quitLabel");
  ASSERT_NE(menu.findController("quitLabel")->target(), nullptr);
  // The controller and the character it drives have separate names, here "quitLabel" and "Quit".
  EXPECT_STREQ(menu.findController("quitLabel")->target()->name, "Quit");
  EXPECT_EQ(menu.findController("quitLabel")->data(), menu.data());
  EXPECT_EQ(menu.findController("QuitLabel"), nullptr);
  EXPECT_EQ(menu.findController(nullptr), nullptr);
  EXPECT_EQ(menu.findController("title"), nullptr) << "a node is no controller";
  ASSERT_NE(menu.findNode("menu/title"), nullptr);
  EXPECT_EQ(menu.findNode("menu/title")->movie(), nullptr);
  // The return value is the root movie's play counter as it stands after this play.
  std::uint32_t played = menu.playLabels("Main", "Main", false);
  EXPECT_EQ(played, menu.rootMovie()->playCounter);
  EXPECT_EQ(menu.getCurrentFrame(), 1);
}

}  // namespace
