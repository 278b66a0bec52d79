/*
 * Takes physics text through the parser, the blob writer, the blob reader and the printer, and
 * compares the result with the expected text character by character. Further tests check property
 * keys against zlib and the exact message for each kind of bad line. No platform object is built
 * here; only the tool's own source structures are compared.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "tools/physdata/physics_source.h"

namespace {

// Every shape kind, every body field, properties, both constraints, a phantom
// and an action, in the form the dump prints.
constexpr char kCanonical[] =
    "shape s0 box 0.5 1 1.5 radius=0.04\n"
    "shape s1 hull radius=0.01 points 0 0 0 1 0 0 0 1 0 0 0 1\n"
    "shape s2 mesh radius=0.05 vertices 0 0 0 1 0 0 0 0 1 triangles 0 1 2\n"
    "shape s3 translate s0 1 2 3\n"
    "shape s4 list s0 s1 s3\n"
    "shape s5 tree s4\n"
    "shape s6 tree s2\n"
    "system crate\n"
    "body lid s5 motion=4 mass=12.5 filter=4 friction=0.7 restitution=0.2 damping=0.1,0.3 at=1,2,3 "
    "rotation=0,0.70710677,0,0.70710677 centre=0,0.25,0\n"
    "property 0x12345678 = 42\n"
    "property 0xdeadbeef = 18446744073709551615\n"
    "body ground s6 motion=7 mass=0 filter=2 friction=0.5 restitution=0.4 damping=0,0.05 at=0,0,0 "
    "rotation=0,0,0,1 centre=0,0,0\n"
    "constraint ball lid world 0 0.5 0 1 2.5 3\n"
    "constraint hinge lid ground 0 -0.5 0 1 1.5 3 1 0 0 1 0 0\n"
    "phantom s0 filter=11 at=0,1,0 rotation=0,0,0,1\n"
    "action 77 0102ff\n"
    "system second\n"
    "body only s0 motion=1 mass=1 filter=0 friction=0.5 restitution=0.4 damping=0,0.05 at=0,0,0 "
    "rotation=0,0,0,1 centre=0,0,0\n";

// Every call gets a new context with one object, "crate", of three points and one triangle, so
// both hull and mesh can take it. No open function is set, which is why an obj line is refused in
// the error cases below.
bool parse(const std::string& text, physdata::PhysicsSource* out, std::string* error) {
  physdata::ObjContext objs;
  objs.objects["crate"] = {{0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 1, 2}};
  return physdata::parsePhysics(text, objs, out, error);
}

// The text survives only if it is already in printed form: shapes named by index, properties in
// rising key order, every body field present. A new printed field must therefore be added to
// kCanonical too. The property value 18446744073709551615 is the largest 64-bit number and would
// show any narrowing on the way.
TEST(PhysicsSource, WrittenAndDumpedGivesTheSameText) {
  physdata::PhysicsSource source, back;
  std::string error;
  ASSERT_TRUE(parse(kCanonical, &source, &error)) << error;
  std::vector<std::uint8_t> blob = physdata::writeBlob(source);
  ASSERT_TRUE(physdata::readBlob(blob.data(), blob.size(), &back, &error)) << error;
  EXPECT_EQ(physdata::printPhysics(back), kCanonical);
}

// The names h and m come back as s0 and s1, since the dump names shapes by index. The mesh stays
// although no body uses it, and the fields left out of the text appear with their defaults.
TEST(PhysicsSource, ObjObjectsAndDefaultsTakeTheirPlaceInTheDump) {
  physdata::PhysicsSource source, back;
  std::string error;
  ASSERT_TRUE(parse("shape h hull obj=crate\nshape m mesh obj=crate\nsystem s\nbody b h\n", &source, &error)) << error;
  std::vector<std::uint8_t> blob = physdata::writeBlob(source);
  ASSERT_TRUE(physdata::readBlob(blob.data(), blob.size(), &back, &error)) << error;
  EXPECT_EQ(physdata::printPhysics(back),
            "shape s0 hull radius=0.05 points 0 0 0 2 0 0 0 2 0\n"
            "shape s1 mesh radius=0.05 vertices 0 0 0 2 0 0 0 2 0 triangles 0 1 2\n"
            "system s\n"
            "body b s0 motion=1 mass=1 filter=0 friction=0.5 restitution=0.4 damping=0,0.05 at=0,0,0 "
            "rotation=0,0,0,1 centre=0,0,0\n");
}

TEST(PhysicsSource, PropertyKeysAreTheCrcOfTheirNames) {
  // The last name mixes upper and lower case, so folding the case before hashing would give
  // another key.
  for (const char* name : {"wholly_breakable", "break_off_data", "velValueEditor_objectHasValue_SurfaceType"}) {
    physdata::PhysicsSource source;
    std::string error;
    ASSERT_TRUE(parse(std::string("shape b box 1 1 1\nsystem s\nbody x b\nproperty ") + name + " = 7\n", &source,
                      &error))
        << error;
    const auto& p = source.systems[0].bodies[0].properties[0];
    // The length comes from strlen, so the terminating zero is not part of the hash.
    EXPECT_EQ(p.key, ::crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name)))) << name;
    EXPECT_EQ(p.value, 7u);
  }
}

TEST(PhysicsSource, LinesThatCannotBeTakenSayWhy) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"shape a list b\n", "line 1: no shape \"b\" before this line"},
      {"shape a box 1 0 1\n", "line 1: a half extent is no number above 0"},
      {"shape a mesh vertices 0 0 0 1 0 0 0 1 0 triangles 0 1 3\n", "line 1: the vertex index 3 is past the vertices"},
      {"shape a hull obj=barrel\n", "line 1: no OBJ object \"barrel\""},
      {"shape m mesh obj=crate\nshape a list m\n", "line 2: a list holds no tree or mesh (\"m\")"},
      {"shape a box 1 1 1\nbody b a\n", "line 2: body before the first system"},
      {"shape a box 1 1 1\nsystem s\nbody b a mass=0\n", "line 3: a dynamic body needs a mass above 0"},
      {"shape a box 1 1 1\nsystem s\nbody b a\nproperty x = 1\nproperty x = 2\n",
       "line 5: a second property of the key of \"x\""},
      {"shape a box 1 1 1\nsystem s\nbody b a\nconstraint ball b b 0 0 0 0 0 0\n",
       "line 4: a constraint joins two bodies"},
      {"obj crate.obj\n", "line 1: obj lines are not read here: the objects are given"},
      {"shape a sphere 1\n", "line 1: no shape kind \"sphere\""},
  };
  for (const Case& c : cases) {
    physdata::PhysicsSource source;
    std::string error;
    EXPECT_FALSE(parse(c.text, &source, &error)) << c.text;
    // The whole message is compared, so any rewording in the parser has to be repeated in the
    // table.
    EXPECT_EQ(error, c.why) << c.text;
  }
}

}  // namespace
