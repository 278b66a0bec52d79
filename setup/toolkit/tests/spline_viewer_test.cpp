/*
 * Drives the spline viewer on the headless UI through presses, moves, keys, wrapper calls and
 * window events, and checks the resulting keys, view range, selection and notifications. The
 * fixture creates a dialog with one viewer, collects its notifications in notes_ and turns curve
 * positions into pixels, so gestures are aimed through the current mapping. The gesture cases are
 * fixture members run from one table against the same viewer, so each has to show its own curve
 * before it acts. Two further tests go through the window: one calls the message wrappers, the
 * other sends mouse events and listens at the parent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "datacompile/block/block.h"
#include "platform/ui/headless.h"
#include "setup/toolkit/spline_viewer.h"
#include "setup/toolkit/spline_viewer_window.h"

namespace {

using namespace wcc;
namespace ui = platform::ui;

// Destroys its curve at the end of the scope, even when a failed ASSERT returns early. Copying one
// would destroy the curve twice.
struct Owned {
  explicit Owned(curve::Curve* c) : c(c) {}
  ~Owned() { curve::destroy(c); }
  curve::Curve* c;
};

curve::Curve* linear(std::vector<std::pair<float, float>> keys) {
  curve::Curve* c = curve::create(curve::kLinear, 0, 0);
  for (auto [t, v] : keys) {
    curve::Key k{curve::kSegmentCurve, t, v};
    curve::insertKey(c, &k, -1);
  }
  return c;
}

// Each key is a flag word, time, value, incoming slope and outgoing slope. Key 1 at time 2 is the
// one whose handles the slope cases drag.
curve::Curve* hermite() {
  curve::Curve* c = curve::create(curve::kHermite, 0, 0);
  const curve::HermiteKey keys[] = {{0, 0, 0, 1, 1}, {0, 2, 3, 0.5f, 0.5f}, {0, 4, 1, -1, -1}, {0, 6, 2, 0, 0}};
  for (const curve::HermiteKey& k : keys) curve::insertKey(c, &k, -1);
  return c;
}

class SplineViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::headless::start());
    ui::CreateSpec spec;
    spec.kind = ui::Kind::Dialog;
    spec.rect = ui::Rect{0, 0, 640, 480};
    dialog_ = ui::create(spec);
    RECT r{0, 0, 400, 300};
    window_ = CreateSplineViewer(WS_VISIBLE, dialog_, 7, &r, VIEW_MAPPING::kIndependentFit);
    viewer_ = SplineViewerModel(window_);
    ASSERT_NE(viewer_, nullptr);
    // Stores whole records, so a case can check their order, key and position after the gesture
    // has ended.
    viewer_->SetNotify([this](const SPLINE_NOTIFY& n) { notes_.push_back(n); });
  }
  void TearDown() override { ui::destroy(dialog_); }

  // Frees the curve after the viewer has taken its contents, and sets the style each time, so no
  // case inherits the style of the one before.
  void show(curve::Curve* c, std::int32_t style = kSplineDefaultStyle) {
    Owned owned(c);
    ASSERT_TRUE(viewer_->SetCurve(c, true));
    viewer_->SetStyle(style);
  }
  // Drops the fraction, so a gesture may land up to a pixel away from the curve position. Cases
  // that compare positions after a drag allow for that.
  POINT at(FPOINT curvePoint) const {
    FPOINT s = viewer_->toScreen(curvePoint);
    return POINT{static_cast<std::int32_t>(s.x), static_cast<std::int32_t>(s.y)};
  }
  FPOINT key(std::uint32_t i) const { return viewer_->keyPosition(viewer_->curve(), i); }
  const curve::HermiteKey& hkey(std::uint32_t i) const {
    return static_cast<const curve::HermiteKey*>(viewer_->curve()->keys)[i];
  }
  // SHIFT and CONTROL mean other things at the press: held is for the moves.
  void drag(POINT from, POINT to, std::uint32_t held = 0, std::uint32_t pressed = 0) {
    viewer_->ButtonDown(SplineMouse{from, pressed});
    // The halfway move gives the gesture an intermediate step, so cases also cover state carried
    // from one move to the next.
    viewer_->MouseMove(SplineMouse{POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}, held});
    viewer_->MouseMove(SplineMouse{to, held});
    viewer_->ButtonUp(SplineMouse{to, held});
  }
  // The width of one pixel in curve units, used as the tolerance for positions that went through
  // the mapping.
  float pixelX() const { return 1.0f / viewer_->mapping().scaleX; }
  float pixelY() const { return 1.0f / viewer_->mapping().scaleY; }
  POINT handle(std::uint32_t i, bool in) const {
    FPOINT a, b;
    viewer_->tangentHandles(viewer_->curve(), i, &a, &b);
    return at(in ? a : b);
  }

  WindowHandle dialog_ = 0, window_ = 0;
  SPLINE_VIEWER* viewer_ = nullptr;
  std::vector<SPLINE_NOTIFY> notes_;
};

// Each gesture case is a member of the fixture, named in one table.
class Gestures : public SplineViewerTest {
 public:
  // The key box is 10 by 5 around (5, 2.5). Four times that is 40 by 20, which gives times -15 to
  // 25; the range holds values negated, so its centre is -2.5 and it runs from -12.5 to 7.5. The
  // window first shows less than the range: times -4 to 14 and values 7 to -2, which is 1.8 times
  // the box around the same centre.
  void keyBoxRange() {
    show(linear({{0, 0}, {10, 5}}));
    float r[4];
    viewer_->GetViewRange(r);
    EXPECT_FLOAT_EQ(r[0], -15.0f);
    EXPECT_FLOAT_EQ(r[1], -12.5f);
    EXPECT_FLOAT_EQ(r[2], 25.0f);
    EXPECT_FLOAT_EQ(r[3], 7.5f);
    const RECT& c = viewer_->mapping().client;
    FPOINT topLeft = viewer_->toCurve(FPOINT{static_cast<float>(c.left), static_cast<float>(c.top)});
    FPOINT bottomRight = viewer_->toCurve(FPOINT{static_cast<float>(c.right), static_cast<float>(c.bottom)});
    EXPECT_NEAR(topLeft.x, -4.0f, pixelX());
    EXPECT_NEAR(topLeft.y, 7.0f, pixelY());
    EXPECT_NEAR(bottomRight.x, 14.0f, pixelX());
    EXPECT_NEAR(bottomRight.y, -2.0f, pixelY());
  }
  // A single key has a box without width or height, which would give no usable scale. A box of one
  // unit takes its place, so the range is 4 by 4, centred on time 2 and on the negated value -3.
  void degenerateBox() {
    show(linear({{2, 3}}));
    float r[4];
    viewer_->GetViewRange(r);
    EXPECT_FLOAT_EQ(r[2] - r[0], 4.0f);
    EXPECT_FLOAT_EQ(r[3] - r[1], 4.0f);
    EXPECT_FLOAT_EQ((r[0] + r[2]) / 2, 2.0f);
    EXPECT_FLOAT_EQ((r[1] + r[3]) / 2, -3.0f);
  }
  void shiftKeepsValue() {
    show(linear({{0, 0}, {5, 5}, {10, 0}}));
    POINT p = at(key(1));
    // The pointer also moves eight pixels down, which would lower the value if Shift didn't hold
    // it at 5.
    drag(p, POINT{p.x + 40, p.y + 8}, kSplineShift);
    EXPECT_FLOAT_EQ(key(1).y, 5.0f);
    EXPECT_GT(key(1).x, 5.5f);
    ASSERT_GE(notes_.size(), 2u);
    EXPECT_EQ(notes_.front().code, kNotifyPicked);
    EXPECT_EQ(notes_.front().subCode, 1);
    EXPECT_EQ(notes_.back().code, kNotifyChanged);
    EXPECT_FLOAT_EQ(notes_.back().a.y, 5.0f);
    EXPECT_EQ(notes_.back().mouse.x, p.x + 40);
  }
  void passingSwaps() {
    show(linear({{0, 0}, {5, 5}, {10, 0}}));
    // Dragging the key from 5 to 12 takes it past its neighbour at 10. The two change places: the
    // neighbour becomes key 1, and both the selection and the notifications follow the dragged key
    // to index 2.
    drag(at(key(1)), at(FPOINT{12, 5}));
    EXPECT_EQ(viewer_->GetSelectedKey(), 2);
    EXPECT_NEAR(key(2).x, 12.0f, 0.1f);
    EXPECT_FLOAT_EQ(key(1).x, 10.0f);
    EXPECT_EQ(notes_.back().key, 2);
  }
  // The same drag as in passingSwaps, but here the key stays at index 1 although its time of 12 is
  // beyond key 2. Times in such a curve need not ascend.
  void linearFreeKeepsOrder() {
    show(linear({{0, 0}, {5, 5}, {10, 0}}), kSplineDefaultStyle | kSplineLinearFree);
    drag(at(key(1)), at(FPOINT{12, 5}));
    EXPECT_EQ(viewer_->GetSelectedKey(), 1);
    EXPECT_NEAR(key(1).x, 12.0f, 0.1f);
    EXPECT_FLOAT_EQ(key(2).x, 10.0f);
  }
  // The end keys don't move at all. An inner key is stopped 0.00001 short of its neighbour, so it
  // never shares a time with it: a drag to 20 ends at 9.99999 and one to -20 ends at 0.00001.
  void fixedEnds() {
    show(linear({{0, 0}, {5, 5}, {10, 0}}), kSplineDefaultStyle | kSplineFixEnds);
    drag(at(key(0)), POINT{at(key(0)).x + 30, at(key(0)).y - 30});
    EXPECT_FLOAT_EQ(key(0).x, 0.0f);
    EXPECT_FLOAT_EQ(key(0).y, 0.0f);
    drag(at(key(1)), at(FPOINT{20, 5}));
    EXPECT_EQ(viewer_->GetSelectedKey(), 1);
    EXPECT_FLOAT_EQ(key(1).x, 10.0f - 0.00001f);
    drag(at(key(1)), at(FPOINT{-20, 5}));
    EXPECT_FLOAT_EQ(key(1).x, 0.0f + 0.00001f);
  }
  void fixedWorld() {
    show(linear({{0, 0}, {5, 5}, {10, 0}}), kSplineDefaultStyle | kSplineFixedWorld);
    float r[4];
    viewer_->GetViewRange(r);
    POINT p = at(key(1));
    // Goes 2000 pixels up, far beyond the view. The top of the range is -12.5 in negated values,
    // so the key has to stop at 12.5 and the range must stay as it was.
    drag(p, POINT{p.x, p.y - 2000});
    EXPECT_FLOAT_EQ(key(1).y, -r[1]);
    float after[4];
    viewer_->GetViewRange(after);
    EXPECT_FLOAT_EQ(after[1], r[1]);
  }
  void growingWorld() {
    show(linear({{0, 0}, {5, 5}, {10, 0}}));
    float r[4];
    viewer_->GetViewRange(r);
    POINT p = at(key(1));
    // The same drag as in fixedWorld. Here the top of the range moves up with the key, and the
    // value passes the old limit.
    drag(p, POINT{p.x, p.y - 2000});
    float after[4];
    viewer_->GetViewRange(after);
    EXPECT_LT(after[1], r[1]);
    EXPECT_GT(key(1).y, -r[1]);
    ui::ScrollInfo bar;
    ASSERT_TRUE(ui::scrollInfo(window_, ui::Bar::Vertical, bar));
    // The scroll bar counts in pixels, so its minimum is the new top of the range times the
    // vertical scale. It has to be updated along with the range.
    EXPECT_EQ(bar.min, static_cast<int>(after[1] * viewer_->mapping().scaleY));
  }
  void smallBandZooms() {
    show(linear({{0, 0}, {10, 5}}));
    float sx = viewer_->mapping().scaleX, sy = viewer_->mapping().scaleY;
    // Control at the press starts a rubber band. One of 5 by 5 pixels is too small to fit to the
    // window, so it doubles both scales; the interaction state must be back to 0 afterwards.
    drag(POINT{100, 100}, POINT{105, 105}, 0, kSplineControl);
    EXPECT_FLOAT_EQ(viewer_->mapping().scaleX, 2 * sx);
    EXPECT_FLOAT_EQ(viewer_->mapping().scaleY, 2 * sy);
    EXPECT_EQ(viewer_->interaction(), 0);
  }
  void bandFits() {
    show(linear({{0, 0}, {10, 5}}));
    // Both corners are converted before the drag, because the drag changes the mapping they are
    // read through.
    FPOINT a = viewer_->toCurve(FPOINT{100, 100}), b = viewer_->toCurve(FPOINT{200, 150});
    drag(POINT{100, 100}, POINT{200, 150}, 0, kSplineControl);
    FPOINT topLeft = viewer_->toCurve(FPOINT{0, 0});
    EXPECT_NEAR(topLeft.x, a.x, pixelX());
    EXPECT_NEAR(topLeft.y, a.y, pixelY());
    EXPECT_NEAR(viewer_->mapping().scaleX * (b.x - a.x), static_cast<float>(viewer_->mapping().client.right), 0.01f);
  }
  void escapeRestoresSlopes() {
    show(hermite());
    float in = hkey(1).inTangent, out = hkey(1).outTangent;
    POINT h = handle(1, false);
    viewer_->ButtonDown(SplineMouse{h, 0});
    viewer_->MouseMove(SplineMouse{POINT{h.x + 7, h.y - 23}, 0});
    EXPECT_NE(hkey(1).outTangent, out);
    // Dragging one handle sets both slopes, so Escape has to bring back both.
    EXPECT_EQ(hkey(1).inTangent, hkey(1).outTangent);
    // Escape comes in mid-drag, with no button release. The slopes are compared exactly, as they
    // must be the saved values and not recomputed ones.
    viewer_->KeyDown(SplineKey::Escape);
    EXPECT_EQ(hkey(1).inTangent, in);
    EXPECT_EQ(hkey(1).outTangent, out);
    EXPECT_EQ(notes_.back().code, kNotifyChanged);
    EXPECT_EQ(notes_.back().subCode, 6);
    EXPECT_EQ(viewer_->interaction() & kSplineTangentDrag, 0);
  }
  void shiftSnapsSlopes() {
    show(hermite());
    const float step = 3.14159265f / 12;
    // In steps of 15 degrees, 32 goes to 30, -58 to -60 and 88 to 90. The handle is looked up
    // again for each angle because the drag before has moved it. The 88 must stay last, since the
    // check after the loop reads its result.
    for (float degrees : {32.0f, -58.0f, 8.0f, 88.0f}) {
      POINT h = handle(1, false);
      float rad = degrees * 3.14159265f / 180;
      POINT to = at(FPOINT{key(1).x + 2 * std::cos(rad), key(1).y + 2 * std::sin(rad)});
      drag(h, to, kSplineShift);
      float angle = std::atan(hkey(1).outTangent);
      float steps = angle / step;
      EXPECT_NEAR(steps, std::round(steps), 1e-3f) << degrees;
      EXPECT_EQ(hkey(1).inTangent, hkey(1).outTangent);
    }
    // At 90 degrees a slope has no finite value, so the viewer is expected to store a very large
    // one instead.
    EXPECT_NEAR(hkey(1).outTangent, 201488.0f, 50.0f);
  }
  void doubleClickInserts() {
    show(hermite());
    // Keeps the curve as it was before the click, since the insertion changes the viewer's own.
    Owned before(curve::clone(viewer_->curve()));
    float x = 5.0f;
    POINT p = at(FPOINT{x, curve::evaluate(before.c, x)});
    viewer_->DoubleClick(SplineMouse{p, 0});
    ASSERT_EQ(viewer_->GetKeyCount(), 5);
    EXPECT_EQ(viewer_->GetSelectedKey(), 3);
    const curve::HermiteKey& k = hkey(3);
    // Both slopes of the new key are expected to be the forward difference over 0.001 on the old
    // curve. The key's own time is used and not x, because the click was cut to a whole pixel.
    float q = k.time + 0.001f;
    float slope = (curve::evaluate(before.c, q) - curve::evaluate(before.c, k.time)) / (q - k.time);
    EXPECT_FLOAT_EQ(k.value, curve::evaluate(before.c, k.time));
    EXPECT_FLOAT_EQ(k.inTangent, slope);
    EXPECT_FLOAT_EQ(k.outTangent, slope);
    ASSERT_EQ(notes_.size(), 2u);
    EXPECT_EQ(notes_[0].code, kNotifyPicked);
    EXPECT_EQ(notes_[1].code, kNotifyKeys);
    EXPECT_EQ(notes_[1].subCode, kNotifyKeyAdded);
  }
  // A click on the last piece of a sampled segment still inserts inside that segment.
  void bezierInsertKeepsTheOrder() {
    curve::Curve* c = curve::create(curve::kBezier2, 0, 0);
    const curve::BezierKey2 keys[] = {{0, 0, {0, 0}, {-1, 0}, {1, 2}},
                                      {0, 1, {5, 4}, {4, 4}, {6, 4}},
                                      {0, 2, {10, 0}, {9, 2}, {11, 0}}};
    for (int i = 0; i < 3; ++i) curve::insertKey(c, &keys[i], i);
    show(c);
    // With four pieces to a segment, the parameter 0.8 used below lies in the last one, from 0.75
    // to 1. The new key must still come before the key at x = 5, which moves to index 2.
    viewer_->Resolution(4);
    float p[3] = {};
    curve::evaluateBezierSegment(viewer_->curve(), 0, 0.8f, p, nullptr, nullptr);
    viewer_->DoubleClick(SplineMouse{at(FPOINT{p[0], p[1]}), 0});
    ASSERT_EQ(viewer_->GetKeyCount(), 4);
    EXPECT_EQ(viewer_->GetSelectedKey(), 1);
    EXPECT_LT(key(0).x, key(1).x);
    EXPECT_LT(key(1).x, key(2).x);
    EXPECT_FLOAT_EQ(key(2).x, 5.0f);
  }
  void deleteNeedsThree() {
    show(linear({{0, 0}, {5, 5}, {10, 0}}));
    viewer_->SelectKey(1);
    viewer_->KeyDown(SplineKey::Delete);
    EXPECT_EQ(viewer_->GetKeyCount(), 2);
    EXPECT_EQ(notes_.back().subCode, kNotifyKeyRemoved);
    // The notification carries the position of the key that is gone, as the curve can no longer
    // supply it.
    EXPECT_FLOAT_EQ(notes_.back().a.x, 5.0f);
    viewer_->SelectKey(1);
    viewer_->KeyDown(SplineKey::Delete);
    EXPECT_EQ(viewer_->GetKeyCount(), 2);
    // The limit also holds for a direct call, not just for the Delete key.
    EXPECT_FALSE(viewer_->RemoveKey(0));
  }
  void readOnlyRefusesEdits() {
    show(linear({{0, 0}, {5, 5}, {10, 0}}), kSplineDefaultStyle | kSplineReadOnly);
    drag(at(key(1)), at(FPOINT{7, 2}));
    EXPECT_FLOAT_EQ(key(1).x, 5.0f);
    viewer_->DoubleClick(SplineMouse{at(FPOINT{2.5f, 2.5f}), 0});
    EXPECT_EQ(viewer_->GetKeyCount(), 3);
    // Not even the press on a key is reported.
    EXPECT_TRUE(notes_.empty());
  }
};

struct Gesture {
  const char* name;
  // A pointer to a member, so the table can name the cases and the loop can run them on the
  // fixture at hand.
  void (Gestures::*run)();
};

TEST_F(Gestures, AgainstKeysRangesAndNotifications) {
  const Gesture cases[] = {
      {"the world range is the key box times 4", &Gestures::keyBoxRange},
      {"one key gets a unit box", &Gestures::degenerateBox},
      {"a SHIFT drag keeps the value", &Gestures::shiftKeepsValue},
      {"a drag past a neighbour swaps", &Gestures::passingSwaps},
      {"Linear free keeps the order", &Gestures::linearFreeKeepsOrder},
      {"Fix 1st/last keypoints", &Gestures::fixedEnds},
      {"Fixed world clamps", &Gestures::fixedWorld},
      {"without Fixed world the range grows", &Gestures::growingWorld},
      {"a 5 x 5 rubber band zooms in by 2", &Gestures::smallBandZooms},
      {"a larger band fits its rectangle", &Gestures::bandFits},
      {"Escape restores both slopes", &Gestures::escapeRestoresSlopes},
      {"SHIFT slopes at 15 degrees", &Gestures::shiftSnapsSlopes},
      {"a double click inserts", &Gestures::doubleClickInserts},
      {"a double click on a 2D curve keeps the key order", &Gestures::bezierInsertKeepsTheOrder},
      {"Delete needs three keys", &Gestures::deleteNeedsThree},
      {"read-only refuses edits", &Gestures::readOnlyRefusesEdits},
  };
  // A failed ASSERT inside a case returns from that case only, and the loop goes on with the next;
  // the trace adds the case's name to the message.
  for (const Gesture& g : cases) {
    SCOPED_TRACE(g.name);
    // Cases read the first and last record and the number of records, so none may remain from the
    // case before.
    notes_.clear();
    (this->*g.run)();
  }
}

TEST_F(SplineViewerTest, MessagesAnswerAsTheWrappersSay) {
  EXPECT_EQ(SplineViewerGetKind(window_), -1);
  EXPECT_EQ(SplineViewerGetKeyCount(window_), -1);
  EXPECT_EQ(SplineViewerGetCurve(window_), nullptr);
  Owned step(curve::create(curve::kLinear2, 0, 0));
  // Refused with no curve set and again below with one set; the second refusal must leave the
  // linear curve in place.
  EXPECT_FALSE(SplineViewerSetCurve(window_, step.c, true));
  Owned c(linear({{0, 0}, {5, 5}}));
  ASSERT_TRUE(SplineViewerSetCurve(window_, c.c, true));
  EXPECT_FALSE(SplineViewerSetCurve(window_, step.c, true));
  EXPECT_EQ(SplineViewerGetKind(window_), static_cast<std::int32_t>(curve::kLinear));
  EXPECT_FALSE(SplineViewerRemoveKey(window_, 0));
  // The setter returns the previous resolution. The calls with 0 and 401 both lead to 20, not to
  // the value before: after 55 is set, 401 returns 55 and the getter then reads 20.
  EXPECT_EQ(SplineViewerSetResolution(window_, 0), 20);
  EXPECT_EQ(SplineViewerSetResolution(window_, 55), 20);
  EXPECT_EQ(SplineViewerSetResolution(window_, 401), 55);
  EXPECT_EQ(SplineViewerGetResolution(window_), 20);
  EXPECT_EQ(SplineViewerGetSelectedKey(window_), -1);
  // Index -1 stands for the selected key, so it gives null until a key is selected.
  EXPECT_EQ(SplineViewerGetKey(window_, -1), nullptr);
  EXPECT_TRUE(SplineViewerSelectKey(window_, 1));
  auto* key = static_cast<curve::Key*>(SplineViewerGetKey(window_, -1));
  ASSERT_NE(key, nullptr);
  EXPECT_FLOAT_EQ(key->time, 5.0f);
  // The wrapper hands out a block that the caller has to free, as with the colours further down.
  datacompile::freeBlock(key);
  EXPECT_FALSE(SplineViewerSetKeyFlag(window_, 0, 2));
  EXPECT_TRUE(SplineViewerSetKeyFlag(window_, 0, 1));
  EXPECT_EQ(SplineViewerGetKeyFlag(window_, 0), 1);
  EXPECT_FALSE(SplineViewerSetExtrapolation(window_, true, 3));
  EXPECT_TRUE(SplineViewerSetExtrapolation(window_, true, 2));
  EXPECT_EQ(SplineViewerGetExtrapolation(window_, true), 2);
  EXPECT_EQ(SplineViewerSetStyle(window_, 0x7E), kSplineDefaultStyle);
  EXPECT_EQ(SplineViewerGetBackgroundCount(window_), 0);
  // Indexes are handed out in order until the slots are full, after which the answer is -1.
  // Removing one leaves 49 curves with indexes 0 to 48, so 49 is refused.
  for (int i = 0; i < kMaxBackgroundCurves; ++i) EXPECT_EQ(SplineViewerAddBackground(window_, c.c, false), i);
  EXPECT_EQ(SplineViewerAddBackground(window_, c.c, false), -1);
  EXPECT_TRUE(SplineViewerRemoveBackground(window_, 3));
  EXPECT_FALSE(SplineViewerRemoveBackground(window_, 49));
  EXPECT_EQ(SplineViewerGetBackgroundCount(window_), 49);
  COLORREF* colours = SplineViewerGetColors(window_);
  ASSERT_NE(colours, nullptr);
  EXPECT_EQ(colours[4], 0xA00000u);
  datacompile::freeBlock(colours);
  curve::Curve* copy = SplineViewerGetCurve(window_);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->keyCount, 2u);
  curve::destroy(copy);
  // The dialog isn't a viewer and answers like a viewer without a curve.
  EXPECT_EQ(SplineViewerGetKind(dialog_), -1);
}

TEST_F(SplineViewerTest, WindowEventsReachTheModelAndNotificationsTheParent) {
  struct Parent : ui::Sink {
    bool onEvent(ui::Widget, ui::Event& e) override {
      if (e.type != ui::EventType::User || e.message != SVM_NOTIFY) return false;
      codes.push_back(reinterpret_cast<const SPLINE_NOTIFY*>(e.lParam)->code);
      return true;
    }
    std::vector<std::int32_t> codes;
  } parent;
  ui::setSink(dialog_, &parent);
  // The model goes with its window, so the pointer is cleared first. The new viewer doesn't have
  // the fixture's callback, and its notifications go to the parent's sink.
  viewer_ = nullptr;
  ui::destroy(window_);
  RECT r{0, 0, 400, 300};
  window_ = CreateSplineViewer(WS_VISIBLE, dialog_, 7, &r, 0);
  Owned c(linear({{0, 0}, {5, 5}, {10, 0}}));
  ASSERT_TRUE(SplineViewerSetCurve(window_, c.c, true));
  SPLINE_VIEWER* v = SplineViewerModel(window_);
  FPOINT s = v->toScreen(FPOINT{5, 5});
  int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
  ui::userMouse(window_, ui::EventType::ButtonDown, 0, x, y);
  ui::userMouse(window_, ui::EventType::MouseMove, 0, x + 20, y, ui::kShiftHeld);
  ui::userMouse(window_, ui::EventType::ButtonUp, 0, x + 20, y);
  // The whole list is compared: one pick at the press, one change for the single move, and nothing
  // for a release at the same place.
  EXPECT_EQ(parent.codes, (std::vector<std::int32_t>{kNotifyPicked, kNotifyChanged}));
  EXPECT_GT(static_cast<const curve::Key*>(v->curve()->keys)[1].time, 5.0f);
  // The sink is a local of this test, while the dialog lives on until TearDown, so it has to be
  // detached before the scope ends.
  ui::setSink(dialog_, nullptr);
}

}  // namespace
