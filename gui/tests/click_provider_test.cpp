// The click provider over an offscreen SDL main window: hovers become
// focus-in signals, left presses clicks at the game's event hub.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/ornp/hdl_wnd_message.h"
#include "gui/tests/game_widgets_fixture.h"
#include "gui/widget/game/widget_click_provider.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"
#include "platform/window/window.h"

namespace {

using namespace widget::gui;
using gamewidgetstest::GameWidgetsTest;

// The click provider over an offscreen main window of 320 x 180 pixels.
class ClickProviderTest : public GameWidgetsTest {
 protected:
  static constexpr int kWidth = 320, kHeight = 180;
  void SetUp() override {
    GameWidgetsTest::SetUp();
    // SDL reads this variable when its video subsystem starts, so it has to be set before the
    // window is created.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::window::createMainWindow("click test", kWidth, kHeight)) << platform::window::errorText();
    // The root has no extent of its own, so only its children are hit.
    // A button in the root's right half, whose child sits in the button's lower half.
    button_ = add(&root_, "QPushButton", "Play");
    // The button covers x 0.5 to 1 and y 0 to 1 of the window. The child's 0 to 0.5 and 0.5 to 1
    // count from the button's corner, which puts it at x 0.5 to 1 and y 0.5 to 1 on screen.
    button_->geometry = {640, 0, 640, 720, 0.5f, 0.0f, 1.0f, 1.0f, 0.5f, 1.0f, 0};
    inner_ = add(button_, "QLabel", "Inner");
    inner_->geometry = {0, 360, 640, 360, 0.0f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0};
    ASSERT_NE(build(), nullptr);
    provider_ = std::make_unique<game::WidgetClickProvider>();
  }
  void TearDown() override {
    // The provider goes first, while the widgets and the window it works with still exist.
    provider_.reset();
    GameWidgetsTest::TearDown();
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }
  // Packs a position as the window message carries it, x in the low 16 bits and y in the next 16,
  // so (-32, 90) becomes 0x005AFFE0. The masks keep a negative x from spilling into y's bits. The
  // return value is the dispatch's verdict; the handler's result is dropped.
  std::int32_t send(std::uint32_t message, int x, int y) {
    const std::int64_t lParam = (static_cast<std::int64_t>(y) & 0xFFFF) << 16 | (static_cast<std::int64_t>(x) & 0xFFFF);
    ornp::WindowResult result = 0;
    return ornp::getWndMessageCollection()->Dispatch({platform::window::mainWindow(), message, 0, lParam}, &result);
  }

