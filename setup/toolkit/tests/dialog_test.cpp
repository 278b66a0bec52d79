/*
 * Tests dialogs built from templates, their layout, and the toolkit's own windows: foldable
 * groups, colour swatches and the extended message box. A probe handler stands in for an
 * application dialog and records what reaches it. Modal dialogs block their caller, so the steps a
 * user would take are queued first as a function that runs while the dialog is open. The fixture
 * brings the window system up and down around each test, so window classes and dialogs do not
 * carry over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/ui/headless.h"
#include "platform/window/messages.h"
#include "platform/ui/painter.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/color_rect.h"
#include "setup/toolkit/controls.h"
#include "setup/toolkit/dialog_handler.h"
#include "setup/toolkit/message_box_ex.h"
#include "setup/toolkit/static_ex.h"
#include "setup/toolkit/tests/every_control.h"
#include "setup/toolkit/window_helpers.h"

namespace {

using namespace wcc;
namespace ui = platform::ui;
namespace headless = platform::ui::headless;

class Toolkit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(headless::start());
    ASSERT_TRUE(InitWindowsSystem());
    headless::clearAnswers();
  }
  void TearDown() override {
    // Checked before the shutdown, while the queue still shows whether each answer was used.
    EXPECT_EQ(headless::pendingAnswers(), 0);
    ShutdownWindowsSystem();
  }
};

// Records the commands and keys it is given.
class Probe : public DIALOG_HANDLER {
 public:
  // OK and Cancel end the dialog with their own number, which is then the answer of DoModal. Other
  // commands are only recorded.
  bool OnCommand(int id, Code code, WindowHandle control) override {
    commands.push_back(id);
    lastCode = code;
    lastControl = control;
    if (id == IDOK || id == IDCANCEL) EndDialog(id);
    return true;
  }
  // Answers false, so the key goes on to its usual handling; Escape can still turn into a cancel
  // after being recorded.
  bool OnKeyDown(std::uint32_t key, const KEY_INFO&) override {
    keys.push_back(key);
    return false;
  }
  bool OnKeyUp(std::uint32_t key, int, int, bool) override {
    ups.push_back(key);
    return false;
  }
  std::vector<int> commands;
  std::vector<std::uint32_t> keys, ups;
  // Starts at a code that a click does not send, so a later Clicked must come from a real command.
  Code lastCode = Code::DeltaPos;
  WindowHandle lastControl = 0;
};


// The click on control 10 ticks it and is also reported, so the commands read 10 and then IDOK.
// After the run the handler has no window, and a second DoModal without a new template answers -1.
TEST_F(Toolkit, TemplatedDialogRunsAndAClickReachesOnCommand) {
  Probe d;
  addEveryControl(d, 0);
  // Has to be queued before DoModal, which does not return until the dialog has ended.
  headless::queueModal([&](WindowHandle w) {
    EXPECT_EQ(ui::children(w).size(), 14u);
    EXPECT_EQ(ui::kindOf(ui::findChild(w, 16)), ui::Kind::ListView);
    EXPECT_EQ(ui::kindOf(ui::findChild(w, 19)), ui::Kind::Container);
    // 200 x 160 dialog units on a 6 x 13 font.
    EXPECT_EQ(ui::rect(w).width(), 300);
    // Horizontal units are quarters of the font's width and vertical ones eighths of its height:
    // 200 * 6 / 4 is 300 and 160 * 13 / 8 is 260.
    EXPECT_EQ(ui::rect(w).height(), 260);
    ui::userClick(ui::findChild(w, 10));
    EXPECT_TRUE(ButtonGetCheck(w, 10));
    ui::userClick(ui::findChild(w, IDOK));
  });
  EXPECT_EQ(d.DoModal(0), IDOK);
  EXPECT_EQ(d.commands, (std::vector<int>{10, IDOK}));
  EXPECT_EQ(d.lastCode, Code::Clicked);
  EXPECT_EQ(d.Window(), 0u);
  EXPECT_EQ(d.DoModal(0), -1);
}

TEST_F(Toolkit, KeysReachOnlyTheirOperation) {
  Probe d;
  d.BeginTemplate(WS_POPUP, nullptr, POSITION{0, 0, 100, 50}, 0);
  EXPECT_FALSE(d.FinishTemplate() == nullptr);
  // The handler already has a template, so a second one is refused.
  EXPECT_FALSE(d.BeginTemplate(WS_POPUP, "again", POSITION{}, 0));
  Probe e;
  e.BeginTemplate(WS_POPUP, nullptr, POSITION{0, 0, 100, 50}, 0);
  // A null title becomes an empty string.
  EXPECT_EQ(e.FinishTemplate()->title, "");
  Probe f;
  f.BeginTemplate(WS_POPUP | WS_VISIBLE, "modeless", POSITION{0, 0, 100, 50}, 0);
  WindowHandle w = f.Create(0);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(ui::isVisible(w));
  // A key press reaches OnKeyDown and a release OnKeyUp, and neither reaches the other.
  ui::userKey(w, 'A', true);
  EXPECT_EQ(f.keys, (std::vector<std::uint32_t>{'A'}));
  EXPECT_TRUE(f.ups.empty());
  ui::userKey(w, 'A', false);
  EXPECT_EQ(f.ups, (std::vector<std::uint32_t>{'A'}));
  EXPECT_EQ(f.keys.size(), 1u);
  // Escape and closing cancel, as a dialog manager does.
  ui::userKey(w, platform::window::VK_ESCAPE, true);
  EXPECT_EQ(f.commands.back(), IDCANCEL);
}

// Keeps where a context menu was asked for.
class MenuProbe : public WINDOW {
 public:
  void OnContextMenu(WindowHandle window, int x, int y) override {
    from = window;
    at = POINT{x, y};
  }
  WindowHandle from = 0;
  POINT at;
};

// A request from the keyboard carries -1 for both coordinates. The window's own top left corner,
// (30, 40), takes their place, while real coordinates go through unchanged.
TEST_F(Toolkit, AKeyboardContextMenuOpensAtTheWindowsCorner) {
  ui::CreateSpec spec;
  spec.kind = ui::Kind::Dialog;
  spec.rect = ui::Rect{30, 40, 130, 140};
  MenuProbe probe;
  WindowHandle w = ui::create(spec);
  probe.Attach(w);
  ui::Event e;
  e.type = ui::EventType::ContextMenu;
  e.source = w;
  e.x = e.y = -1;
  EXPECT_TRUE(ui::send(w, e));
  EXPECT_EQ(probe.from, w);
  EXPECT_EQ(probe.at, (POINT{30, 40}));
  e.x = 7;
  e.y = 9;
  ui::send(w, e);
  EXPECT_EQ(probe.at, (POINT{7, 9}));
  POINT p{1, 2};
  // With the packed value -1 the point keeps what the caller put there, so it can be set to a
  // default beforehand.
  EXPECT_TRUE(GetContextMenuPoint(w, -1, &p));
  EXPECT_EQ(p, (POINT{1, 2}));
  // The low word is x and the high word is y, both signed: 0x0005 is 5 and 0xFFFE is -2.
  EXPECT_TRUE(GetContextMenuPoint(0, static_cast<std::int32_t>(0xFFFE0005u), &p));
  EXPECT_EQ(p, (POINT{5, -2}));
}

TEST_F(Toolkit, ResourceTemplatesShowByNumber) {
  DIALOG_TEMPLATE t;
  t.position = POSITION{0, 0, 50, 20};
  t.items.push_back(DIALOG_ITEM{kButtonClass, WS_CHILD | WS_VISIBLE, 0, POSITION{0, 0, 20, 10}, IDOK, "OK"});
  RegisterDialogResource(31, t);
  Probe d;
  headless::queueModal([](WindowHandle w) { ui::userClick(ui::findChild(w, IDOK)); });
  EXPECT_EQ(DoModalFromResource(&d, 0, 31), IDOK);
  // Nothing is registered under 32, so no dialog opens and the answer is -1.
  EXPECT_EQ(DoModalFromResource(&d, 0, 32), -1);
  // The registration is not tied to the dialog, so the test takes back what it put in.
  UnregisterDialogResource(31);
}

TEST_F(Toolkit, LayoutScrollsVisibleChildrenAndTheWheel) {
  Probe d;
  d.BeginTemplate(WS_POPUP, "scroll", POSITION{0, 0, 100, 50}, 0);
  d.AddItem(WS_VISIBLE, 0, POSITION{0, 0, 40, 16}, 1, kButtonClass, "top");
  d.AddItem(WS_VISIBLE, 0, POSITION{0, 300, 40, 16}, 2, kButtonClass, "bottom");
  d.AddItem(0, 0, POSITION{0, 900, 40, 16}, 3, kButtonClass, "hidden");
  WindowHandle w = d.Create(0);
  ASSERT_NE(w, 0u);
  d.InitScrolling(true, false, false, true);
  ui::ScrollInfo s;
  ASSERT_TRUE(ui::scrollInfo(w, ui::Bar::Vertical, s));
  // The hidden child at 900 units does not widen the range.
  EXPECT_EQ(s.max, ui::rect(ui::findChild(w, 2)).bottom - 1);
  // Turning the wheel by -120 scrolls down 120, and the children move up by as much.
  ui::userWheel(w, -120);
  ASSERT_TRUE(ui::scrollInfo(w, ui::Bar::Vertical, s));
  EXPECT_EQ(s.pos, 120);
  EXPECT_EQ(ui::rect(ui::findChild(w, 1)).top, -120);
  // A request from a scroll-bar control moves nothing.
  ui::Event e;
  e.type = ui::EventType::VScroll;
  e.request = SB_LINEDOWN;
  e.source = ui::findChild(w, 1);
  ui::send(w, e);
  ASSERT_TRUE(ui::scrollInfo(w, ui::Bar::Vertical, s));
  EXPECT_EQ(s.pos, 120);
  // The content position is the place before scrolling, so it is still 0 while the child itself
  // stands at -120.
  EXPECT_EQ(d.Layout().ContentPosition(ui::findChild(w, 1)).y, 0);
}

// An anchor ties an edge of a child to an edge of the dialog. With both its sides tied to the
// right and to the bottom, the first child moves as a whole. The second has only its right side
// tied, so it grows wider instead.
TEST_F(Toolkit, AnchorsFollowTheFarEdges) {
  Probe d;
  d.BeginTemplate(WS_POPUP, "anchors", POSITION{0, 0, 100, 80}, 0);
  d.AddItem(WS_VISIBLE, 0, POSITION{60, 60, 30, 10}, 1, kButtonClass, "moves");
  d.AddItem(WS_VISIBLE, 0, POSITION{10, 10, 50, 10}, 2, kEditClass, "stretches");
  WindowHandle w = d.Create(0);
  WindowHandle moving = ui::findChild(w, 1), stretching = ui::findChild(w, 2);
  ui::Rect m0 = ui::rect(moving), s0 = ui::rect(stretching);
  // An anchor needs both a window and at least one edge.
  EXPECT_FALSE(d.AddAnchor(0, 3));
  EXPECT_FALSE(d.AddAnchor(moving, 0));
  EXPECT_TRUE(d.AddAnchor(moving, DIALOG_LAYOUT::kLeftToRight | DIALOG_LAYOUT::kRightToRight |
                                      DIALOG_LAYOUT::kTopToBottom | DIALOG_LAYOUT::kBottomToBottom));
  EXPECT_TRUE(d.AddAnchor(stretching, DIALOG_LAYOUT::kRightToRight));
  ui::Rect r = ui::rect(w);
  // Being minimised is no real change of size, so the anchored children must stay where they are.
  ui::userResize(w, r.width() + 40, r.height() + 20, ui::kMinimized);
  EXPECT_EQ(ui::rect(moving), m0);
  ui::userResize(w, r.width() + 40, r.height() + 20, ui::kRestored);
  EXPECT_EQ(ui::rect(moving), (ui::Rect{m0.left + 40, m0.top + 20, m0.right + 40, m0.bottom + 20}));
  EXPECT_EQ(ui::rect(stretching), (ui::Rect{s0.left, s0.top, s0.right + 40, s0.bottom}));
  // Resized from outside: it keeps its new width and stays anchored right.
  ui::Rect now = ui::rect(stretching);
  ui::move(stretching, ui::Rect{now.left, now.top, now.left + 20, now.bottom}, false);
  ui::userResize(w, r.width() + 50, r.height() + 20, ui::kRestored);
  // The dialog went from 40 to 50 wider than at first, which adds 10 to the width of 20 set from
  // outside. The right edge follows the dialog from where it was before that change, so the left
  // edge gives way.
  EXPECT_EQ(ui::rect(stretching).width(), 20 + 10);
  EXPECT_EQ(ui::rect(stretching).right, now.right + 10);
  // More anchors than the layout can hold; those past the limit are dropped and the list stays at
  // its maximum.
  for (int i = 0; i < 1100; ++i) d.AddAnchor(moving, 1);
  EXPECT_EQ(static_cast<int>(d.Layout().Anchors().size()), DIALOG_LAYOUT::kMaxAnchors);
}

// Three groups stand below one another and are linked by next. Folding the first from 200 to 20
// moves the others up by 180, from 200 to 20 and from 260 to 80, and unfolding brings them back.
TEST_F(Toolkit, FoldingAGroupMovesTheChain) {
  Probe d;
  d.BeginTemplate(WS_POPUP, "groups", POSITION{0, 0, 200, 400}, 0);
  WindowHandle w = d.Create(0);
  RECT r{0, 0, 200, 200};
  WindowHandle group = CreateStaticEx(WS_VISIBLE, w, 50, &r, 0);
  RECT below{0, 200, 200, 260};
  WindowHandle next = CreateStaticEx(WS_VISIBLE, w, 51, &below, 0);
  RECT last{0, 260, 200, 300};
  WindowHandle third = CreateStaticEx(WS_VISIBLE, w, 52, &last, 0);
  ASSERT_TRUE(StaticExSetNext(w, 50, 51));
  ASSERT_TRUE(StaticExSetNext(next, third));
  RECT inside{5, 30, 60, 50};
  WindowHandle button = CreateButton(WS_VISIBLE, inside, group, 60, "in");
  WindowHandle label = CreateStatic(WS_VISIBLE, RECT{5, 60, 60, 70}, group, 61);
  WindowHandle unnumbered = CreateEdit(WS_VISIBLE, RECT{5, 80, 60, 90}, group, -1, 0, 0);
  // Before a collapsed height, folding changes nothing visible.
  EXPECT_FALSE(StaticExIsCollapsed(group));
  EXPECT_TRUE(StaticExCollapse(group));
  EXPECT_EQ(ui::rect(next).top, 200);
  EXPECT_TRUE(StaticExExpand(group));
  // The group is open already, and asking for the state it has answers false.
  EXPECT_FALSE(StaticExExpand(group));
  // Setting the collapsed height also folds the group at once.
  EXPECT_TRUE(StaticExSetCollapsedHeight(group, 20));
  EXPECT_TRUE(StaticExIsCollapsed(group));
  EXPECT_EQ(ui::rect(group).height(), 20);
  EXPECT_EQ(ui::rect(next).top, 20);
  EXPECT_EQ(ui::rect(third).top, 80);
  EXPECT_FALSE(ui::isEnabled(button));
  // Folding disables the button, but leaves alone the static label and the edit whose number is
  // -1.
  EXPECT_TRUE(ui::isEnabled(label));
  EXPECT_TRUE(ui::isEnabled(unnumbered));
  EXPECT_TRUE(StaticExExpand(group));
  EXPECT_EQ(ui::rect(next).top, 200);
  EXPECT_EQ(ui::rect(third).top, 260);
  EXPECT_TRUE(ui::isEnabled(button));
  // A click inside the group reaches the dialog with the button as source.
  ui::userClick(button);
  EXPECT_EQ(d.commands.back(), 60);
  EXPECT_EQ(d.lastControl, button);
  // Space toggles; a click on the caption outside the box does not.
  ui::setFocus(group);
  // The group toggles when the key is released, so a release is enough here.
  ui::userKey(group, platform::window::VK_SPACE, false);
  EXPECT_TRUE(StaticExIsCollapsed(group));
  // The position of the box is worked out while painting, so the group has to be drawn before the
  // clicks can aim at it.
  ui::renderToImage(group);
  const STATICEX_DATA* data = StaticExData(group);
  ASSERT_NE(data, nullptr);
  ui::userMouse(group, ui::EventType::ButtonUp, 0, data->box.right + 20, data->box.top + 1);
  EXPECT_TRUE(StaticExIsCollapsed(group));
  // The lower right corner still belongs to the box, because the hit test includes both ends.
  ui::userMouse(group, ui::EventType::ButtonUp, 0, data->box.right, data->box.bottom);
  EXPECT_FALSE(StaticExIsCollapsed(group));
}

// Setting a colour answers the one before it, which is white on a new swatch. It sets the gradient
// colour as well, so the next call answers red as the old gradient colour.
TEST_F(Toolkit, SwatchPaintsItsGradientColumns) {
  Probe d;
  d.BeginTemplate(WS_POPUP, "swatch", POSITION{0, 0, 200, 100}, 0);
  WindowHandle w = d.Create(0);
  RECT r{0, 0, 101, 10};
  WindowHandle swatch = CreateColorRect(WS_VISIBLE, w, 70, &r);
  EXPECT_EQ(ColorRectSetColor(swatch, rgb(255, 0, 0)), 0xFFFFFFu);
  EXPECT_EQ(ColorRectSetGradientColor(swatch, rgb(0, 0, 255)), rgb(255, 0, 0));
  ui::Image image = ui::renderToImage(swatch);
  ASSERT_EQ(image.width, 101);
  EXPECT_EQ(image.at(0, 5), (ui::Colour{255, 0, 0}));
  for (int x = 0; x < image.width; x += 10) {
    ui::Colour want = toColour(GradientColumn(rgb(255, 0, 0), rgb(0, 0, 255), 0, 101, x));
    EXPECT_EQ(image.at(x, 0), want) << x;
  }
  // The last of 101 columns lies 100/101 of the way along, and 255 * 100 / 101 is about 252, so
  // pure blue is not reached.
  EXPECT_NEAR(image.at(100, 0).b, 252, 2);
  // Setting the colour alone removes the gradient.
  ColorRectSetColor(swatch, rgb(0, 128, 0));
  COLORREF g = 0;
  ASSERT_TRUE(ColorRectGetGradientColor(swatch, &g));
  EXPECT_EQ(g, rgb(0, 128, 0));
  image = ui::renderToImage(swatch);
  EXPECT_EQ(image.at(100, 0), (ui::Colour{0, 128, 0}));
  EXPECT_FALSE(ColorRectGetColor(swatch, nullptr));
  // The dialog has no control 99, and the answer for a missing swatch is 0.
  EXPECT_EQ(ColorRectSetColor(w, 99, 0), 0u);
}

// The second button is the default, by the shift of 1 from the first one's flag, and the time runs
// out after 2.5 seconds. At 2499 ms the box is still open, and one more closes it as if that
// button had been pressed.
TEST_F(Toolkit, ExtendedBoxTimesOutWithItsDefault) {
  MESSAGE_BOX_EX box;
  box.Reset(MESSAGE_BOX_EX::kIconWarning | (MESSAGE_BOX_EX::kDefaultCustom0 << 1));
  box.SetButton(0, "First");
  box.SetButton(1, "Second");
  box.SetCheck(2, "Remember");
  box.SetCheckState(2, true);
  box.SetTimeout(2.5f);
  headless::queueModal([](WindowHandle w) {
    EXPECT_TRUE(ButtonGetCheck(w, MessageBoxExCheckId(2)));
    ui::userClick(ui::findChild(w, MessageBoxExCheckId(2)));
    headless::advance(2499);
    EXPECT_TRUE(ui::inModal(w));
    headless::advance(1);
  });
  EXPECT_EQ(MessageBoxEx(0, "Overwrite?", 0xFF, box), MessageBoxExButtonId(1));
  // The box started with the tick set and the click took it away; the new state is written back to
  // the caller's object.
  EXPECT_FALSE(box.checkState[2]);
  // A negative timeout means none: after 100000 ms the box is still open and waits for a click.
  // The rest of the settings carry over from the first run.
  box.SetTimeout(-1.0f);
  headless::queueModal([](WindowHandle w) {
    headless::advance(100000);
    EXPECT_TRUE(ui::inModal(w));
    ui::userClick(ui::findChild(w, MessageBoxExButtonId(0)));
  });
  EXPECT_EQ(MessageBoxEx(0, "Again?", 0xFF, box), MessageBoxExButtonId(0));
}

}  // namespace
