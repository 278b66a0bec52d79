/*
 * Checks the layout calculator, which works out a struct's size, alignment and field offsets from
 * the list its fields() hands to a visitor. The same list is measured under layout32(), with
 * 4-byte pointers, and under nativeLayout(), whose answers have to match what the compiler did.
 * The small structs in check supply correct lists, wrong lists and a field type that one platform
 * lacks. checkNativeLayout compares list and compiler, and answers false with a report when they
 * differ.
 */
#include "datacompile/type/layout.h"

#include <gtest/gtest.h>

#include "sample_types.h"
#include "test_support.h"

namespace check {

// Fields a list forgets or lists out of order.
struct Forgetful {
  static constexpr const char* kRttiName = "check::Forgetful";
  template <typename F>
  static void fields(F& f) {
    // Going by this list c would follow a at offset 4 and the size would be 8; the compiler puts c
    // at 8, behind b, and the size is 12.
    f(&Forgetful::a, &Forgetful::c);
  }
  std::int32_t a;
  std::int32_t b;
  std::int32_t c;
};

struct Shuffled {
  static constexpr const char* kRttiName = "check::Shuffled";
  template <typename F>
  static void fields(F& f) {
    // The list puts b at 0 and a at 4, the struct has them the other way round. Both sizes are 8,
    // so only the offsets can give the mistake away.
    f(&Shuffled::b, &Shuffled::a);
  }
  std::int32_t a;
  std::int32_t b;
};

struct ShortList {
  static constexpr const char* kRttiName = "check::ShortList";
  template <typename F>
  static void fields(F& f) {
    // The one listed field is at offset 0 either way, so only the size shows the gap: 4 by the
    // list, 8 by sizeof.
    f(&ShortList::a);
  }
  std::int32_t a;
  std::int32_t b;
};

// A field in the padding of its counted base, where this ABI puts it.
struct Counted : cstl::RefObject {
  static constexpr const char* kRttiName = "check::Counted";
  explicit Counted(const datacompile::FieldVisitor& v) : cstl::RefObject(v) {}
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<cstl::RefObject>, &Counted::x, &Counted::p);
  }
  // The native base has 12 bytes of data, a vtable pointer and a 4-byte count, padded to 16. x
  // goes to offset 12 inside that padding, so a layout that started at sizeof(base) would be
  // wrong.
  std::int32_t x;
  Counted* p;
};

struct Mixed {
  static constexpr const char* kRttiName = "check::Mixed";
  template <typename F>
  static void fields(F& f) {
    f(&Mixed::flag, &Mixed::big, &Mixed::p, &Mixed::name, &Mixed::tail);
  }
  char flag;
  std::uint64_t big;
  Mixed* p;
  char name[3];
  std::int16_t tail;
};

struct Floaty {
  static constexpr const char* kRttiName = "check::Floaty";
  template <typename F>
  static void fields(F& f) {
    f(&Floaty::f);
  }
  float f;
};

}  // namespace check