  std::unique_ptr<game::WidgetClickProvider> provider_;
  WidgetProto* button_ = nullptr;
  WidgetProto* inner_ = nullptr;
};

TEST_F(ClickProviderTest, AMoveInsideAWidgetSendsItsFocusInOnce) {
  // 240 / 320 = 0.75 and 40 / 180 = 0.22, a point in the button but above its child. The provider
  // watches moves without claiming them.
  EXPECT_EQ(send(platform::window::WM_MOUSEMOVE, 240, 40), ornp::kWndNotHandled);
  send(platform::window::WM_MOUSEMOVE, 250, 50);
  std::vector<WidgetSignalRecord> focus = pending(wstFocusIn);
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_STREQ(focus[0].sender, "Menu\\Play");
  EXPECT_STREQ(focus[0].receiver, "");
  EXPECT_TRUE(child("Play")->mouseOver);
  // Out and in again: once more.
  send(platform::window::WM_MOUSEMOVE, 40, 40);
  EXPECT_FALSE(child("Play")->mouseOver);
  send(platform::window::WM_MOUSEMOVE, 240, 40);
  // pending leaves the queue as it is, so the first signal is counted again here.
  EXPECT_EQ(pending(wstFocusIn).size(), 2u);
}

TEST_F(ClickProviderTest, AChildIsTestedFirstInItsParentsOffset) {
  // (0.875, 0.75): inside the button and, offset by the button's corner, inside its child.
  send(platform::window::WM_MOUSEMOVE, 280, 135);
  std::vector<WidgetSignalRecord> focus = pending(wstFocusIn);
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_STREQ(focus[0].sender, "Menu\\Inner");
  EXPECT_STREQ(focus[1].sender, "Menu\\Play");
  // Edges are outside.
  provider_.reset();
  // A fresh provider carries no last position, but the hover flags live in the widgets and have to
  // be cleared by hand.
  provider_ = std::make_unique<game::WidgetClickProvider>();
  child("Play")->mouseOver = false;
  child("Inner")->mouseOver = false;
  // 160 / 320 = 0.5, exactly the button's left edge.
  send(platform::window::WM_MOUSEMOVE, 160, 40);
  EXPECT_FALSE(child("Play")->mouseOver);
}

TEST_F(ClickProviderTest, APressCallsTheHubWithAClickOfTheWidget) {
  send(platform::window::WM_LBUTTONDOWN, 240, 40);
  send(platform::window::WM_LBUTTONDOWN, 240, 40);
  send(platform::window::WM_LBUTTONUP, 240, 40);
  send(platform::window::WM_RBUTTONDOWN, 240, 40);
  const guitest::SignalEvent click{wstClicked, "Menu\\Play", "", "0"};
  // Two presses give two clicks, with no merging; the release and the right button add none.
  EXPECT_EQ(hub.events, (std::vector<guitest::SignalEvent>{click, click}));
  EXPECT_TRUE(pending(wstFocusIn).empty());
  // A press outside every widget reaches nobody.
  hub.events.clear();
  send(platform::window::WM_LBUTTONDOWN, 40, 40);
  EXPECT_TRUE(hub.events.empty());
}

TEST_F(ClickProviderTest, HiddenWidgetsAndTheirChildrenAreSkipped) {
  child("Play")->setVisible(false);
  // The point lies in both widgets. The child itself was not hidden, but its parent's state rules
  // it out.
  send(platform::window::WM_LBUTTONDOWN, 280, 135);
  EXPECT_TRUE(hub.events.empty());
}

TEST_F(ClickProviderTest, TheClientSizeIsStoredOnceAndCoordinatesAreSigned) {
  EXPECT_EQ(provider_->clientWidth(), 0u);
  send(platform::window::WM_MOUSEMOVE, 160, 90);
  EXPECT_EQ(provider_->clientWidth(), static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(provider_->clientHeight(), static_cast<std::uint32_t>(kHeight));
  EXPECT_FLOAT_EQ(provider_->lastX(), 0.5f);
  EXPECT_FLOAT_EQ(provider_->lastY(), 0.5f);
  platform::window::resizeMainWindow(640, 360);
  // The stored width stays 320 after the resize, so -32 / 320 = -0.1; against the new 640 it would
  // be -0.05.
  send(platform::window::WM_MOUSEMOVE, -32, 90);
  EXPECT_EQ(provider_->clientWidth(), static_cast<std::uint32_t>(kWidth));
  EXPECT_FLOAT_EQ(provider_->lastX(), -0.1f);
  // Other messages are not read at all.
  send(platform::window::WM_KEYDOWN, 0, 0);
  // Position (0, 0) would have given 0 here had the message been read.
  EXPECT_FLOAT_EQ(provider_->lastX(), -0.1f);
}

TEST(ClickProviderWithoutWindow, IgnoresMessagesItCannotNormalise) {
  ASSERT_TRUE(ornp::createWndMessageCollection());
  {
    // The inner scope ends the provider before the message collection is destroyed.
    game::WidgetClickProvider provider;
    ornp::WindowResult result = 0;
    // With no window there is no client size to divide (16, 16) by, so size and position keep
    // their zeros.
    EXPECT_EQ(ornp::getWndMessageCollection()->Dispatch({0, platform::window::WM_MOUSEMOVE, 0, 0x00100010}, &result),
              ornp::kWndNotHandled);
    EXPECT_EQ(provider.clientWidth(), 0u);
    EXPECT_FLOAT_EQ(provider.lastX(), 0.0f);
  }
  ornp::destroyWndMessageCollection();
}

}  // namespace
