/*
 * Checks how values are laid out for each of the nine platforms. Traits write a value through the
 * IPlatformWriter interface, so the same code can measure it with the size calculator or store it
 * with the memory writer. A platform that lacks a type shows it in two ways: the size is 0 and the
 * alignment -1. Maths types go through a shared shape, which fills rows of three floats up to
 * four. The tests start with the platform table, go on to the writers and end with the traits.
 */
#include "datacompile/writer/platform_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datacompile/writer/field_traits_check.h"

namespace {

using datacompile::getPlatformTraits;
using datacompile::PlatformTraits;

TEST(PlatformTraitsTest, NinePlatformsAndThisOneIsTwo) {
  // In order of platform id, which starts at 1, hence the id - 1 below.
  const std::uint32_t largest[] = {4, 8, 8, 8, 8, 4, 8, 8, 8};
  for (std::uint32_t id = 1; id <= 9; ++id) {
    const PlatformTraits* t = getPlatformTraits(id);
    ASSERT_NE(t, nullptr) << id;
    EXPECT_EQ(t->id, id);
    EXPECT_EQ(t->largestAlignment, largest[id - 1]) << id;
  }
  EXPECT_EQ(getPlatformTraits(2)->settings[2], 2u);
  EXPECT_EQ(getPlatformTraits(0), nullptr);
  EXPECT_EQ(getPlatformTraits(10), nullptr);
  EXPECT_EQ(datacompile::getCurrentPlatform(), 2u);
}

TEST(SizeCalculatorTest, CountsWritesAndAligns) {
  datacompile::detail::PlatformWriterSizeCalculator size;
  const char bytes[8] = {};
  size.write1(bytes);
  size.write2(bytes);
  size.write4(bytes);
  size.write8(bytes);
  size.writeBytes(bytes, 2);
  // 1 + 2 + 4 + 8 + 2 = 17: the writes themselves add no padding, even where a wider value follows
  // a single byte.
  EXPECT_EQ(size.size(), 17u);
  size.align(16);
  EXPECT_EQ(size.size(), 32u);
  // Aligning a size that is already a multiple adds nothing.
  size.align(16);
  EXPECT_EQ(size.size(), 32u);
  size.align(1);
  EXPECT_EQ(size.size(), 32u);
}

// writeBytes is n single-byte writes in address order.
class Recorder : public datacompile::detail::IPlatformWriter {
 public:
  void write1(const void* p) override { bytes.push_back(*static_cast<const std::uint8_t*>(p)); }
  // Wider writes are counted, not stored, so that a writeBytes that grouped its bytes would be
  // noticed. Recorder leaves writeBytes itself to the base class.
  void write2(const void*) override { ++wider; }
  void write4(const void*) override { ++wider; }
  void write8(const void*) override { ++wider; }
  void align(std::size_t) override {}
  std::size_t size() const override { return bytes.size(); }
  std::vector<std::uint8_t> bytes;
  int wider = 0;
};

TEST(PlatformWriterTest, WriteBytesIsSingleByteWritesInOrder) {
  Recorder r;
  const std::uint8_t data[] = {9, 8, 7, 6, 5};
  r.writeBytes(data, sizeof data);
  EXPECT_EQ(r.bytes, std::vector<std::uint8_t>(data, data + 5));
  EXPECT_EQ(r.wider, 0);
}

TEST(PlatformWriterTest, MemoryWriterPadsAndNeverOverruns) {
  std::uint8_t buffer[8];
  // A pattern that none of the writes produce, so untouched bytes can be told from padding zeros.
  std::memset(buffer, 0xAA, sizeof buffer);
  // The writer is told of 6 of the 8 bytes; the last two are there to catch an overrun.
  datacompile::detail::MemoryPlatformWriter w(buffer, 6);
  std::uint16_t v = 0x0102;
  w.write2(&v);
  w.align(4);
  std::uint32_t big = 0x0A0B0C0D;
  w.write4(&big);  // 4 + 4 > 6: dropped
  EXPECT_TRUE(w.overflowed());
  // The size goes on counting past the limit, so it tells how much room would have been needed.
  EXPECT_EQ(w.size(), 8u);
  EXPECT_FALSE(w.padTo(4));
  // The value's low byte comes first, then two zeros up to the multiple of 4. The dropped write
  // left no part behind, although two of its bytes would have fitted.
  const std::uint8_t expected[] = {0x02, 0x01, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0);
}

// Gives the different types functions with one signature, so the table of cases can hold them as
// plain function pointers.
template <typename T>
struct Scalar {
  static std::size_t bytes(std::uint32_t platform) {
    return datacompile::detail::leafSize<T>(getPlatformTraits(platform));
  }
  static int alignment(std::uint32_t platform) {
    return datacompile::FieldTraitsCheck<T>::alignment(getPlatformTraits(platform));
  }
};

TEST(FieldTraitsCheckTest, ScalarLayouts) {
  struct Case {
    const char* type;
    std::size_t (*bytes)(std::uint32_t);
    int (*alignment)(std::uint32_t);
    std::size_t size;
    int alignOn2;
    int alignOn1;  // -1: platform 1 lacks the type
  } cases[] = {
      {"char", Scalar<char>::bytes, Scalar<char>::alignment, 1, 1, 1},
      {"char16_t", Scalar<char16_t>::bytes, Scalar<char16_t>::alignment, 2, 2, 2},
      {"int16", Scalar<std::int16_t>::bytes, Scalar<std::int16_t>::alignment, 2, 2, 2},
      {"int32", Scalar<std::int32_t>::bytes, Scalar<std::int32_t>::alignment, 4, 4, 4},
      {"uint32", Scalar<std::uint32_t>::bytes, Scalar<std::uint32_t>::alignment, 4, 4, 4},
      {"uint64", Scalar<std::uint64_t>::bytes, Scalar<std::uint64_t>::alignment, 8, 8, -1},
      {"float", Scalar<float>::bytes, Scalar<float>::alignment, 4, 4, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes(2), c.size) << c.type;
    EXPECT_EQ(c.alignment(2), c.alignOn2) << c.type;
    EXPECT_EQ(c.alignment(1), c.alignOn1) << c.type;
    // A type that platform 1 lacks writes nothing there, so its size is 0.
    EXPECT_EQ(c.bytes(1), c.alignOn1 < 0 ? 0 : c.size) << c.type;
  }
  EXPECT_EQ(datacompile::detail::platformScalarAlign(getPlatformTraits(1)), 4);
  EXPECT_EQ(datacompile::detail::platformScalarAlign(getPlatformTraits(2)), 4);
}

// How the maths library gives its types their layout.
struct Vector3 {
  float x = 0, y = 0, z = 0;
};

}  // namespace

