/*
 * Builds images from native objects that point at one another and checks how the ImageWriter lays
 * them out. Some tests relocate the image and follow its pointers, for which the wtest types list
 * their members in fields() and are registered below. Others compare bytes at known offsets, or
 * offer sets of objects that the writer must refuse with one report.
 */
#include "tools/image_writer/image_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datacompile/image/image_relocator.h"
#include "sample_types.h"
#include "test_support.h"

namespace wtest {

// With 8-byte pointers a pair takes 24 bytes. In the 32-bit layout it takes 16, with its members
// at 0, 4, 8 and 12.
struct Pair {
  static constexpr const char* kRttiName = "wtest::Pair";
  template <typename F>
  static void fields(F& f) {
    f(&Pair::a, &Pair::b, &Pair::other, &Pair::value);
  }
  std::int32_t a = 0;
  std::int32_t b = 0;
  Pair* other = nullptr;
  const float* value = nullptr;
};

class Base : public cstl::RefObject {
 public:
  static constexpr const char* kRttiName = "wtest::Base";
  Base() = default;
  explicit Base(const datacompile::FieldVisitor& v) : cstl::RefObject(v) {}
  template <typename F>
  static void fields(F& f) {
    // The base class stands in the list like a member, so that what it holds is covered too.
    f(datacompile::base<cstl::RefObject>, &Base::id);
  }
  // Shows which virtual table an object has after relocation: 1 means Base, 2 means Derived.
  virtual int which() const { return 1; }
  std::int32_t id = 0;
};

class Derived : public Base {
 public:
  static constexpr const char* kRttiName = "wtest::Derived";
  Derived() = default;
  explicit Derived(const datacompile::FieldVisitor& v) : Base(v) {}
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Base>, &Derived::extra);
  }
  int which() const override { return 2; }
  std::int32_t extra = 0;
};

// Its pointer names only Base, so it does not tell the writer that a larger Derived lies behind
// it.
struct Holder {
  static constexpr const char* kRttiName = "wtest::Holder";
  template <typename F>
  static void fields(F& f) {
    f(&Holder::base, &Holder::name);
  }
  Base* base = nullptr;
  const char* name = nullptr;
};

}  // namespace wtest

DATACOMPILE_REGISTER(wtest::Pair);
DATACOMPILE_REGISTER(wtest::Holder);
DATACOMPILE_REGISTER(wtest::Derived);

namespace {

using datacompile::ImageBuffer;
using datacompile::ImageRelocator;
using datacompile::ImageWriter;

TEST(ImageWriterTest, PointersIntoWrittenObjectsAndCyclesResolve) {
  wtest::Pair pairs[2];
  float values[3] = {1, 2, 3};
  pairs[0].other = &pairs[1];
  pairs[1].other = &pairs[0];
  // This points into the middle of the array, so the target must resolve to values[1], not to the
  // array's start.
  pairs[0].value = &values[1];
  pairs[1].value = &values[0];
  ImageWriter writer;
  writer.add(&pairs[1]);  // then the array around it is reached from it
  writer.add(pairs, 2);
  ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  ImageRelocator r;
  ASSERT_TRUE(r.relocate(image.data(), image.size()));
  auto* p = r.objectAt<wtest::Pair>(static_cast<std::uint64_t>(writer.offsetOf(&pairs[0])));
  ASSERT_NE(p, nullptr);
  // This holds only if both pairs lie side by side in one block, although pairs[1] was also added
  // alone.
  EXPECT_EQ(p->other, p + 1);
  EXPECT_EQ(p[1].other, p);
  EXPECT_EQ(*p->value, 2.0f);
  EXPECT_EQ(*p[1].value, 1.0f);
}

TEST(ImageWriterTest, ALongChainOfPointersIsFollowedWithoutDeepRecursion) {
  std::vector<wtest::Pair> chain(30000);
  // Each pair points to the one before it, so adding the last one reaches all 30000; one nested
  // call per link would go that deep.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i + 1].other = &chain[i];
  ImageWriter writer;
  writer.add(&chain.back());
  ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  ImageRelocator r;
  ASSERT_TRUE(r.relocate(image.data(), image.size()));
  auto* p = r.objectAt<wtest::Pair>(static_cast<std::uint64_t>(writer.offsetOf(&chain.back())));
  ASSERT_NE(p, nullptr);
  // Starts at 1 for the pair already in hand, since the loop counts links: 29999 links make 30000
  // pairs.
  std::size_t length = 1;
  for (; p->other; p = p->other) ++length;
  EXPECT_EQ(length, chain.size());
}

TEST(ImageWriterTest, ADerivedObjectReachedThroughABasePointer) {
  wtest::Derived d;
  d.id = 5;
  d.extra = 6;
  wtest::Holder h;
  h.base = &d;
  h.name = "holder";
  {
    sample::ReportCapture capture;
    ImageWriter alone;
    alone.add(&h);
    ImageBuffer image;
    EXPECT_FALSE(alone.write(image));  // the base alone would slice it
    EXPECT_EQ(sample::ReportCapture::messages().size(), 1u);
  }
  ImageWriter writer;
  writer.add(&h);
  // Adding the object under its own type tells the writer its full size, and the holder's base
  // pointer then resolves to the complete object.
  writer.add(&d);
  ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  ImageRelocator r;
  ASSERT_TRUE(r.relocate(image.data(), image.size()));
  auto* held = r.objectAt<wtest::Holder>(static_cast<std::uint64_t>(writer.offsetOf(&h)));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->base->which(), 2);
  EXPECT_EQ(static_cast<wtest::Derived*>(held->base)->extra, 6);
  EXPECT_STREQ(held->name, "holder");
}

