/*
 * Checks cstl::Pointer used as an untyped reference: the field says char, but it may point at an
 * object of any type in the image. Since the type says nothing about the target, the writer can't
 * add it unaided and the caller has to. The writer and the relocator both insist that the target
 * is the start of an object. After relocation the loader gets the object back by naming its type.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "datacompile/cstl/pointer.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"
#include "tools/image_writer/image_writer.h"
#include "datacompile/tests/sample_types.h"

namespace {

// Untyped references to objects of the image, as sound events hold them.
struct Refs {
  static constexpr const char* kRttiName = "sample::Refs";
  template <typename F>
  static void fields(F& f) {
    f(&Refs::first, &Refs::second);
  }
  cstl::Pointer<char> first;
  cstl::Pointer<char> second;
};

TEST(ObjectPointer, ReachesObjectsOfAnyTypeAndRelocates) {
  EXPECT_EQ(datacompile::layoutOf<Refs>(datacompile::layout32()).size, 8u);
  // Template name plus 3 times the key of the argument, the same rule that gives a plain char* its
  // key.
  EXPECT_EQ(datacompile::rttiDefOf<cstl::Pointer<char>>(),
            datacompile::makeRttiDef("cstl::Pointer") + 3 * datacompile::makeRttiDef("char"));
  sample::Ray rays[2] = {{1, 2}, {3, 4}};
  Refs refs;
  // The second of the run, to show that an element in the middle of a block counts as an object
  // too.
  refs.first.object = &rays[1];
  datacompile::ImageWriter writer;
  writer.add(&refs);
  writer.add(rays, 2);
  datacompile::ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  datacompile::ImageRelocator relocator;
  ASSERT_TRUE(relocator.relocate(image.data(), image.size()));
  auto* loaded = relocator.objectAt<Refs>(static_cast<std::uint64_t>(writer.offsetOf(&refs)));
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(relocator.objectAt<sample::Ray>(loaded->first.object), nullptr);
  EXPECT_EQ(loaded->first.as<sample::Ray>()->color, 4u);
  EXPECT_EQ(loaded->second.object, nullptr);
  // The address is an object, but a Ray and not a Refs, so asking for the wrong type gives null.
  EXPECT_EQ(relocator.objectAt<Refs>(loaded->first.object), nullptr);
  EXPECT_TRUE(relocator.isObjectStart(loaded->first.object));
  // Four bytes into the ray there is a field but no object start.
  EXPECT_FALSE(relocator.isObjectStart(static_cast<char*>(loaded->first.object) + 4));
}

TEST(ObjectPointer, TheWriterNeedsItsTargetsAddedAtObjectStarts) {
  sample::Ray ray{1, 2};
  Refs refs;
  refs.first.object = &ray;
  datacompile::ImageWriter alone;
  alone.add(&refs);
  datacompile::ImageBuffer image;
  // ray was never added, and the writer doesn't go and fetch it.
  EXPECT_FALSE(alone.write(image));
  // Now ray is added, but the reference points 4 bytes into it.
  refs.first.object = reinterpret_cast<char*>(&ray) + 4;
  datacompile::ImageWriter inside;
  inside.add(&refs);
  inside.add(&ray);
  EXPECT_FALSE(inside.write(image));
}

TEST(ObjectPointer, ReferencesBetweenObjectsOrOutsideTheDataAreRefused) {
  sample::Ray rays[2] = {{1, 2}, {3, 4}};
  Refs refs;
  refs.first.object = &rays[0];
  datacompile::ImageWriter writer;
  writer.add(&refs);
  writer.add(rays, 2);
  datacompile::ImageBuffer good;
  ASSERT_TRUE(writer.write(good));
  // first is the first member of Refs, so the object's offset is also the field's.
  std::int64_t field = writer.offsetOf(&refs);
  std::int64_t target = writer.offsetOf(&rays[0]);
  struct Case {
    const char* what;
    std::int64_t offset;  // from the field
  } cases[] = {
      {"inside an object", target + 4 - field},
      {"before the data", -field},
      {"past the end", static_cast<std::int64_t>(good.size()) - field},
  };
  for (const Case& c : cases) {
    datacompile::ImageBuffer bad;
    // Written afresh for each case, so that one corruption doesn't carry over to the next.
    ASSERT_TRUE(writer.write(bad));
    std::memcpy(bad.data() + field, &c.offset, sizeof c.offset);
    datacompile::ImageRelocator relocator;
    EXPECT_FALSE(relocator.relocate(bad.data(), bad.size())) << c.what;
  }
}

}  // namespace

// Registration happens in a static initialiser, so Refs is known before the tests above run.
DATACOMPILE_REGISTER(Refs);
