// widget.gui's text functions over the menu's text widget and the one-key
// table ("hud.lap" is "Lap %1% of %2%"), and the wide texts scripts hold.
#include <string>

#include "bindings/tests/widget_fixture.h"
#include "bindings/widgets/wide_text.h"
#include "gui/widget/text_widget.h"

namespace bindingtest {
namespace {

class WidgetTextTest : public WidgetBindingTest {
 protected:
  void SetUp() override {
    WidgetBindingTest::SetUp();
    ASSERT_TRUE(run("TITLE = MENU:getChildByName('Title') PANEL = MENU:getChildByName('Panel')"));
  }
  std::u16string shown() { return child("Title")->getAsTextWidget()->getWideText(); }
  void setWide(const char* global, const char16_t* text) {
    bindings::widgets::pushWideText(L(), text);
    lua_setglobal(L(), global);
  }
};

TEST_F(WidgetTextTest, OnlyTheGivenParametersAreSubstituted) {
  ASSERT_TRUE(run("widget.gui.setTextWithParams(TITLE, 'hud.lap', 'one', 'two', nil, nil, 'five', nil, nil, nil, nil, nil)"));
  EXPECT_EQ(shown(), u"Lap one of two");
  // Parameter 1 left out: its marker has nothing, so the text formats to
  // nothing, which blanks the stored text and leaves the shown one.
  ASSERT_TRUE(run("widget.gui.setTextWithParams(TITLE, 'hud.lap', nil, 'two', nil, nil, 'five', nil, nil, nil, nil, nil)"));
  EXPECT_EQ(shown(), u"");
  EXPECT_EQ(eval("widget.gui.Widget.getAsTextWidget(TITLE):getCurrentText()"), "Lap one of two");
  ASSERT_TRUE(run("widget.gui.setTextWithParams(TITLE, 'hud.lap', 'hud.lap', 2, nil, nil, nil, nil, nil, nil, nil, nil)"));
  EXPECT_EQ(shown(), u"Lap Lap %1% of %2% of 2");
}

TEST_F(WidgetTextTest, NullsAndOtherWidgetsAreLeftAlone) {
  ASSERT_TRUE(run("widget.gui.setTextWithParams(TITLE, 'hud.lap', 'one', 'two', nil, nil, nil, nil, nil, nil, nil, nil)"));
  const std::u16string before = shown();
  ASSERT_TRUE(run("widget.gui.setTextWithParams(TITLE, nil, 'x', nil, nil, nil, nil, nil, nil, nil, nil, nil)"
                  " widget.gui.setTextWithParams(nil, 'hud.lap', 'x', nil, nil, nil, nil, nil, nil, nil, nil, nil)"
                  " widget.gui.setWText(TITLE, nil) widget.gui.setWText(nil, nil)"
                  " widget.gui.setWText2Params(TITLE, nil, 'x', nil)"));
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(before, u"Lap one of two");
  // Too few arguments are read from the top like the rest, nil where none was
  // given: also at the bottom of a coroutine, below which lies no stack.
  EXPECT_EQ(failure("coroutine.wrap(function() widget.gui.setTextWithParams() end)()"
                    " coroutine.wrap(function() widget.gui.setTextWithParams(TITLE, 'hud.lap', 'x') end)()"),
            "");
  EXPECT_EQ(shown(), before);
  setWide("WIDE", u"Brakkon");
  EXPECT_EQ(failure("widget.gui.setWText(PANEL, WIDE)"
                    " widget.gui.setTextWithParams(PANEL, 'hud.lap', nil, nil, nil, nil, nil, nil, nil, nil, nil, nil)"),
            "");
  EXPECT_EQ(shown(), before);
}

TEST_F(WidgetTextTest, AWideTextIsTheHandlesOwnCopy) {
  std::u16string name = u"Zo\u00eb";
  setWide("WIDE", name.c_str());
  name = u"changed";
  ASSERT_TRUE(run("widget.gui.setWText(TITLE, WIDE)"));
  EXPECT_EQ(shown(), u"Zo\u00eb");
  ASSERT_TRUE(run("widget.gui.setWText2Params(TITLE, 'hud.lap', '3', WIDE) WIDE = nil collectgarbage('collect')"));
  EXPECT_EQ(shown(), u"Lap 3 of Zo\u00eb");
  EXPECT_EQ(child("Title")->getAsTextWidget()->getCurrentText(), std::string("Lap 3 of Zo\xC3\xAB"));
  // It holds no members, and nothing else passes for it.
  setWide("WIDE", u"x");
  EXPECT_NE(failure("return WIDE.text"), "");
  EXPECT_EQ(eval("getmetatable(WIDE) == widget.gui.WideText"), "true");
  for (const char* call : {"widget.gui.setWText(TITLE, PANEL)", "widget.gui.setWText(TITLE, 'Zoe')",
                           "widget.gui.setWText2Params(TITLE, 'hud.lap', '3', math.Vector3.new_local())",
                           "widget.gui.setWText(WIDE, WIDE)"})
    EXPECT_NE(failure(call).find("bad argument"), std::string::npos) << call;
  EXPECT_EQ(eval("widget.gui.WideText.new_local"), "nil");
}

}  // namespace
}  // namespace bindingtest