TEST(ImageWriterTest, OverlappingObjectsOfTwoTypesCannotBeWritten) {
  for (std::size_t shift : {8, 16}) {  // inside the pair, and across its end
    sample::ReportCapture capture;
    // Only the first pair is added; the second gives the shifted object room, so that it stays
    // inside the array when it crosses the first pair's end.
    wtest::Pair pairs[2];
    ImageWriter writer;
    writer.add(&pairs[0]);
    writer.add(reinterpret_cast<sample::Stranger*>(reinterpret_cast<char*>(&pairs[0]) + shift));
    ImageBuffer image;
    EXPECT_FALSE(writer.write(image)) << shift;
    EXPECT_EQ(sample::ReportCapture::messages().size(), 1u) << shift;
  }
}

TEST(ImageWriterTest, The32BitLayoutWritesFourBytePointers) {
  wtest::Pair pairs[2];
  float value = 9;
  pairs[0].a = 0x11;
  pairs[0].b = 0x22;
  pairs[0].other = &pairs[1];
  pairs[1].value = &value;
  ImageWriter writer(datacompile::layout32());
  writer.add(pairs, 2);
  ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  // Reads 32 bits at a byte offset; memcpy does this without treating the buffer as an array of
  // integers.
  auto get = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, image.data() + at, sizeof v);
    return v;
  };
  // Two blocks (pairs, raw), alignment 4, table at 4, data at 4 + 16 = 20.
  EXPECT_EQ(get(0), datacompile::makeImageHeader(2, 2));
  EXPECT_EQ(get(4), datacompile::rttiDefOf<wtest::Pair>());
  EXPECT_EQ(get(8), 32u);  // two 16-byte pairs
  // The raw block for the float has 0 in place of a rttiDef, followed by its length of 4 bytes.
  EXPECT_EQ(get(12), 0u);
  EXPECT_EQ(get(16), 4u);
  EXPECT_EQ(writer.offsetOf(&pairs[0]), 20);
  EXPECT_EQ(writer.offsetOf(&pairs[1]), 36);
  EXPECT_EQ(writer.offsetOf(&value), 52);
  EXPECT_EQ(get(20), 0x11u);
  EXPECT_EQ(get(24), 0x22u);
  // The field lies at 20 + 8 = 28 and its target at 36, so it stores the distance 8.
  EXPECT_EQ(get(28), 36u - 28u);  // self-relative
  EXPECT_EQ(get(32), 0u);
  // The second pair's value field lies at 36 + 12 = 48, and its target at 52 is 4 bytes further
  // on.
  EXPECT_EQ(get(48), 52u - 48u);
  EXPECT_EQ(image.size(), 56u);
}

TEST(ImageWriterTest, TheSameObjectsGiveTheSameBytes) {
  sample::Ray rays[2] = {{1, 2}, {3, 4}};
  sample::Lamp lamp;
  lamp.rays = rays;
  lamp.rayCount = 2;
  lamp.name = "same";
  ImageBuffer first, second;
  ImageWriter a, b;
  a.add(&lamp);
  b.add(&lamp);
  ASSERT_TRUE(a.write(first));
  ASSERT_TRUE(b.write(second));
  ASSERT_EQ(first.size(), second.size());
  // The comparison takes in padding and stored pointers as well, so neither may depend on leftover
  // memory or on where a buffer lies.
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size()), 0);
}

}  // namespace
