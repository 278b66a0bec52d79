/*
 * Writes native sample objects into an image, relocates that image in place and checks the objects
 * found in it. The fixture gives each test its own writer, buffer and relocator; the writer's
 * offset of a native object leads to its relocated copy. The sample types log their finishing
 * ('p') and undoing ('u') to one shared event list, so a test can compare the exact order of
 * calls. Refusals are checked through captured reports, and the last test covers the CreateContext
 * table, which needs no image.
 */
#include "datacompile/image/image_relocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datacompile/image/create_context.h"
#include "tools/image_writer/image_writer.h"
#include "sample_types.h"
#include "test_support.h"

namespace {

using datacompile::ImageBuffer;
using datacompile::ImageRelocator;
using datacompile::ImageWriter;
using sample::Event;
using sample::events;

class RelocatorTest : public ::testing::Test {
 protected:
  // The event list is shared between tests, so entries left by an earlier one would upset the
  // exact comparisons.
  void SetUp() override { events().clear(); }

  // Writes what was added and relocates it.
  bool writeAndRelocate() {
    if (!writer_.write(image_)) return false;
    return relocator_.relocate(image_.data(), image_.size());
  }
  // Finds the relocated copy of a native object by looking up its written offset in the image. It
  // needs a successful writeAndRelocate first, and its callers check for null before they use the
  // result.
  template <typename T>
  T* relocated(const T* native) {
    return relocator_.objectAt<T>(static_cast<std::uint64_t>(writer_.offsetOf(native)));
  }

  ImageWriter writer_;
  ImageBuffer image_;
  ImageRelocator relocator_;
};

TEST_F(RelocatorTest, NullAndBackwardPointersStringsAndCountedMembers) {
  sample::Ray rays[3] = {{1.5f, 1}, {2.5f, 2}, {3.5f, 3}};
  sample::Lamp lamps[2];
  lamps[0].brightness = 0.25f;
  lamps[0].name = "hall";
  lamps[0].rays = rays;
  lamps[0].rayCount = 3;
  lamps[1].next = &lamps[0];  // the target lies before the field
  lamps[1].name = "porch";
  // A count other than zero is needed to show that relocation sets up the object without resetting
  // its references.
  lamps[1].addRef();
  lamps[1].addRef();
  writer_.add(lamps, 2);
  ASSERT_TRUE(writeAndRelocate());

  sample::Lamp* a = relocated(&lamps[0]);
  sample::Lamp* b = relocated(&lamps[1]);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->next, nullptr);
  // The pointer must lead to the copy inside the image, not back to the native lamps[0].
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->kind(), 7);  // the virtual table is set
  EXPECT_EQ(b->refCount(), 2);  // the stored count stays
  EXPECT_EQ(a->brightness, 0.25f);
  EXPECT_STREQ(a->name, "hall");
  EXPECT_STREQ(b->name, "porch");
  ASSERT_EQ(a->rayCount, 3u);
  EXPECT_EQ(a->rays[2].length, 3.5f);
  EXPECT_EQ(a->rays[1].color, 2u);
  EXPECT_EQ(b->rays, nullptr);
  EXPECT_EQ(a->glow, a);  // set by the load pass
  datacompile::RttiRecord* r = datacompile::recordOf<sample::Lamp>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->instanceCount, 2u);
  // The mask leaves only the lamp's own passes, here bit 0; passes needed by members would stand
  // in the high byte.
  EXPECT_EQ(r->passFlags & 0xFF, 1u);
  EXPECT_EQ(relocator_.length(), image_.size());
}

TEST_F(RelocatorTest, AnImageWithoutBlocksRunsNoPass) {
  ASSERT_TRUE(writeAndRelocate());
  EXPECT_EQ(relocator_.length(), 8u);  // the header, rounded up to the alignment
  EXPECT_TRUE(events().empty());
  // The 32-bit image: 4 rounded up; three blocks at alignment 16 start their data at 32.
  EXPECT_EQ(datacompile::imageDataOffset(4, 0, 4), 4u);
  // A table entry of the 32-bit image takes 8 bytes, so the table ends at 4 + 3 * 8 = 28, which
  // rounds up to 32.
  EXPECT_EQ(datacompile::imageDataOffset(4, 3, 16), 32u);
  EXPECT_EQ(datacompile::imageDataOffset(8, 3, 16), 64u);
}

