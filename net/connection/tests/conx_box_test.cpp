/*
 * Drives the message box through show, setProgress, hide and timer ticks, and checks what is left
 * on screen and how often the cancel callback runs. Progress and hiding take effect at once on the
 * test's own thread, whereas a held cancel control is noticed when a frame is ticked.
 */
#include <gtest/gtest.h>

#include "gfx/ornd/rect.h"
#include "gfx/ornd/text.h"
#include "net/connection/tests/conx_box_fixture.h"

namespace net::conx::testing {
namespace {

// Without a box the answer is -1, which cannot pass for a bar's edge, as the expected edges run
// from 0 to 1.
float edge() {
  MsgBox* box = getGraphicalUI()->getBox();
  return box ? box->getBar()->second.x : -1.0f;
}

TEST_F(ConxBoxTest, ShowPutsTheTextAndTheBarOnScreenAndHideTakesThemOff) {
  ui().show(countCancel);
  ASSERT_NE(ui().getBox(), nullptr);
  EXPECT_EQ(onScreen(), 2u);
  MsgBox* box = ui().getBox();
  EXPECT_EQ(box->getText()->color, MsgBox::kColor);
  EXPECT_EQ(box->getBar()->color, MsgBox::kColor);
  EXPECT_EQ(box->getBar()->solid, 1);
  EXPECT_FLOAT_EQ(box->getBar()->first.y, 0.8f);
  EXPECT_FLOAT_EQ(box->getBar()->second.y, 0.9f);
  EXPECT_FLOAT_EQ(edge(), 0.0f);
  ui().hide();
  EXPECT_EQ(ui().getBox(), nullptr);
  EXPECT_EQ(onScreen(), 0u);
  ui().hide();
  EXPECT_EQ(onScreen(), 0u);
}

TEST_F(ConxBoxTest, ProgressMovesTheBarsRightEdge) {
  struct Case {
    std::int32_t state, count;
    float edge;
  };
  // 3 of 6 gives 0.5, and a state of -1 gives 0 rather than a negative edge.
  const Case cases[] = {{3, 6, 0.5f}, {6, 6, 1.0f}, {0, 6, 0.0f}, {-1, 6, 0.0f}};
  ui().show(countCancel);
  for (const Case& c : cases) {
    ui().setProgress(c.state, c.count);
    EXPECT_FLOAT_EQ(edge(), c.edge) << c.state << "/" << c.count;
    EXPECT_FLOAT_EQ(GraphicalUI::edgeFor(c.state, c.count), c.edge);
  }
}

TEST_F(ConxBoxTest, ProgressWithoutABoxCreatesNothing) {
  ui().setProgress(3, 6);
  EXPECT_EQ(ui().getBox(), nullptr);
  EXPECT_EQ(onScreen(), 0u);
  // The earlier 3 of 6 is not kept: the new bar starts at 0, not 0.5.
  ui().show(countCancel);
  EXPECT_FLOAT_EQ(edge(), 0.0f);
}

TEST_F(ConxBoxTest, ASecondShowKeepsTheFirstBoxAndCallback) {
  static int second = 0;
  second = 0;
  ui().show(countCancel);
  MsgBox* first = ui().getBox();
  ui().show([] { ++second; });
  EXPECT_EQ(ui().getBox(), first);
  EXPECT_EQ(onScreen(), 2u);
  keyboard->set(MsgBox::kKeyboardCancel, 1.0f);
  tick();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(second, 0);
}

TEST_F(ConxBoxTest, AHeldCancelControlCancelsOnTheFirstFrame) {
  struct Case {
    bool keyboard;
    std::int32_t channel;
    float level;
    bool cancels;
  };
  // A joystick level of 0.5 cancels and 0.1 does not; the last two rows use another channel, and
  // the keyboard's channel number on the joystick.
  const Case cases[] = {
      {true, MsgBox::kKeyboardCancel, 1.0f, true},  {false, MsgBox::kJoystickCancel, 0.5f, true},
      {false, MsgBox::kJoystickCancel, 0.1f, false}, {true, 2, 1.0f, false},
      {false, MsgBox::kKeyboardCancel, 1.0f, false},
  };
  for (const Case& c : cases) {
    keyboard->reset();
    joystick->reset();
    cancels = 0;
    ui().show(countCancel);
    (c.keyboard ? keyboard : joystick)->set(c.channel, c.level);
    tick();
    EXPECT_EQ(cancels, c.cancels ? 1 : 0) << c.keyboard << " " << c.channel << " " << c.level;
    EXPECT_EQ(ui().getBox() == nullptr, c.cancels);
    // The control is still held, but the box has gone, so the count must not rise again.
    tick();
    EXPECT_EQ(cancels, c.cancels ? 1 : 0);
    // Needed after the rows that do not cancel, as the next show would keep the old box.
    ui().hide();
  }
}

TEST_F(ConxBoxTest, DevicesWithTooFewChannelsAreSkipped) {
  auto* shortKeyboard = new inp::testing::TestDevice(inp::kKeyboard, 1);
  auto* shortJoystick = new inp::testing::TestDevice(inp::kJoystick, 52);
  ASSERT_TRUE(inp::InputSystem::getDeviceManager()->addDevice(shortKeyboard));
  ASSERT_TRUE(inp::InputSystem::getDeviceManager()->addDevice(shortJoystick));
  // The last channel of each short device is at full level and must not be taken for the cancel
  // control.
  shortKeyboard->set(0, 1.0f);
  shortJoystick->set(51, 1.0f);
  ui().show(countCancel);
  tick();
  EXPECT_EQ(cancels, 0);
  EXPECT_NE(ui().getBox(), nullptr);
}

}  // namespace
}  // namespace net::conx::testing
