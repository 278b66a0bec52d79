/*
 * Checks the type records, 32-bit layouts, instance slices and casts of the swf types. A name's
 * CRC-32 serves both as the expected type key and as the key for looking up its record. The first
 * two tests go through expectRecord and expectInstance, which compare the size computed for a
 * 32-bit layout with a literal; the last two work on default-constructed objects with the host's
 * own pointer size. The tests share no objects, but the lookups need the records registered before
 * they run.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "datacompile/rtti/rtti_table.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"
#include "gui/swf/charaster.h"
#include "gui/swf/movie_check.h"

namespace {

// The hash starts from 0 and covers strlen bytes, so the terminating zero does not count.
std::uint32_t crc(const char* name) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
}

// Asks the layout code instead of sizeof, which follows the host's pointers and would not match
// the literals on a 64-bit build.
template <typename T>
std::uint64_t size32() {
  return datacompile::layoutOf<T>(datacompile::layout32()).size;
}

template <typename T>
void expectRecord(const char* name, std::uint64_t size) {
  SCOPED_TRACE(name);
  EXPECT_EQ(datacompile::rttiDefOf<T>(), crc(name));
  EXPECT_EQ(size32<T>(), size);
  datacompile::RttiRecord* record = datacompile::findRttiRecord(crc(name));
  // A failure leaves this helper before the null record is read below; the calling test still goes
  // on to its next type.
  ASSERT_NE(record, nullptr) << "registered at start-up";
  // The record carries the native size, while the line on size32 checks the 32-bit one, so the two
  // may differ.
  EXPECT_EQ(record->size, sizeof(T));
}

TEST(SwfTypes, RecordsAreKeyedByTheirNamesWithTheir32BitSizes) {
  EXPECT_EQ(swf::loadedMovie(datamng::ExtPointerData()), nullptr) << "an empty handle is no movie";
  expectRecord<swf::Movie>("swf::Movie", 28);
  expectRecord<swf::Shape>("swf::Shape", 20);
  expectRecord<swf::Text>("swf::Text", 44);
  expectRecord<swf::Sound>("swf::Sound", 12);
  expectRecord<swf::Frame>("swf::Frame", 8);
  expectRecord<swf::FlashInstanceCreationData>("swf::FlashInstanceCreationData", 72);
  expectRecord<swf::Charaster>("swf::Charaster", 8);
  expectRecord<swf::Shape::SimpleShape>("swf::Shape::SimpleShape", 16);
  expectRecord<swf::Rect>("swf::Rect", 16);
  expectRecord<swf::RenderChar>("swf::RenderChar", 16);
  expectRecord<swf::Shape::Vertex>("swf::Shape::Vertex", 16);
  expectRecord<swf::MovieControllerData>("swf::MovieControllerData", 16);
  expectRecord<swf::LabelControllerData>("swf::LabelControllerData", 16);
  expectRecord<swf::Matrix>("swf::Matrix", 24);
  expectRecord<swf::ColorTransform>("swf::ColorTransform", 16);
  expectRecord<swf::Shape::Texture>("swf::Shape::Texture", 4);
  expectRecord<datamng::ExtPointerData>("datamng::ExtPointerData", 4);
  EXPECT_EQ(size32<swf::NullCharaster>(), 8u);
}

// A template instance: the template's key plus 3 and 17 times its arguments'.
template <typename T>
void expectInstance(const char* name, std::uint32_t first, std::uint32_t second, std::uint64_t size) {
  SCOPED_TRACE(name);
  // Unsigned arithmetic, so the sum wraps modulo 2^32. The list of char and char adds 3 + 17 = 20
  // times kChar; a template with one argument passes 0 as the second and adds just 3 times the
  // first.
  std::uint32_t key = crc(name) + 3 * first + 17 * second;
  EXPECT_EQ(datacompile::rttiDefOf<T>(), key);
  EXPECT_EQ(size32<T>(), size);
  EXPECT_NE(datacompile::findRttiRecord(key), nullptr) << "registered at start-up";
}

TEST(SwfTypes, TemplateInstancesFollowTheTemplateKeyRule) {
  const std::uint32_t kChar = crc("char");
  expectInstance<cstl::ExclusiveBidirectionalList<char, char>>("cstl::ExclusiveBidirectionalList", kChar, kChar, 12);
  const std::uint32_t kNode = crc("swf::FlashInstanceCreationData");
  expectInstance<cstl::ExclusiveBidirectionalListItem<swf::FlashInstanceCreationData, swf::FlashInstanceCreationData>>(
      "cstl::ExclusiveBidirectionalList::Item", kNode, kNode, 8);
  const std::uint32_t kController = crc("swf::MovieControllerData");
  expectInstance<cstl::ExclusiveBidirectionalListItem<swf::MovieControllerData, swf::MovieControllerData>>(
      "cstl::ExclusiveBidirectionalList::Item", kController, kController, 8);
  const std::uint32_t kLabel = crc("swf::LabelControllerData");
  expectInstance<cstl::ExclusiveBidirectionalListItem<swf::LabelControllerData, swf::LabelControllerData>>(
      "cstl::ExclusiveBidirectionalList::Item", kLabel, kLabel, 8);
  expectInstance<anim::HolderArray<char>>("datacompile::ArrayDynamicBase", kChar, 0, 8);
  expectInstance<datamng::ExtPtr<char>>("datamng::ExtPtr", kChar, 0, 4);
}

TEST(SwfTypes, SlicesKeepTheirSizesWithNativePointers) {
  swf::Movie movie;
  swf::Shape shape;
  swf::Text text;
  swf::Sound sound;
  swf::NullCharaster none;
  EXPECT_EQ(movie.assignInstanceOffset(8), 32u);
  // The second call returns 0 and leaves the offset at 8 instead of moving it to 40.
  EXPECT_EQ(movie.assignInstanceOffset(40), 0u) << "assigned once";
  EXPECT_EQ(movie.instanceOffset, 8);
  EXPECT_EQ(shape.assignInstanceOffset(0), 16u);
  // Three pointers plus 32 bytes: 3 * 8 + 32 = 56 on a 64-bit host.
  EXPECT_EQ(text.assignInstanceOffset(0), 3 * sizeof(void*) + 32);
  EXPECT_EQ(sound.assignInstanceOffset(0), 0u);
  EXPECT_EQ(none.assignInstanceOffset(0), 0u);
}

TEST(SwfTypes, EachKindAnswersItsOwnCastAndName) {
  swf::Movie movie;
  swf::Shape shape;
  swf::Text text;
  swf::Sound sound;
  swf::NullCharaster none;
  // The order must match names and the indices in the loop: entry i may answer just the cast
  // compared with i.
  swf::Charaster* kinds[] = {&movie, &shape, &text, &sound, &none};
  const char* names[] = {"swf::Movie", "swf::Shape", "swf::Text", "swf::Sound", "swf::NullCharaster"};
  for (int i = 0; i < 5; ++i) {
    swf::Charaster* c = kinds[i];
    SCOPED_TRACE(names[i]);
    EXPECT_STREQ(c->typeName(), names[i]);
    EXPECT_EQ(c->asMovie() != nullptr, i == 0);
    EXPECT_EQ(c->asShape() != nullptr, i == 1);
    EXPECT_EQ(c->asText() != nullptr, i == 2);
    EXPECT_EQ(c->asSound() != nullptr, i == 3);
    EXPECT_EQ(c->asFurtherKind(), nullptr);
    EXPECT_EQ(c->asOtherKind(), nullptr);
    EXPECT_EQ(c->asCharaster(), c);
  }
  std::byte data[64] = {};
  EXPECT_EQ(sound.hitTest(0, 0, data), nullptr);
  EXPECT_EQ(none.hitTest(0, 0, data), nullptr);
}

}  // namespace