TEST_F(RelocatorTest, ABlockOfAnUnknownTypeIsLeftAsItIs) {
  sample::Stranger strangers[2] = {{1, 2}, {3, 4}};
  sample::Lamp lamp;
  lamp.name = "after";
  writer_.add(strangers, 2);
  // The lamp shows that skipping the unknown block does not stop the relocation of the others.
  writer_.add(&lamp);
  ASSERT_TRUE(writer_.write(image_));
  std::int64_t at = writer_.offsetOf(&strangers[0]);
  ASSERT_GE(at, 0);
  // Relocation works in place, so the block's bytes are copied first to have something to compare
  // with.
  std::vector<std::byte> before(image_.data() + at, image_.data() + at + sizeof strangers);
  ASSERT_TRUE(relocator_.relocate(image_.data(), image_.size()));
  EXPECT_EQ(std::memcmp(before.data(), image_.data() + at, before.size()), 0);
  sample::Lamp* l = relocated(&lamp);
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(l->name, "after");
  // The offset is valid but lies in the strangers' block, so a lookup as another type gives null.
  EXPECT_EQ(relocator_.objectAt<sample::Lamp>(static_cast<std::uint64_t>(at)), nullptr);
}

TEST_F(RelocatorTest, MembersAreFinishedBeforeTheirHoldersAndPassesRunInOrder) {
  sample::Late late[2] = {{1}, {2}};
  sample::Fixture fixtures[2];
  writer_.add(late, 2);  // first in the table, but finished in pass 2
  writer_.add(fixtures, 2);
  ASSERT_TRUE(writeAndRelocate());
  sample::Fixture* f = relocated(&fixtures[0]);
  sample::Late* l = relocated(&late[0]);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(l, nullptr);
  // Pass 1 goes through both fixtures, each after its two bulbs; the sockets log nothing because
  // they have no handler. Only then does pass 2 finish the two late objects.
  const std::vector<Event> expected = {
      {'p', &f[0].socket.bulbs[0]}, {'p', &f[0].socket.bulbs[1]}, {'p', &f[0]},
      {'p', &f[1].socket.bulbs[0]}, {'p', &f[1].socket.bulbs[1]}, {'p', &f[1]},
      {'p', &l[0]},                 {'p', &l[1]},
  };
  EXPECT_EQ(events(), expected);
  datacompile::RttiRecord* socket = datacompile::recordOf<sample::Socket>();
  ASSERT_NE(socket, nullptr);
  // A member's pass bit moves up by 8 in its holder: the bulbs' 0x01 becomes 0x100 here.
  EXPECT_EQ(socket->passFlags, 0x100u);  // no handler of its own; its bulbs need pass 1
}

TEST_F(RelocatorTest, ReleaseUndoesFromTheLastObjectAndEachObjectBeforeItsMembers) {
  sample::Fixture fixtures[2];
  sample::Lamp lamp;
  writer_.add(fixtures, 2);
  writer_.add(&lamp);
  ASSERT_TRUE(writeAndRelocate());
  // The addresses are taken while the image is relocated; the release works in place, so they name
  // the same objects afterwards.
  sample::Fixture* f = relocated(&fixtures[0]);
  sample::Lamp* l = relocated(&lamp);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(l, nullptr);
  // Drops the 'p' events of the load, so that only those of the release are compared.
  events().clear();
  ASSERT_TRUE(relocator_.unrelocate(image_.data(), image_.size()));
  // The writer puts the 8-aligned lamps before the 4-aligned fixtures.
  const std::vector<Event> expected = {
      {'u', &f[1]}, {'u', &f[1].socket}, {'u', &f[1].socket.bulbs[1]}, {'u', &f[1].socket.bulbs[0]},
      {'u', &f[0]}, {'u', &f[0].socket}, {'u', &f[0].socket.bulbs[1]}, {'u', &f[0].socket.bulbs[0]},
      {'u', l},
  };
  // The sockets appear here although they were absent from the load's events, since undoing an
  // object does not depend on a pass handler.
  EXPECT_EQ(events(), expected);
  EXPECT_EQ(l->glow, nullptr);
  // The release counts afresh: it met two fixtures, and the two counted by the load are not added
  // to them.
  EXPECT_EQ(datacompile::recordOf<sample::Fixture>()->instanceCount, 2u);
}

