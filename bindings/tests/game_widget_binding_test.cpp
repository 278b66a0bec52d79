// The game's own widget kinds as scripts see them: the factory's casts, the
// 3D views, the colour bar and the nitro gauge, over the menu's "Game" row.
#include "bindings/tests/widget_fixture.h"
#include "gui/widget/game/hsl_bar_widget.h"
#include "gui/widget/game/nitro_additional_widget.h"
#include "gui/widget/game/rotate_view3d_widget.h"
#include "gui/widget/game/view3d_widget.h"

namespace bindingtest {
namespace {

// Checks that scripts get the game's own widget kinds only through the factory's casts, and that
// what they set there lands in the C++ widgets. SetUp parks the factory and five children of the
// fixture's menu in Lua globals, so every test names them by those globals. Answers come back from
// eval as text; the settings are read from the widget itself, found again with child() and a
// dynamic_cast. The widgets belong to the menu, so the globals can outlive them.
class GameWidgetTest : public WidgetBindingTest {
 protected:
  void SetUp() override {
    WidgetBindingTest::SetUp();
    ASSERT_TRUE(run("F = widget.gui.GameWidgetsFactory BAR = MENU:getChildByName('CarHSLWidgetS')"
                    " NITRO = MENU:getChildByName('NitroAdditionalWidget1') PLAIN = MENU:getChildByName('HSLWidget')"
                    " VIEW = MENU:getChildByName('CarView3D') ROTATE = MENU:getChildByName('CarRotateView3D')"));
  }
  struct Case {
    const char* expression;
    const char* value;
  };
  void expectAll(std::initializer_list<Case> cases) {
    // Each row is a plain EXPECT with its expression as the message, so one wrong answer names
    // itself and the rows after it still run.
    for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
  }
};

// A cast answers nil for a widget of another kind instead of raising an error, so scripts can use
// it as a test. The first two rows call it with a dot and with a colon: the factory passed as an
// extra first argument must not be taken for the widget.
TEST_F(GameWidgetTest, CastsAnswerOnlyWidgetsOfTheKind) {
  expectAll({
      {"F.getAsHslBarWidget(BAR) ~= nil", "true"},
      {"F:getAsHslBarWidget(BAR) ~= nil", "true"},
      {"F.getAsNitroAdditionalWidget(BAR)", "nil"},
      {"F.getAsNitroAdditionalWidget(NITRO) ~= nil", "true"},
      {"F.getAsHslBarWidget(NITRO)", "nil"},
      // Its name holds the mark, but the class map built a text widget.
      {"F.getAsHslBarWidget(PLAIN)", "nil"},
      {"F.getAsHslBarWidget(nil)", "nil"},
      {"F.getAsHslBarWidget(widget.gui.Widget.getAsTextWidget(PLAIN))", "nil"},
      {"F.getAsHslBarWidget(BAR).isVisible", "nil"},
      {"F.getAsHslBarWidget(F.getAsHslBarWidget(BAR)) ~= nil", "true"},
  });
}

// The cast goes by the widget's real class: the rotating view passes both casts, the plain view
// only its own. The handle then offers the methods of the class asked for, not those of the object
// behind it.
TEST_F(GameWidgetTest, ARotatingViewIsAViewButNotTheOtherWayRound) {
  expectAll({
      {"F.getAsView3DWidget(ROTATE) ~= nil", "true"},
      {"F.getAsRotateView3DWidget(ROTATE) ~= nil", "true"},
      {"F.getAsView3DWidget(VIEW) ~= nil", "true"},
      {"F.getAsRotateView3DWidget(VIEW)", "nil"},
      {"F.getAsView3DWidget(NITRO)", "nil"},
      {"F.getAsRotateView3DWidget(nil)", "nil"},
      // Each class answers its own names.
      {"F.getAsView3DWidget(VIEW).enableAutorotate", "nil"},
      {"type(F.getAsView3DWidget(ROTATE).setOffsetY)", "function"},
      {"type(F.getAsRotateView3DWidget(ROTATE).setInputDevice)", "function"},
  });
}

// Everything here must run without a script error, odd arguments included: device numbers -1 and
// 99, an unknown mesh name, a nil mesh name and a layer of 1.9.
TEST_F(GameWidgetTest, TheViewsTakeTheirSettings) {
  auto* rotate = dynamic_cast<widget::gui::RotateView3DWidget*>(child("CarRotateView3D"));
  ASSERT_NE(rotate, nullptr);
  // Autorotation stops at the first key the player presses; scripts start it.
  ASSERT_TRUE(run("R = F.getAsRotateView3DWidget(ROTATE) R:setJoystickEnabled(false)"
                  " R:setStartAutorotateOnUserInput(false) R:enableAutorotate() R:enableAutorotate()"
                  " R:setInputDevice(-1) R:setInputDevice(99) R:setOffsetY(0.5) R:setMeshByName('NoSuchMesh')"
                  " R:setMeshLayerColorRGB(0, 0.1, 0.2, 0.3, true)"
                  " local v = F.getAsView3DWidget(VIEW) v:setMeshByName(nil) v:setOffsetY(-1)"
                  " v:setMeshLayerColorRGB(1.9, 1, 1, 1, false)"));
  // Autorotation was started before the device, offset and mesh calls, so this also shows that
  // none of them stops it. Starting it twice does no harm.
  EXPECT_TRUE(rotate->autorotates());
  EXPECT_EQ(rotate->inputDevice(), nullptr);
  EXPECT_EQ(rotate->mesh(), nullptr);
}

// The fractions are sums of powers of two, so they pass from Lua's numbers to float without
// rounding and can be compared exactly.
TEST_F(GameWidgetTest, TheBarAndTheGaugeTakeTheirValues) {
  ASSERT_TRUE(run("F.getAsHslBarWidget(BAR):setColorHSL(0.25, 0.5, 0.75)"
                  " local n = F.getAsNitroAdditionalWidget(NITRO) n:setColor(-1.5) n:setLowLevel(0.125) n:setHighLevel(0.875)"));
  auto* bar = dynamic_cast<widget::gui::HslBarWidget*>(child("CarHSLWidgetS"));
  auto* nitro = dynamic_cast<widget::gui::NitroAdditionalWidget*>(child("NitroAdditionalWidget1"));
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(nitro, nullptr);
  EXPECT_EQ(bar->hue(), 0.25f);
  EXPECT_EQ(bar->saturation(), 0.5f);
  EXPECT_EQ(bar->lightness(), 0.75f);
  // The colour is truncated towards zero and then taken as 32 unsigned bits: -1.5 becomes -1,
  // which is 0xFFFFFFFF. Rounding down would give -2 and 0xFFFFFFFE.
  EXPECT_EQ(nitro->color(), 0xFFFFFFFFu);
  EXPECT_EQ(nitro->lowLevel(), 0.125f);
  EXPECT_EQ(nitro->highLevel(), 0.875f);
}

// Destroying the "Game" row takes its widgets along while the Lua globals still hold their
// handles. Such a handle raises an error both when a method is called on it and when it is passed
// to a cast, unlike a widget of the wrong kind, which gives nil.
TEST_F(GameWidgetTest, AGoneGaugeIsAScriptError) {
  ASSERT_TRUE(run("N = F.getAsNitroAdditionalWidget(NITRO) R = F.getAsRotateView3DWidget(ROTATE)"
                  " FACTORY:Destroy(MENU:getChildByName('Game'))"));
  for (const char* use : {"N:setLowLevel(1)", "F.getAsHslBarWidget(BAR)", "F.getAsNitroAdditionalWidget(N)",
                          "R:enableAutorotate()", "F.getAsView3DWidget(R)"})
    EXPECT_NE(failure(use).find("destroyed"), std::string::npos) << use;
}

}  // namespace
}  // namespace bindingtest
