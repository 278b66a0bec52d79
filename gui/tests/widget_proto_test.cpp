/*
 * Checks how .ui text becomes a WidgetProto tree, and that text which is refused changes nothing.
 * The file tests load names below the fixture's UI root, while the text tests hand a buffer
 * straight to detail::readUiText. Several tests take a describe() text before a failing read and
 * compare it afterwards, which shows that the old content survived. Refusals are counted as lines
 * captured from the GUI:UI log, so the LogCapture has to exist before the call that fails.
 */
#include "gui/widget/widget_proto.h"

#include <gtest/gtest.h>

#include <string>

#include "core/tests/log_capture.h"
#include "gui/widget/ui_reader.h"
#include "ui_fixture.h"

namespace {

using guitest::describe;
using guitest::UiFilesTest;
using namespace widget::gui;

using ProtoTest = UiFilesTest;

TEST_F(ProtoTest, RelativeNamesAreReadBelowTheUiRoot) {
  for (const char* name : {"two_roots.ui", "./two_roots.ui", "/two_roots.ui"}) {
    WidgetProto proto;
    // A leading slash does not mean the root of the file system: the three spellings give one and
    // the same source path.
    ASSERT_TRUE(proto.load(name)) << name;
    EXPECT_EQ(std::string(proto.sourcePath), pathOf("two_roots.ui")) << name;
    EXPECT_NE(proto.fileTime, 0u) << name;
  }
  // 255 characters in all is the most.
  std::string longest = std::string(255 - root().path().size() - 1 - 3, 'n') + ".ui";
  // The name gets what the root path, one separator and ".ui" leave of 255. With a root of 20
  // characters that is 231 times 'n', and 20 + 1 + 234 makes 255.
  root().write(longest, "<ui><widget class=\"QLabel\" name=\"Long\"/></ui>");
  WidgetProto fits;
  EXPECT_TRUE(fits.load(longest.c_str()));
  testing_output::LogCapture log("GUI:UI");
  WidgetProto tooLong;
  // One more 'n' makes the full path 256 characters long. The 300 characters of the next call are
  // too many even before the root is put in front.
  EXPECT_FALSE(tooLong.load(("n" + longest).c_str()));
  EXPECT_FALSE(tooLong.load(std::string(300, 'a').c_str()));
  EXPECT_EQ(tooLong.sourcePath, nullptr);
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(ProtoTest, MalformedFilesLeaveThePrototypeUnchanged) {
  struct Case {
    const char* what;
    std::string content;
  };
  const std::string good = root().read("connections.ui");
  // The explicit lengths keep the zero bytes. Built from the literal alone, the first binary
  // string would be empty and the second would end after "<ui/>", so neither would test what its
  // label says.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"an unclosed element", "<ui><widget class=\"QLabel\" name=\"X\"></ui>"},
      {"an unclosed attribute", "<ui><widget class=\"QLabel name=X/></ui>"},
      {"binary bytes", std::string("\x00\x01\xFF\xFE<\x80\x90", 7)},
      {"binary after a root", std::string("<ui/>\x00\xFF<<", 9)},
      {"empty", ""},
      {"text only", "just words"},
  };
  WidgetProto proto;
  ASSERT_TRUE(proto.load("connections.ui"));
  const std::string before = describe(proto);
  // Copied into a string, so that the later comparison is by content and does not depend on the
  // prototype's pointer staying the same across loads.
  const std::string path = proto.sourcePath;
  for (const Case& c : cases) {
    root().write("malformed.ui", c.content);
    testing_output::LogCapture log("GUI:UI");
    EXPECT_FALSE(proto.load("malformed.ui")) << c.what;
    EXPECT_EQ(describe(proto), before) << c.what;
    EXPECT_EQ(proto.sourcePath, path) << c.what;
    // The capture is new in each round, so this counts the lines of one case: a refusal logs once
    // and names its file.
    ASSERT_EQ(log.lines.size(), 1u) << c.what;
    EXPECT_NE(log.lines[0].find("malformed.ui"), std::string::npos) << log.lines[0];
  }
  testing_output::LogCapture log("GUI:UI");
  EXPECT_FALSE(proto.load("missing.ui"));
  EXPECT_EQ(describe(proto), before);
  EXPECT_EQ(log.lines.size(), 1u);
}

// Gives all the opening texts, then all the closing ones: "<a>" and "</a>" at depth 2 give
// "<a><a></a></a>". An empty close leaves every element open.
std::string nested(const std::string& open, const std::string& close, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// The parser recurses per level: a file deep enough to overflow the stack is
// refused before it is parsed, however the nesting hides among other markup.
TEST(UiNestingTest, DeepFilesAreRefusedBeforeTheyAreParsed) {
  const std::string items = nested("<item>", "</item>", 100000);
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
  };
  // The quoted '>' and "/>" would mislead a depth count that ended a tag at the first '>' or took
  // "/>" inside quotes or text for an empty element. The accepted cases show that depth matters
  // and not the number of tags: 50000 pairs of siblings stay three levels deep, and tags in a
  // comment or in character data open no element.
  const Case cases[] = {
      {"nested items", "<ui><widget class=\"QLabel\" name=\"A\">" + items + "</widget></ui>", false},
      {"open tags alone", std::string("<ui>") + nested("<a>", "", 100000), false},
      {"after a quoted '>' of the declaration", "<?xml version=\"1>\" ?><ui>" + items + "</ui>", false},
      {"after text with \"/>\" and quotes", "<ui>" + nested("<a>'\"/>", "</a>", 100000) + "</ui>", false},
      {"through quoted '>' in attributes", "<ui>" + nested("<a b=\"/>\" c='>'>", "</a>", 100000) + "</ui>", false},
      {"200 levels", "<ui><widget class=\"QLabel\" name=\"A\">" + nested("<item>", "</item>", 200) +
                         "</widget></ui>", true},
      {"many siblings", "<ui><widget class=\"QLabel\" name=\"A\">" + nested("<item/><item></item>", "", 50000) +
                            "</widget></ui>", true},
      {"tags inside a comment", "<ui><!--" + nested("<a>", "", 100000) + "--></ui>", true},
      {"tags inside character data", "<ui><![CDATA[" + nested("<a>", "", 100000) + "]]></ui>", true},
  };
  for (const Case& c : cases) {
    testing_output::LogCapture log("GUI:UI");
    WidgetProto proto;
    EXPECT_EQ(detail::readUiText(proto, "deep", c.text.data(), c.text.size()), c.accepted) << c.what;
    if (!c.accepted) {
      // The message ties the refusal to the depth check. The open tags alone are malformed too, so
      // a plain false could just as well come from the parser.
      ASSERT_EQ(log.lines.size(), 1u) << c.what;
      EXPECT_NE(log.lines[0].find("nest deeper"), std::string::npos) << log.lines[0];
    }
  }
}

// The parser steps over a character by its lead byte: a lead byte whose
// continuation bytes are missing would take it past the end of the text.
TEST(UiEncodingTest, OnlyWellFormedUtf8IsParsed) {
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
  };
  // 0xE9 announces three bytes, so as the last byte of the text it would carry the parser two
  // bytes past the end. The second literal is split before the 'b' because "\xE9b" would be read
  // as one longer hex escape. The accepted text also holds a four-byte character.
  const Case cases[] = {
      {"a three-byte lead at the end of a name", "<ui><widget class=\"QLabel\" name=\"A\"><a\xE9", false},
      {"a lead byte before plain text", "<ui><a\xE9\xE9" "b></a></ui>", false},
      {"a lone continuation byte", "<ui><a>\x80</a></ui>", false},
      {"a byte no character starts with", "<ui><a>\xFF</a></ui>", false},
      {"two- and three-byte characters", "<ui><a b=\"\xC3\xA9\xE2\x82\xAC\">\xF0\x9F\x99\x82</a></ui>", true},
  };
  for (const Case& c : cases) {
    testing_output::LogCapture log("GUI:UI");
    WidgetProto proto;
    EXPECT_EQ(detail::readUiText(proto, "encoded", c.text.data(), c.text.size()), c.accepted) << c.what;
    if (!c.accepted) {
      // The truncated markup would fail in the parser as well, so the message is needed to show
      // that the encoding check refused it first.
      ASSERT_EQ(log.lines.size(), 1u) << c.what;
      EXPECT_NE(log.lines[0].find("not well-formed UTF-8"), std::string::npos) << log.lines[0];
    }
  }
}