TEST_F(RelocatorTest, AnImageIsRelocatedOnceAndReleasedOnce) {
  sample::ReportCapture capture;
  sample::Lamp lamp;
  writer_.add(&lamp);
  ASSERT_TRUE(writer_.write(image_));
  EXPECT_FALSE(relocator_.unrelocate(image_.data(), image_.size()));
  ASSERT_TRUE(relocator_.relocate(image_.data(), image_.size()));
  EXPECT_FALSE(relocator_.relocate(image_.data(), image_.size()));
  ASSERT_TRUE(relocator_.unrelocate(image_.data(), image_.size()));
  EXPECT_FALSE(relocator_.unrelocate(image_.data(), image_.size()));
  // One report for each refusal: releasing a stored image, relocating it twice and releasing it
  // twice.
  EXPECT_EQ(sample::ReportCapture::messages().size(), 3u);
}

TEST_F(RelocatorTest, ARelocatedImageCanBeInspectedForTheTypesOfItsObjects) {
  sample::ReportCapture capture;
  sample::Lamp lamp;
  writer_.add(&lamp);
  ASSERT_TRUE(writer_.write(image_));
  const auto at = static_cast<std::uint64_t>(writer_.offsetOf(&lamp));
  // This second relocator did not relocate the image itself, so it has to learn the blocks and
  // their types from the bytes it is given.
  ImageRelocator look;
  EXPECT_FALSE(look.inspect(image_.data(), image_.size())) << "a stored image";
  ASSERT_TRUE(relocator_.relocate(image_.data(), image_.size()));
  ASSERT_TRUE(look.inspect(image_.data(), image_.size()));
  EXPECT_NE(look.objectAt<sample::Lamp>(at), nullptr);
  EXPECT_EQ(look.objectAt<sample::Ray>(at), nullptr);
  EXPECT_FALSE(look.inspect(image_.data(), 4)) << "a table past the bytes given";
  ASSERT_TRUE(relocator_.unrelocate(image_.data(), image_.size()));
  EXPECT_FALSE(look.inspect(image_.data(), image_.size())) << "a released image";
}

TEST_F(RelocatorTest, ListsItemsAndArraysOfPointers) {
  sample::Chair chairs[3];
  sample::Room room;
  for (int i = 0; i < 3; ++i) {
    chairs[i].legs = 3 + i;
    room.chairs.pushBack(&chairs[i]);
  }
  // Four slots for two items leave two unused ones, which the image has to carry as well.
  ASSERT_TRUE(room.favourites.setCapacity(4, mem::getSystemDefaultPool(), MEM_CALLER_ADDRESS()));
  room.favourites.pushBack(&chairs[2]);
  room.favourites.pushBack(&chairs[0]);
  room.links = &chairs[1];
  // Only the room is added; the writer reaches the chairs by following the room's list, array and
  // link.
  writer_.add(&room);
  ASSERT_TRUE(writeAndRelocate());

  sample::Room* r = relocated(&room);
  ASSERT_NE(r, nullptr);
  std::vector<int> legs;
  for (auto pos = r->chairs.begin(); pos.atItem(); pos.advance()) legs.push_back(pos.item->legs);
  EXPECT_EQ(legs, (std::vector<int>{3, 4, 5}));
  // Walks a backward link, which the loop above does not use: the tail has 5 legs and the item
  // before it 4.
  EXPECT_EQ(r->chairs.tail()->prevItem()->legs, 4);
  EXPECT_EQ(r->chairs.count(), 3u);
  ASSERT_EQ(r->favourites.count(), 2u);
  EXPECT_EQ(r->favourites.capacity(), 4u);
  EXPECT_EQ(r->favourites[0]->legs, 5);
  EXPECT_EQ(r->favourites[1]->legs, 3);
  // Index 2 is past the two items but within the capacity of 4, and an unused slot reads as null.
  EXPECT_EQ(r->favourites[2], nullptr);
  // The native array was given the default pool, but the relocated one must not refer to any.
  EXPECT_FALSE(r->favourites.pool());
  EXPECT_EQ(static_cast<sample::Chair*>(r->links)->legs, 4);
  // The array's elements are pointers, so the pointer type has a record of its own.
  EXPECT_NE(datacompile::recordOf<sample::Chair*>(), nullptr);
}