namespace {

using datacompile::layoutOf;
using datacompile::layoutOffsetOf;
using datacompile::nativeLayout;
using datacompile::layout32;

TEST(LayoutTest, TheOwnContainersHaveTheirOriginalSizes) {
  EXPECT_EQ(layoutOf<cstl::RefObject>(layout32()).size, 8u);
  EXPECT_EQ(layoutOf<sample::ChairList>(layout32()).size, 12u);
  EXPECT_EQ(layoutOf<sample::ChairList::Item>(layout32()).size, 8u);
  EXPECT_EQ(layoutOf<cstl::ArrayRuntime<sample::Chair*>>(layout32()).size, 16u);
  EXPECT_EQ(layoutOf<cstl::RefObject>(nativeLayout()).size, sizeof(cstl::RefObject));
  EXPECT_EQ(layoutOf<sample::ChairList>(nativeLayout()).size, 24u);
  // One loop for all checks: a failure says that a type disagreed but not which one.
  for (bool ok : {datacompile::checkNativeLayout<cstl::RefObject>(), datacompile::checkNativeLayout<sample::ChairList>(),
                  datacompile::checkNativeLayout<sample::Room>(), datacompile::checkNativeLayout<sample::Lamp>(),
                  datacompile::checkNativeLayout<cstl::ArrayRuntime<sample::Chair*>>()})
    EXPECT_TRUE(ok);
}

TEST(LayoutTest, OffsetsInBothLayouts) {
  struct Case {
    const char* field;
    std::int64_t original;
    std::int64_t native;
  } cases[] = {
      {"flag", layoutOffsetOf(&check::Mixed::flag, layout32()), layoutOffsetOf(&check::Mixed::flag, nativeLayout())},
      {"big", layoutOffsetOf(&check::Mixed::big, layout32()), layoutOffsetOf(&check::Mixed::big, nativeLayout())},
      {"p", layoutOffsetOf(&check::Mixed::p, layout32()), layoutOffsetOf(&check::Mixed::p, nativeLayout())},
      {"name", layoutOffsetOf(&check::Mixed::name, layout32()), layoutOffsetOf(&check::Mixed::name, nativeLayout())},
      {"tail", layoutOffsetOf(&check::Mixed::tail, layout32()), layoutOffsetOf(&check::Mixed::tail, nativeLayout())},
  };
  // With 4-byte pointers p ends at 20, name fills 20 to 22 and tail is rounded from 23 up to 24.
  // With 8-byte pointers name starts at 24 and tail is rounded from 27 up to 28.
  const std::int64_t original[] = {0, 8, 16, 20, 24};
  const std::int64_t native[] = {0, 8, 16, 24, 28};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(cases[i].original, original[i]) << cases[i].field;
    EXPECT_EQ(cases[i].native, native[i]) << cases[i].field;
  }
  // tail ends at 26, and the size is rounded up to the struct's alignment of 8, which big sets,
  // giving 32.
  EXPECT_EQ(layoutOf<check::Mixed>(layout32()).size, 32u);
  EXPECT_EQ(layoutOf<check::Mixed>(layout32()).alignment, 8u);
  EXPECT_TRUE(datacompile::checkNativeLayout<check::Mixed>());

  // The example: vtable word 4, count 4, brightness, next, name, rays, rayCount, glow.
  EXPECT_EQ(layoutOf<sample::Lamp>(layout32()).size, 32u);
  EXPECT_EQ(layoutOffsetOf(&sample::Lamp::brightness, layout32()), 8);
  EXPECT_EQ(layoutOffsetOf(&sample::Lamp::glow, layout32()), 28);
  // The base padding again: 12 natively, while the 32-bit base is exactly 8 bytes and leaves none.
  EXPECT_EQ(layoutOffsetOf(&sample::Lamp::brightness, nativeLayout()), 12);
  EXPECT_EQ(layoutOf<check::Counted>(layout32()).size, 16u);
}

TEST(LayoutTest, AListThatMissesAFieldOrIsOutOfOrderIsFound) {
  sample::ReportCapture capture;
  EXPECT_FALSE(datacompile::checkNativeLayout<check::Forgetful>());
  EXPECT_FALSE(datacompile::checkNativeLayout<check::Shuffled>());
  EXPECT_FALSE(datacompile::checkNativeLayout<check::ShortList>());
  // One report for each of the three failed checks, counted before the correct list is checked.
  EXPECT_EQ(sample::ReportCapture::messages().size(), 3u);
  EXPECT_TRUE(datacompile::checkNativeLayout<check::Counted>());
  EXPECT_EQ(layoutOffsetOf(&check::Counted::x, nativeLayout()), 12);
}

TEST(LayoutTest, APlatformWithoutAFieldTypeHasNoLayout) {
  datacompile::Layout first{datacompile::getPlatformTraits(1), 4};
  // Platform 1 has no float, so the layout is marked invalid instead of being given a size.
  EXPECT_FALSE(layoutOf<check::Floaty>(first).valid);
  EXPECT_TRUE(layoutOf<check::Floaty>(layout32()).valid);
}

}  // namespace
