/*
 * Checks how a handle behaves as a field of a compiled image: its size per layout, what the writer
 * stores for it, and what relocation and its reversal do to it. A Material with a handle between
 * two plain fields is written to an image, handles are constructed in the image's bytes as a
 * loader would, and the image is then relocated. Later tests go through a ProviderBlock, whose
 * slot list must agree with the handle fields found in the image.
 */
#include "datamng/ext_pointer_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "core/crc/crc32.h"
#include "datamng/ext_pointer_entry.h"
#include "datamng/provider_block.h"
#include "datamng/tests/datamng_fixture.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "tools/image_writer/image_writer.h"

namespace dtest {

// In the 32-bit layout the fields stand at 0, 4 and 8, which makes 12 bytes in all.
struct Material {
  static constexpr const char* kRttiName = "dtest::Material";
  template <typename F>
  static void fields(F& f) {
    f(&Material::shine, &Material::texture, &Material::flags);
  }
  float shine = 0.5f;
  datamng::ExtPointerData texture;
  // A nonzero pattern right behind the handle, so a handle written too wide or too narrow shows up
  // here.
  std::uint32_t flags = 0xA5A5A5A5u;
};

}  // namespace dtest

DATACOMPILE_REGISTER(dtest::Material);

namespace {

using datamng::ExtPointerData;

class HandleTypeTest : public datamngtest::DatamngTest {};

TEST(HandleLayoutTest, APointerNativelyAndFourBytesIn32Bits) {
  EXPECT_EQ(datacompile::layoutOf<ExtPointerData>(datacompile::nativeLayout()).size, sizeof(void*));
  EXPECT_EQ(datacompile::layoutOf<ExtPointerData>(datacompile::layout32()).size, 4u);
  EXPECT_EQ(datacompile::layoutOf<datamng::ExtPtr<char>>(datacompile::layout32()).size, 4u);
  datacompile::RttiRecord* handle = datacompile::recordOf<ExtPointerData>();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->size, sizeof(void*));
  EXPECT_EQ(datacompile::rttiDefOf<ExtPointerData>(), crc::crc32("datamng::ExtPointerData"));
  // The id of a template type is the checksum of the template's name plus three times that of its
  // argument.
  EXPECT_EQ(datacompile::rttiDefOf<datamng::ExtPtr<char>>(), crc::crc32("datamng::ExtPtr") + 3 * crc::crc32("char"));
  EXPECT_NE(datacompile::recordOf<datamng::ExtPtr<char>>(), nullptr);
}

TEST(HandleLayoutTest, TheWriterLeavesFourEmptyBytesIn32Bits) {
  dtest::Material m;
  datacompile::ImageWriter writer(datacompile::layout32());
  writer.add(&m);
  datacompile::ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  std::int64_t at = writer.offsetOf(&m);
  ASSERT_GE(at, 0);
  EXPECT_EQ(writer.offsetOf(&m.texture), at + 4);
  const std::byte* o = image.data() + at;
  // The fields are copied out because the image has the 32-bit layout, which need not match the
  // native struct.
  float shine;
  std::uint32_t slot, flags;
  std::memcpy(&shine, o, 4);
  std::memcpy(&slot, o + 4, 4);
  std::memcpy(&flags, o + 8, 4);
  EXPECT_EQ(shine, 0.5f);
  EXPECT_EQ(slot, 0u);
  EXPECT_EQ(flags, 0xA5A5A5A5u);
  EXPECT_EQ(datacompile::layoutOf<dtest::Material>(datacompile::layout32()).size, 12u);
}

TEST_F(HandleTypeTest, TheWriterRefusesABoundHandle) {
  dtest::Material m;
  // A bound handle refers to an entry of the running table, which means nothing in a file, so the
  // write must fail.
  m.texture.setName("wood.tex");
  datacompile::ImageWriter writer;
  writer.add(&m);
  datacompile::ImageBuffer image;
  EXPECT_FALSE(writer.write(image));
  EXPECT_NE(reports.text().find("kept() slot that is not empty"), std::string::npos) << reports.text();
}

TEST_F(HandleTypeTest, RelocationKeepsTheHandleAndReleaseFreesIt) {
  dtest::Material m;
  datacompile::ImageWriter writer;
  writer.add(&m);
  datacompile::ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  std::int64_t at = writer.offsetOf(&m.texture);
  ASSERT_GE(at, 0);
  // What the loader does before relocating: a handle in the slot.
  auto* slot = new (image.data() + at) ExtPointerData("wood.tex");
  // The entry is kept aside because its count is read again after the slot has let go of it.
  datamng::ExtPointerEntry* entry = slot->entry();
  ASSERT_NE(entry, nullptr);
  datacompile::ImageRelocator relocator;
  ASSERT_TRUE(relocator.relocate(image.data(), image.size()));
  auto* loaded = relocator.objectAt<dtest::Material>(static_cast<std::uint64_t>(writer.offsetOf(&m)));
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->texture.getName(), "wood.tex");
  // Still one reference: relocation took over the handle in place and did not bind or copy it
  // again.
  EXPECT_EQ(entry->refCount(), 1u);
  // A second relocator reverses the work of the first, so the reversal depends on the image and
  // not on state kept from relocating. It also releases the handle, taking the count from 1 to 0.
  datacompile::ImageRelocator release;
  ASSERT_TRUE(release.unrelocate(image.data(), image.size()));
  EXPECT_EQ(entry->refCount(), 0u);
  EXPECT_TRUE(slot->isEmpty());
}

