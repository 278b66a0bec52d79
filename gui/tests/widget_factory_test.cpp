/*
 * Loads list files into named prototypes, builds widgets from them and checks what the factory
 * keeps. Control runs from LoadProtos through Create to Destroy, with OnTimer picking up edited
 * files. The tests share the fixture's factory, which is made anew for each test, so the prototype
 * counts start from nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui/tests/widget_fixture.h"

namespace guitest {
namespace {

using namespace widget::gui;

TEST_F(WidgetTreeTest, AListFileGivesOnePrototypePerEntryUnderItsListedName) {
  ASSERT_TRUE(factory().LoadProtos(pathOf("protos.xml").c_str()));
  ASSERT_EQ(factory().listedPrototypes().count(), 2u);
  EXPECT_STREQ(factory().listedPrototypes().head()->value->name, "First");
  EXPECT_STREQ(factory().listedPrototypes().tail()->value->name, "Second");

  Widget* first = factory().Create("First");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getClass(), Widget::kRoot);
  EXPECT_NE(first->getChildByName("Leaf"), nullptr);
  // A path joins widget names with a backslash, starting at the root's name.
  EXPECT_EQ(factory().findByPath("First\\Leaf"), first->getChildByName("Leaf"));
  // Listed names compare exactly.
  EXPECT_EQ(factory().Create("first"), nullptr);
  EXPECT_EQ(factory().Create("Menu"), nullptr);
  factory().Destroy(first);
}

TEST_F(WidgetTreeTest, TheFactoryKnowsWhichWidgetsLive) {
  RootWidget* tree = build("tree.ui");
  ASSERT_NE(tree, nullptr);
  Widget* left = tree->getChildByName("Left");
  Widget* leaf = tree->getChildByName("Leaf");
  Widget* right = tree->getChildByName("Right");
  for (Widget* w : {static_cast<Widget*>(tree), left, leaf, right}) EXPECT_TRUE(factory().isLive(w));
  // A subtree destroyed alone takes its widgets out; the rest stay.
  factory().Destroy(left);
  // left and leaf dangle from here on, so isLive can go only by their addresses.
  EXPECT_FALSE(factory().isLive(left));
  EXPECT_FALSE(factory().isLive(leaf));
  EXPECT_TRUE(factory().isLive(right));
  // However a widget ends, it ends in the set too.
  auto* loose = new CountingWidget(proto());
  // This widget was made with plain new, so entering and leaving the set has to come with its
  // construction and destruction, not with build and Destroy.
  EXPECT_TRUE(factory().isLive(loose));
  delete loose;
  EXPECT_FALSE(factory().isLive(loose));
  // Takes the tree off the fixture's list first, or TearDown would destroy it a second time.
  forget(tree);
  factory().Destroy(tree);
  EXPECT_FALSE(factory().isLive(right));
}

TEST_F(WidgetTreeTest, AListFailsOnAMissingUiFileOrList) {
  EXPECT_FALSE(factory().LoadProtos(pathOf("missing_ui.xml").c_str()));
  // The entry that loaded is kept.
  ASSERT_EQ(factory().listedPrototypes().count(), 2u);
  EXPECT_STREQ(factory().listedPrototypes().head()->value->name, "Here");
  // A failed load does not empty the list: the count is still 2 at the end.
  EXPECT_FALSE(factory().LoadProtos(pathOf("no_such_list.xml").c_str()));
  // A file without a list parses and gives nothing.
  EXPECT_TRUE(factory().LoadProtos(pathOf("labels.ui").c_str()));
  EXPECT_EQ(factory().listedPrototypes().count(), 2u);
}

TEST_F(WidgetTreeTest, AnEditedListedFileIsReloadedOnTheNextTick) {
  root().write("listed_menu.ui", root().read("reload.ui"));
  stamp("listed_menu.ui", 0);
  root().write("listed.xml", "<WidgetProtoList><WidgetProto name=\"Listed\">listed_menu.ui</WidgetProto></WidgetProtoList>");
  ASSERT_TRUE(factory().LoadProtos(pathOf("listed.xml").c_str()));
  WidgetProto* proto = factory().listedPrototypes().head()->value;
  EXPECT_EQ(proto->getProperty<PropertyNumber>("zindex")->value, 1);
  // The stamp has not changed, so this tick must leave the prototype as it is.
  factory().OnTimer(0.016f);
  EXPECT_EQ(proto->getProperty<PropertyNumber>("zindex")->value, 1);

  root().write("listed_menu.ui", root().read("reload_edited.ui"));
  // A different stamp marks the edit, however quickly the two writes follow each other.
  stamp("listed_menu.ui", 100);
  factory().OnTimer(0.016f);
  // proto was fetched before the edit, so the new value shows that the reload refills the same
  // prototype object. Pointers to it stay usable.
  EXPECT_EQ(proto->getProperty<PropertyNumber>("zindex")->value, 5);
  EXPECT_EQ(proto->children.count(), 2u);
  // Still found under the name the list gave it.
  EXPECT_STREQ(proto->name, "Listed");
  EXPECT_TRUE(factory().reloadListedPrototypes());
}

}  // namespace
}  // namespace guitest
