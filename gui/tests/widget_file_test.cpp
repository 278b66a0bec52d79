/*
 * Checks the compiled form of widget prototypes, first the sizes of its records and then a round
 * trip. A UI file is loaded, turned into records, written as an image, relocated and cloned back
 * into a prototype. The clone's description must equal the source's, apart from what the records
 * do not carry.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"
#include "datacompile/writer/image_buffer.h"
#include "gui/tests/ui_fixture.h"
#include "gui/widget/widget_file.h"
#include "tools/image_writer/image_writer.h"

namespace guitest {
namespace {

using namespace widget::gui;

template <typename T>
std::uint64_t size32() {
  // The size is worked out for a 32-bit layout, not taken from sizeof, so the host's own pointer
  // width does not matter: a pointer counts 4 bytes.
  return datacompile::layoutOf<T>(datacompile::layout32()).size;
}

TEST(WidgetFileTypes, RecordsHaveTheir32BitSizes) {
  EXPECT_EQ(size32<WidgetProtoRecord>(), 248u);
  EXPECT_EQ(size32<Geometry>(), 44u);
  EXPECT_EQ(size32<Pixmap>(), 20u);
  EXPECT_EQ(size32<Text>(), 24u);
  EXPECT_EQ(size32<Alignment>(), 2u);
  EXPECT_EQ(size32<Flash>(), 8u);
  EXPECT_EQ(size32<Animation>(), 24u);
  EXPECT_EQ(size32<Layout>(), 24u);
  EXPECT_EQ(size32<NavigationKeys>(), 16u);
  EXPECT_EQ(size32<WidgetConnectionRecord>(), 20u);
  EXPECT_EQ(size32<WidgetConnectionRecordList::Item>(), 8u);
  EXPECT_EQ(size32<cstl::BidirectionalList<Property*>>(), 16u);
  EXPECT_EQ(size32<cstl::BidirectionalListStoreItem<Property*>>(), 12u);
  EXPECT_EQ(size32<Property>(), 12u);
  EXPECT_EQ(size32<PropertyNumber>(), 16u);
  EXPECT_EQ(size32<PropertyString>(), 16u);
  EXPECT_EQ(size32<PropertyColor>(), 16u);
  EXPECT_EQ(size32<WidgetFile>(), 12u);
  EXPECT_EQ(size32<cstl::Pointer<char>>(), 4u);
}

class WidgetFileTest : public UiFilesTest {};

TEST_F(WidgetFileTest, AWrittenTreeReadsBackAsTheUiFileGivesIt) {
  for (const char* file : {"reload_edited.ui", "free_form.ui", "tree.ui", "flags.ui"}) {
    SCOPED_TRACE(file);
    WidgetProto source;
    ASSERT_TRUE(source.load(file));
    // Set to a non-zero value so that its loss is visible: the record and the clone are both
    // expected to hold 0 below.
    source.layout.leftMargin = 5;
    WidgetRecordTree records;
    ASSERT_TRUE(records.build(source));
    datacompile::ImageBuffer image;
    datacompile::ImageWriter writer;
    writer.add(records.root());
    // The lists hold plain Property pointers, so each property is also added under its concrete
    // type, the one that has the value: 16 bytes for a number against 12 for the base.
    for (const PropertyNumber* p : records.numbers()) writer.add(p);
    for (const PropertyString* p : records.strings()) writer.add(p);
    for (const PropertyColor* p : records.colors()) writer.add(p);
    ASSERT_TRUE(writer.writeBlob(image, records.root()));

    datacompile::ImageRelocator relocator;
    WidgetProtoRecord* loaded = relocator.relocateBlob<WidgetProtoRecord>(image.data(), image.size());
    ASSERT_NE(loaded, nullptr);
    // The clone is a separate prototype which the caller owns, hence the unique_ptr.
    std::unique_ptr<WidgetProto> copy(cloneWidgetRecord(*loaded));
    ASSERT_NE(copy, nullptr);
    // Rectangle properties have no record.
    for (auto* node = source.properties.head(); node;) {
      // Read before the erase, which may end the node. The value is deleted here as well, since
      // the list holds only a pointer to it.
      auto* next = node->next;
      if (node->value->kind() == Property::kRect) {
        delete node->value;
        source.properties.erase(node);
      }
      node = next;
    }
    EXPECT_EQ(describe(*copy), describe(source));
    EXPECT_EQ(copy->layout.leftMargin, 0);
    EXPECT_EQ(loaded->layout.leftMargin, 0);
    EXPECT_EQ(copy->sourcePath, nullptr);
    EXPECT_EQ(copy->geometry.width, source.geometry.width);
    EXPECT_EQ(copy->navigationKeys.enterKey, source.navigationKeys.enterKey);
  }
}

}  // namespace
}  // namespace guitest