TEST(LoadedImageTest, OnlyImageBlocksAreRelocatedAndEachOnce) {
  // These bytes carry no image tag, so the call has nothing to relocate: it succeeds, marks the
  // block and leaves the bytes at 0. A second call on the marked block succeeds as well.
  std::byte bytes[16] = {};
  datamng::ProviderBlock raw(mem::PoolRef{});
  raw.data = bytes;
  raw.size = sizeof bytes;
  EXPECT_TRUE(datamng::relocateLoadedImage(raw));
  EXPECT_TRUE(raw.relocated);
  EXPECT_TRUE(datamng::relocateLoadedImage(raw));
  for (std::byte b : bytes) EXPECT_EQ(b, std::byte{0});

  // Never relocated: releasing it leaves the bytes, even with the image tag.
  std::byte image[16];
  // The fill is no valid image, so an attempt to walk it would fail or alter bytes.
  std::memset(image, 0xEE, sizeof image);
  datamng::ProviderBlock tagged(mem::PoolRef{});
  tagged.data = image;
  tagged.size = sizeof image;
  tagged.tag = datamng::kImageTag;
  datamng::unrelocateLoadedImage(tagged);
  for (std::byte b : image) EXPECT_EQ(b, std::byte{0xEE});
  // A refused image stays unrelocated.
  testing_output::LogCapture log;
  EXPECT_FALSE(datamng::relocateLoadedImage(tagged));
  EXPECT_FALSE(tagged.relocated);
  EXPECT_NE(log.text().find("refused"), std::string::npos) << log.text();
}

}  // namespace

// A loaded block's handle fields are the loader's slots: a field still
// holding file bytes is never released as a handle, and a slot on another
// field is never relocated.
class LoadedHandleTest : public HandleTypeTest {
 protected:
  // The image is written with an empty handle and the block borrows its bytes, so image must keep
  // its buffer as long as block uses it. Room for two slots is enough for the tests below.
  void SetUp() override {
    HandleTypeTest::SetUp();
    writer.add(&m);
    ASSERT_TRUE(writer.write(image));
    block.data = image.data();
    block.size = static_cast<std::uint32_t>(image.size());
    block.tag = datamng::kImageTag;
    ASSERT_TRUE(block.slots.setCapacity(2, mem::PoolRef::null(), mem::ownCodeAddress()));
  }
  // The image is reversed first. Slots of a block that was refused still hold their handles, so
  // they are released one by one before the base fixture is torn down.
  void TearDown() override {
    datamng::unrelocateLoadedImage(block);
    for (std::uint32_t i = 0; i < block.slots.count(); ++i) block.slots[i]->setName(nullptr);
    HandleTypeTest::TearDown();
  }
  // Translates a member of m into its place in the image, using the offset the writer noted for
  // it.
  template <typename M>
  std::byte* field(const M* member) {
    return image.data() + writer.offsetOf(member);
  }
  // Does the loader's part: constructs a handle in the field's bytes and records its address as a
  // slot.
  template <typename M>
  void bind(const M* member, const char* name) {
    auto* handle = new (field(member)) ExtPointerData(name);
    block.slots.pushBack(handle);
  }

  dtest::Material m;
  datacompile::ImageWriter writer;
  datacompile::ImageBuffer image;
  datamng::ProviderBlock block{mem::getSystemDefaultPool()};
};

TEST_F(LoadedHandleTest, AHandleFieldThatNoSlotBoundIsRefused) {
  // The bytes look like a bound handle, but no slot vouches for them. Releasing them as a handle
  // would follow a made-up pointer.
  std::memset(field(&m.texture), 0x41, sizeof(ExtPointerData));
  testing_output::LogCapture log;
  EXPECT_FALSE(datamng::relocateLoadedImage(block));
  EXPECT_NE(log.text().find("a kept field that its loader did not fill"), std::string::npos) << log.text();
  // Empties the field again before tear-down goes over the same image.
  std::memset(field(&m.texture), 0, sizeof(ExtPointerData));
}

TEST_F(LoadedHandleTest, ASlotOnAFieldThatIsNoHandleIsRefused) {
  // The slot lies on a float, where the image has no handle field to match it.
  bind(&m.shine, "wood.tex");
  testing_output::LogCapture log;
  EXPECT_FALSE(datamng::relocateLoadedImage(block));
  EXPECT_NE(log.text().find("no kept field"), std::string::npos) << log.text();
}

TEST_F(LoadedHandleTest, TwoSlotsOnOneHandleAreRefused) {
  bind(&m.texture, "wood.tex");
  // Both slots name the same address, so one reference would be accounted for twice.
  block.slots.pushBack(block.slots[0]);
  testing_output::LogCapture log;
  EXPECT_FALSE(datamng::relocateLoadedImage(block));
  // With the duplicate removed, tear-down reaches the handle through one slot.
  block.slots.removeAt(1);
}

TEST_F(LoadedHandleTest, BoundAndEmptyHandlesPass) {
  // No slot is recorded and the field is still zero: an empty handle needs no loader.
  EXPECT_TRUE(datamng::relocateLoadedImage(block));
  datamng::unrelocateLoadedImage(block);
  // A block still marked as relocated could pass the next call without its new bytes being looked
  // at.
  block.relocated = false;
  ASSERT_TRUE(writer.write(image));
  // Writing again may move the buffer, so the block takes the new address, and the handle is bound
  // only after that.
  block.data = image.data();
  bind(&m.texture, "wood.tex");
  EXPECT_TRUE(datamng::relocateLoadedImage(block));
}
