// The generator's checks: every description fault fails with its file and
// line, and nothing is generated. What generated code does is tested by
// behaviour in bindings/tests.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tools/bindgen/description.h"
#include "tools/bindgen/generator.h"

namespace {

namespace bg = tools::bindgen;

// Holds a whole generator input in memory, so a test needs no files on disk. Units are keyed by
// stem and the map walks them in sorted order, whatever the order a test added them in.
struct Fixture {
  std::map<std::string, std::string> units;  // stem -> text
  std::string root;
  std::map<std::string, std::string> files;  // adapter headers and chunks

  // Runs the same three stages for each test: parse the units, parse the root list, then check and
  // generate. A parser's failure returns at once with its own message, so a test reads parse
  // faults and cross-check faults from one string and need not know which stage found them.
  bool generate(std::string* error, std::vector<bg::GeneratedFile>* out = nullptr) {
    bg::Sources s;
    for (const auto& [stem, text] : units) {
      bg::Unit u;
      u.stem = stem;
      if (!bg::parseUnit(stem + ".bind", text, &u, error)) return false;
      s.units.push_back(u);
    }
    // An empty text stands for no root list at all, and s.root then stays unset. The unit-only
    // rows of kFaults depend on this.
    if (!root.empty()) {
      bg::Root r;
      if (!bg::parseRoot("root.list", root, &r, error)) return false;
      s.root = r;
    }
    // One lookup serves adapter headers and chunks alike. A name absent from files reads as false,
    // which is how the rows for none.h and missing.lua reach their "cannot read" messages. The
    // lambda holds this, so the fixture has to outlive s.
    auto read = [this](const std::string& path, std::string* text) {
      auto it = files.find(path);
      if (it == files.end()) return false;
      *text = it->second;
      return true;
    };
    s.readSource = read;
    s.readChunk = read;
    std::vector<bg::GeneratedFile> ignored;
    return bg::generate(s, out ? out : &ignored, error);
  }
};

// The smallest unit with both a constructor and a method. It names no adapters header, so the test
// only has to supply the chunk the root list asks for.
const char kGood[] =
    "register t::registerThing\n"
    "namespace t\n"
    "class Thing t::Thing\n"
    "  construct\n"
    "  method add(int32 a) -> int32 = self->add(a)\n"
    "end\n";

TEST(Bindgen, AGoodUnitGivesItsHeaderSourceAndRoot) {
  Fixture f;
  f.units["thing"] = kGood;
  f.root = "chunks t::loadChunks\n  a.lua\nend\n";
  f.files["a.lua"] = "x = 1";
  std::string error;
  std::vector<bg::GeneratedFile> out;
  ASSERT_TRUE(f.generate(&error, &out)) << error;
  // An assertion rather than an expectation, because the lines below index out and must not run on
  // a shorter list. The unit's header and source come first and the root's source last.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].path, "bindings/gen/thing.h");
  EXPECT_EQ(out[1].path, "bindings/gen/thing.cpp");
  EXPECT_EQ(out[2].path, "bindings/gen/root.cpp");
}

TEST(Bindgen, NamesOfOneHashFailWithBothNames) {
  // "Aa" and "BB" hash alike.
  Fixture f;
  // The numbers fit a hash that multiplies by 31 and adds the next byte: 65 * 31 + 97 = 2112 for
  // "Aa" and 66 * 31 + 66 = 2112 for "BB". The error carries the line of the second name, 5, and
  // the class as t.Thing.
  f.units["thing"] =
      "register t::registerThing\nnamespace t\nclass Thing t::Thing\n"
      "  method Aa() = self->a()\n  method BB() = self->b()\nend\n";
  std::string error;
  EXPECT_FALSE(f.generate(&error));
  EXPECT_EQ(error, "thing.bind:5: t.Thing: \"Aa\" and \"BB\" have one hash 2112");
  // A function and a constant of one namespace clash just as two methods do. No class is involved
  // here, so the message names the unit's stem instead.
  f.units["thing"] = "register t::registerThing\nnamespace t\nfunction Aa() = a()\nconstant BB = 1\n";
  EXPECT_FALSE(f.generate(&error));
  EXPECT_EQ(error, "thing.bind:4: thing: \"Aa\" and \"BB\" have one hash 2112");
}

// One faulty description and the start of the message it must give. The unit is always parsed
// under the stem "u", hence "u.bind" in the messages, while faults of the root text are reported
// against "root.list".
struct Fault {
  const char* unit;
  const char* root;
  const char* error;
};

const Fault kFaults[] = {
    {"register t::r\nnamespace t\nclass A t::A\n  method f(vector3 v) = g(v)\nend\n", "",
     "u.bind:4: unknown type vector3"},
    {"register t::r\nnamespace t\nclass A t::A\n  method f() -> t.Missing = g()\nend\n", "",
     "u.bind:4: unknown type t.Missing"},
    {"register t::r\nnamespace t\nclass A t::A : t.Base\nend\n", "", "u.bind:3: unknown base class t.Base"},
    {"register t::r\nnamespace t\nclass A t::A\n  method f() = adapter t::describe\nend\n", "",
     "u.bind:4: adapter t::describe is missing: the unit names no adapters header"},
    {"register t::r\nadapters \"a.h\"\nnamespace t\nfunction f() = adapter t::other\n", "",
     "u.bind:4: adapter t::other is missing from a.h"},
    {"register t::r\nadapters \"none.h\"\nnamespace t\nfunction f() = adapter t::describe\n", "",
     "u.bind:4: adapter t::describe is missing: cannot read none.h"},
    {"register t::r\nnamespace t\nclass A t::A\n  property s string = self->s\nend\n", "",
     "u.bind:4: a string property must be readonly"},
    {"register t::r\nnamespace t\nclass A t::A\n  property p pointer = self->p\nend\n", "",
     "u.bind:4: a pointer property must be readonly"},
    {"register t::r\nnamespace t\nfunction f(pointer p) = g(p)\n", "", "u.bind:3: a pointer argument needs an adapter"},
    {"register t::r\nnamespace t\nclass A t::A\n  construct\n  method delete() = f()\nend\n", "",
     "u.bind:5: t.A: \"delete\" is given twice"},
    {"register t::r\nnamespace t\nclass A t::A\n", "", "u.bind:3: class A has no end"},
    {"namespace t\n", "", "u.bind:1: the unit names no registration function"},
    {"register t::r\nnamespace t\nfunction f(int32) = g()\n", "", "u.bind:3: bad argument name "},
    {"register t::r\nnamespace t\nfunction f()\n", "", "u.bind:3: expected = and a C++ expression"},
    {"register t::r\nnamespace t\nglobal g int32 = gG\n", "",
     "u.bind:3: unknown type int32 (a global is an object of a script class)"},
    {"register t::r\nnamespace t\nwidget w\n", "", "u.bind:3: unexpected widget"},
    {"register t::r\nnamespace t\nconstant C = 1\n", "chains t::c\n  t index @u newindex @u\nend\n",
     "root.list:2: unit @u has no namespace setter"},
    {"register t::r\nnamespace t\nconstant C = 1\n", "chains t::c\n  t index @v\nend\n", "root.list:2: unknown unit @v"},
    {"register t::r\n", "chunks t::c\n  missing.lua\nend\n", "root.list:2: cannot read the chunk missing.lua"},
    {"register t::r\n", "chunks t::c\n  ../x.lua\nend\n", "root.list:2: a chunk is a file name in the chunks folder"},
    {"register t::r\n", "sequence t::s\n  t::a\n", "root.list:0: a block has no end"},
    {"register t::r\nnamespace t\nclass A t::A\n  construct (int32 n) = n\nend\n", "",
     "u.bind:4: construct takes (constructor arguments)"},
    {"register t::r\nnamespace t\nclass A t::A\n  construct (vector3 v) = (v)\nend\n", "",
     "u.bind:4: unknown type vector3"},
    {"register t::r\nnamespace t\nclass A t::A\n  construct (int32 n) -> int32 = (n)\nend\n", "",
     "u.bind:4: construct has no result"},
    {"register t::r\nadapters \"a.h\"\nnamespace t\nclass A t::A\n  property p = adapter t::describe t::store\nend\n", "",
     "u.bind:5: adapter t::store is missing from a.h"},
    {"register t::r\nadapters \"a.h\"\nnamespace t\nclass A t::A\n  property p = adapter t::describe (1\nend\n", "",
     "u.bind:5: adapter arguments end with )"},
    {"register t::r\nadapters \"a.h\"\nnamespace t\nclass A t::A\n  property p = adapter t::describe ()\nend\n", "",
     "u.bind:5: empty adapter arguments"},
    {"register t::r\nnamespace t\nclass A t::A\n  live t::alive\n  live t::alive\nend\n", "", "u.bind:5: live given twice"},
    {"register t::r\nnamespace t\nclass A t::A\n  live alive(x)\nend\n", "", "u.bind:4: bad liveness check alive(x)"},
    {"register t::r\nnamespace t\nclass A t::A\n  collected\n  construct\nend\n", "",
     "u.bind:3: class A is collected and constructed: one owner only"},
    {"register t::r\nnamespace t\nclass A t::A\n  collected now\nend\n", "", "u.bind:4: unexpected now"},
    {"register t::r\nnamespace t\nclass A t::A\n  bare\n  method f() = g()\nend\n", "",
     "u.bind:3: class A is bare: it answers, constructs and collects nothing"},
    {"register t::r\nnamespace t\nclass A t::A\n  bare\n  construct\nend\n", "",
     "u.bind:3: class A is bare: it answers, constructs and collects nothing"},
    {"register t::r\nnamespace t\nfunction f(int32! n) = g(n)\n", "", "u.bind:3: only an object argument can be required"},
    {"register t::r\nnamespace t\nclass A t::A\n  construct = make f()\nend\n", "",
     "u.bind:4: construct (arguments) = make <expression>"},
    {"register t::r\nnamespace t\nclass A t::A\n  construct (int32 n) = make\nend\n", "",
     "u.bind:4: construct (arguments) = make <expression>"},
    {"register t::r\nnamespace t\nclass A t::A\n  counted\n  collected\nend\n", "",
     "u.bind:3: class A is counted and collected: one owner only"},
    {"register t::r\nnamespace t\nclass A t::A\n  construct\n  counted\nend\n", "",
     "u.bind:3: class A is counted and constructed: one owner only"},
    {"register t::r\nnamespace t\nclass A t::A\n  counted twice\nend\n", "", "u.bind:4: unexpected twice"},
};

class FaultTest : public testing::TestWithParam<Fault> {};

TEST_P(FaultTest, FailsWithFileAndLine) {
  Fixture f;
  f.units["u"] = GetParam().unit;
  f.root = GetParam().root;
  // The header offers describe and nothing else. Rows that use t::describe therefore get past the
  // adapter check to the fault they are about, while t::other and t::store are reported missing.
  f.files["a.h"] = "int describe(lua_State* L);\n";
  std::string error;
  EXPECT_FALSE(f.generate(&error));
  // rfind with position 0 can match only at the start, so this is a prefix test. A row may leave
  // off the tail of a long message but must have file, line and opening words right.
  EXPECT_EQ(error.rfind(GetParam().error, 0), 0u) << error;
}

// Each row becomes a test of its own, numbered from 0 in table order, so one failing row does not
// hide the others.
INSTANTIATE_TEST_SUITE_P(Cases, FaultTest, testing::ValuesIn(kFaults));

// These values pin the hash down, since a change in it would alter the number computed for every
// name.
TEST(Bindgen, TheHashTakesBytesAsSignedAndStopsAtZero) {
  EXPECT_EQ(bg::nameHash("new_local"), 4035326988u);
  // As a signed byte 0x80 is -128, which is 0xFFFFFF80 in 32 bits. Read as unsigned it would give
  // 0x80.
  EXPECT_EQ(bg::nameHash("\x80"), 0xFFFFFF80u);
  // The explicit length 5 puts the zero and the "x" into the string. The result is still that of
  // "new" alone: (110 * 31 + 101) * 31 + 119 = 108960.
  EXPECT_EQ(bg::nameHash(std::string("new\0x", 5)), 108960u);
}

}  // namespace
