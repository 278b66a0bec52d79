/*
 * Checks the input queue, a ring of kCapacity events that drops its oldest when full, and the
 * window message route, which leaves that ring empty. The fixture creates the message collection
 * before WidgetInput and destroys the two in reverse order, so each test starts from a fresh,
 * empty ring.
 */
#include "gui/widget/widget_input.h"

#include <gtest/gtest.h>

#include "app/ornp/hdl_wnd_message.h"

namespace {

using widget::gui::WidgetInput;
using widget::gui::WidgetInputEvent;

class WidgetInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ornp::createWndMessageCollection());
    ASSERT_TRUE(WidgetInput::create());
  }
  void TearDown() override {
    WidgetInput::destroy();
    ornp::destroyWndMessageCollection();
  }
  static WidgetInputEvent click(int i) { return {WidgetInputEvent::kClick, 0, i, -i}; }
};

TEST_F(WidgetInputTest, TheRingKeepsTheNewest256) {
  WidgetInput* input = WidgetInput::get();
  EXPECT_EQ(input->count(), 0u);
  for (int i = 0; i < 300; ++i) input->push(click(i));
  EXPECT_TRUE(input->isFull());
  ASSERT_EQ(input->count(), WidgetInput::kCapacity);
  for (std::uint32_t i = 0; i < input->count(); ++i) {
    // 300 pushes into 256 places drop the first 44, so index 0 holds click 44 and index 255 holds
    // click 299.
    EXPECT_EQ(input->at(i).x, static_cast<int>(i) + 44);
    EXPECT_EQ(input->at(i).y, -(static_cast<int>(i) + 44));
  }
  input->popFront();
  EXPECT_FALSE(input->isFull());
  EXPECT_EQ(input->at(0).x, 45);
  input->clear();
  EXPECT_EQ(input->count(), 0u);
  // Popping an empty ring must leave the count at zero.
  input->popFront();
  EXPECT_EQ(input->count(), 0u);
  input->push({WidgetInputEvent::kChar, WidgetInputEvent::kConsoleKey, 0, 0});
  EXPECT_EQ(input->at(0).character, 0x60);
}

TEST_F(WidgetInputTest, WindowMessagesQueueNothing) {
  platform::window::Message msg{};
  ornp::WindowResult result = 0;
  EXPECT_EQ(ornp::getWndMessageCollection()->Dispatch(msg, &result), ornp::kWndNotHandled);
  EXPECT_EQ(WidgetInput::get()->count(), 0u);
  EXPECT_EQ(WidgetInput::get()->GetCollection(), ornp::getWndMessageCollection());
}

}  // namespace
