/*
 * Checks the byte images that an ObjectSaver writes for objects described to it through Begin, Add
 * and End calls. A description is a function that names objects by address and type id; image()
 * runs it on a fresh saver, saves into a memory stream and returns the bytes, which the tests
 * compare as hex. Expected bytes come from tables written by hand or from constants built by cross
 * compilers. The order of calls matters throughout: bases come before EndBases, members after it,
 * and save() after the outermost EndObject.
 */
#include "fs/objsaver/object_saver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fs/objsaver/layout_table.h"
#include "fs/streams/file_bin_writer.h"
#include "fs/streams/file_stream_mem.h"

namespace {

using fs::object_saver::LayoutTable;
using fs::object_saver::layoutTable;
using fs::object_saver::ObjectSaver;
using Bytes = std::vector<unsigned char>;
using Describe = std::function<void(ObjectSaver&)>;

// The saver identifies an object by this address together with a type id, so objects of one type
// in one description need variables at different addresses.
std::uintptr_t key(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// One object of type id 1 with its members; it has no bases.
void object(ObjectSaver& s, const void* k, const std::function<void()>& members, int polymorphic = 0) {
  // A failed ASSERT_TRUE leaves just the function or lambda it stands in, so the caller goes on
  // with a half-built description after the failure is recorded.
  ASSERT_TRUE(s.BeginObject(polymorphic, key(k), 1, 0, 0));
  ASSERT_TRUE(s.EndBases(key(k)));
  members();
  ASSERT_TRUE(s.EndObject(key(k)));
}

// The image of the description on a table, through a binary writer of the table's byte order.
Bytes image(int table, const Describe& describe, bool headers = false, bool* saved = nullptr) {
  // The result is dereferenced at once, so the table number must be one that layoutTable knows.
  const LayoutTable& t = *layoutTable(table);
  ObjectSaver saver(t);
  describe(saver);
  auto* memory = new fs::FILE_STREAM_MEM_WRITE(64);
  fs::FILE_BIN_WRITER* w = fs::FILE_BIN_WRITER::create(memory, t[fs::object_saver::kByteOrder], false);
  bool ok = saver.save(w, headers);
  // A caller that passes saved takes over the check of the result, which lets a test expect a
  // failing save; the others fail here.
  if (saved)
    *saved = ok;
  else
    EXPECT_TRUE(ok);
  // The bytes are copied out before Close, and neither the stream nor the writer is used after it.
  Bytes bytes(memory->GetFileSize());
  memory->FillMemoryPtr(bytes.data(), 0);
  w->Close();
  return bytes;
}

std::string hex(const Bytes& bytes) {
  std::string out;
  // Room for two digits and the ending zero; the format pads to two digits, so 0 becomes "00" and
  // a byte keeps its place in the string.
  char two[3];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

const std::int8_t kByte = 0x5A;
// The four bytes all differ, so the image shows the byte order: 44 33 22 11 on a little-endian
// table.
const std::int32_t kWord = 0x11223344;
const std::uint16_t kHalf = 0x1234;
const double kDouble = 1.0;
const float kFloat3[3] = {1.0f, 2.0f, 3.0f};

// 101 then 1 in a 32-bit unit.
void fourBits(ObjectSaver& s) {
  object(s, &kHalf, [&] {
    // Kind 6 gives a four-byte unit. Filled from the low end it holds 5 + (1 << 3) = 13 in its
    // first byte; filled from the high end the first byte is 1011 0000, or 0xB0.
    s.BeginBitField(6);
    s.AddBits(5, 3);
    s.AddBits(1, 1);
    s.EndBitField();
  });
}

struct SaverCase {
  // Becomes part of the test's name, so it must be unique in the list and hold letters, digits or
  // underscores.
  const char* name;
  int table;
  Describe describe;
  // The whole expected image, with inner and trailing padding as zeros.
  Bytes bytes;
};
// GoogleTest finds this overload by the argument's type and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const SaverCase& c, std::ostream* os) { *os << c.name; }

std::vector<SaverCase> saverCases() {
  return {
      {"AByteThenAWordIsPaddedToEight", 1,
       [](ObjectSaver& s) {
         // The word needs an offset divisible by 4, so three zeros follow the byte and the object
         // takes 8 bytes.
         object(s, &kByte, [&] {
           s.AddScalar(&kByte, 0);
           s.AddScalar(&kWord, 4);
         });
       },
       {0x5A, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}},
      {"APolymorphicObjectStartsWithItsTableSlot", 1,
       [](ObjectSaver& s) { object(s, &kWord, [&] { s.AddScalar(&kWord, 4); }, 1); },
       {0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}},
      {"AWidenedKindKeepsItsValueThenZeros", 2,
       [](ObjectSaver& s) { object(s, &kWord, [&] { s.AddScalar(&kWord, 5); }); },
       {0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0}},
      {"ABigEndianTargetTurnsWords", 4,
       [](ObjectSaver& s) { object(s, &kHalf, [&] { s.AddScalar(&kHalf, 3); }); },
       {0x12, 0x34}},
      {"BitsFromTheLowEndOnLittleEndian", 1,
       fourBits,
       {13, 0, 0, 0}},
      {"BitsFromTheHighEndOnBigEndian", 7,
       fourBits,
       {0xB0, 0, 0, 0}},
      {"AUnionWritesItsFirstMemberPaddedToTheLargest", 1,
       [](ObjectSaver& s) {
         object(s, &kHalf, [&] {
           // The first member is the one written. The short gives 34 12, and six zeros fill the
           // union up to the 8 bytes of the double.
           s.BeginUnion();
           s.AddScalar(&kHalf, 3);
           s.AddScalar(&kDouble, 8);
           s.EndUnion();
         });
       },
       {0x34, 0x12, 0, 0, 0, 0, 0, 0}},
      {"SelectingTheLastMemberWritesIt", 1,
       [](ObjectSaver& s) {
         object(s, &kHalf, [&] {
           s.BeginUnion();
           s.AddScalar(&kHalf, 3);
           s.AddScalar(&kWord, 4);
           // Replaces the default choice of the first member by the one added just before this
           // call, here the word, so it must follow that member's Add.
           s.SelectLastUnionMember();
           s.EndUnion();
         });
       },
       {0x44, 0x33, 0x22, 0x11}},
      // Tables 2 to 6 describe targets no compiler here builds for: they are
      // checked by their own rules.
      {"AWideFloatIsItsEightBytesAndTwoZeros", 3,
       [](ObjectSaver& s) { object(s, &kDouble, [&] { s.AddScalar(&kDouble, 8); }); },
       {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"ThreeFloatsAreSixteenAligned", 2,
       [](ObjectSaver& s) {
         // The byte is at 0, the floats start at 16 and end at 28, and the object is rounded up to
         // 32 bytes.
         object(s, kFloat3, [&] {
           s.AddScalar(&kByte, 0);
           s.AddScalar(kFloat3, 11);
         });
       },
       {0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0, 0}},
      {"AnObjectIsAtLeastItsTablesSmallestAlignment", 3,
       [](ObjectSaver& s) { object(s, &kByte, [&] { s.AddScalar(&kByte, 0); }); },
       {0x5A, 0, 0, 0}},
      {"PointersAreZerosOfThePointerSize", 1,
       [](ObjectSaver& s) {
         object(s, &kByte, [&] {
           s.AddScalar(&kByte, 0);
           // No target is given: the slot is aligned to 4 like a word and filled with zeros.
           s.AddPointer();
         });
       },
       {0x5A, 0, 0, 0, 0, 0, 0, 0}},
  };
}

class ObjectSaverTest : public testing::TestWithParam<SaverCase> {};

// Comparing hex strings makes a failure show both images in full.
TEST_P(ObjectSaverTest, Image) { EXPECT_EQ(hex(image(GetParam().table, GetParam().describe)), hex(GetParam().bytes)); }

INSTANTIATE_TEST_SUITE_P(Layouts, ObjectSaverTest, testing::ValuesIn(saverCases()),
                         [](const testing::TestParamInfo<SaverCase>& info) { return info.param.name; });

TEST(ObjectSaverSaveTest, HeadersAndReferencesHoldStreamPositions) {
  const std::int32_t a = 0x0A0B0C0D;
  const std::int16_t b = 7;
  Bytes bytes = image(1, [&](ObjectSaver& s) {
    object(s, &a, [&] { s.AddScalar(&a, 4); });
    // Written out in place of object() because this one needs type id 9, which lets the header of
    // the second object be told from the first.
    ASSERT_TRUE(s.BeginObject(0, key(&b), 9, 0, 0));
    ASSERT_TRUE(s.EndBases(key(&b)));
    s.AddScalar(&b, 2);
    // The reference names its target by address and type id. In the image it becomes 12, the place
    // of that object in the stream, counted past the three header words.
    ASSERT_TRUE(s.AddObjectRef(key(&a), 1));
    ASSERT_TRUE(s.EndObject(key(&b)));
  }, true);
  // type 1, size 8 (alignment word and object), alignment 4, the object at 12;
  // type 9, size 12, alignment 4, the short, padding and the reference to 12.
  Bytes expected = {1, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A,
                    9, 0, 0, 0, 12, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0, 12, 0, 0, 0};
  EXPECT_EQ(hex(bytes), hex(expected));
}

// A block added by pointer is written after the object that points to it. The object takes 1 byte,
// 3 of padding and two references of 4, so the block starts at 12 and both references hold 12.
TEST(ObjectSaverSaveTest, ScalarsByPointerAreWrittenAndReferenced) {
  const std::int32_t pointed[2] = {0x01020304, 0x05060708};
  const std::int8_t c = 3;
  Bytes bytes = image(1, [&](ObjectSaver& s) {
    object(s, &c, [&] {
      s.AddScalar(&c, 0);
      ASSERT_TRUE(s.AddScalarsByPointer(pointed, 2, 4));
      // The same block again is the same object.
      ASSERT_TRUE(s.AddScalarsByPointer(pointed, 2, 4));
    });
    // The block is registered under its own address with type id 0.
    EXPECT_TRUE(s.HasObject(key(pointed), 0));
  });
  // The object: the byte, padding, two references; then the scalars at 12.
  Bytes expected = {3, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0, 4, 3, 2, 1, 8, 7, 6, 5};
  EXPECT_EQ(hex(bytes), hex(expected));
}

// The target is written first, at position 0, so the three references hold 0. The holder follows
// at 4 with two references in the array and one in the union, whose byte member does not make it
// longer: 4 + 8 + 4 = 16 bytes.
TEST(ObjectSaverSaveTest, ReferencesInsideArraysAndUnionsArePatched) {
  const std::int32_t target = 0x11111111;
  const std::int8_t holder = 0;
  Bytes bytes = image(1, [&](ObjectSaver& s) {
    object(s, &target, [&] { s.AddScalar(&target, 4); });
    object(s, &holder, [&] {
      ASSERT_TRUE(s.BeginArray());
      ASSERT_TRUE(s.AddObjectRef(key(&target), 1));
      ASSERT_TRUE(s.AddObjectRef(key(&target), 1));
      ASSERT_TRUE(s.EndArray());
      ASSERT_TRUE(s.BeginUnion());
      ASSERT_TRUE(s.AddObjectRef(key(&target), 1));
      ASSERT_TRUE(s.AddScalar(&holder, 0));
      ASSERT_TRUE(s.EndUnion());
    });
  });
  Bytes expected = {0x11, 0x11, 0x11, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(hex(bytes), hex(expected));
}

// Both saves go to one writer, so the second object lands behind the first in the same stream.
TEST(ObjectSaverSaveTest, ASecondSaveNeedsAReset) {
  const LayoutTable& t = *layoutTable(1);
  ObjectSaver saver(t);
  object(saver, &kWord, [&] { saver.AddScalar(&kWord, 4); });
  auto* memory = new fs::FILE_STREAM_MEM_WRITE(64);
  fs::FILE_BIN_WRITER* w = fs::FILE_BIN_WRITER::create(memory, 0, false);
  EXPECT_TRUE(saver.save(w, false));
  EXPECT_EQ(saver.GetObjectPosition(key(&kWord), 1), 0);
  // A saver that has been saved refuses to save again until Reset.
  EXPECT_FALSE(saver.save(w, false));
  saver.Reset();
  EXPECT_FALSE(saver.HasObject(key(&kWord), 1));
  // Reset drops the objects but keeps the positions of the last save, so a position can still be
  // asked for after the description is gone.
  EXPECT_EQ(saver.GetObjectPosition(key(&kWord), 1), 0);
  object(saver, &kWord, [&] { saver.AddScalar(&kWord, 4); });
  EXPECT_TRUE(saver.save(w, false));
  // Position 4 is right behind the first word, which also shows that the refused save added
  // nothing to the stream.
  EXPECT_EQ(saver.GetObjectPosition(key(&kWord), 1), 4);
  w->Close();
}

// The builder accepts each of these calls, and the fault shows up when save() looks at the
// description as a whole.
TEST(ObjectSaverSaveTest, UnwritableDescriptionsFailTheSave) {
  const std::int32_t a = 1, b = 2;
  struct Case {
    const char* name;
    Describe describe;
  } cases[] = {
      {"a reference to an object that is never written",
       [&](ObjectSaver& s) {
         // The inner object is begun and ended but never placed with AddObject, so it gets no
         // position that the reference could hold.
         object(s, &a, [&] {
           ASSERT_TRUE(s.BeginObject(0, key(&b), 1, 0, 0));
           ASSERT_TRUE(s.EndObject(key(&b)));
           ASSERT_TRUE(s.AddObjectRef(key(&b), 1));
         });
       }},
      {"an object that contains itself",
       [&](ObjectSaver& s) { object(s, &a, [&] { ASSERT_TRUE(s.AddObject(key(&a), 1)); }); }},
      {"one base under two objects",
       [&](ObjectSaver& s) {
         // The object at b is placed before EndBases, which makes it a base, first of the object
         // with type 1 and then of the one with type 3. The two owners share the address of a and
         // differ by type id.
         ASSERT_TRUE(s.BeginObject(0, key(&a), 1, 0, 0));
         ASSERT_TRUE(s.BeginObject(0, key(&b), 2, 0, 0));
         ASSERT_TRUE(s.EndObject(key(&b)));
         ASSERT_TRUE(s.AddObject(key(&b), 2));
         ASSERT_TRUE(s.EndBases(key(&a)));
         ASSERT_TRUE(s.EndObject(key(&a)));
         ASSERT_TRUE(s.BeginObject(0, key(&a), 3, 0, 0));
         ASSERT_TRUE(s.AddObject(key(&b), 2));
         ASSERT_TRUE(s.EndObject(key(&a)));
       }},
  };
  for (const Case& c : cases) {
    // Starts as true, so the expectation below can hold only if image() stored a failure.
    bool saved = true;
    image(1, c.describe, false, &saved);
    EXPECT_FALSE(saved) << c.name;
  }
}

// Walks one saver through its states and tries in each the calls that do not fit; the accepted
// calls in between show that a refusal left the state as it was.
TEST(ObjectSaverBuilderTest, MisuseIsRefusedAndChangesNothing) {
  const std::int32_t v = 5;
  ObjectSaver s(*layoutTable(1));
  // With no object open there is nothing to add a member to, so the builder calls down to
  // AddObject fail.
  EXPECT_FALSE(s.AddScalar(&v, 4));
  EXPECT_FALSE(s.AddPointer());
  EXPECT_FALSE(s.BeginUnion());
  EXPECT_FALSE(s.BeginBitField(6));
  EXPECT_FALSE(s.BeginArray());
  EXPECT_FALSE(s.AddObject(key(&v), 1));
  // The polymorphic flag is 0 or 1; 2 is refused.
  EXPECT_FALSE(s.BeginObject(2, key(&v), 1, 0, 0));
  ASSERT_TRUE(s.BeginObject(0, key(&v), 1, 0, 0));
  // Members wait for the end of the bases.
  EXPECT_FALSE(s.AddScalar(&v, 4));
  // An end call must name the object that is open; a key one higher does not match.
  EXPECT_FALSE(s.EndBases(key(&v) + 1));
  EXPECT_TRUE(s.EndBases(key(&v)));
  // The bases can be ended once per object.
  EXPECT_FALSE(s.EndBases(key(&v)));
  // Kinds run from 0 to 11, so 12 and -1 lie just outside.
  EXPECT_FALSE(s.AddScalar(&v, 12));
  EXPECT_FALSE(s.AddScalar(&v, -1));
  EXPECT_FALSE(s.AddScalars(nullptr, 2, 4));
  // The address is known but with type id 1, and both parts must match.
  EXPECT_FALSE(s.AddObjectRef(key(&v), 2));
  EXPECT_FALSE(s.EndUnion());
  EXPECT_FALSE(s.EndArray());
  EXPECT_FALSE(s.EndBitField());
  EXPECT_FALSE(s.AddBits(1, 1));
  // An empty union can neither select a member nor end, and it takes no bit field. After one
  // member it can be closed.
  ASSERT_TRUE(s.BeginUnion());
  EXPECT_FALSE(s.SelectLastUnionMember());
  EXPECT_FALSE(s.EndUnion());
  EXPECT_FALSE(s.BeginBitField(6));
  ASSERT_TRUE(s.AddScalar(&v, 4));
  ASSERT_TRUE(s.EndUnion());
  // Kind 10 is a pair of floats and cannot serve as a unit for bits.
  EXPECT_FALSE(s.BeginBitField(10));
  // Kind 1 makes a unit of 8 bits. While it is open, pointers, scalars and new objects are
  // refused.
  ASSERT_TRUE(s.BeginBitField(1));
  EXPECT_FALSE(s.AddPointer());
  EXPECT_FALSE(s.AddScalar(&v, 4));
  EXPECT_FALSE(s.BeginObject(0, key(&v) + 8, 1, 0, 0));
  EXPECT_TRUE(s.AddBits(0xFF, 6));
  // Six of the eight bits are taken, so three more do not fit. The refused call uses up none, as
  // the two bits added next still fill the unit.
  EXPECT_FALSE(s.AddBits(1, 3));
  EXPECT_TRUE(s.AddBits(1, 2));
  ASSERT_TRUE(s.EndBitField());
  EXPECT_FALSE(s.EndObject(key(&v) + 1));
  ASSERT_TRUE(s.EndObject(key(&v)));
  EXPECT_EQ(s.GetCurrent(), nullptr);
  EXPECT_TRUE(s.HasObject(key(&v), 1));
  EXPECT_FALSE(s.HasObject(key(&v), 2));
  // Before a save a known object has the position -1.
  EXPECT_EQ(s.GetObjectPosition(key(&v), 1), -1);
}

// The layouts the target compilers give the structures of saver_layouts/layouts.c,
// one "name hex" line each; the files are made at build time.
std::map<std::string, std::string> compiledLayouts(const std::string& target) {
  std::map<std::string, std::string> layouts;
  // A file that cannot be opened gives an empty map, which the test below takes as a sign to skip.
  std::ifstream in(std::string(VEL_SAVER_LAYOUTS) + "/" + target + ".txt");
  std::string name, bytes;
  while (in >> name >> bytes) layouts[name] = bytes;
  return layouts;
}

// The values of layouts.c, as this program holds them.
namespace values {
// These must stay equal to the constants in layouts.c, since the images are compared byte for
// byte. Their addresses serve as object keys too.
const std::int8_t a = -3;
const std::uint8_t b = 200;
const std::int16_t c = -1234;
const std::uint16_t d = 0xBEEF;
const std::int32_t e = -123456789;
// Stands for a long, which has 32 bits on both targets, whatever its size on the machine that runs
// the test.
const std::int32_t f = 0x01020304;
const std::uint32_t g = 0xA0B0C0D0u;
const std::int64_t h = 0x1122334455667788ll;
// The fractions used here are exact in binary, so no rounding can differ between this program and
// the cross compilers.
const double i = 0.3125;
const float j = 1.25f;
const float k[2] = {0.5f, -2.0f};
const float l[3] = {3.0f, 4.0f, 5.0f};
const double tailD = -1.5;
const std::int8_t tailC = 7;
const std::int8_t one = 1, two = 2, four = 4, five = 5, seven = 7, nine = 9, thirteen = 13;
const std::int16_t s0304 = 0x0304, s0102 = 0x0102, s1234 = 0x1234, s0607 = 0x0607;
const std::int64_t q = 0x0506070809101112ll;
const std::int16_t three[3] = {0x0102, 0x0304, 0x0506};
const std::int32_t twoInts[2] = {0x0A0B0C0D, -2};
const std::int32_t x01020304 = 0x01020304, x11223344 = 0x11223344;
const std::int8_t x55 = 0x55;
const std::int8_t bytes123[3] = {1, 2, 3};
}  // namespace values

// The names must be those in the files of compiledLayouts, as the two maps are joined by name.
std::map<std::string, Describe> layoutDescriptions() {
  using namespace values;
  return {
      {"byte_word",
       [](ObjectSaver& s) {
         object(s, &a, [&] {
           s.AddScalar(&kByte, 0);
           s.AddScalar(&kWord, 4);
         });
       }},
      {"all_kinds",
       [](ObjectSaver& s) {
         object(s, &a, [&] {
           // The index is the kind: signed and unsigned 8 bits, signed and unsigned 16 bits, two
           // signed 32-bit kinds, unsigned 32 bits, 64 bits, double, float, two floats and three
           // floats.
           const void* fields[] = {&a, &b, &c, &d, &e, &f, &g, &h, &i, &j, k, l};
           for (int kind = 0; kind < 12; ++kind) ASSERT_TRUE(s.AddScalar(fields[kind], kind));
         });
       }},
      {"padded_tail",
       [](ObjectSaver& s) {
         object(s, &tailD, [&] {
           s.AddScalar(&tailD, 8);
           s.AddScalar(&tailC, 0);
         });
       }},
      {"nested",
       [](ObjectSaver& s) {
         object(s, &q, [&] {
           s.AddScalar(&one, 0);
           // A nested object is described in full inside its owner and then placed by AddObject,
           // at the point where its bytes belong. This one starts at offset 2 and takes 4 bytes:
           // the byte, one of padding and the short.
           ASSERT_TRUE(s.BeginObject(0, key(&two), 2, 0, 0));
           ASSERT_TRUE(s.EndBases(key(&two)));
           s.AddScalar(&two, 0);
           s.AddScalar(&s0304, 2);
           ASSERT_TRUE(s.EndObject(key(&two)));
           ASSERT_TRUE(s.AddObject(key(&two), 2));
           s.AddScalar(&q, 7);
           s.AddScalar(&thirteen, 0);
         });
       }},
      {"with_union",
       [](ObjectSaver& s) {
         // The key is an identity and need not be the address of the first member: here it is the
         // short inside the union.
         object(s, &s0102, [&] {
           s.AddScalar(&one, 0);
           s.BeginUnion();
           s.AddScalar(&s0102, 2);
           s.AddScalar(&tailD, 8);
           ASSERT_TRUE(s.EndUnion());
           s.AddScalar(&seven, 0);
         });
       }},
      {"odd_union",
       [](ObjectSaver& s) {
         object(s, bytes123, [&] {
           // Three bytes next to a short make a union of 4 bytes with alignment 2, so the last
           // byte is at 4 and the object takes 6.
           s.BeginUnion();
           s.AddScalars(bytes123, 3, 0);
           s.AddScalar(&s0102, 2);
           ASSERT_TRUE(s.EndUnion());
           s.AddScalar(&four, 0);
         });
       }},
      {"bits",
       [](ObjectSaver& s) {
         object(s, &five, [&] {
           // The value is 5 + (1 << 3) + (17 << 4) = 0x11D from the low end, giving 1D 01 00 00.
           // From the high end the bits 1011 1000 1 give B8 80 00 00.
           s.BeginBitField(6);
           s.AddBits(5, 3);
           s.AddBits(1, 1);
           s.AddBits(17, 5);
           ASSERT_TRUE(s.EndBitField());
         });
       }},
      {"arrays",
       [](ObjectSaver& s) {
         object(s, three, [&] {
           s.AddScalar(&nine, 0);
           // One call adds a run of equal scalars; the array below is built element by element and
           // must come out just as densely packed.
           s.AddScalars(three, 3, 2);
           s.BeginArray();
           s.AddScalar(&twoInts[0], 4);
           s.AddScalar(&twoInts[1], 4);
           ASSERT_TRUE(s.EndArray());
         });
       }},
      {"pointers",
       [](ObjectSaver& s) {
         object(s, &s1234, [&] {
           s.AddScalar(&four, 0);
           // The pointer goes to 4 and the short to 8, and the end is rounded up to 12.
           s.AddPointer();
           s.AddScalar(&s1234, 2);
         });
       }},
      {"derived",
       [](ObjectSaver& s) {
         // The base is described and placed before EndBases of the derived object. It takes 8
         // bytes with its padding, and the short goes behind that padding at 8, not into it.
         ASSERT_TRUE(s.BeginObject(0, key(&s0607), 1, 0, 0));
         ASSERT_TRUE(s.BeginObject(0, key(&x01020304), 2, 0, 0));
         ASSERT_TRUE(s.EndBases(key(&x01020304)));
         s.AddScalar(&x01020304, 4);
         s.AddScalar(&five, 0);
         ASSERT_TRUE(s.EndObject(key(&x01020304)));
         ASSERT_TRUE(s.AddObject(key(&x01020304), 2));
         ASSERT_TRUE(s.EndBases(key(&s0607)));
         s.AddScalar(&s0607, 2);
         ASSERT_TRUE(s.EndObject(key(&s0607)));
       }},
      {"poly_derived",
       [](ObjectSaver& s) {
         // Both objects are polymorphic, yet the image has a single table slot: the derived object
         // uses the one at the start of its base. The base's word is at 4 and the last byte at 8.
         ASSERT_TRUE(s.BeginObject(1, key(&x55), 1, 0, 0));
         ASSERT_TRUE(s.BeginObject(1, key(&x11223344), 2, 0, 0));
         ASSERT_TRUE(s.EndBases(key(&x11223344)));
         s.AddScalar(&x11223344, 4);
         ASSERT_TRUE(s.EndObject(key(&x11223344)));
         ASSERT_TRUE(s.AddObject(key(&x11223344), 2));
         ASSERT_TRUE(s.EndBases(key(&x55)));
         s.AddScalar(&x55, 0);
         ASSERT_TRUE(s.EndObject(key(&x55)));
       }},
  };
}

// Table 1 is the 32-bit little-endian platform, as i686 gcc lays it out with
// 8-byte alignment of doubles; tables 7 to 9 the 32-bit big-endian one, as
// PowerPC gcc does with 64-bit long doubles.
TEST(ObjectSaverCompilerTest, ImagesMatchTheTargetCompilers) {
  struct Target {
    const char* file;
    // A 0 fills the places of a target with fewer than three tables and is passed over in the
    // loop.
    int tables[3];
  } targets[] = {{"i686", {1, 0, 0}}, {"powerpc", {7, 8, 9}}};
  for (const Target& target : targets) {
    std::map<std::string, std::string> compiled = compiledLayouts(target.file);
    // The skip leaves the whole test, so the targets after this one are not compared either.
    if (compiled.empty()) GTEST_SKIP() << "no layouts from the " << target.file << " cross compiler";
    std::map<std::string, Describe> described = layoutDescriptions();
    // Compared before the lookups below, because operator[] adds an empty entry for a name it does
    // not find. Such an entry then differs from the image and fails.
    EXPECT_EQ(compiled.size(), described.size()) << target.file;
    for (const auto& [name, describe] : described) {
      for (int table : target.tables) {
        if (table == 0) continue;
        EXPECT_EQ(hex(image(table, describe)), compiled[name]) << target.file << " " << name << " table " << table;
      }
    }
  }
}

}  // namespace
