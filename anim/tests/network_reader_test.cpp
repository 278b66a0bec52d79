// Network documents read through readText and readFile, includes served
// from memory; every number is read in the C locale (this test also runs
// under a comma-decimal locale).
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/node/blend2_match_events_node.h"
#include "anim/node/blend2_node.h"
#include "anim/node/filter_node.h"
#include "anim/node/null_node.h"
#include "anim/node/random_container_node.h"
#include "anim/node/single_frame_node.h"
#include "anim/pose/pose.h"
#include "anim/event/fired_events.h"
#include "anim/reader/default_network.h"
#include "anim/reader/network_reader.h"
#include "memory_mount.h"
#include "network_fixture.h"

namespace {

using anim::Network;

// Two clips, "Walk" of 2 s and "run" of 1 s, over bones hip and knee and the channel glow.
struct Reader : ::testing::Test {
  // Every table here holds raw pointers into the fixture's own members, so the set-up relies on
  // the fixture staying at one address. The names are cast from string literals because the
  // entries take char*; nothing may write through them.
  Reader() {
    // The locale is changed before any test body runs, so each read in the test happens under it.
    // If the named locale is not installed, setlocale returns null and changes nothing, and the
    // test then runs in the locale already set.
    if (const char* locale = std::getenv("VEL_TEST_LOCALE")) std::setlocale(LC_ALL, locale);
    entries[0] = {const_cast<char*>("Walk"), walk.get()};
    entries[1] = {const_cast<char*>("run"), run.get()};
    boneEntries[0].name = const_cast<char*>("hip");
    boneEntries[1].name = const_cast<char*>("knee");
    channelEntries[0].name = const_cast<char*>("glow");
    // The bone count here and boneCount below must agree, as must the two channel counts: 2 bones
    // and 1 channel make the three bits that the filter test checks.
    bones = {boneEntries, 2};
    channels = {channelEntries, 1};
    clips.entries = entries;
    clips.count = 2;
    clips.boneNames = &bones;
    clips.channelNames = &channels;
    args.clips = &clips;
    args.boneCount = 2;
    args.channelCount = 1;
  }
  // setlocale acts on the whole process, so without this a locale set for one test would stay on
  // after the fixture is gone.
  ~Reader() override { std::setlocale(LC_ALL, "C"); }

  // Wraps the body in the root element and takes ownership of the network, which is null when the
  // read fails. The joined string is a temporary that lives until the full expression ends, so its
  // c_str() stays valid for the whole of readText.
  std::unique_ptr<Network> text(const std::string& body) {
    return std::unique_ptr<Network>(reader.readText(("<anim_network>" + body + "</anim_network>").c_str(), args));
  }
  // Gives null both for a failed read and for a root of another type, so one ASSERT_NE on the
  // result covers both. The pointer is borrowed: the network must outlive it.
  template <typename T>
  T* root(const std::unique_ptr<Network>& n) {
    return n ? dynamic_cast<T*>(n->root()) : nullptr;
  }