TEST_F(RelocatorTest, BlobAndStreamFormsGiveTheirRoot) {
  sample::Lamp lamps[2];
  lamps[0].name = "first";
  lamps[1].name = "root";
  writer_.add(lamps, 2);
  // The root is the second lamp on purpose: a reader that simply returned the first object would
  // fail the name check.
  ASSERT_TRUE(writer_.writeBlob(image_, &lamps[1]));
  sample::Lamp* root = relocator_.relocateBlob<sample::Lamp>(image_.data(), image_.size());
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->name, "root");

  ImageWriter streamWriter;
  streamWriter.add(lamps, 2);
  ImageBuffer section;
  // The section is written for stream position 6, so the reader below must start from the same
  // position.
  ASSERT_TRUE(streamWriter.writeStream(section, 6, &lamps[0]));
  std::size_t position = 6;
  ImageRelocator r;
  sample::Lamp* first = r.relocateStream<sample::Lamp>(section.data(), &position, section.size());
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name, "first");
  // The lamps were added as one array, so the second copy directly follows the first.
  EXPECT_EQ(first[1].next, nullptr);
  // The position counts from the start of the buffer; it goes in as 6 and comes out just past the
  // section, ready for whatever follows.
  EXPECT_EQ(position, section.size());
}

TEST_F(RelocatorTest, ARootOfAnotherTypeIsRefused) {
  sample::ReportCapture capture;
  sample::Lamp lamp;
  writer_.add(&lamp);
  ASSERT_TRUE(writer_.writeBlob(image_, &lamp));
  // The root's type has to be checked before anything is changed in place, and this copy proves
  // that the refused image stayed as it was.
  std::vector<std::byte> before(image_.data(), image_.data() + image_.size());
  EXPECT_EQ(relocator_.relocateBlob<sample::Ray>(image_.data(), image_.size()), nullptr);
  EXPECT_EQ(std::memcmp(before.data(), image_.data(), before.size()), 0);
  // Three bytes are too few even for the image header, so the size alone must lead to a refusal.
  EXPECT_EQ(relocator_.relocateBlob<sample::Lamp>(image_.data(), 3), nullptr);
}

TEST(CreateContextTest, PairsAreFoundUntilTheContextGoesAndAFullTableSaysSo) {
  sample::ReportCapture capture;
  int data[3], runtime[3];
  {
    datacompile::CreateContext context(mem::getSystemDefaultPool());
    EXPECT_EQ(context.pool().get(), mem::systemDefaultPool());
    EXPECT_TRUE(context.registerInstance(&data[0], &runtime[0]));
    EXPECT_TRUE(context.registerInstance(&data[1], &runtime[1]));
    EXPECT_EQ(context.findInstance(&data[1]), &runtime[1]);
    EXPECT_EQ(context.findInstance(&data[2]), nullptr);
    // The same pair takes a new slot each time it is registered; if duplicates were merged, the
    // count would stand still and this loop would not end.
    while (datacompile::CreateContext::instanceCount() < datacompile::CreateContext::kCapacity)
      ASSERT_TRUE(context.registerInstance(&data[0], &runtime[0]));
    EXPECT_FALSE(context.registerInstance(&data[2], &runtime[2]));
    EXPECT_EQ(context.findInstance(&data[2]), nullptr);
    // Only the refused registration is reported; the two failed lookups of data[2] are silent.
    EXPECT_EQ(sample::ReportCapture::messages().size(), 1u);
  }
  // The count is static and can be read without a context; the end of the scope has removed the
  // pairs.
  EXPECT_EQ(datacompile::CreateContext::instanceCount(), 0u);
}

}  // namespace
