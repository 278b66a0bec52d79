/*
 * Checks what a built widget tree does with focus, visibility, drawing, input, addressed signals,
 * paths and layout. Most tests build tree.ui, call a widget's reaction and compare the signals it
 * queued through pendingThenDeliver, which empties the queue for the next step. Tests that count
 * draws or input calls set the game hook before build, because the widgets are made there. Those
 * that draw also create the HUD renderer first and destroy it at the end.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gfx/immediate/fast_hud_renderer.h"
#include "gui/tests/widget_fixture.h"

namespace guitest {
namespace {

using namespace widget::gui;
using Emitted = std::vector<std::pair<int, std::string>>;

TEST_F(WidgetTreeTest, FocusRunsAlongOnePathFromTheTop) {
  RootWidget* root = build("tree.ui");
  ASSERT_NE(root, nullptr);
  // Focus climbs from the leaf to the root, and each widget on the way announces its own gain.
  root->getChildByName("RightLeaf")->onFocusIn();
  EXPECT_EQ(pendingThenDeliver(), (Emitted{{wstFocusIn, "Menu\\RightLeaf"},
                                           {wstFocusIn, "Menu\\Right"},
                                           {wstFocusIn, "Menu\\Menu"}}));

  root->getChildByName("Leaf")->onFocusIn();
  // The new path gains focus from the leaf upwards and the old branch then loses it from the top
  // down. The root is on both paths and already focused, so it announces nothing.
  EXPECT_EQ(pendingThenDeliver(), (Emitted{{wstFocusIn, "Menu\\Leaf"},
                                           {wstFocusIn, "Menu\\Mid"},
                                           {wstFocusIn, "Menu\\Left"},
                                           {wstFocusOut, "Menu\\Right"},
                                           {wstFocusOut, "Menu\\RightLeaf"}}));
  for (const char* name : {"Menu", "Left", "Mid", "Leaf"}) EXPECT_TRUE(root->getChildByName(name)->isFocused()) << name;

  // An unfocused widget's focus-out stops at it, focused children or not.
  Widget* left = root->getChildByName("Left");
  // The reset takes Left's focus without a signal and without touching Mid, which gives the
  // unfocused parent with focused children that this step needs.
  left->onReset();
  left->onFocusOut();
  EXPECT_EQ(signals().pending(), 0);
  EXPECT_TRUE(root->getChildByName("Mid")->isFocused());

  root->getChildByName("Mid")->setFocused(false);
  // Mid was focused, so its loss is announced and passed down to Leaf.
  EXPECT_EQ(pendingThenDeliver(), (Emitted{{wstFocusOut, "Menu\\Mid"}, {wstFocusOut, "Menu\\Leaf"}}));
}

TEST_F(WidgetTreeTest, HideKeepsTheChildrensFlagsAndHidesTheSubtree) {
  factory().setGameHook(&countingHook);
  RootWidget* root = build("tree.ui");
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(gfx::FastHUDRenderer::create());
  root->getChildByName("Left")->onHide();
  EXPECT_EQ(pendingThenDeliver(), (Emitted{{wstHide, "Menu\\Left"}, {wstHide, "Menu\\Mid"}, {wstHide, "Menu\\Leaf"}}));
  // Every widget of the subtree announces the hide, but only Left's flag changes. That way a later
  // show brings back children as they were, including those hidden on their own.
  EXPECT_FALSE(root->getChildByName("Left")->isVisible());
  EXPECT_TRUE(root->getChildByName("Mid")->isVisible());
  EXPECT_TRUE(root->getChildByName("Leaf")->isVisible());

  root->render(0);
  // Mid and Leaf still call themselves visible, so they stay undrawn only because drawing stops at
  // their hidden parent.
  for (const char* name : {"Left", "Mid", "Leaf"}) EXPECT_EQ(counting(root, name)->draws, 0) << name;
  for (const char* name : {"Right", "RightLeaf"}) EXPECT_EQ(counting(root, name)->draws, 1) << name;

  root->getChildByName("Left")->onShow();
  EXPECT_EQ(pendingThenDeliver(), (Emitted{{wstShow, "Menu\\Left"}, {wstShow, "Menu\\Mid"}, {wstShow, "Menu\\Leaf"}}));
  gfx::FastHUDRenderer::destroy();
}

TEST_F(WidgetTreeTest, ALayerFilterSeesTheLargerOfParentAndOwnDepth) {
  factory().setGameHook(&countingHook);
  RootWidget* root = build("zindex.ui");
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(gfx::FastHUDRenderer::create());
  // Low has a depth of 3 but lies under Layer at 5, so it is drawn at the larger value: a filter
  // for exactly 3 finds Flat alone. The last row has a kind that is none of the five comparisons,
  // and nothing passes it.
  const struct {
    RenderLayerFilter filter;
    std::set<std::string> drawn;
  } cases[] = {
      {{3, RenderLayerFilter::kEqual}, {"Flat"}},
      {{5, RenderLayerFilter::kEqual}, {"Layer", "Low"}},
      {{3, RenderLayerFilter::kLess}, {"Plain"}},
      {{3, RenderLayerFilter::kLessOrEqual}, {"Flat", "Plain"}},
      {{5, RenderLayerFilter::kGreaterOrEqual}, {"Layer", "Low"}},
      {{3, RenderLayerFilter::kGreater}, {"Layer", "Low"}},
      {{3, 9}, {}},
  };
  for (const auto& c : cases) {
    // The rows share one tree, so the counters start again from zero for each.
    for (const char* name : {"Layer", "Low", "Flat", "Plain"}) counting(root, name)->draws = 0;
    RootWidget::renderAllRootLayers(c.filter);
    std::set<std::string> drawn;
    for (const char* name : {"Layer", "Low", "Flat", "Plain"})
      if (counting(root, name)->draws) drawn.insert(name);
    EXPECT_EQ(drawn, c.drawn) << "value " << c.filter.value << " kind " << c.filter.kind;
  }
  // The larger depth is used for drawing only: Low's own value is not overwritten.
  EXPECT_EQ(root->getChildByName("Low")->zIndex(), 3);
  gfx::FastHUDRenderer::destroy();
}

TEST_F(WidgetTreeTest, AReleaseReachesEveryVisibleWidgetAndOnlyThePressedAnnounceIt) {
  factory().setGameHook(&countingHook);
  RootWidget* root = build("tree.ui");
  ASSERT_NE(root, nullptr);
  root->getChildByName("Leaf")->onPressed();
  root->getChildByName("RightLeaf")->onPressed();
  root->getChildByName("Right")->onHide();
  // Delivers the signals of the presses and the hide, so that only those caused by the release are
  // counted below.
  signals().OnTimer(0.0f);

  WidgetInputEvent release;
  release.type = WidgetInputEvent::kButtonReleased;
  release.x = 5000;  // outside every widget
  input().push(release);
  root->OnTimer(0.016f);
  // The position lies outside every widget, yet the whole visible tree gets the release. A widget
  // that was pressed and then left by the pointer would otherwise stay pressed.
  for (const char* name : {"Left", "Mid", "Leaf"}) EXPECT_EQ(counting(root, name)->releases, 1) << name;
  for (const char* name : {"Right", "RightLeaf"}) EXPECT_EQ(counting(root, name)->releases, 0) << name;
  EXPECT_EQ(pendingThenDeliver(), (Emitted{{wstReleased, "Menu\\Leaf"}}));
  // A hidden branch is skipped as a whole, so RightLeaf misses the release and keeps its pressed
  // flag.
  EXPECT_TRUE(root->getChildByName("RightLeaf")->isPressed());
}

TEST_F(WidgetTreeTest, EachReactionAnnouncesAsOftenAsItsFlagAllows) {
  RootWidget* root = build("tree.ui");
  ASSERT_NE(root, nullptr);
  Widget* leaf = root->getChildByName("Leaf");
  // The last field is the number of signals that two calls in a row give: 2 where each call
  // announces, 1 where the flag makes the second call silent. The order of the rows matters, as
  // stopping, releasing and unlocking need the flag that the row before has set.
  const struct {
    void (Widget::*operation)();
    int id;
    std::size_t twice;
  } cases[] = {
      {&Widget::onClicked, wstClicked, 2},
      {&Widget::onAnimationStarted, wstAnimationStarted, 1},
      {&Widget::onAnimationStopped, wstAnimationStopped, 1},
      {&Widget::onPressed, wstPressed, 1},
      {&Widget::onReleased, wstReleased, 1},
      {&Widget::onLockFocus, wstLockFocus, 1},
      {&Widget::onUnLockFocus, wstUnLockFocus, 1},
      {&Widget::onCreated, wstCreated, 2},
      {&Widget::onDestroyed, wstDestroyed, 2},
  };
  for (const auto& c : cases) {
    (leaf->*c.operation)();
    (leaf->*c.operation)();
    // The parentheses build a list that repeats one pair as often as the count says; braces could
    // be read as a list of elements.
    EXPECT_EQ(pendingThenDeliver(), Emitted(c.twice, {c.id, "Menu\\Leaf"})) << "signal " << c.id;
  }
  leaf->onAnimationStarted();
  // The interruption ends the running animation, so the second call finds nothing to interrupt.
  leaf->onAnimationInterrupted();
  leaf->onAnimationInterrupted();
  EXPECT_EQ(pendingThenDeliver(), (Emitted{{wstAnimationStarted, "Menu\\Leaf"}, {wstAnimationInterrupted, "Menu\\Leaf"}}));
  // The click of the first row is still flagged here. A reset clears it and emits nothing.
  leaf->onReset();
  EXPECT_FALSE(leaf->isClicked());
  EXPECT_EQ(signals().pending(), 0);
}

TEST_F(WidgetTreeTest, AddressedSignalsReachTheirWidgetTheRootByItsOwnPath) {
  RootWidget* root = build("tree.ui");
  ASSERT_NE(root, nullptr);
  signals().emit(WidgetSignalRecord::make(wstFocusIn, 0, "Test\\Test", "Menu\\Leaf", ""));
  // The root's own path names it twice, once as the top and once as the widget.
  signals().emit(WidgetSignalRecord::make(wstHide, 0, "Test\\Test", "Menu\\Menu", ""));
  signals().emit(WidgetSignalRecord::make(wstHide, 0, "Test\\Test", "Menu\\Nobody", ""));
  signals().OnTimer(0.0f);
  EXPECT_TRUE(root->getChildByName("Leaf")->isFocused());
  EXPECT_FALSE(root->isVisible());
  // Hiding the root left its children's own flags alone.
  EXPECT_TRUE(root->getChildByName("Left")->isVisible());
}

TEST_F(WidgetTreeTest, TheConsoleKeyBecomesASignalAndIsNotOfferedToTheTree) {
  factory().setGameHook(&countingHook);
  RootWidget* root = build("tree.ui");
  ASSERT_NE(root, nullptr);
  // Characters follow the focus path, so without a focused leaf the key would reach no widget and
  // the zero count below would prove nothing.
  root->getChildByName("Leaf")->onFocusIn();
  signals().OnTimer(0.0f);
  WidgetInputEvent key;
  key.type = WidgetInputEvent::kChar;
  key.character = WidgetInputEvent::kConsoleKey;
  input().push(key);
  root->OnTimer(0.016f);
  EXPECT_EQ(counting(root, "Leaf")->chars, 0);
  EXPECT_EQ(pendingThenDeliver(), (Emitted{{wstInputChar, "System\\Console"}}));

  // Empties the ring so that the next OnTimer sees only the 'a'.
  input().clear();
  key.character = 'a';
  input().push(key);
  root->OnTimer(0.016f);
  for (const char* name : {"Left", "Mid", "Leaf"}) EXPECT_EQ(counting(root, name)->chars, 1) << name;
  EXPECT_EQ(counting(root, "Right")->chars, 0);
}

TEST_F(WidgetTreeTest, PathsNameTheTopAndTheWidget) {
  RootWidget* root = build("tree.ui");
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->getChildByName("Leaf")->getPathName(), "Menu\\Leaf");
  EXPECT_STREQ(root->getPathName(), "Menu\\Menu");
  EXPECT_EQ(root->getChildByName("Leaf")->findTop(), root);
  EXPECT_EQ(factory().findByPath("Menu\\Leaf"), root->getChildByName("Leaf"));
  EXPECT_EQ(factory().findByPath("Menu\\Menu"), root);
  // A path needs both parts: the name of the top alone finds nothing, not even the root.
  EXPECT_EQ(factory().findByPath("Menu"), nullptr);
  EXPECT_EQ(factory().findByPath("Other\\Leaf"), nullptr);
  EXPECT_EQ(factory().findByPath("Menu\\Nobody"), nullptr);
  // 127 characters are kept: the name after the backslash is cut.
  std::string longPath = "Menu\\Leaf" + std::string(200, 'x');
  EXPECT_EQ(factory().findByPath(longPath.c_str()), nullptr);
}

TEST_F(WidgetTreeTest, ChildOnTopMovesAChildToTheEndOfTheDrawingOrder) {
  RootWidget* root = build("tree.ui");
  ASSERT_NE(root, nullptr);
  Widget* left = root->getChildByName("Left");
  EXPECT_TRUE(left->onTop());
  EXPECT_EQ(root->children().tail()->value, left);
  // The child is moved and not added a second time: Left and Right are still two.
  EXPECT_EQ(root->children().count(), 2u);
  // Leaf is a grandchild of the root, and only direct children can be moved. The root itself has
  // no parent to move it in.
  EXPECT_FALSE(root->childOnTop(root->getChildByName("Leaf")));
  EXPECT_FALSE(root->onTop());
}

TEST_F(WidgetTreeTest, BuildingKeepsAPairPerWidgetAndDestroyingDropsThem) {
  RootWidget* root = build("tree.ui");
  ASSERT_NE(root, nullptr);
  // A sound event is left to the game hook: without one its prototype is skipped.
  EXPECT_EQ(root->getChildByName("NoKindYet"), nullptr);
  // The six are Menu, Left, Mid, Leaf, Right and RightLeaf; the active list holds the root alone.
  EXPECT_EQ(factory().builtWidgets().count(), 6u);
  EXPECT_EQ(factory().builtWidgets().tail()->value.widget, root);  // children first
  EXPECT_EQ(factory().activeWidgets().count(), 1u);

  Widget* mid = root->getChildByName("Mid");
  factory().Destroy(root->getChildByName("Leaf"));
  EXPECT_EQ(factory().builtWidgets().count(), 5u);
  // Destroying a widget also takes it out of its parent's list, so Mid keeps no pointer to the
  // destroyed Leaf.
  EXPECT_TRUE(mid->children().empty());

  factory().destroyForPrototype(proto());
  forget(root);
  EXPECT_EQ(factory().builtWidgets().count(), 0u);
  EXPECT_EQ(factory().activeWidgets().count(), 0u);
  EXPECT_EQ(RootWidget::firstRoot(), nullptr);
  // Destroying null is allowed and does nothing.
  factory().Destroy(nullptr);
}

TEST_F(WidgetTreeTest, ColourWritesTheSharedPrototype) {
  RootWidget* root = build("tree.ui");
  ASSERT_NE(root, nullptr);
  root->getChildByName("Leaf")->setColorARGB(0x80, 0x1FF, 2, 3);
  // 0x1FF must not spill out of its eight bits: the extra bit would turn the alpha of 0x80 into
  // 0x81. The colour lands in the prototype, so it holds for whatever else uses that prototype.
  EXPECT_EQ(root->getChildByName("Leaf")->getProto()->colorARGB, 0x80FF0203u);
}

TEST_F(WidgetTreeTest, LayoutNormalisesOnceAgainstTheParentsSize) {
  RootWidget* root = build("tree.ui");
  ASSERT_NE(root, nullptr);
  Geometry& leaf = root->getChildByName("Leaf")->getProto()->geometry;
  leaf.x = 320;
  leaf.y = 180;
  leaf.width = 640;
  leaf.height = 360;
  root->layout(1280, 720);
  // Left and Mid have no size: Leaf is normalised against the root's.
  EXPECT_FLOAT_EQ(leaf.x1Scr, 0.25f);
  EXPECT_FLOAT_EQ(leaf.y1Scr, 0.25f);
  EXPECT_FLOAT_EQ(leaf.x2Scr, 0.75f);
  EXPECT_FLOAT_EQ(leaf.y2Scr, 0.75f);
  EXPECT_FLOAT_EQ(leaf.xScale, 0.5f);
  EXPECT_FLOAT_EQ(leaf.yScale, 0.5f);
  // A second pass would turn this x into 0. The value stays at 0.25 because a widget already laid
  // out is not normalised again, so a later change to the geometry has no effect through layout
  // alone.
  leaf.x = 0;
  root->layout(1280, 720);
  EXPECT_FLOAT_EQ(leaf.x1Scr, 0.25f);
  EXPECT_TRUE(root->getChildByName("Leaf")->isLaidOut());
}

}  // namespace
}  // namespace guitest