  // Networks in the test bodies are locals and go before the fixture's members do, so the clips
  // outlive every node that was built from them. Members are destroyed in reverse order, which
  // takes the reader away before the arguments and the clips.
  std::unique_ptr<anim::ClipUniform> walk{nettest::emptyClip(2.0f)};
  std::unique_ptr<anim::ClipUniform> run{nettest::emptyClip(1.0f)};
  anim::ClipSet::Entry entries[2];
  anim::NameTable::Entry boneEntries[2];
  anim::NameTable::Entry channelEntries[1];
  anim::NameTable bones, channels;
  anim::ClipSet clips;
  anim::ReadArguments args;
  // One reader serves all the reads of a test, so a table of cases also shows that a failed read
  // does not disturb the next one.
  anim::NetworkReader reader;
};

// The source says "walk" while the clip set says "Walk": clip names are matched without regard to
// case. The text must begin with "<blend_node", which is 11 characters, because some cases call
// insert(11, ...) to add an id right after the tag name.
const char* kAnim = R"(<blend_node type="Animation"><source name="walk"/></blend_node>)";

// Builds a two-input blend. The default parameters give only a weight; a caller that passes its
// own replaces them all and must give the weight again. The result starts with the same 11
// characters as kAnim, which the insert(11, ...) of the self-link case needs.
std::string blend2(const std::string& type, const std::string& in1, const std::string& in2,
                   const std::string& params = R"(<param name="BlendWeight" value="0.5"/>)") {
  return "<blend_node type=\"" + type + "\">" + params + "<input1>" + in1 + "</input1><input2>" + in2 +
         "</input2></blend_node>";
}

// Checks only whether a network comes out, not what is in it. The documents are complete, outer
// element included, since the lack of anim_network is itself one of the cases.
TEST_F(Reader, DocumentsThatBuildAndDocumentsThatDoNot) {
  struct Case {
    const char* what;
    std::string document;
    bool builds;
  };
  const std::string anim = kAnim;
  // Both match-events cases below expect null, as neither clip has the event "foot".
  // GroupsLinkedStatesAndMatchedInputs gives both clips that event and shows inputs in this
  // lower-case spelling building.
  const std::string lowerAnim = R"(<blend_node type="animation"><source name="walk"/></blend_node>)";
  // Links are the subtle part. An id may stand anywhere in the document, even later and under an
  // unrelated element such as x. One element may be linked twice, as "side" is by both inputs. But
  // a link to a blend or machine that contains the link would never stop expanding, so such a
  // document has to give null.
  const Case cases[] = {
      {"no anim_network", "<network>" + anim + "</network>", false},
      {"no blend_node", "<anim_network><param name=\"x\" type=\"float\" value=\"1\"/></anim_network>", false},
      {"a type in lower case", "<anim_network>" + blend2("blend2", anim, anim) + "</anim_network>", true},
      {"match-events inputs typed exactly", "<anim_network>" +
           blend2("Blend2MatchEvents", lowerAnim, lowerAnim,
                  R"(<param name="BlendWeight" value="0.5"/><param name="EventName" value="foot"/>)") +
           "</anim_network>", false},  // the clips have no event "foot"
      {"match-events input typed Animation", "<anim_network>" +
           blend2("Blend2MatchEvents", anim, lowerAnim,
                  R"(<param name="BlendWeight" value="0.5"/><param name="EventName" value="foot"/>)") +
           "</anim_network>", false},
      {"an unknown type", "<anim_network><blend_node type=\"Nothing\"/></anim_network>", false},
      {"a missing clip", "<anim_network><blend_node type=\"Animation\"><source name=\"fly\"/></blend_node></anim_network>",
       false},
      {"an optional missing clip",
       "<anim_network><blend_node type=\"Animation\"><source name=\"fly\" optional=\"yes\"/></blend_node></anim_network>",
       true},
      {"a link forwards to a later id", "<anim_network><blend_node link=\"later\"/><x>" +
           std::string(R"(<blend_node id="later" type="null"/>)") + "</x></anim_network>", true},
      {"a link to no id", "<anim_network><blend_node link=\"none\"/></anim_network>", false},
      {"a required weight without a value", "<anim_network><param name=\"w\" type=\"float\"/>" +
           blend2("Blend2", anim, anim, R"(<param name="BlendWeight" value="#w"/>)") + "</anim_network>", false},
      {"a float setting referring to a string", "<anim_network><param name=\"w\" type=\"string\" value=\"1\"/>" +
           blend2("Blend2", anim, anim, R"(<param name="BlendWeight" value="#w"/>)") + "</anim_network>", false},
      {"a blend mode that is none", "<anim_network>" +
           blend2("Blend2", anim, anim, R"(<param name="BlendWeight" value="1"/><param name="BlendMode" value="MIX"/>)") +
           "</anim_network>", false},
      {"a null node without id", "<anim_network><blend_node type=\"null\"/></anim_network>", false},
      {"a single frame without a frame", "<anim_network><blend_node type=\"SingleFrame\"><source name=\"run\"/>"
       "</blend_node></anim_network>", false},
      {"a filter without a list", "<anim_network><blend_node type=\"Filter\"><input1>" + anim +
           "</input1></blend_node></anim_network>", false},
      {"a state machine without states", "<anim_network><blend_node type=\"StateMachine\">"
       "<param name=\"InitState\" value=\"a\"/></blend_node></anim_network>", false},
      {"a state machine starting in a group", "<anim_network><blend_node type=\"StateMachine\">"
       "<param name=\"InitState\" value=\"g\"/><state_group name=\"g\"><state name=\"a\"/></state_group>"
       "</blend_node></anim_network>", false},
      {"a state defined twice", "<anim_network><blend_node type=\"StateMachine\">"
       "<param name=\"InitState\" value=\"a\"/><state name=\"a\"/><state name=\"a\"/></blend_node></anim_network>",
       false},
      {"a state only linked", "<anim_network><blend_node type=\"StateMachine\"><param name=\"InitState\" value=\"a\"/>"
       "<state name=\"a\"/><state_group name=\"g\"><state link=\"b\"/></state_group></blend_node></anim_network>",
       false},
      {"a transition to nothing", "<anim_network><blend_node type=\"StateMachine\"><param name=\"InitState\" value=\"a\"/>"
       "<state name=\"a\"/><transition><source name=\"a\"/><target name=\"z\"/></transition></blend_node></anim_network>",
       false},
      {"malformed XML", "<anim_network><blend_node type=\"null\" id=\"x\"></anim_network>", false},
      {"a link to the blend that holds it", "<anim_network>" +
           blend2("Blend2", anim, R"(<blend_node link="loop"/>)").insert(11, R"( id="loop")") + "</anim_network>",
       false},
      {"a link to the machine that holds it", "<anim_network><blend_node id=\"m\" type=\"StateMachine\">"
       "<param name=\"InitState\" value=\"a\"/><state name=\"a\"><blend_node link=\"m\"/></state>"
       "</blend_node></anim_network>", false},
      {"a link to a blend beside it", "<anim_network>" +
           blend2("Blend2", R"(<blend_node link="side"/>)", R"(<blend_node link="side"/>)") +
           "<x>" + std::string(kAnim).insert(11, R"( id="side")") + "</x></anim_network>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Calls readText directly because text() would add a second anim_network around the document.
    std::unique_ptr<Network> n(reader.readText(c.document.c_str(), args));
    EXPECT_EQ(n != nullptr, c.builds);
  }
}

TEST_F(Reader, IdsKeepThirtyOneCharactersAndTheLaterElementWins) {
  // 26 letters and 5 digits make exactly 31 characters, so whatever a document adds after them
  // falls beyond the part of an id that counts.
  const std::string id31 = "abcdefghijklmnopqrstuvwxyz01234";
  // The link and both ids are cut to the same 31 characters, so "-ignored", "X" and "Y" drop out
  // and all three are equal. The link is the first blend_node and so the root; it resolves to the
  // later element, a SingleFrame. Had the earlier one won, the root would be a NullNode and the
  // cast would give null.
  auto n = text("<blend_node link=\"" + id31 + "-ignored\"/>" + "<blend_node id=\"" + id31 + "X\" type=\"null\"/>" +
                "<blend_node id=\"" + id31 + "Y\" type=\"SingleFrame\"><param name=\"FrameTime\" value=\"0.5\"/>"
                "<source name=\"RUN\"/></blend_node>");
  ASSERT_NE(root<anim::SingleFrameNode>(n), nullptr);
}

// Names that share their first letters, or differ only in length, name
// different parameters, states and ids: each reference reaches its own.
TEST_F(Reader, NamesAlikeInTheirFirstLettersStayApart) {
  struct Case {
    const char* first;
    const char* second;
  };
  // The pairs are placed around the eighth letter: one name a prefix of the other, a difference
  // only from the ninth letter on, a difference in the eighth itself, and names of unequal length.
  // A comparison that stops at eight letters, or trusts a hash alone, would mix up at least one
  // pair.
  const Case cases[] = {
      {"a", "ab"},
      {"abcdefgh", "abcdefghi"},
      {"abcdefghXY", "abcdefghYX"},
      {"state_number_1", "state_number_10"},
      {"longer_than_eight_a", "longer_than_eight_b"},
      {"eightchr", "eightchs"},
      // Of one length, with the same first eight letters and the same 32-bit FNV-1a hash.
      {"collide_bfikhj", "collide_cgpada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    const std::string a = c.first, b = c.second;
    // The same name serves as state name and as node id, and the rate refers to a parameter, so
    // one document tests three kinds of lookup at once.
    auto state = [&](const std::string& name, const std::string& rate) {
      return "<state name=\"" + name + "\"><blend_node type=\"Animation\" id=\"" + name +
             "\"><param name=\"Rate\" value=\"#" + rate + "\"/><source name=\"walk\"/></blend_node></state>";
    };
    // Parameter a is 1 and b is 2, which makes a wrong lookup visible as a wrong speed. State b is
    // written before state a, the reverse of the parameters, so a match by position would fail
    // too. The transitions run from a to b and from b to "linked", whose node is a link to id b.
    auto n = text("<param name=\"" + a + "\" type=\"float\" value=\"1\"/><param name=\"" + b +
                  "\" type=\"float\" value=\"2\"/><blend_node type=\"StateMachine\"><param name=\"InitState\" value=\"" +
                  b + "\"/>" + state(b, b) + state(a, a) + "<state name=\"linked\"><blend_node link=\"" + b +
                  "\"/></state><transition><source name=\"" + a + "\"/><target name=\"" + b +
                  "\"/></transition><transition><source name=\"" + b + "\"/><target name=\"linked\"/></transition>"
                  "</blend_node>");
    auto* m = root<anim::StateMachineNode>(n);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->currentState()->name(), c.second);
    anim::State* sa = m->findState(c.first);
    anim::State* sb = m->findState(c.second);
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    // The cast is unchecked and holds only because every state in this document has an Animation
    // node, directly or by link.
    auto speed = [](anim::State* s) { return static_cast<anim::AnimationNode*>(s->node())->speed().value(); };
    EXPECT_EQ(speed(sa), 1.0f);
    EXPECT_EQ(speed(sb), 2.0f);
    // "linked" has no rate of its own; the 2 comes from the element with id b, reached through the
    // link.
    EXPECT_EQ(speed(m->findState("linked")), 2.0f);
    ASSERT_EQ(sa->transitions().count(), 1u);
    EXPECT_EQ(sa->transitions().head()->target(), sb);
    ASSERT_EQ(sb->transitions().count(), 1u);
    EXPECT_STREQ(sb->transitions().head()->target()->name(), "linked");
  }
}

// An element's attributes are found whatever order they are written in, and
// of two of one name the first counts.
TEST_F(Reader, AttributesInAnyOrderAndTheFirstOfANameCounts) {
  struct Case {
    const char* event;
    const char* name;  // null: no event reaches the node
    float start;
    float end;
  };
  // Walk lasts 2 s, so relative times double: 0.25 to 0.5 becomes 0.5 to 1 s. Without relative,
  // 0.5 to 0.75 are already seconds. Type ALL covers the clip, 0 to 2. Where "bogus" is the first
  // type it counts, and the event is dropped; a start without an end is dropped as well.
  const Case cases[] = {
      {R"(<event name="fwd" start="0.25" end="0.5" relative="1" nodes="animation"/>)", "fwd", 0.5f, 1.0f},
      {R"(<event nodes="animation" relative="1" end="0.5" start="0.25" name="rev"/>)", "rev", 0.5f, 1.0f},
      {R"(<event end="0.75" name="mixed" start="0.5"/>)", "mixed", 0.5f, 0.75f},
      {R"(<event name="first" name="second" type="ALL" type="bogus"/>)", "first", 0.0f, 2.0f},
      {R"(<event name="x" type="bogus" type="ALL"/>)", nullptr, 0, 0},
      {R"(<event start="0.5" name="x"/>)", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    auto n = text(std::string(R"(<blend_node type="Animation">)") + c.event + R"(<source name="walk"/></blend_node>)");
    auto* a = root<anim::AnimationNode>(n);
    ASSERT_NE(a, nullptr);
    // A refused event does not fail the node: the node is built, and with no event left its list
    // is null rather than empty.
    if (!c.name) {
      EXPECT_EQ(a->eventList(), nullptr);
      continue;
    }
    ASSERT_NE(a->eventList(), nullptr);
    ASSERT_EQ(a->eventList()->count(), 1u);
    EXPECT_STREQ(a->eventList()->event(0)->name, c.name);
    // Exact comparison is fine here: the times in the table are binary fractions, and doubling
    // them loses nothing.
    EXPECT_EQ(a->eventList()->event(0)->segments[0].start, c.start);
    EXPECT_EQ(a->eventList()->event(0)->segments[0].end, c.end);
  }
}

TEST_F(Reader, ParametersFirstDeclarationWinsAndAHundredFit) {
  // The second x is ignored, so x keeps the value 1 and takes up one place, not two.
  std::string params = R"(<param name="x" type="float" value="1"/><param name="x" type="float" value="2"/>)";
  // With x already held, f0 to f99 would make 101 names, one more than fits.
  for (int i = 0; i < 100; ++i) params += "<param name=\"f" + std::to_string(i) + "\" type=\"float\" value=\"1\"/>";
  auto n = text(params + R"(<param name="e" type="enum" value="3"/><param name="s" type="string" value="hi"/>)" +
                R"(<blend_node type="SingleFrame"><param name="FrameTime" value="#f99"/><source name="run"/></blend_node>)");
  // x and f0 to f98 fill the hundred: f99 has no value, so the frame cannot refer to it.
  EXPECT_EQ(n, nullptr);
  // The same overfull list builds when the frame refers to a parameter that was kept, so
  // declarations beyond the hundredth are dropped without failing the read.
  auto m = text(params + R"(<blend_node type="SingleFrame"><param name="FrameTime" value="#x"/><source name="run"/></blend_node>)");
  ASSERT_NE(m, nullptr);
  float x = 0;
  EXPECT_TRUE(m->parameters()->floats()->get("x", x));
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(m->parameters()->floats()->capacity(), 100u);
  EXPECT_EQ(m->parameters()->floats()->count(), 100u);
  // The frame reads the parameter live.
  auto* frame = root<anim::SingleFrameNode>(m);
  ASSERT_TRUE(frame->frame().bound());
  // Index 0 is x, the first one declared. The network is not read again, so the next line sees
  // 0.25 only if the frame is bound to the parameter instead of holding a copy of the 1.
  m->parameters()->floats()->set(0, 0.25f);
  EXPECT_EQ(frame->frame().value(), 0.25f);
}

TEST_F(Reader, ClipSettingsFlagsRatesAndEvents) {
  struct Case {
    const char* settings;
    unsigned int playback;
    float speed;
  };
  // Playback is a set of bits: backward is 1, loop is 2, both together 3. One unknown word voids
  // the whole setting, so "loop bogus" gives 0 and not 2. The range 1 to 3 is 2 s long, which over
  // a Duration of 2 is speed 1. A number may have leading blanks and a plus sign and ends at the
  // first character that does not fit, so "  +1.5e0xyz" is 1.5, whatever decimal sign the locale
  // uses.
  const Case cases[] = {
      {R"(<param name="Playback" value="loop backward"/>)", 3, 1},
      {R"(<param name="Playback" value="loop "/>)", 2, 1},
      {R"(<param name="Playback" value="loop bogus"/>)", 0, 1},
      {R"(<param name="Playback" value=""/>)", 0, 1},
      {R"(<param name="Playback" value="#flags"/>)", 1, 1},
      {R"(<param name="Duration" value="2"/><param name="StartRange" value="1"/><param name="EndRange" value="3"/>)", 0,
       1},
      {R"(<param name="Duration" value="2"/><param name="Rate" value="0.5"/>)", 0, 0.5f},
      {R"(<param name="Rate" value="  +1.5e0xyz"/>)", 0, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // The parameter "flags" is declared for every case, though only the one with "#flags" refers
    // to it.
    auto n = text(std::string(R"(<param name="flags" type="enum" value="backward"/><blend_node type="Animation">)") +
                  c.settings + R"(<source name="walk"/></blend_node>)");
    auto* a = root<anim::AnimationNode>(n);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->playback().value(), c.playback);
    EXPECT_FLOAT_EQ(a->speed().value(), c.speed);
  }
}

TEST_F(Reader, EventsReachTheirReceiversInScope) {
  // The range is written after the events and still applies to them, so the reader needs the
  // node's settings before it can work out event times.
  auto n = text(R"(<blend_node type="Animation">
      <event name="all" type="all"/>
      <event name="mid" start="0.5" end="0.5" relative="1"/>
      <event name="secs" start="0.25" end="0.5"/>
      <event name="spaced" type="START" nodes="state, animation"/>
      <event name="stateOnly" type="END" nodes="state"/>
      <event name="bad" type="MIDDLE"/>
      <event name="" type="ALL"/>
      <param name="StartRange" value="1"/><param name="EndRange" value="3"/>
      <source name="walk"/></blend_node>)");
  auto* a = root<anim::AnimationNode>(n);
  ASSERT_NE(a, nullptr);
  const anim::EventList* list = a->eventList();
  ASSERT_NE(list, nullptr);
  // Only "all", "mid" and "secs" arrive, in document order. Among those left out are "stateOnly",
  // meant for states, "bad", whose type is unknown, and "spaced", whose node list has a blank
  // before "animation".
  ASSERT_EQ(list->count(), 3u);
  EXPECT_STREQ(list->event(0)->name, "all");
  // The type "all" covers the played range, 1 to 3, and not the clip's own 0 to 2.
  EXPECT_EQ(list->event(0)->segments[0].start, 1.0f);
  EXPECT_EQ(list->event(0)->segments[0].end, 3.0f);
  EXPECT_STREQ(list->event(1)->name, "mid");
  // Relative times count from the start of the range: 1 + 0.5 * (3 - 1) = 2.
  EXPECT_EQ(list->event(1)->segments[0].start, 2.0f);
  // Times in seconds are taken as they stand, even where they lie before the start of the range.
  EXPECT_EQ(list->event(2)->segments[0].end, 0.5f);
}

TEST_F(Reader, IncludesComeFromTheIncludingFilesFolder) {
  nettest::MemoryMount mount;
  // The path is resolved against a/b, the folder of main.xml, and so leads to a/c/d.xml. The
  // included file has no anim_network of its own: its elements take the place of the instruction.
  mount.add("a/b/main.xml", R"(<anim_network><?include ../c/d.xml?></anim_network>)");
  mount.add("a/c/d.xml", R"(<blend_node type="null" id="included"/>)");
  // The valid node after the instruction does not save the document: an include that cannot be
  // found fails the whole read.
  mount.add("a/b/missing.xml", R"(<anim_network><?include nothere.xml?><blend_node type="null" id="n"/></anim_network>)");
  // A file that includes itself would expand without end, so this read must come back with null.
  mount.add("loop/self.xml", R"(<anim_network><?include self.xml?><blend_node type="null" id="n"/></anim_network>)");
  // Each file from 0 to 16 includes the next, and 17 holds the node. Starting at 2.xml nests 16
  // includes (2 to 17), which is still allowed; starting at 1.xml nests 17, which is refused.
  for (int i = 0; i < 17; ++i)
    mount.add("deep/" + std::to_string(i) + ".xml", "<?include " + std::to_string(i + 1) + ".xml?><step/>");
  mount.add("deep/17.xml", R"(<blend_node type="null" id="n"/>)");
  mount.add("deep/top16.xml", R"(<anim_network><?include 2.xml?></anim_network>)");
  mount.add("deep/top17.xml", R"(<anim_network><?include 1.xml?></anim_network>)");
  std::unique_ptr<Network> n(reader.readFile("a/b/main.xml", args));
  auto* null = n ? dynamic_cast<anim::NullNode*>(n->root()) : nullptr;
  ASSERT_NE(null, nullptr);
  EXPECT_STREQ(null->name(), "included");
  EXPECT_EQ(std::unique_ptr<Network>(reader.readFile("a/b/missing.xml", args)), nullptr);
  EXPECT_EQ(std::unique_ptr<Network>(reader.readFile("loop/self.xml", args)), nullptr);
  EXPECT_NE(std::unique_ptr<Network>(reader.readFile("deep/top16.xml", args)), nullptr);
  EXPECT_EQ(std::unique_ptr<Network>(reader.readFile("deep/top17.xml", args)), nullptr);
  EXPECT_EQ(std::unique_ptr<Network>(reader.readFile("no/such.xml", args)), nullptr);
}

TEST_F(Reader, NodeReadersTakeTheirSettings) {
  // Three lengths meet here: a node's name is cut to 63 characters, while the event that the null
  // node carries keeps all 70 of its id. The 31 characters of another test apply only to matching
  // links with ids.
  std::string id70(70, 'n');
  auto null = text("<blend_node type=\"null\" id=\"" + id70 + "\"/>");
  ASSERT_NE(root<anim::NullNode>(null), nullptr);
  EXPECT_EQ(std::string(root<anim::NullNode>(null)->name()).size(), 63u);
  EXPECT_EQ(std::string(root<anim::NullNode>(null)->eventList()->event(0)->name), id70);

  // An empty container is valid and builds with no entries.
  auto none = text(R"(<blend_node type="RandomContainer"/>)");
  ASSERT_NE(root<anim::RandomContainerNode>(none), nullptr);
  EXPECT_EQ(root<anim::RandomContainerNode>(none)->count(), 0u);
  std::string many;
  // The read is refused for the number of children. The repeated id is no error in itself, since a
  // later element simply replaces an earlier one for links.
  for (int i = 0; i < 129; ++i) many += R"(<blend_node type="null" id="x" probability="1"/>)";
  EXPECT_EQ(text("<blend_node type=\"RandomContainer\">" + many + "</blend_node>"), nullptr);
  // Probabilities are scaled to add up to 1: with 1 and 3 the second entry gets 3 / (1 + 3) =
  // 0.75. They may also refer to a parameter, here p.
  auto weighted = text(R"(<param name="p" type="float" value="3"/><blend_node type="RandomContainer">
      <blend_node type="null" id="a" probability="1"/><blend_node type="null" id="b" probability="#p"/></blend_node>)");
  ASSERT_NE(root<anim::RandomContainerNode>(weighted), nullptr);
  EXPECT_FLOAT_EQ(root<anim::RandomContainerNode>(weighted)->entry(1).probability, 0.75f);

  // Bits follow the tables, bones first and channels after them: 0 is hip, 1 is knee, 2 is glow.
  struct FilterCase {
    const char* list;
    bool bits[3];
  };
  // An include list starts from nothing and adds, an exclude list starts from everything and
  // removes; names that match nothing change nothing. With both present the exclude list decides:
  // glow is on in the last case, though the include list names only hip.
  const FilterCase filters[] = {
      {"<include>nothing</include>", {false, false, false}},
      {"<exclude>nothing</exclude>", {true, true, true}},
      {"<include>knee glow</include>", {false, true, true}},
      {"<include>hip</include><exclude>knee</exclude>", {true, false, true}},
  };
  for (const FilterCase& f : filters) {
    SCOPED_TRACE(f.list);
    auto n = text(std::string("<blend_node type=\"Filter\">") + f.list + "<input1>" + kAnim + "</input1></blend_node>");
    auto* filter = root<anim::FilterNode>(n);
    ASSERT_NE(filter, nullptr);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(filter->mask()->test(i), f.bits[i]) << i;
  }

  auto add = text(blend2("Blend2", kAnim, kAnim,
                         R"(<param name="BlendWeight" value="1"/><param name="BlendMode" value="add"/>)"));
  ASSERT_NE(root<anim::Blend2Node>(add), nullptr);
  // "add" is accepted in lower case and gives mode 1; a word that is no mode fails the read, as
  // the "MIX" case shows.
  EXPECT_EQ(root<anim::Blend2Node>(add)->mode(), 1u);
}

// The name g belongs to both a group and a state, and the states are written out of name order.
// Group g holds b and, through "inner", also a. The second transition therefore starts from a and
// b, and the third from a alone, leading back to a.
const char* kMachine = R"(<param name="start" type="string" value="b"/>
  <blend_node type="StateMachine"><param name="InitState" value="#start"/>
    <state name="c"/>
    <state_group name="g"><state name="b"><blend_node type="Animation"><source name="Walk"/></blend_node></state>
      <state_group name="inner"><state name="a"/></state_group></state_group>
    <state name="g"/>
    <transition event="walk_auto" range_from="0.5" range_to="0.5" relative="1"><source name="b"/><target name="c"/></transition>
    <transition><source name="g"/><target name="c"/><param name="MixTime" value="0.25"/></transition>
    <transition auto_transition="1"><source name="inner"/><target name="a"/><condition param="open"/></transition>
  </blend_node>)";

TEST_F(Reader, StateMachinesExpandGroupsInNameOrder) {
  auto n = text(kMachine);
  auto* m = root<anim::StateMachineNode>(n);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(n->stateMachines().count(), 1u);
  // The initial state comes through the string parameter: "#start" holds "b".
  EXPECT_STREQ(m->currentState()->name(), "b");
  std::vector<std::string> names;
  for (anim::State* s = m->states().head(); s; s = s->nextItem()) names.emplace_back(s->name());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "g"}));
  // The group g (a and b) reaches c, not the state named g.
  EXPECT_EQ(m->findState("a")->transitions().count(), 2u);
  // One of the two is b's own walk_auto transition, the other comes from the group g; both lead to
  // c.
  EXPECT_EQ(m->findState("b")->transitions().count(), 2u);
  EXPECT_EQ(m->findState("g")->transitions().count(), 0u);
  // Transitions keep document order: first the one to c that a has from the group g, then the one
  // from "inner" back to a.
  anim::Transition* t = m->findState("a")->transitions().head();
  EXPECT_EQ(t->target(), m->findState("c"));
  EXPECT_EQ(t->mixTime(), 0.0f);  // c has no node: the fade is a plain transition
  anim::Transition* self = t->nextItem();
  EXPECT_TRUE(self->isAuto());
  EXPECT_STREQ(self->conditionName(), "open");
  // The auto event reaches the clip node of b, at the middle of its range.
  auto* clipNode = dynamic_cast<anim::AnimationNode*>(m->findState("b")->node());
  ASSERT_NE(clipNode, nullptr);
  ASSERT_NE(clipNode->eventList(), nullptr);
  EXPECT_STREQ(clipNode->eventList()->event(0)->name, "walk_auto");
  // A relative range on a clip of 2 s: 0.5 * 2 = 1 s.
  EXPECT_EQ(clipNode->eventList()->event(0)->segments[0].start, 1.0f);
}

TEST_F(Reader, AutoEventsOfAStateComeInTransitionOrder) {
  // An event is declared on the node of the state its transition starts from, when its name is the
  // clip's name, in any case, followed by "_auto". So b gets the first and the last transition's
  // event, c gets the second, and plain "walk" adds none. Without relative the ranges are seconds.
  auto n = text(R"(<blend_node type="StateMachine"><param name="InitState" value="b"/>
    <state name="b"><blend_node type="Animation"><source name="Walk"/></blend_node></state>
    <state name="c"><blend_node type="Animation"><source name="Walk"/></blend_node></state>
    <transition event="WALK_auto" range_from="0.25" range_to="0.5"><source name="b"/><target name="c"/></transition>
    <transition event="walk_auto" range_from="0.75" range_to="1"><source name="c"/><target name="b"/></transition>
    <transition event="walk"><source name="b"/><target name="b"/></transition>
    <transition event="other_auto" range_from="0" range_to="1"><source name="b"/><target name="c"/></transition>
    <transition event="walk_auto" range_from="1" range_to="1.5"><source name="b"/><target name="b"/></transition>
  </blend_node>)");
  auto* m = root<anim::StateMachineNode>(n);
  ASSERT_NE(m, nullptr);
  auto* b = dynamic_cast<anim::AnimationNode*>(m->findState("b")->node());
  ASSERT_NE(b, nullptr);
  const anim::EventList* list = b->eventList();
  ASSERT_NE(list, nullptr);
  // other_auto is declared for b's clip node too, but names another clip.
  ASSERT_EQ(list->count(), 2u);
  // The name is kept as written, though it was matched without regard to case. The two spellings
  // stay two events and are not merged.
  EXPECT_STREQ(list->event(0)->name, "WALK_auto");
  EXPECT_EQ(list->event(0)->segments[0].start, 0.25f);
  EXPECT_STREQ(list->event(1)->name, "walk_auto");
  EXPECT_EQ(list->event(1)->segments[0].end, 1.5f);
  auto* c = dynamic_cast<anim::AnimationNode*>(m->findState("c")->node());
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->eventList(), nullptr);
  // The events of b's transitions do not reach c, although both states play the same clip.
  ASSERT_EQ(c->eventList()->count(), 1u);
  EXPECT_EQ(c->eventList()->event(0)->segments[0].start, 0.75f);
}

TEST_F(Reader, TextsExpandTheirIncludesOnly) {
  // A text with an include instruction reads it relative to "."; "?include"
  // elsewhere is no instruction.
  EXPECT_EQ(text(R"(<?include no/such/file.xml?><blend_node type="null" id="n"/>)"), nullptr);
  auto n = text(R"(<blend_node type="null" id="a?include"/>)");
  ASSERT_NE(root<anim::NullNode>(n), nullptr);
  EXPECT_STREQ(root<anim::NullNode>(n)->name(), "a?include");
}

TEST_F(Reader, AFailedReadLeavesNothingForTheNext) {
  std::string failing = std::string(R"(<blend_node type="Blend2"><param name="BlendWeight" value="1"/><input1>)") +
                        kMachine + "</input1></blend_node>";
  // kMachine declares a parameter inside input1, which is not where declarations go, so
  // the machine's "#start" reference is unknown and the machine fails.
  EXPECT_EQ(text(failing), nullptr);
  // The first input builds a complete state machine before the second fails on its unknown type,
  // so the reader has a finished machine to discard.
  std::string broken = blend2("Blend2", R"(<blend_node type="StateMachine"><param name="InitState" value="a"/>
      <state name="a"/></blend_node>)", R"(<blend_node type="Nothing"/>)");
  EXPECT_EQ(text(broken), nullptr);
  auto n = text(R"(<blend_node type="StateMachine"><param name="InitState" value="x"/><state name="x"/></blend_node>)");
  ASSERT_NE(n, nullptr);
  // A machine left over from the broken read would make this 2.
  EXPECT_EQ(n->stateMachines().count(), 1u);
  // An id of that read resolves nothing in this one.
  EXPECT_EQ(text(R"(<blend_node link="later"/>)"), nullptr);
}

TEST_F(Reader, TheDefaultNetworkReachesEveryClipFromEveryState) {
  // With a null path no document is read and the network is built from the clip set: one state for
  // each of the two clips, plus "initialState", make three.
  std::unique_ptr<Network> n(anim::loadNetwork(nullptr, &clips, nullptr, 2, 1));
  auto* m = root<anim::StateMachineNode>(n);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->states().count(), 3u);
  EXPECT_STREQ(m->currentState()->name(), "initialState");
  EXPECT_NE(dynamic_cast<anim::SingleFrameNode*>(m->currentState()->node()), nullptr);
  for (const char* from : {"initialState", "Walk", "run"}) {
    anim::State* s = m->findState(from);
    // The initial state is only a starting point: no transition may lead back to it.
    for (anim::Transition* t = s->transitions().head(); t; t = t->nextItem())
      EXPECT_STRNE(t->target()->name(), "initialState");
    // The state has to be set first, because canTransitionTo answers for the current state. Each
    // clip must also be reachable from itself, since "Walk" and "run" are tested from their own
    // states too.
    EXPECT_TRUE(m->setState(from));
    EXPECT_TRUE(m->canTransitionTo("Walk"));
    EXPECT_TRUE(m->canTransitionTo("run"));
    EXPECT_FALSE(m->canTransitionTo("initialState"));
  }
  // The loop ends in "run", so this asks the network for a transition from "run" to itself.
  EXPECT_TRUE(n->transitionTo("run"));
}

}  // namespace

namespace {

TEST_F(Reader, GroupsLinkedStatesAndMatchedInputs) {
  // The group only links states that the machine defines itself; a state that is linked but
  // defined nowhere fails the read, as in the case table. The transition from "three" gives x, y
  // and t one transition each, so t gets one to itself.
  auto n = text(R"(<blend_node type="StateMachine"><param name="InitState" value="t"/>
      <state name="x"/><state name="y"/><state name="t"/>
      <state_group name="three"><state link="x"/><state link="y"/><state link="t"/></state_group>
      <transition><source name="three"/><target name="t"/></transition></blend_node>)");
  auto* m = root<anim::StateMachineNode>(n);
  ASSERT_NE(m, nullptr);
  for (const char* s : {"x", "y", "t"}) {
    ASSERT_EQ(m->findState(s)->transitions().count(), 1u) << s;
    EXPECT_EQ(m->findState(s)->transitions().head()->target(), m->findState("t"));
  }
  // Walk's feet fall at 0 and 1 s and run's at 0 and 0.5 s, so the same step takes run half the
  // time.
  anim::TimeSeg feet[] = {{0, 0}, {1, 1}};
  auto* events = new anim::EventList(1);
  events->setEvent(0, "foot", feet, 2);
  // Both clips need the event before the document is read: a match-events blend whose clips lack
  // the named event is not built.
  walk->setEventList(events);
  anim::TimeSeg half[] = {{0, 0}, {0.5f, 0.5f}};
  auto* runEvents = new anim::EventList(1);
  runEvents->setEvent(0, "foot", half, 2);
  run->setEventList(runEvents);
  const std::string lowerWalk = R"(<blend_node type="animation"><source name="walk"/><param name="Playback" value="loop"/></blend_node>)";
  const std::string lowerRun = R"(<blend_node type="animation"><source name="run"/><param name="Playback" value="loop"/></blend_node>)";
  auto matched = text(blend2("Blend2MatchEvents", lowerWalk, lowerRun,
                             R"(<param name="BlendWeight" value="0"/><param name="EventName" value="foot"/>)"));
  ASSERT_NE(matched, nullptr);
  anim::Pose pose(0, 0);
  anim::FiredEvents fired(8);
  std::vector<std::uint8_t> scratch(1024);
  // The network is advanced before it is evaluated, and the node times are checked only after both
  // steps.
  matched->advance(0.25f);
  matched->evaluate(pose, fired, scratch.data(), scratch.size());
  auto* node = root<anim::Blend2MatchEventsNode>(matched);
  ASSERT_NE(node, nullptr);
  EXPECT_NEAR(node->a().node->time(), 0.25f, 1e-6f);
  // The second input follows the first by steps, not by seconds. At 0.25 s Walk is a quarter of
  // the way from its first foot to its second, so run is placed a quarter of the way through its
  // own step: 0.25 * 0.5 = 0.125 s. Advanced by time alone, it would stand at 0.25.
  EXPECT_NEAR(node->b().node->time(), 0.125f, 1e-6f);
}

}  // namespace

namespace {

TEST_F(Reader, EachKindHoldsAHundredParameters) {
  // Each pass declares 101 parameters of a single kind. The one that does not fit is dropped, and
  // the document still builds because nothing refers to it.
  for (const char* type : {"string", "int", "enum"}) {
    SCOPED_TRACE(type);
    std::string params;
    for (int i = 0; i < 101; ++i)
      params += "<param name=\"p" + std::to_string(i) + "\" type=\"" + type + "\" value=\"7\"/>";
    auto n = text(params + R"(<blend_node type="null" id="n"/>)");
    ASSERT_NE(n, nullptr);
    // int and enum parameters share one store, the unsigned integers; strings have their own.
    std::uint32_t held = std::string(type) == "string" ? n->parameters()->strings()->count()
                                                       : n->parameters()->unsignedInts()->count();
    EXPECT_EQ(held, 100u);
    // A kind that the document does not declare gets no room at all.
    EXPECT_EQ(n->parameters()->floats()->capacity(), 0u);
  }
}

// A reader that game code registers: it reaches its settings, children,
// links and events through the network reader's interface for node readers.
class PairReader : public anim::INodeReader {
 public:
  const char* typeName() const override { return "Pair"; }
  // Returns a new node that the caller owns, or null on failure. The weight is read first, so a
  // bad setting ends the read before any child has been built.
  anim::Node* read(pugi::xml_node e, anim::NetworkReader& r, const anim::ReadArguments& args) override {
    anim::Accessor<float> weight(0.0f);
    if (!r.context().readFloatParameter(e, "Weight", weight, r.parameters()->floats())) return nullptr;
    // Held in unique_ptr so that if only one of the two children can be read, the return below
    // still frees the other.
    std::unique_ptr<anim::Node> first(r.readChildNode(e, "first", args));
    // pugixml gives an empty node for a missing child, so the chain is valid even without a
    // "second" element.
    pugi::xml_node second = e.child("second").child("blend_node");
    // "second" may be a mere link with no type of its own, so the link is followed to get the type
    // of the element it points to. readNode below gets the unfollowed element and resolves the
    // link itself.
    linkedType = r.followLink(second).attribute("type").value();
    std::unique_ptr<anim::Node> other(r.readNode(second, args));
    if (!first || !other) return nullptr;
    // Puts the events under "second" in scope and returns how many were added. The count is kept
    // because the same number has to be popped again.
    pushed = r.pushEventDeclarations(e.child("second"));
    auto* node = new anim::AnimationNode(nullptr, nullptr, nullptr, 0, 0, false, nullptr, 0, 1.0f, false, nullptr);
    // Takes from the events in scope those addressed to "pair" and works out their times over the
    // range 0 to 2. This has to happen between the push and the pop.
    r.attachEvents("pair", *node, 0, 2, nullptr);
    // Without the pop these declarations would stay in scope for nodes read later.
    r.popEventDeclarations(pushed);
    // release() hands both children to the blends. The inner blend is the second input of the
    // outer one and holds the linked node and the node with the events.
    return new anim::Blend2Node(first.release(), new anim::Blend2Node(other.release(), node, weight, 0), weight, 0);
  }
  // Records of the last read, kept so that the test can check them afterwards.
  std::string linkedType;
  std::uint32_t pushed = 0;
};

TEST_F(Reader, AReaderOfGameCodeReadsThroughTheReadersInterface) {
  // The plain pointer is kept because the test looks at the reader's records after the read.
  auto* pair = new PairReader;
  ASSERT_TRUE(reader.registerReader(pair));
  EXPECT_FALSE(reader.registerReader(new PairReader));  // "pair" is taken, whatever the case
  // The weight comes from a parameter, and the second child is a link to an element outside the
  // Pair node, so the read goes through parameters, children, links and events in one pass.
  auto n = text(R"(<param name="w" type="float" value="0.25"/>)"
                R"(<blend_node type="Pair"><param name="Weight" value="#w"/>)"
                R"(<first><blend_node type="null" id="one"/></first>)"
                R"(<second><event name="half" start="0.5" end="0.5" relative="1" nodes="pair"/>)"
                R"(<event name="other" type="ALL" nodes="state"/><blend_node link="two"/></second></blend_node>)"
                R"(<x><blend_node id="two" type="SingleFrame"><param name="FrameTime" value="0"/>)"
                R"(<source name="run"/></blend_node></x>)");
  auto* top = root<anim::Blend2Node>(n);
  ASSERT_NE(top, nullptr);
  EXPECT_FLOAT_EQ(top->weight().value(), 0.25f);
  ASSERT_NE(dynamic_cast<anim::NullNode*>(top->input1()), nullptr);
  EXPECT_STREQ(dynamic_cast<anim::NullNode*>(top->input1())->name(), "one");
  auto* inner = dynamic_cast<anim::Blend2Node*>(top->input2());
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(dynamic_cast<anim::SingleFrameNode*>(inner->input1()), nullptr);
  EXPECT_EQ(pair->linkedType, "SingleFrame");
  // Both events were pushed, including "other": the choice by node name is made when events are
  // attached, not when they are pushed.
  EXPECT_EQ(pair->pushed, 2u);
  const anim::EventList* events = dynamic_cast<anim::AnimationNode*>(inner->input2())->eventList();
  ASSERT_NE(events, nullptr);
  // "other" is addressed to states only, so it does not reach the "pair" node.
  ASSERT_EQ(events->count(), 1u);
  EXPECT_STREQ(events->event(0)->name, "half");
  // Relative time over the range given to attachEvents: 0 + 0.5 * (2 - 0) = 1.
  EXPECT_FLOAT_EQ(events->event(0)->segments[0].start, 1.0f);
}

}  // namespace
