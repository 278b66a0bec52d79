// widget.gui as scripts see it, over a menu the importer made from a UI file:
// constants, views, navigation over a tree, the prototype's records, texts,
// flash widgets, and handles of widgets that are gone.
#include <cstring>
#include <string>

#include "bindings/tests/widget_fixture.h"
#include "gui/widget/flash_movie_widget.h"
#include "gui/widget/navigation_widget.h"
#include "gui/widget/text_input_widget.h"
#include "gui/widget/text_widget.h"

namespace bindingtest {
namespace {

using widget::gui::Geometry;

// A Lua expression and the text that eval() gives for it; a missing value reads as "nil".
struct Case {
  const char* expression;
  const char* value;
};

class WidgetTest : public WidgetBindingTest {
 protected:
  // The failing expression is printed with the result, since one call checks many and goes on
  // after a mismatch.
  void expectAll(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
  }
  // Null if the widget is not a navigation widget, so the tests use it only on names they know to
  // be of that kind.
  widget::gui::NavigationWidget* navigation(const char* name) { return child(name)->getAsNavigationWidget(); }
};

TEST_F(WidgetTest, TheNamespaceAnswersSignalAndTypeConstantsAndNothingElse) {
  // Constants are answered by a lookup and not stored in the table, which is why rawget finds
  // nothing. Names must match in letter case, and an unknown name or a number key gives nil, not
  // an error.
  expectAll({
      {"widget.gui.wtGeneric", "0"},
      {"widget.gui.wtTextInput", "7"},
      {"widget.gui.wtLast", "18"},
      {"widget.gui.wstNone", "0"},
      {"widget.gui.wstFireEvent", "26"},
      {"widget.gui.wstUserDefined", "27"},
      {"widget.gui.wstLast", "28"},
      {"rawget(widget.gui, 'wtLast')", "nil"},
      {"widget.gui.wtNothing", "nil"},
      {"widget.gui.wstlast", "nil"},
      {"widget.gui[1]", "nil"},
  });
}

TEST_F(WidgetTest, SetEnabledReachesNavigationWidgetsBelowPlainOnes) {
  // Both flags are cleared from C++ first, so the true values below can only come from the
  // script's call on the plain menu.
  navigation("Nav")->setEnabled(false);
  navigation("InnerNav")->setEnabled(false);
  // The grandchild of a plain widget, and one below a plain widget below it.
  ASSERT_TRUE(run("widget.gui.NavigationWidget.setEnabled(MENU, true)"));
  EXPECT_TRUE(navigation("Nav")->isEnabled());
  EXPECT_TRUE(navigation("InnerNav")->isEnabled());
  // As a method of a navigation widget: the receiver and its tree.
  ASSERT_TRUE(run("widget.gui.Widget.getAsNavigationWidget(MENU:getChildByName('Nav')):setEnabled(false)"));
  // The call starts at Nav itself and goes on down, so InnerNav is switched off with it.
  EXPECT_FALSE(navigation("Nav")->isEnabled());
  EXPECT_FALSE(navigation("InnerNav")->isEnabled());
  // Below the row only: the navigation widget above keeps its flag.
  ASSERT_TRUE(run("widget.gui.NavigationWidget:setEnabled(MENU:getChildByName('Row'), 1)"));
  // Called with a colon on the class, the class is the first argument and the widget the second.
  // The 1 counts as true, and only what lies below Row changes.
  EXPECT_FALSE(navigation("Nav")->isEnabled());
  EXPECT_TRUE(navigation("InnerNav")->isEnabled());
  // A nil widget is accepted and nothing happens.
  EXPECT_EQ(failure("widget.gui.NavigationWidget.setEnabled(nil, false)"), "");
  EXPECT_TRUE(navigation("InnerNav")->isEnabled());
}

TEST_F(WidgetTest, ViewsTakeTheWidgetFromTheLastArgument) {
  // W.f(x), W:f(x) and x:f() put the widget last in each case, so one rule serves the three ways
  // of calling.
  ASSERT_TRUE(run("W = widget.gui.Widget TITLE = MENU:getChildByName('Title') FLASH = MENU:getChildByName('Flash')"));
  // A view is nil when the widget is not of that kind. Kinds work one way: the movie controller
  // passes for a movie widget and the text input for a text widget, but Clip is no controller and
  // Title no input.
  expectAll({
      {"W.getAsTextWidget(FLASH)", "nil"},
      {"FLASH:getAsTextWidget()", "nil"},
      {"W.getAsTextWidget(nil)", "nil"},
      {"W.getAsTextWidget(TITLE):getText()", "hud.lap"},
      {"W:getAsTextWidget(TITLE):getText()", "hud.lap"},
      {"TITLE:getAsTextWidget():getText()", "hud.lap"},
      {"FLASH:getAsFlashWidget() ~= nil", "true"},
      {"W.getAsFlashMovieWidget(MENU:getChildByName('Clip')) ~= nil", "true"},
      {"W.getAsFlashMovieControllerWidget(MENU:getChildByName('Clip'))", "nil"},
      {"W.getAsFlashMovieWidget(MENU:getChildByName('Controller')) ~= nil", "true"},
      {"W.getAsFlashTextWidget(MENU:getChildByName('FlashText')) ~= nil", "true"},
      {"W.getAsFlashTextWidget(MENU:getChildByName('Caption'))", "nil"},
      {"W.getAsFlashTextControllerWidget(MENU:getChildByName('Caption')) ~= nil", "true"},
      {"W.getAsTextInputWidget(TITLE)", "nil"},
      {"W.getAsTextWidget(MENU:getChildByName('Entry')) ~= nil", "true"},
      {"W.getAsNavigationWidget(MENU:getChildByName('Nav')) ~= nil", "true"},
      // A view of a kind passes for its base.
      {"W.getAsFlashWidget(W.getAsTextWidget(TITLE))", "nil"},
      // Each class answers its own names only.
      {"W.getAsTextWidget(TITLE).getChildByName", "nil"},
      {"type(W.getAsTextWidget(TITLE).getCurrentText)", "function"},
      {"TITLE.getCurrentText", "nil"},
  });
}

TEST_F(WidgetTest, WidgetMethodsReachTheWidget) {
  ASSERT_TRUE(run("TITLE = MENU:getChildByName('Title') PANEL = MENU:getChildByName('Panel')"));
  // getText gives the key hud.lap elsewhere; getCurrentText gives the localised text with its
  // places still unfilled. childOnTop answers false for nil.
  expectAll({
      {"TITLE:getClass()", "3"},
      {"MENU:getClass()", "0"},
      {"MENU:getChildByName('Nowhere')", "nil"},
      {"MENU:getChildByName('Menu') ~= nil", "true"},
      {"MENU:getProto()._geometry.width", "1280"},
      {"PANEL:isVisible()", "true"},
      {"PANEL:childOnTop(TITLE)", "true"},
      {"PANEL:childOnTop(nil)", "false"},
      {"TITLE:onTop()", "true"},
      {"widget.gui.Widget.getAsTextWidget(TITLE):getCurrentText()", "Lap %1% of %2%"},
  });
  // nil counts as false for setVisible. The colour parts are cut to whole numbers, 255.9 to 255
  // and 1.5 to 1, and packed as alpha, red, green, blue into FF010203.
  ASSERT_TRUE(run("PANEL:setVisible(nil) TITLE:setColorARGB(255.9, 1.5, 2, 3) PANEL:OnTimer(0.5)"));
  EXPECT_FALSE(child("Panel")->isVisible());
  EXPECT_EQ(child("Title")->getProto()->colorARGB, 0xFF010203u);
  // The top child is the last in the list, and childOnTop(TITLE) above has moved the title there.
  EXPECT_EQ(child("Panel")->children().tail()->value, child("Title"));
}

TEST_F(WidgetTest, GeometryAndPixmapAreHandlesIntoThePrototype) {
  // Whole-number fields cut toward zero, 3.9 to 3 and -1.5 to -1, while scales and rotation keep
  // their fractions. Unknown names and texName are ignored on assignment, as a texture name goes
  // in through SetTexName only.
  ASSERT_TRUE(run("P = MENU:getChildByName('Panel'):getProto() G = P._geometry X = P._pixmap"
                  " G.x = 3.9 G.y = -1.5 G.xScale = 0.5 G.rotation = 90 G.nothing = 4"
                  " X.x = 0.25 X.height = 0.75 X.texName = 'lost'"));
  // Read from the C++ side, to show that G and X point into the panel's prototype and are not
  // copies held by the script.
  const Geometry& g = child("Panel")->getProto()->geometry;
  EXPECT_EQ(g.x, 3);
  EXPECT_EQ(g.y, -1);
  EXPECT_EQ(g.xScale, 0.5f);
  EXPECT_EQ(g.rotation, 90.0f);
  EXPECT_EQ(child("Panel")->getProto()->pixmap.x, 0.25f);
  EXPECT_EQ(child("Panel")->getProto()->pixmap.texName, nullptr);
  expectAll({
      {"G.x", "3"},
      {"G.xScale", "0.5"},
      {"P._geometry.width", "300"},
      {"G.nothing", "nil"},
      {"X.texName", "nil"},
      {"X.height", "0.75"},
      {"X.width", "1"},
      {"P.unknown", "nil"},
  });
}

TEST_F(WidgetTest, AssignedRecordsAreCopiedWhole) {
  widget::gui::WidgetProto* panel = child("Panel")->getProto();
  widget::gui::WidgetProto* title = child("Title")->getProto();
  // The fields get different values, so a field left out or swapped in the copy shows up in the
  // comparison.
  panel->geometry = Geometry{1, 2, 3, 4, 0.5f, 0.25f, 0.75f, 1.5f, 2.0f, 3.0f, 45.0f};
  // After the copy the panel's x and texture name change again. The title must keep x = 1 and
  // panel.tex, which shows that the assignment copied and did not share.
  ASSERT_TRUE(run("P = MENU:getChildByName('Panel'):getProto() T = MENU:getChildByName('Title'):getProto()"
                  " P:SetTexName('panel.tex') P._pixmap.y = 0.5"
                  " T._geometry = P._geometry T._pixmap = P._pixmap P._geometry.x = 100 P:SetTexName('other')"));
  const Geometry& g = title->geometry;
  const Geometry want{1, 2, 3, 4, 0.5f, 0.25f, 0.75f, 1.5f, 2.0f, 3.0f, 45.0f};
  EXPECT_EQ(std::memcmp(&g, &want, sizeof g), 0);
  // The name is the title's own copy: the panel's next name leaves it.
  ASSERT_NE(title->pixmap.texName, nullptr);
  EXPECT_STREQ(title->pixmap.texName, "panel.tex");
  EXPECT_EQ(title->pixmap.y, 0.5f);
  EXPECT_STREQ(panel->pixmap.texName, "other");
  EXPECT_EQ(eval("T:GetTexName()"), "panel.tex");
  // A record assigned to its own prototype keeps its name.
  ASSERT_TRUE(run("T._pixmap = T._pixmap"));
  EXPECT_STREQ(title->pixmap.texName, "panel.tex");
  // nil and a record of the other kind are refused, and the geometry checked below is unchanged.
  EXPECT_NE(failure("T._geometry = nil"), "");
  EXPECT_NE(failure("T._pixmap = nil"), "");
  EXPECT_NE(failure("T._pixmap = T._geometry"), "");
  EXPECT_EQ(title->geometry.x, 1);
}

TEST_F(WidgetTest, ATextureNameOutlivesTheScriptsText) {
  // The name is put together at run time and held in a local, so no literal in the chunk keeps it
  // alive once the collector has run.
  ASSERT_TRUE(run("local name = table.concat({'menu', '_', 'back', 'ground'}) P = MENU:getProto() P:SetTexName(name)"));
  ASSERT_TRUE(run("collectgarbage('collect') collectgarbage('collect')"));
  ASSERT_NE(menu->getProto()->pixmap.texName, nullptr);
  EXPECT_STREQ(menu->getProto()->pixmap.texName, "menu_background");
  EXPECT_EQ(eval("P:GetTexName()"), "menu_background");
  // nil clears the name, and it reads back as nil, not as an empty text.
  ASSERT_TRUE(run("P:SetTexName(nil)"));
  EXPECT_EQ(eval("P:GetTexName()"), "nil");
}

TEST_F(WidgetTest, TextsGoInAndComeBack) {
  // Lua gets the escapes \195\169, the UTF-8 bytes of one accented letter. The entry keeps it as a
  // single UTF-16 unit, and getText turns it back into the two bytes.
  ASSERT_TRUE(run("W = widget.gui.Widget TITLE = W.getAsTextWidget(MENU:getChildByName('Title'))"
                  " ENTRY = W.getAsTextInputWidget(MENU:getChildByName('Entry'))"
                  " TITLE:setText('hud.lap') ENTRY:setText('N\\195\\169o 1') TITLE:setFontScale(2) TITLE:setYoffset(4)"));
  auto* entry = child("Entry")->getAsTextInputWidget();
  EXPECT_EQ(std::u16string(entry->getEditText()), u"N\u00e9o 1");
  // The entry's text belongs to its input view: the same widget seen as a text widget answers nil.
  expectAll({
      {"TITLE:getCurrentText()", "Lap %1% of %2%"},
      {"ENTRY:getText()", "N\xC3\xA9o 1"},
      {"W.getAsTextWidget(ENTRY):getText()", "nil"},
      {"ENTRY.getCurrentText", "nil"},
  });
  EXPECT_EQ(child("Title")->getProto()->text.fontScale, 2.0f);
  // Flash texts without their movie have nothing to show.
  expectAll({
      {"W.getAsFlashTextControllerWidget(MENU:getChildByName('Caption')):getText()", "nil"},
      {"select('#', W.getAsFlashTextWidget(MENU:getChildByName('FlashText')):setText('hud.lap'))", "0"},
  });
}

TEST_F(WidgetTest, FlashWidgetsWithoutTheirMovie) {
  ASSERT_TRUE(run("W = widget.gui.Widget CLIP = W.getAsFlashMovieWidget(MENU:getChildByName('Clip'))"
                  " FLASH = W.getAsFlashWidget(MENU:getChildByName('Flash'))"
                  " CONTROLLER = W.getAsFlashMovieControllerWidget(MENU:getChildByName('Controller'))"));
  // Without a movie the queries give plain defaults, false, 0 and nil, and raise nothing.
  expectAll({
      {"CLIP:isPlaying()", "false"},
      {"CLIP:getCurrentFrame()", "0"},
      {"FLASH:getFlashInstance()", "nil"},
      {"CONTROLLER.isPlaying", "nil"},
  });
  // An empty failure text means that none of these calls raised. Frame numbers with a fraction and
  // a 1 in place of true are accepted too.
  EXPECT_EQ(failure("CLIP:play(0, 10, true) CLIP:playLabels('a', 'b', false) FLASH:play(1.9, 3, 1)"
                    " FLASH:playMovie('Clip', 0, 2, false) FLASH:onTop() FLASH:setVisible(false) CONTROLLER:playMovie()"),
            "");
  // Visibility belongs to the widget itself, so it changes even with no movie to show.
  EXPECT_FALSE(child("Flash")->isVisible());
}

TEST_F(WidgetTest, ImporterAndFactoryAnswerByName) {
  // Unknown names and a missing file are answered with nil or false. select('#') counts the
  // returned values: Destroy gives none at all, not a nil.
  expectAll({
      {"widget.gui.WidgetImporter.instance():getProto('menu') ~= nil", "true"},
      {"widget.gui.WidgetImporter.instance():getProto('Nowhere')", "nil"},
      {"FACTORY:Create('Nowhere')", "nil"},
      {"FACTORY:LoadProtos('missing.xml')", "false"},
      {"select('#', FACTORY:Destroy(nil))", "0"},
  });
}

TEST_F(WidgetTest, AHandleOfADestroyedWidgetIsAScriptError) {
  // TITLE and NAV are views of widgets below the panel, so destroying the panel must end their
  // handles along with its own.
  ASSERT_TRUE(run("PANEL = MENU:getChildByName('Panel') TITLE = widget.gui.Widget.getAsTextWidget(PANEL:getChildByName('Title'))"
                  " NAV = widget.gui.Widget.getAsNavigationWidget(PANEL:getChildByName('Nav'))"
                  " FACTORY:Destroy(PANEL)"));
  EXPECT_EQ(menu->getChildByName("Panel"), nullptr);
  // Covers the dead widget as receiver, through a view, and as an argument to a living widget and
  // to the factory.
  for (const char* use : {"PANEL:isVisible()", "TITLE:getText()", "NAV:setEnabled(true)",
                          "widget.gui.Widget.getAsTextWidget(PANEL)", "FACTORY:Destroy(PANEL)",
                          "MENU:childOnTop(PANEL)"}) {
    std::string error = failure(use);
    EXPECT_NE(error.find("destroyed"), std::string::npos) << use << ": " << error;
  }
  // The menu itself goes on working after the errors.
  EXPECT_EQ(eval("MENU:isVisible()"), "true");
}

}  // namespace
}  // namespace bindingtest