TEST_F(ProtoTest, ReloadFollowsTheFile) {
  root().write("menu.ui", root().read("reload.ui"));
  // Each version of the file gets a stamp of its own, so the test does not depend on how finely
  // the file system tells two quick writes apart.
  stamp("menu.ui", 0);
  WidgetProto proto;
  ASSERT_TRUE(proto.load("menu.ui"));
  // The load has noted the file's time, so with the same stamp there is nothing to read again.
  EXPECT_FALSE(proto.reloadIfChanged());
  EXPECT_EQ(describe(proto), "Menu:QMainWindow zindex=1 [Play 1 -> Menu 18]\n Play:SwfButton Sound='click'\n");

  // An edit replaces the properties and connections instead of adding to them.
  root().write("menu.ui", root().read("reload_edited.ui"));
  stamp("menu.ui", 100);
  EXPECT_TRUE(proto.reloadIfChanged());
  // A prototype read from scratch is the reference: if anything of the first version were left in
  // the reloaded one, the two descriptions would differ.
  WidgetProto fresh;
  ASSERT_TRUE(fresh.load("menu.ui"));
  EXPECT_EQ(describe(proto), describe(fresh));
  EXPECT_EQ(proto.getProperty<PropertyNumber>("zindex")->value, 5);
  // A reload that succeeds takes over the new time, so the same edit is not read twice.
  EXPECT_FALSE(proto.reloadIfChanged());

  // A broken rewrite keeps what was read before.
  const std::string edited = describe(proto);
  root().write("menu.ui", "<ui><widget class=\"QMainWindow\" name=\"Menu\">");
  stamp("menu.ui", 200);
  testing_output::LogCapture log("GUI:UI");
  EXPECT_FALSE(proto.reloadIfChanged());
  EXPECT_EQ(describe(proto), edited);
  // Asking again through reload() meets the same unclosed widget, so it fails too and still keeps
  // the edited content.
  EXPECT_TRUE(proto.reload() == false);
  EXPECT_EQ(describe(proto), edited);
}

