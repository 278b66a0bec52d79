/*
 * Checks how vertex layouts are built, compared, stored and turned into device declarations,
 * without a real GPU. The layout tests add attributes one at a time and look at the offsets,
 * stride and packed words that result, then pass a layout through a data image and back. The cache
 * tests run against a recording device, whose call log shows both what was asked of the device
 * and, when empty, that a request was answered or refused before reaching it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datacompile/image/image_relocator.h"
#include "datacompile/type/layout.h"
#include "tools/image_writer/image_writer.h"

#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_declaration_cache.h"
#include "gfx/geo/vertex_layout.h"
#include "platform/gpu/recording_device.h"

namespace gfx::geo {
namespace {

namespace gpu = platform::gpu;

struct Attribute {
  std::uint8_t semantic, type;
};

// Attributes are packed in the order given, all with index 0. EXPECT is used because ASSERT
// returns without a value and so cannot appear in a function that returns a layout.
VertexLayout layoutOf(std::initializer_list<Attribute> attributes) {
  VertexLayout layout;
  for (const Attribute& a : attributes) EXPECT_TRUE(layout.addAttribute(a.semantic, 0, a.type));
  return layout;
}

// Each offset is the sum of the sizes before it: 12 + 4 puts the texture coordinate of the second
// case at 16, and its 8 bytes make the stride 24. The third case shows that position gets no
// special place; it follows the 4-byte attribute added ahead of it.
TEST(VertexLayoutTest, AttributesGetAlignedOffsetsAndTheStride) {
  const struct {
    VertexLayout layout;
    std::uint8_t offsets[3];
    std::uint32_t stride;
  } cases[] = {
      {layoutOf({{kSemanticPosition, kTypeFloat3}, {kSemanticNormal, kTypeFloat3}, {kSemanticTexCoord, kTypeFloat2}}),
       {0, 12, 24}, 32},
      {layoutOf({{kSemanticPosition, kTypeFloat3}, {kSemanticColor, kTypeColor}, {kSemanticTexCoord, kTypeFloat2}}),
       {0, 12, 16}, 24},
      {layoutOf({{kSemanticTexCoord, kTypeFloat16x2}, {kSemanticPosition, kTypeShort4N}, {kSemanticColor, kTypeUByte4N}}),
       {0, 4, 12}, 16},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.layout.count, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.layout.attributes[i].offset(), c.offsets[i]) << i;
    EXPECT_EQ(c.layout.stride, c.stride);
    EXPECT_EQ(c.layout.reserved, 0u);
  }
}

TEST(VertexLayoutTest, AnUnalignedStrideIsRoundedUp) {
  // The starting stride of 13 is rounded up to 16 before the attribute is placed, and its 4 bytes
  // then bring the stride to 20.
  VertexLayout layout(nullptr, 0, 13);
  ASSERT_TRUE(layout.addAttribute(kSemanticPosition, 0, kTypeFloat1));
  EXPECT_EQ(layout.attributes[0].offset(), 16);
  EXPECT_EQ(layout.stride, 20u);
}

TEST(VertexLayoutTest, TheWordPacksSemanticIndexTypeAndOffset) {
  VertexLayout layout;
  ASSERT_TRUE(layout.addAttribute(kSemanticPosition, 0, kTypeFloat3));
  ASSERT_TRUE(layout.addAttribute(kSemanticTexCoord, 3, kTypeFloat2));
  // From the low byte up: semantic 05, index 03, type 02, offset 0C, which is the 12 bytes of the
  // position before it.
  EXPECT_EQ(layout.attributes[1].word, 0x0C020305u);
  const VertexAttribute* found = layout.findAttribute(kSemanticTexCoord, 3);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, &layout.attributes[1]);
  // The index has to match as well as the semantic, so asking for index 0 does not find the
  // attribute with index 3.
  EXPECT_EQ(layout.findAttribute(kSemanticTexCoord, 0), nullptr);
}

TEST(VertexLayoutTest, RefusedAttributesLeaveTheLayoutAsItWas) {
  VertexLayout full;
  for (std::uint8_t i = 0; i < VertexLayout::kMaxAttributes; ++i)
    ASSERT_TRUE(full.addAttribute(kSemanticTexCoord, i, kTypeFloat1));
  VertexLayout wide;
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(wide.addAttribute(kSemanticTexCoord, 0, kTypeFloat4));  // stride 240
  ASSERT_TRUE(wide.addAttribute(kSemanticTexCoord, 1, kTypeFloat4));  // at 240, fits
  // Only the start of an attribute has to fit the offset byte: a 12-byte type at 252 is accepted
  // although the stride then reaches 264.
  VertexLayout tight(nullptr, 0, 252);
  const struct {
    VertexLayout layout;
    std::uint8_t type;
  } cases[] = {
      {full, kTypeFloat1},   // a 17th attribute
      {tight, kTypeFloat3},  // fits at 252
      {VertexLayout(nullptr, 0, 253), kTypeFloat1},  // rounded to 256: past the offset byte
      {VertexLayout(), 0},   // no size
      {VertexLayout(), 5},
      {VertexLayout(), 58},
      {VertexLayout(), 59},  // past the table
      {VertexLayout(), 255},
  };
  for (const auto& c : cases) {
    // The attempt is made on a copy, so the untouched original can show that a refusal changed
    // nothing.
    VertexLayout copy = c.layout;
    bool added = copy.addAttribute(kSemanticPosition, 0, c.type);
    // The loop variable is a reference into the array, so its address picks out the one case that
    // must succeed.
    if (&c == &cases[1]) {
      EXPECT_TRUE(added);
      EXPECT_EQ(copy.attributes[0].offset(), 252);
      continue;
    }
    EXPECT_FALSE(added) << int(c.type);
    EXPECT_TRUE(copy == c.layout);
  }
}

TEST(VertexLayoutTest, EqualityComparesCountStrideAndEveryWord) {
  VertexLayout a = layoutOf({{kSemanticPosition, kTypeFloat3}, {kSemanticNormal, kTypeFloat3}});
  // Both layouts have two attributes and a stride of 24; only the words differ, because the order
  // of adding decides the offsets.
  VertexLayout b = layoutOf({{kSemanticNormal, kTypeFloat3}, {kSemanticPosition, kTypeFloat3}});
  VertexLayout c = a;
  EXPECT_TRUE(a == c);
  EXPECT_TRUE(a != b);
  c.stride = 28;
  EXPECT_TRUE(a != c);
  std::uint32_t words[2] = {a.attributes[0].word, a.attributes[1].word};
  EXPECT_TRUE(VertexLayout(words, 2, 24) == a);
  EXPECT_TRUE(VertexLayout(words, 1, 24) != a);
}

TEST(VertexLayoutTest, AGivenTableSizesTheTypes) {
  VertexAttributeDataTypesTable table;
  // Size 6 replaces the usual 4 for this type. The second attribute lands at 6, not 8, so
  // alignment is taken from the given table too.
  table.entries[kTypeFloat1] = {6, 2, 2, 3, true};
  VertexLayout layout;
  ASSERT_TRUE(layout.addAttribute(kSemanticPosition, 0, kTypeFloat1, &table));
  ASSERT_TRUE(layout.addAttribute(kSemanticPosition, 1, kTypeFloat1, &table));
  EXPECT_EQ(layout.attributes[1].offset(), 6);
  EXPECT_EQ(layout.stride, 12u);
  // This type's entry was never filled in, so it has no size in this table, although the default
  // table has one.
  EXPECT_FALSE(layout.addAttribute(kSemanticPosition, 2, kTypeFloat3, &table));
}

// Sixteen 4-byte words take 64 bytes, and count, stride and reserved add 4 each, giving 76. Stored
// data depends on these offsets, so moving or resizing a field breaks images already made.
TEST(VertexLayoutTest, InCompiledDataALayoutIs76BytesInItsStatedOrder) {
  const datacompile::Layout l = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOf<VertexAttribute>(l).size, 4u);
  EXPECT_EQ(datacompile::layoutOf<VertexLayout>(l).size, 76u);
  EXPECT_EQ(datacompile::layoutOffsetOf(&VertexLayout::attributes, l), 0);
  EXPECT_EQ(datacompile::layoutOffsetOf(&VertexLayout::count, l), 64);
  EXPECT_EQ(datacompile::layoutOffsetOf(&VertexLayout::stride, l), 68);
  EXPECT_EQ(datacompile::layoutOffsetOf(&VertexLayout::reserved, l), 72);
}

TEST(VertexLayoutTest, ALayoutComesBackFromAnImageAndOneOfTooManyAttributesIsRefused) {
  VertexLayout layout = layoutOf({{kSemanticPosition, kTypeFloat3}, {kSemanticColor, kTypeColor}});
  layout.reserved = 0x5150;
  for (std::uint32_t count : {2u, 17u}) {
    SCOPED_TRACE(count);
    // The writer finds objects by address, so the same stored object must be used for add and
    // offsetOf.
    VertexLayout stored = layout;
    datacompile::ImageWriter writer;
    writer.add(&stored);
    datacompile::ImageBuffer image;
    ASSERT_TRUE(writer.write(image));
    std::int64_t at = writer.offsetOf(&stored);
    // The writer keeps to the limit; the count a damaged image claims is set by hand.
    std::memcpy(image.data() + at + offsetof(VertexLayout, count), &count, 4);
    datacompile::ImageRelocator relocator;
    // Relocation has to reject a count of 17 itself, since the layout has room for just 16
    // attributes; an object is looked up only after it succeeds.
    bool taken = relocator.relocate(image.data(), image.size());
    EXPECT_EQ(taken, count <= VertexLayout::kMaxAttributes);
    if (!taken) continue;
    const VertexLayout* loaded = relocator.objectAt<VertexLayout>(static_cast<std::uint64_t>(at));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(*loaded == layout);
    EXPECT_EQ(loaded->reserved, 0x5150u);
  }
}

TEST(VertexLayoutTest, TheSemanticTableListsWhatEachMeaningTakes) {
  const VertexAttributeSemanticTable& t = win32::VertexAttributeSemanticTable::instance();
  // count says how many entries of types a semantic accepts; zero, as for blend weights, means it
  // accepts none.
  EXPECT_EQ(t.entries[kSemanticPosition].count, 8);
  EXPECT_EQ(t.entries[kSemanticTangent].count, 5);
  EXPECT_EQ(t.entries[kSemanticTexCoord].types[6], 20);
  EXPECT_EQ(t.entries[kSemanticColor].count, 1);
  EXPECT_EQ(t.entries[kSemanticColor].types[0], kTypeColor);
  EXPECT_EQ(t.entries[kSemanticBlendWeight].count, 0);
}

class VertexDeclarationCacheTest : public ::testing::Test {
 protected:
  // Declared before the cache so that it is destroyed after it: the cache's destructor still calls
  // the device to release declarations.
  gpu::RecordingDevice device_;
  VertexDeclarationCache cache_{device_};
};

TEST_F(VertexDeclarationCacheTest, EachCombinationIsMadeOnce) {
  VertexLayout a = layoutOf({{kSemanticPosition, kTypeFloat3}, {kSemanticColor, kTypeColor}});
  VertexLayout b = layoutOf({{kSemanticColor, kTypeColor}, {kSemanticPosition, kTypeFloat3}});
  gpu::DeclarationHandle da = cache_.getDeclaration(a);
  ASSERT_TRUE(da);
  // Each group reads stream, offset, device type, usage and usage index. The colour is thus stream
  // 0, offset 12, type 4, usage 10, index 0.
  EXPECT_EQ(device_.calls().back(), "createVertexDeclaration({0 0 2 0 0} {0 12 4 10 0})");
  gpu::DeclarationHandle db = cache_.getDeclaration(b);
  ASSERT_TRUE(db);
  EXPECT_FALSE(da == db);
  // With the log emptied, any call recorded after this would mean a known combination was made
  // again.
  device_.clearCalls();
  EXPECT_TRUE(cache_.getDeclaration(a) == da);
  EXPECT_TRUE(cache_.getDeclaration(b) == db);
  EXPECT_TRUE(device_.calls().empty());
  EXPECT_EQ(cache_.size(), 2u);
}

TEST_F(VertexDeclarationCacheTest, StreamsAreNumberedInOrderAndTheirCountMatters) {
  VertexLayout streams[2] = {layoutOf({{kSemanticPosition, kTypeFloat3}}),
                             layoutOf({{kSemanticTexCoord, kTypeFloat16x2}, {kSemanticBlendIndices, kTypeUByte4}})};
  gpu::DeclarationHandle two = cache_.getDeclaration(streams, 2);
  ASSERT_TRUE(two);
  // The array position becomes the stream number, and offsets start again from 0 in each stream.
  EXPECT_EQ(device_.calls().back(), "createVertexDeclaration({0 0 2 0 0} {1 0 15 5 0} {1 4 5 2 0})");
  // The same first stream on its own must give another declaration, so the stream count or the
  // later streams have to be part of the lookup.
  gpu::DeclarationHandle one = cache_.getDeclaration(streams, 1);
  ASSERT_TRUE(one);
  EXPECT_FALSE(one == two);
}

TEST_F(VertexDeclarationCacheTest, TheCacheGrowsPastItsFirstSize) {
  // The layouts differ only in their index, which stays distinct because 200 values fit in a byte.
  for (std::uint32_t i = 0; i < 200; ++i) {
    VertexLayout layout;
    ASSERT_TRUE(layout.addAttribute(kSemanticTexCoord, static_cast<std::uint8_t>(i), kTypeFloat1));
    ASSERT_TRUE(cache_.getDeclaration(layout));
  }
  EXPECT_EQ(cache_.size(), 200u);
}

TEST_F(VertexDeclarationCacheTest, UndrawableCombinationsAreRefused) {
  // The layout itself accepts this type, since it has a size; it is the cache that refuses it.
  VertexLayout undrawnType = layoutOf({{kSemanticPosition, kTypeShort4}});
  VertexLayout undrawnSemantic = layoutOf({{4, kTypeFloat3}});
  VertexLayout sixteen;
  for (std::uint8_t i = 0; i < 16; ++i) ASSERT_TRUE(sixteen.addAttribute(kSemanticTexCoord, i % 8, kTypeFloat1));
  VertexLayout many[2] = {sixteen, sixteen};  // 32 attributes over two streams
  // Seventeen attributes over two streams are accepted, so the 16-attribute limit holds for a
  // layout and not for the whole declaration.
  VertexLayout fine[2] = {sixteen, layoutOf({{kSemanticPosition, kTypeFloat3}}) };
  device_.clearCalls();
  EXPECT_FALSE(cache_.getDeclaration(undrawnType));
  EXPECT_FALSE(cache_.getDeclaration(undrawnSemantic));
  EXPECT_FALSE(cache_.getDeclaration(many, 2));
  EXPECT_FALSE(cache_.getDeclaration(many, 0));
  // The array has two elements, so a count of 5 must be refused before any stream is read.
  EXPECT_FALSE(cache_.getDeclaration(many, 5));
  EXPECT_TRUE(device_.calls().empty());
  EXPECT_EQ(cache_.size(), 0u);
  EXPECT_TRUE(cache_.getDeclaration(fine, 2));
}

TEST_F(VertexDeclarationCacheTest, ADeviceRefusalIsNotCached) {
  VertexLayout a = layoutOf({{kSemanticPosition, kTypeFloat3}});
  // The scripted error applies to one call. The second request succeeds, which it could not do if
  // the failure had been stored.
  device_.script("createVertexDeclaration", gpu::ERR_OUTOFVIDEOMEMORY);
  EXPECT_FALSE(cache_.getDeclaration(a));
  EXPECT_TRUE(cache_.getDeclaration(a));
  EXPECT_EQ(cache_.size(), 1u);
}

TEST(VertexDeclarationCacheLifeTest, TheCacheReleasesEveryDeclaration) {
  gpu::RecordingDevice device;
  std::vector<std::string> released;
  {
    VertexDeclarationCache cache(device);
    for (std::uint8_t type : {kTypeFloat3, kTypeFloat4}) {
      gpu::DeclarationHandle d = cache.getDeclaration(layoutOf({{kSemanticPosition, type}}));
      ASSERT_TRUE(d);
      released.push_back("releaseDeclaration(" + std::to_string(d.value) + ")");
    }
    // Dropping the creation calls leaves just what the destructor does at the end of the scope,
    // expected in order of creation.
    device.clearCalls();
  }
  EXPECT_EQ(device.calls(), released);
}

}  // namespace
}  // namespace gfx::geo