// The shared base supplies the alignment and writeMath; a type adds only write, which gathers its
// members into an array in the order of the shape.
template <>
struct datacompile::FieldTraitsCheck<Vector3> : datacompile::MathFieldTraits<datacompile::kVector3Shape> {
  static void write(const Vector3& v, const PlatformTraits* p, detail::IPlatformWriter& w) {
    const float f[] = {v.x, v.y, v.z};
    writeMath(f, p, w);
  }
};

namespace {

TEST(FieldTraitsCheckTest, AMathTypeWithTheSharedTraits) {
  // Three floats are 12 bytes in memory but 16 in the image, because of the fourth float.
  EXPECT_EQ(datacompile::detail::leafSize<Vector3>(getPlatformTraits(2)), 16u);
  EXPECT_EQ(datacompile::FieldTraitsCheck<Vector3>::alignment(getPlatformTraits(2)), 16);
  EXPECT_EQ(datacompile::detail::leafSize<Vector3>(getPlatformTraits(6)), 0u);
  EXPECT_EQ(datacompile::FieldTraitsCheck<Vector3>::alignment(getPlatformTraits(1)), -1);
}

std::size_t mathSize(datacompile::MathShape shape, std::uint32_t platform) {
  // Sixteen floats are enough for the largest shape here, the 64-byte matrices.
  float values[16] = {};
  datacompile::detail::PlatformWriterSizeCalculator size;
  datacompile::detail::writeMath(values, shape, getPlatformTraits(platform), size);
  return size.size();
}

TEST(FieldTraitsCheckTest, MathLayouts) {
  struct Case {
    const char* type;
    datacompile::MathShape shape;
    std::size_t size;
  } cases[] = {
      {"Vector3", datacompile::kVector3Shape, 16},       {"Vector4", datacompile::kVector4Shape, 16},
      {"Quaternion", datacompile::kQuaternionShape, 16}, {"Matrix43", datacompile::kMatrix43Shape, 64},
      {"Matrix44", datacompile::kMatrix44Shape, 64},     {"Plane", datacompile::kPlaneShape, 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mathSize(c.shape, 2), c.size) << c.type;
    EXPECT_EQ(mathSize(c.shape, 1), 0u) << c.type;
    EXPECT_EQ(mathSize(c.shape, 6), 0u) << c.type;
  }
  // Platforms 1 and 6 have no maths types, which is why they are the ones that give size 0 above.
  const int alignment[] = {-1, 16, 4, 4, 16, -1, 16, 16, 16};
  for (std::uint32_t id = 1; id <= 9; ++id)
    EXPECT_EQ(datacompile::detail::mathAlignment(getPlatformTraits(id)), alignment[id - 1]) << id;
}

TEST(FieldTraitsCheckTest, ThreeFloatRowsGetAFourthFloatZero) {
  const float m[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  float out[16];
  // Filled with ones so that the zeros at the end of the rows must have been written, not left
  // over.
  std::memset(out, 0xFF, sizeof out);
  datacompile::detail::MemoryPlatformWriter w(reinterpret_cast<std::uint8_t*>(out), sizeof out);
  datacompile::detail::writeMath(m, datacompile::kMatrix43Shape, getPlatformTraits(2), w);
  const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
}

}  // namespace
