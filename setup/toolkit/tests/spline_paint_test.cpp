/*
 * Paints the spline viewer into an off-screen canvas and checks single pixels and pixel counts,
 * beside a table check of the label step. The fixture starts the headless UI, creates a dialog
 * with one viewer and keeps a pointer to its model. A test usually calls show() to set curve,
 * style and range, then paint(), because the image is a snapshot and later changes don't reach it.
 * Expected places are worked out through the viewer's own mapping, and expected colours come
 * mainly from the default palette.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/headless.h"
#include "setup/toolkit/spline_viewer_paint.h"
#include "setup/toolkit/spline_viewer_window.h"

namespace {

using namespace wcc;
namespace ui = platform::ui;

curve::Curve* linear(std::vector<std::pair<float, float>> keys) {
  curve::Curve* c = curve::create(curve::kLinear, 0, 0);
  for (auto [t, v] : keys) {
    curve::Key k{curve::kSegmentCurve, t, v};
    curve::insertKey(c, &k, -1);
  }
  return c;
}

class SplinePaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::headless::start());
    ui::CreateSpec spec;
    spec.kind = ui::Kind::Dialog;
    spec.rect = ui::Rect{0, 0, 640, 480};
    dialog_ = ui::create(spec);
    RECT r{0, 0, 420, 320};
    window_ = CreateSplineViewer(WS_VISIBLE, dialog_, 7, &r, VIEW_MAPPING::kIndependentFit);
    v_ = SplineViewerModel(window_);
    ASSERT_NE(v_, nullptr);
  }
  void TearDown() override { ui::destroy(dialog_); }

  // Takes over the curve and destroys it once the viewer has accepted it, so callers can pass a
  // new curve inline. The range is given as left, top, right, bottom with values negated: {0, -4,
  // 7, 1} shows times 0 to 7 and values from 4 at the top down to -1. An empty range leaves the
  // view as it is.
  void show(curve::Curve* c, std::int32_t style, std::vector<float> range = {}) {
    ASSERT_TRUE(v_->SetCurve(c, false));
    curve::destroy(c);
    v_->SetStyle(style);
    if (!range.empty()) v_->SetViewRange(range.data());
  }
  ui::Image paint() {
    const RECT& c = v_->mapping().client;
    // The canvas has exactly the client's size, so positions from toScreen serve directly as image
    // coordinates.
    ui::Canvas canvas(c.right - c.left, c.bottom - c.top);
    SplineViewerPaintInto(*v_, canvas);
    return canvas.image();
  }
  int screenX(float x) const { return static_cast<int>(v_->toScreen(FPOINT{x, 0}).x); }
  int bottom() const { return v_->mapping().client.bottom - v_->mapping().client.top; }
  // Right and bottom are excluded, and the area isn't clipped to the image here.
  static int count(const ui::Image& image, ui::Colour c, const RECT& area) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) n += image.at(x, y) == c;
    return n;
  }
  static RECT all(const ui::Image& image) { return RECT{0, 0, image.width, image.height}; }

  WindowHandle dialog_ = 0, window_ = 0;
  SPLINE_VIEWER* v_ = nullptr;
  const ui::Colour axis = toColour(kSplineDefaultColors.colour[0]);
  const ui::Colour grid = toColour(kSplineDefaultColors.colour[1]);
  const ui::Colour keyColour = toColour(kSplineDefaultColors.colour[2]);
  const ui::Colour curveColour = toColour(kSplineDefaultColors.colour[4]);
};

// The expected steps cut these ranges into between five and ten parts: 0 to 20 gives 2, and 0 to
// 0.04 gives 0.005. The first tick is a multiple of the step: -3.2 with step 2 starts at -2, and
// 0.5 with step 1 starts at 1. A start of 0 is itself a tick, while 100 with step 50 starts at
// 150.
TEST(SplineLabelStep, StepsOfOneTwoFiveAndTheFirstTick) {
  struct Case {
    double start, end, step, first;
  } cases[] = {{0, 7, 1, 0}, {0.5, 7.5, 1, 1}, {-3.2, 7, 2, -2}, {0, 20, 2, 0}, {0, 0.04, 0.005, 0}, {100, 600, 50, 150}};
  for (const Case& c : cases) {
    double first = 0;
    EXPECT_DOUBLE_EQ(SplineViewerLabelStep(c.start, c.end, &first), c.step) << c.start << ".." << c.end;
    EXPECT_NEAR(first, c.first, 1e-9) << c.start << ".." << c.end;
  }
}

TEST_F(SplinePaint, TicksStandAtEveryStepFromTheLeftEdge) {
  for (float left : {0.0f, 0.5f}) {
    SCOPED_TRACE(left);
    show(linear({{1, 1}, {3, 2}}), kSplineGraduation, {left, -4, left + 7, 1});
    ui::Image image = paint();
    for (int x = 0; x <= 7; ++x) {
      // A range seven wide has step 1. With left 0 the ticks are 0 to 6, as 7 falls on the
      // excluded right edge; with left 0.5 they are 1 to 7. The small margin absorbs float
      // rounding at that edge.
      bool expected = x >= left && x < left + 7 - 1e-3;
      int sx = screenX(static_cast<float>(x));
      EXPECT_EQ(image.at(sx, bottom() - 3) == axis, expected) << "tick at " << x;
    }
    EXPECT_NE(image.at(screenX(1.5f), bottom() - 3), axis);
  }
}

TEST_F(SplinePaint, NoGridWhenAStepIsTenPixelsOrLess) {
  show(linear({{0, 0}, {10, 5}}), kSplineGrid, {0, -10, 20, 0});
  // One over the scale is the size of a pixel in curve units, so the steps below are set in
  // pixels: 10 by 30 first, then 12 by 30. The first pair shows that one tight axis is enough to
  // drop the whole grid.
  float pixel = 1.0f / v_->mapping().scaleX, row = 1.0f / v_->mapping().scaleY;
  float tooClose[2] = {10 * pixel, 30 * row};
  v_->SetGridSteps(tooClose);
  EXPECT_EQ(count(paint(), grid, all(paint())), 0);
  float wide[2] = {12 * pixel, 30 * row};
  v_->SetGridSteps(wide);
  ui::Image image = paint();
  EXPECT_GT(count(image, grid, all(image)), 0);
}

TEST_F(SplinePaint, ALabelTooCloseToThePreviousIsSkippedButItsTickDrawn) {
  // Labels of eleven characters on ticks a sixth of the width apart.
  show(linear({{1e6f + 1, 1}, {1e6f + 3, 2}}), kSplineGraduation | kSplineNumbers, {1e6f, -4, 1.3e6f, 1});
  ui::Image image = paint();
  double first = 0, step = SplineViewerLabelStep(1e6, 1.3e6, &first);
  int inked = 0, blank = 0;
  // Stops one unit short of the right edge, where no tick is expected.
  for (double x = first; x < 1.3e6 - 1; x += step) {
    int sx = screenX(static_cast<float>(x));
    // Value labels stand at the left edge, and their ink could be taken for a tick's label.
    if (sx < 80) continue;
    EXPECT_EQ(image.at(sx, bottom() - 3), axis) << "tick at " << x;
    // Five columns centred on the tick and ending above the row where the tick itself is read, so
    // only label ink is counted.
    RECT band{sx - 2, bottom() - 40, sx + 3, bottom() - 9};
    int ink = 0;
    for (int y = band.top; y < band.bottom; ++y)
      for (int px = band.left; px < band.right; ++px) ink += image.at(px, y) != ui::Colour{255, 255, 255};
    (ink > 0 ? inked : blank)++;
  }
  EXPECT_GT(inked, 1);
  EXPECT_GT(blank, 0);
}

// A key that lies on a value's label never hides it.
TEST_F(SplinePaint, AKeyOnALabelLeavesTheLabelReadable) {
  const std::vector<float> range = {0, -4, 7, 1};
  show(linear({{3, 2}, {5, 2}}), kSplineNumbers, range);
  // A reference picture without a key on the label. The second picture uses the same range, so the
  // label falls on the same pixels and the two can be compared one by one.
  ui::Image clean = paint();
  int labelY = static_cast<int>(v_->toScreen(FPOINT{0, 1}).y);
  RECT label{9, labelY - 8, 60, labelY + 8};
  const ui::Colour white{255, 255, 255};
  // Needs more than 20 inked pixels; with no label drawn, the final check would pass without
  // testing anything.
  ASSERT_LT(count(clean, white, label), (label.right - label.left) * (label.bottom - label.top) - 20) << "the label 1.000";
  // Inverts x = t * scaleX + offsetX to find the time shown at column 30, well inside the label's
  // columns 9 to 59.
  float t = (30 - v_->mapping().offsetX) / v_->mapping().scaleX;
  show(linear({{t, 1}, {3, 2}, {5, 2}}), kSplineNumbers, range);
  ASSERT_NEAR(v_->toScreen(FPOINT{t, 1}).x, 30.0f, 1.0f);
  ui::Image covered = paint();
  int hidden = 0;
  for (int y = label.top; y < label.bottom; ++y)
    for (int x = label.left; x < label.right; ++x) hidden += clean.at(x, y) != white && covered.at(x, y) == keyColour;
  EXPECT_EQ(hidden, 0);
}

TEST_F(SplinePaint, BackgroundCurvesHaveNoKeyBoxes) {
  curve::Curve* back = linear({{2, 4}, {8, 4}});
  show(linear({{0, 0}, {10, 0}}), 0, {-1, -5, 11, 1});
  ASSERT_EQ(v_->AddBackground(back, false), 0);
  curve::destroy(back);
  ui::Image image = paint();
  FPOINT k = v_->toScreen(FPOINT{2, 4});
  RECT box{static_cast<int>(k.x) - 3, static_cast<int>(k.y) - 3, static_cast<int>(k.x) + 4, static_cast<int>(k.y) + 4};
  EXPECT_EQ(count(image, keyColour, box), 0);
  // The line itself must be there in black; otherwise the missing key colour could just mean that
  // the curve wasn't drawn.
  EXPECT_GT(count(image, ui::Colour{0, 0, 0}, box), 0);
  FPOINT edited = v_->toScreen(FPOINT{0, 0});
  EXPECT_EQ(image.at(static_cast<int>(edited.x), static_cast<int>(edited.y) - 3), keyColour);
}

TEST_F(SplinePaint, BackgroundCurvesKeepTheirTangentHandles) {
  curve::Curve* back = curve::create(curve::kHermite, 0, 0);
  const curve::HermiteKey keys[] = {{0, 2, 3, 0, 0}, {0, 8, 3, 0, 0}};
  for (const curve::HermiteKey& k : keys) curve::insertKey(back, &k, -1);
  show(linear({{0, 0}, {10, 0}}), 0, {-1, -5, 11, 1});
  ASSERT_EQ(v_->AddBackground(back, false), 0);
  FPOINT in, out;
  // The handles are computed from the test's own curve, so this has to come before it is
  // destroyed. They are curve positions and still need toScreen.
  ASSERT_TRUE(v_->tangentHandles(back, 0, &in, &out));
  curve::destroy(back);
  ui::Image image = paint();
  FPOINT h = v_->toScreen(out);
  EXPECT_EQ(image.at(static_cast<int>(h.x), static_cast<int>(h.y)), keyColour);
}

TEST_F(SplinePaint, ClampSplineKeepsEveryCurvePixelInsideTheRange) {
  curve::Curve* c = curve::create(curve::kHermite, 0, 0);
  // The values 6 and -5 and the steep slopes run well past the shown values of -2 to 2, and the
  // keys at 0 and 6 lie outside the shown times, so the curve would leave the range on all sides.
  const curve::HermiteKey keys[] = {{0, 0, 0, 8, 8}, {0, 2, 6, -9, -9}, {0, 4, -5, 0, 0}, {0, 6, 3, 12, 12}};
  for (const curve::HermiteKey& k : keys) curve::insertKey(c, &k, -1);
  show(c, kSplineClamp, {1, -2, 5, 2});
  v_->ButtonDown(SplineMouse{POINT{200, 150}, kSplineShift});
  v_->ButtonUp(SplineMouse{POINT{200, 150}, 0});
  ui::Image image = paint();
  FPOINT a, b;
  // The range already holds negated values, so it goes straight through the world mapping and not
  // through toScreen, which takes curve values. The corners are computed after the click, from the
  // mapping that was painted.
  ViewWorldToScreen(&v_->mapping(), FPOINT{v_->rangeX1(), v_->rangeY1()}, &a);
  ViewWorldToScreen(&v_->mapping(), FPOINT{v_->rangeX2(), v_->rangeY2()}, &b);
  RECT inside{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x), static_cast<int>(b.y)};
  int total = count(image, curveColour, all(image));
  EXPECT_GT(total, 0);
  // Equal counts mean that no curve pixel lies outside. The next check finds curve colour in the
  // top row, so the curve does reach the limit.
  EXPECT_EQ(count(image, curveColour, inside), total);
  EXPECT_GT(count(image, curveColour, RECT{inside.left, inside.top, inside.right, inside.top + 1}), 0);
}

TEST_F(SplinePaint, AViewerWithoutCurvePaintsOnlyItsBackground) {
  ui::Image image = paint();
  EXPECT_EQ(count(image, ui::Colour{255, 255, 255}, all(image)), image.width * image.height);
}

}  // namespace