TEST_F(ProtoTest, APrototypeWithoutAFileNeverReloads) {
  WidgetProto proto;
  // Nothing was loaded, so there is no source path to read from and both calls answer false.
  EXPECT_FALSE(proto.reloadIfChanged());
  EXPECT_FALSE(proto.reload());
}

TEST(ProtoLookupTest, ChildrenAndProperties) {
  WidgetProto proto;
  WidgetProto* a = proto.addEmptyChild();
  WidgetProto* b = proto.addEmptyChild();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(proto.children.count(), 2u);
  // A new child carries these defaults before anything is read into it.
  EXPECT_EQ(b->navigationKeys.enterKey, KEY_PADR_DOWN);
  EXPECT_EQ(b->alignment.vertical, kAlignCentre);
  ASSERT_TRUE(WidgetProto::setString(a->name, "Play"));
  ASSERT_TRUE(WidgetProto::setString(a->className, "SwfButton"));
  ASSERT_TRUE(WidgetProto::setString(b->name, "Play"));
  ASSERT_TRUE(WidgetProto::setString(b->className, "QLabel"));
  // The two children share a name, so the class has to decide: a lookup by name alone would stop
  // at the first one.
  EXPECT_EQ(proto.findChild("Play", "QLabel"), b);
  EXPECT_EQ(proto.findChild("Play", "SwfButton"), a);
  EXPECT_EQ(proto.findChild("play", "SwfButton"), nullptr);  // exact
  EXPECT_EQ(proto.findChild("Play", "swfbutton"), nullptr);

  // A setter copies, and null empties the field.
  std::string text = "Start";
  ASSERT_TRUE(WidgetProto::setString(proto.text.text, text.c_str()));
  text[0] = 'X';
  EXPECT_STREQ(proto.text.text, "Start");
  ASSERT_TRUE(WidgetProto::setString(proto.text.text, nullptr));
  EXPECT_EQ(proto.text.text, nullptr);

  ASSERT_TRUE(proto.addProperty(new PropertyNumber("Order", 1)));
  // Property names are compared without regard to case, unlike the child names above, and the
  // property added first wins: "order" gives 1, not 2.
  ASSERT_TRUE(proto.addProperty(new PropertyNumber("ORDER", 2)));
  EXPECT_EQ(proto.getProperty<PropertyNumber>("order")->value, 1);
  // The name exists but belongs to a number, so asking for a string gives null.
  EXPECT_EQ(proto.getProperty<PropertyString>("order"), nullptr);
  EXPECT_EQ(proto.findProperty("none"), nullptr);
}

TEST(UiTextTest, ReadsFromMemoryAndRefusesWhatDoesNotParse) {
  const char text[] = "<ui><widget class=\"LuaEvent\" name=\"Ev\"><property name=\"Tag\"><number>4</number>"
                      "</property></widget></ui>";
  WidgetProto proto;
  // The size leaves out the literal's closing zero, which is not part of the text.
  ASSERT_TRUE(detail::readUiText(proto, "memory", text, sizeof text - 1));
  EXPECT_EQ(describe(proto), "Ev:LuaEvent Tag=4\n");
  testing_output::LogCapture log("GUI:UI");
  // Half of the 104 bytes ends inside the opening tag of the property.
  EXPECT_FALSE(detail::readUiText(proto, "memory", text, sizeof text / 2));
  EXPECT_FALSE(detail::readUiText(proto, "memory", nullptr, 0));
  EXPECT_EQ(describe(proto), "Ev:LuaEvent Tag=4\n");
  // "memory" is no file: reading from a buffer sets no source path, even when it succeeds.
  EXPECT_EQ(proto.sourcePath, nullptr);
}

}  // namespace
