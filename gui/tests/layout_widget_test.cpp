/*
 * Drives the layout widgets through a real factory: each test hangs prototypes under top_, builds
 * a tree from them, ticks it and reads the resulting rectangles back from the prototypes'
 * geometry. The prototypes are therefore both the input and the place where results show, and a
 * cell's expected position is relative to the layout that holds it. Trees kept in tree_ are
 * destroyed by the fixture, while a tree built straight from "Box" is destroyed by its test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/tests/widget_fixture.h"
#include "gui/widget/layout_widget.h"

namespace guitest {
namespace {

using namespace widget::gui;

struct Rect {
  std::int32_t x, y, width, height;
  bool operator==(const Rect&) const = default;
};

// GoogleTest picks this operator up to print both rectangles when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

Rect rectOf(const WidgetProto& proto) {
  return {proto.geometry.x, proto.geometry.y, proto.geometry.width, proto.geometry.height};
}

// The pointer starts as null because setString works on an existing field, and this one holds no
// earlier string.
char* copy(const char* text) {
  char* field = nullptr;
  WidgetProto::setString(field, text);
  return field;
}

// A null className leaves the field as addEmptyChild made it, which gives a plain cell with no
// layout of its own.
WidgetProto* addChild(WidgetProto& parent, const char* name, const char* className, Rect geometry = {}) {
  WidgetProto* proto = parent.addEmptyChild();
  proto->name = copy(name);
  if (className) proto->className = copy(className);
  proto->geometry = {geometry.x, geometry.y, geometry.width, geometry.height};
  return proto;
}

class LayoutWidgetTest : public WidgetTreeTest {
 protected:
  // A plain widget of the given size holding one layout.
  WidgetProto* layoutIn(Rect outer, const char* className, Layout layout) {
    // The box starts at (55, 66, 77, 88), a rectangle that no layout result here equals, so a test
    // can tell a moved box from an untouched one.
    top_.geometry = {outer.x, outer.y, outer.width, outer.height};
    WidgetProto* proto = addChild(top_, "Box", className, {55, 66, 77, 88});
    proto->layout = layout;
    return proto;
  }
  Widget* build() {
    tree_ = factory().build(&top_);
    return tree_;
  }
  // tree_ is null here when a test destroyed its own tree or never called build().
  void TearDown() override {
    factory().Destroy(tree_);
    WidgetTreeTest::TearDown();
  }

  WidgetProto top_;
  Widget* tree_ = nullptr;
};

// A row's cell width is the outer width less both margins and the gaps, divided by the children
// and rounded down: (1000 - 10 - 10 - 2 * 5) / 3 = 323, so cells start at 10, 338 and 666. Sizes
// are not clamped: margins of 20 + 20 in a width of 10 give -30. A column ignores the horizontal
// spacing of 99.
TEST_F(LayoutWidgetTest, BoxesCutTheirRectangleIntoCells) {
  const struct {
    const char* name;
    const char* className;
    Rect outer;
    Layout layout;  // left, right, top, bottom margins; horizontal, vertical spacing
    int children;
    std::vector<Rect> cells;
  } cases[] = {
      {"margins and spacing", "QHBoxLayout", {0, 0, 1000, 50}, {10, 10, 2, 3, 5, 0}, 3,
       {{10, 2, 323, 45}, {338, 2, 323, 45}, {666, 2, 323, 45}}},
      {"remainder left free", "QHBoxLayout", {0, 0, 100, 20}, {}, 3, {{0, 0, 33, 20}, {33, 0, 33, 20}, {66, 0, 33, 20}}},
      {"oversized margins", "QHBoxLayout", {0, 0, 10, 10}, {20, 20, 30, 0, 0, 0}, 1, {{20, 30, -30, -20}}},
      {"column", "QVBoxLayout", {7, 9, 50, 1000}, {4, 6, 10, 10, 99, 5}, 3,
       {{4, 10, 40, 323}, {4, 338, 40, 323}, {4, 666, 40, 323}}},
      {"column remainder", "QVBoxLayout", {0, 0, 20, 100}, {}, 3, {{0, 0, 20, 33}, {0, 33, 20, 33}, {0, 66, 20, 33}}},
  };
  for (const auto& c : cases) {
    // After the first pass the list still points to prototypes that pass deleted, so it is emptied
    // before new ones are added.
    top_.children.clear();
    WidgetProto* box = layoutIn(c.outer, c.className, c.layout);
    std::vector<WidgetProto*> cells;
    for (int i = 0; i < c.children; ++i) cells.push_back(addChild(*box, ("Cell" + std::to_string(i)).c_str(), nullptr));
    Widget* tree = build();
    ASSERT_NE(tree, nullptr);
    Widget* layout = tree->getChildByName("Box");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getClass(), LayoutWidget::kClassId);
    tree->OnTimer(0.016f);
    // Under a plain widget the layout fills it.
    EXPECT_EQ(rectOf(*box), (Rect{0, 0, c.outer.width, c.outer.height})) << c.name;
    for (int i = 0; i < c.children; ++i) EXPECT_EQ(rectOf(*cells[i]), c.cells[i]) << c.name << " cell " << i;
    // The widgets go before the prototypes they were built from, and tree_ is cleared so that
    // TearDown does not destroy the tree again.
    factory().Destroy(tree_);
    tree_ = nullptr;
    for (WidgetProto* child : top_.children) delete child;
  }
  top_.children.clear();
}

TEST_F(LayoutWidgetTest, WithoutChildrenOrParentNothingMoves) {
  WidgetProto* box = layoutIn({0, 0, 500, 500}, "QHBoxLayout", {});
  build();
  tree_->OnTimer(0.016f);
  EXPECT_EQ(rectOf(*box), (Rect{55, 66, 77, 88}));

  // A layout at the top of its tree has no parent to fill.
  WidgetProto* cell = addChild(*box, "Cell", nullptr, {1, 2, 3, 4});
  Widget* alone = factory().build(box);
  ASSERT_NE(alone, nullptr);
  alone->OnTimer(0.016f);
  EXPECT_EQ(rectOf(*box), (Rect{55, 66, 77, 88}));
  EXPECT_EQ(rectOf(*cell), (Rect{1, 2, 3, 4}));
  factory().Destroy(alone);
}

// One tick settles both levels. The row halves 300 into 150 each, and the column then halves its
// own height of 100. Had the column filled its parent as a layout under a plain widget does, it
// would be 300 wide.
TEST_F(LayoutWidgetTest, ANestedLayoutKeepsItsCellAndChildOnTopTakesTheLastCell) {
  WidgetProto* row = layoutIn({0, 0, 300, 100}, "QHBoxLayout", {});
  WidgetProto* first = addChild(*row, "First", nullptr);
  WidgetProto* column = addChild(*row, "Column", "QVBoxLayout");
  WidgetProto* upper = addChild(*column, "Upper", nullptr);
  WidgetProto* lower = addChild(*column, "Lower", nullptr);
  build();
  tree_->OnTimer(0.016f);
  EXPECT_EQ(rectOf(*first), (Rect{0, 0, 150, 100}));
  EXPECT_EQ(rectOf(*column), (Rect{150, 0, 150, 100}));
  EXPECT_EQ(rectOf(*upper), (Rect{0, 0, 150, 50}));
  EXPECT_EQ(rectOf(*lower), (Rect{0, 50, 150, 50}));

  // Going on top moves "First" behind "Column" in the child order, and cells are dealt out in that
  // order on the next tick.
  ASSERT_TRUE(tree_->getChildByName("First")->onTop());
  tree_->OnTimer(0.016f);
  EXPECT_EQ(rectOf(*column), (Rect{0, 0, 150, 100}));
  EXPECT_EQ(rectOf(*first), (Rect{150, 0, 150, 100}));
}

TEST_F(LayoutWidgetTest, LayoutsAreRecordedSoTheirPrototypeDestroysThem) {
  WidgetProto* box = layoutIn({0, 0, 10, 10}, "QVBoxLayout", {});
  addChild(*box, "Cell", nullptr);
  Widget* alone = factory().build(box);
  ASSERT_NE(alone, nullptr);
  // The two are the layout and its cell; destroying by the box's prototype removes both records.
  EXPECT_EQ(factory().builtWidgets().count(), 2u);
  factory().destroyForPrototype(box);
  EXPECT_EQ(factory().builtWidgets().count(), 0u);
}

}  // namespace
}  // namespace guitest
