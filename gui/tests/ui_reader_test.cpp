/*
 * Loads small UI files into fresh prototypes and checks what the reader made of them, either field
 * by field or as the text from describe(). Further tests need no file and check the tables that
 * turn class and signal names into codes. File names are relative to the UI root that the fixture
 * sets up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fs/tests/text_locale.h"
#include "gui/widget/signal_id.h"
#include "gui/widget/widget_proto.h"
#include "ui_fixture.h"

namespace {

using guitest::describe;
using guitest::UiFilesTest;
using namespace widget::gui;

// The index is not checked against the list, so a caller must know that the child exists; the
// nameless test asserts the count first.
const WidgetProto& childAt(const WidgetProto& proto, unsigned index) {
  auto it = proto.children.begin();
  for (unsigned i = 0; i < index; ++i) ++it;
  return **it;
}

// Looks at direct children only, compares with regard to case and skips nameless ones. It gives
// null when nothing matches, and the colour and flag checks dereference the result directly, so
// their files must contain those names.
const WidgetProto* named(const WidgetProto& proto, const char* name) {
  for (WidgetProto* child : proto.children)
    if (child->name && std::string(child->name) == name) return child;
  return nullptr;
}

using ReaderTest = UiFilesTest;

// Numbers read the same under a comma-decimal locale (the second run).
const bool kLocaleAdopted = adoptEnvironmentLocale();

// The locale is adopted while the program's globals are initialised, before any test runs, so
// every load in this program happens under it.
TEST(ReaderLocaleTest, TheAskedLocaleIsInForce) {
  ASSERT_TRUE(kLocaleAdopted);
  expectAskedLocale();
}

// The counter of generated names is program-wide: this must be the process's
// first read of nameless widgets (CTest runs every test in a process of its own).
TEST_F(ReaderTest, NamelessWidgetsAreNumberedFromZeroInReadingOrder) {
  WidgetProto proto;
  ASSERT_TRUE(proto.load("nameless.ui"));
  EXPECT_STREQ(proto.name, "Unknown0");
  ASSERT_EQ(proto.children.count(), 1u);
  // The child is read twice (once to match it against the existing children):
  // the name written into the document keeps it one name.
  EXPECT_STREQ(childAt(proto, 0).name, "Unknown1");
  // The second load goes on from 2 instead of starting over, so the same file gives different
  // names each time it is read.
  WidgetProto again;
  ASSERT_TRUE(again.load("nameless.ui"));
  EXPECT_STREQ(again.name, "Unknown2");
  EXPECT_STREQ(childAt(again, 0).name, "Unknown3");
}

// Each case pairs a file with a check on its prototype. An ASSERT inside a check leaves only that
// lambda, and the loop goes on to the next file, whereas a failed load ends the whole test.
TEST_F(ReaderTest, EdgeCases) {
  struct Case {
    const char* file;
    std::function<void(const WidgetProto&)> check;
  };
  const Case cases[] = {
      {"two_roots.ui",
       [](const WidgetProto& p) {
         // The second root element becomes a child of the first one's prototype.
         EXPECT_EQ(describe(p), "Main:QMainWindow\n Second:QLabel\n");
         // The geometry is still the first root's after the second root has been read.
         EXPECT_EQ(p.geometry.x, 10);
         EXPECT_EQ(p.geometry.y, 20);
         EXPECT_EQ(p.geometry.width, 300);
         EXPECT_EQ(p.geometry.height, 40);
         EXPECT_TRUE(p.initialised);
       }},
      {"no_class.ui",
       [](const WidgetProto& p) {
         // Without a class the element does not count: the nested one is read
         // into the same prototype.
         EXPECT_EQ(describe(p), "Inner:SwfButton\n");
         EXPECT_EQ(p.classOf(), kClassButton);
       }},
      {"labels.ui",
       [](const WidgetProto& p) {
         // What separates the two labels is the texture name: with one the class code is picture,
         // without one it is text.
         const WidgetProto* picture = named(p, "Picture");
         const WidgetProto* caption = named(p, "Caption");
         ASSERT_TRUE(picture && caption);
         EXPECT_STREQ(picture->pixmap.texName, "menu");
         EXPECT_EQ(picture->classOf(), kClassPicture);
         EXPECT_EQ(caption->pixmap.texName, nullptr);
         EXPECT_STREQ(caption->text.text, "Start");
         EXPECT_EQ(caption->classOf(), kClassText);
       }},
      {"colours.ui",
       [](const WidgetProto& p) {
         EXPECT_EQ(named(p, "Partial")->colorARGB, 0xFFFFFFFFu);
         // Red 10 is 0x0A and green 20 is 0x14; blue 286 is 256 + 30, which leaves 30, or 0x1E.
         // The alpha is full.
         EXPECT_EQ(named(p, "Full")->colorARGB, 0xFF0A141Eu);  // blue 286 keeps its low byte
       }},
      {"flags.ui",
       [](const WidgetProto& p) {
         EXPECT_TRUE(named(p, "One")->animation.cycled);
         EXPECT_FALSE(named(p, "Capital")->animation.cycled);  // "True" is read as a number
         EXPECT_EQ(named(p, "Centred")->alignment.horizontal, kAlignCentre);
         EXPECT_EQ(named(p, "Centred")->alignment.vertical, kAlignTop);
         EXPECT_EQ(named(p, "Keys")->navigationKeys.enterKey, KEY_SELECT);
         EXPECT_EQ(named(p, "Keys")->navigationKeys.escKey, KEY_PADR_RIGHT);  // unknown name: unchanged
       }},
      {"view_area.ui",
       [](const WidgetProto& p) {
         EXPECT_FLOAT_EQ(p.pixmap.x, 0.25f);
         EXPECT_FLOAT_EQ(p.pixmap.y, 0.0f);
         EXPECT_FLOAT_EQ(p.pixmap.width, 0.5f);
         EXPECT_FLOAT_EQ(p.pixmap.height, 0.0f);
         EXPECT_FLOAT_EQ(p.text.fontScale, 1.5f);
         EXPECT_FLOAT_EQ(p.geometry.rotation, -12.25f);
       }},
      {"free_form.ui",
       [](const WidgetProto& p) {
         // In file order; a rect short of a side and an unknown value element add nothing.
         EXPECT_EQ(describe(p),
                   "Main:QMainWindow Mesh='car_body' mesh='second' zindex='7' Depth=-3 Area=rect(1,2,3,4) "
                   "Tint=argb(4294934529)\n");
         // The lookup ignores case and stops at the first match. The prototype holds both "Mesh"
         // and "mesh", and the earlier one, "car_body", is found.
         ASSERT_NE(p.getProperty<PropertyString>("MESH"), nullptr);
         EXPECT_STREQ(p.getProperty<PropertyString>("MESH")->value(), "car_body");
         // The typed lookup also demands the matching kind. "zindex" was stored as the string '7',
         // so asking for a number gives null although the property exists.
         EXPECT_EQ(p.getProperty<PropertyNumber>("zindex"), nullptr);
         EXPECT_NE(p.findProperty("zindex"), nullptr);
         ASSERT_NE(p.getProperty<PropertyNumber>("depth"), nullptr);
         EXPECT_EQ(p.getProperty<PropertyNumber>("depth")->value, -3);
         EXPECT_EQ(p.findProperty("Cut"), nullptr);
         EXPECT_EQ(p.findProperty("Odd"), nullptr);
       }},
  };
  for (const Case& c : cases) {
    // Names the file in every failure message, since the checks themselves do not know it.
    SCOPED_TRACE(c.file);
    WidgetProto proto;
    ASSERT_TRUE(proto.load(c.file));
    c.check(proto);
  }
}

// Covers both ends of the table: names in any case find their code, while an unlisted name, an
// empty one and a null one all fall back to the plain widget.
TEST(ClassMapTest, FirstMatchWithoutRegardToCase) {
  struct Case {
    const char* className;
    WidgetClass code;
  };
  const Case cases[] = {
      {"QMainWindow", kClassRoot},
      {"qvboxlayout", kClassVerticalLayout},
      {"QHBoxLayout", kClassHorizontalLayout},
      {"SwfFlashInstanceWidget", kClassFlash},
      {"SWFTEXTCONTROLLER", kClassFlashTextController},
      {"SoundEvent", kClassSoundEvent},
      {"LuaEvent", kClassLuaEvent},
      {"QLabel", kClassText},
      {"QFrame", kClassWidget},
      {"", kClassWidget},
  };
  for (const Case& c : cases) {
    WidgetProto proto;
    ASSERT_TRUE(WidgetProto::setString(proto.className, c.className));
    EXPECT_EQ(proto.classOf(), c.code) << c.className;
  }
  // A new prototype has had no class name set at all, which differs from the empty string in the
  // table above.
  EXPECT_EQ(WidgetProto().classOf(), kClassWidget);
}

// The parentheses are part of the name: "clicked()" resolves, while "clicked" counts as user
// defined, as do unknown and empty names. Several names may share one id, as "SETFOCUS()" and
// "onFocusIn()" do, so an id cannot be turned back into the name it came from.
TEST(SignalNamesTest, NamesResolveWithoutRegardToCase) {
  struct Case {
    const char* name;
    SignalId id;
  };
  const Case cases[] = {
      {"clicked()", wstClicked},        {"ACTIVATE()", wstStartAnimation},   {"pressed()", wstPressed},
      {"SETFOCUS()", wstFocusIn},       {"onFocusIn()", wstFocusIn},         {"onfocusout()", wstFocusOut},
      {"onCreated()", wstCreated},      {"onDestroyed()", wstDestroyed},     {"onShow()", wstShow},
      {"onHide()", wstHide},            {"Show()", wstShow},                 {"hide()", wstHide},
      {"animationStarted()", wstAnimationStarted}, {"animationstopped()", wstAnimationStopped},
      {"onDownPressed()", wstNavDownPressed},      {"onUpPressed()", wstNavUpPressed},
      {"onLeftPressed()", wstNavLeftPressed},      {"onRightPressed()", wstNavRightPressed},
      {"onEnterPressed()", wstNavEnterPressed},    {"onEscPressed()", wstNavEscPressed},
      {"FireEvent()", wstFireEvent},    {"clicked", wstUserDefined},         {"released()", wstUserDefined},
      {"", wstUserDefined},
  };
  for (const Case& c : cases) EXPECT_EQ(signalIdOfName(c.name), c.id) << c.name;
}

TEST_F(ReaderTest, ConnectionsResolveTheirNames) {
  WidgetProto proto;
  ASSERT_TRUE(proto.load("connections.ui"));
  // Connections hang on the prototype at the top, not on the children they join, and signals and
  // slots show as their numeric ids.
  EXPECT_EQ(describe(proto),
            "Menu:QMainWindow [A 1 -> B 9] [B 27 -> A 18]\n A:SwfButton\n B:SwfButton\n");
}

// A false answer does not mean an empty prototype: the tree, the complete connection and the
// source path are all filled in. A caller that only wants whole files has to test the result.
TEST_F(ReaderTest, AnIncompleteConnectionIsDroppedAndTheLoadAnswersFalse) {
  WidgetProto proto;
  EXPECT_FALSE(proto.load("incomplete_connection.ui"));
  // The rest of the file is read.
  EXPECT_EQ(describe(proto), "Menu:QMainWindow [B 2 -> A 17]\n");
  EXPECT_NE(proto.sourcePath, nullptr);
}

}  // namespace
