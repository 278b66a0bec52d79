/*
 * Feeds the relocator damaged images and expects a refusal that changes nothing. Image builds a
 * sound image of lamps, a room and a span, then reads the block table back so that a test can find
 * and overwrite a chosen part. A stored pointer is a signed 64-bit distance from the field itself
 * to its target, which is why the corruptions need the offsets of both. After a refusal the bytes
 * are compared with a copy taken beforehand, and in the table of cases the reports are counted
 * too. The last test exhausts the relocator's own limits with images that are well formed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "datacompile/image/image_relocator.h"
#include "datacompile/rtti/field_node.h"
#include "tools/image_writer/image_writer.h"
#include "sample_types.h"
#include "test_support.h"

namespace {

using datacompile::ImageBuffer;
using datacompile::ImageRelocator;
using datacompile::ImageWriter;
using sample::Lamp;

// One entry of the block table: start is where the block's bytes begin in the image, entry where
// its 16-byte record lies in the table.
struct Block {
  std::uint64_t start;
  std::uint64_t slot;
  std::uint32_t size;
  std::size_t entry;
};

// A writer-made image, the offsets of its parts, and ways to change it.
class Image {
 public:
  Image() {
    rays_[0] = {1, 1};
    rays_[1] = {2, 2};
    lamps_[0].next = &lamps_[1];
    lamps_[0].name = "hall";
    lamps_[0].rays = rays_;
    lamps_[0].rayCount = 2;
    lamps_[1].name = "porch";
    room_.chairs.pushBack(&chair_);
    // Capacity 2 with one element leaves room between count and capacity, so the case that writes
    // a count of 3 is above both.
    room_.favourites.setCapacity(2, mem::getSystemDefaultPool(), MEM_CALLER_ADDRESS());
    room_.favourites.pushBack(&chair_);
    ImageWriter writer;
    writer.add(lamps_, 2);
    writer.add(&room_);
    writer.add(&span_);
    EXPECT_TRUE(writer.write(buffer_));
    // offsetOf finds an object by its address in memory, so the sources have to be the very
    // objects that were added.
    lamp_ = static_cast<std::size_t>(writer.offsetOf(&lamps_[0]));
    room = static_cast<std::size_t>(writer.offsetOf(&room_));
    span = static_cast<std::size_t>(writer.offsetOf(&span_));
    string = static_cast<std::size_t>(writer.offsetOf(lamps_[0].name));
    available = buffer_.size();
    // The low 5 bits hold the alignment as a power of two and the bits from 8 up hold the number
    // of blocks. For example 0x304 means 3 blocks and an alignment of 1 << 4 = 16.
    std::uint32_t header = get<std::uint32_t>(0);
    std::uint64_t at = datacompile::imageDataOffset(8, header >> 8, 1ull << (header & 0x1F));
    for (std::uint32_t i = 0; i < header >> 8; ++i) {
      // Records of 16 bytes follow the 8-byte header: the type slot in the first 8 bytes, the size
      // in the next 4. The blocks' data lie one after another in table order, so each start is the
      // sum of the sizes before it.
      std::size_t e = 8 + 16 * i;
      blocks.push_back({at, get<std::uint64_t>(e), get<std::uint32_t>(e + 8), e});
      at += blocks.back().size;
    }
  }

  template <typename V>
  V get(std::size_t at) const {
    V v;
    // Copied, not cast, because an offset into the image need not be aligned for V.
    std::memcpy(&v, buffer_.data() + at, sizeof v);
    return v;
  }
  template <typename V>
  void put(std::size_t at, V v) {
    std::memcpy(buffer_.data() + at, &v, sizeof v);
  }
  // The two lamps were added as one run, so the second begins sizeof(Lamp) after the first.
  std::size_t lampField(std::size_t lamp, std::size_t field) const { return lamp_ + lamp * sizeof(Lamp) + field; }
  // Makes a stored pointer of the field point at an offset of the image.
  void pointAt(std::size_t field, std::int64_t target) { put<std::int64_t>(field, target - static_cast<std::int64_t>(field)); }
  // Slot 0 marks the block of raw data, such as strings, that has no type.
  const Block& rawBlock() const {
    for (const Block& b : blocks)
      if (b.slot == 0) return b;
    return blocks.front();
  }
  std::byte* data() { return buffer_.data(); }
  std::size_t size() const { return buffer_.size(); }

  // The length told to relocate. It is kept apart from size() so that a truncation changes the
  // number only and the whole buffer can still be compared.
  std::size_t available;
  std::size_t room;
  std::size_t span;
  std::size_t string;
  std::vector<Block> blocks;

 private:
  sample::Ray rays_[2];
  Lamp lamps_[2];
  sample::Chair chair_;
  sample::Room room_;
  sample::Span span_{1, 2};
  ImageBuffer buffer_;
  std::size_t lamp_ = 0;
};

// Native offsets taken from the struct, so the cases follow when Lamp or Room changes.
const std::size_t kNext = sample::fieldOffset(&Lamp::next);
const std::size_t kRays = sample::fieldOffset(&Lamp::rays);
const std::size_t kRayCount = sample::fieldOffset(&Lamp::rayCount);
const std::size_t kGlow = sample::fieldOffset(&Lamp::glow);
const std::size_t kFavourites = sample::fieldOffset(&sample::Room::favourites);

// The baseline: unless the untouched image is accepted, the refusals below prove nothing.
TEST(MalformedImageTest, AWriterMadeImageIsAccepted) {
  Image image;
  ImageRelocator r;
  EXPECT_TRUE(r.relocate(image.data(), image.available));
}

// The cases go from the outside in: length, header, block table, pointers, then the contents of
// objects. A count of 1000 blocks stays within the limit that 2000 breaks, but its table alone
// would need 8 + 16 * 1000 = 16008 bytes. Adding 8 to a pointer keeps it aligned yet inside a
// lamp; adding 4 breaks the alignment as well. kNext + 8 is the name, which follows the 8-byte
// next. The span {1, 2} becomes {5, 2}.
TEST(MalformedImageTest, EveryCorruptionIsRefusedAndTheImageLeftAsItWas) {
  struct Case {
    const char* what;
    std::function<void(Image&)> corrupt;
  } cases[] = {
      {"truncated by one byte", [](Image& i) { i.available -= 1; }},
      {"truncated inside the header", [](Image& i) { i.available = 3; }},
      {"truncated inside the block table", [](Image& i) { i.available = 8 + 16 * i.blocks.size() - 1; }},
      {"more blocks than an image may hold", [](Image& i) { i.put<std::uint32_t>(0, (i.get<std::uint32_t>(0) & 0xFF) | (2000u << 8)); }},
      {"more blocks than the bytes hold", [](Image& i) { i.put<std::uint32_t>(0, (i.get<std::uint32_t>(0) & 0xFF) | (1000u << 8)); }},
      {"unused header bits", [](Image& i) { i.put<std::uint32_t>(0, i.get<std::uint32_t>(0) | 0x80); }},
      {"a type slot above 32 bits", [](Image& i) { i.put<std::uint64_t>(8, i.get<std::uint64_t>(8) | (1ull << 40)); }},
      {"a block size that is no multiple of its objects",
       [](Image& i) { i.put<std::uint32_t>(i.blocks[0].entry + 8, i.blocks[0].size + 4); }},
      {"blocks that end past the image",
       [](Image& i) { i.put<std::uint32_t>(i.rawBlock().entry + 8, i.rawBlock().size + 4096); }},
      {"a pointer past the end", [](Image& i) { i.pointAt(i.lampField(0, kNext), static_cast<std::int64_t>(i.size()) + 64); }},
      {"a pointer far past the end", [](Image& i) { i.put<std::int64_t>(i.lampField(0, kNext), 0x3FFFFFFFFFFFFFFFll); }},
      {"a pointer into the header", [](Image& i) { i.pointAt(i.lampField(0, kNext), 0); }},
      {"a pointer between two objects",
       [](Image& i) { i.put<std::int64_t>(i.lampField(0, kNext), i.get<std::int64_t>(i.lampField(0, kNext)) + 8); }},
      {"a misaligned pointer",
       [](Image& i) { i.put<std::int64_t>(i.lampField(0, kNext), i.get<std::int64_t>(i.lampField(0, kNext)) + 4); }},
      {"a typed pointer into raw data",
       [](Image& i) { i.pointAt(i.lampField(0, kNext), static_cast<std::int64_t>(i.string)); }},
      {"a string without its terminator",
       [](Image& i) {
         const Block& raw = i.rawBlock();
         // Overwrites everything up to the end of the raw block, since any later zero byte in it
         // would still end the string.
         std::memset(i.data() + i.string, 'x', raw.start + raw.size - i.string);
       }},
      {"a string inside typed objects", [](Image& i) { i.pointAt(i.lampField(1, kNext + 8), static_cast<std::int64_t>(i.room)); }},
      {"a counted pointer past its block", [](Image& i) { i.put<std::uint32_t>(i.lampField(0, kRayCount), 1000); }},
      {"a null counted pointer with a count", [](Image& i) { i.put<std::uint32_t>(i.lampField(1, kRayCount), 5); }},
      {"a counted pointer into other objects",
       [](Image& i) { i.pointAt(i.lampField(0, kRays), static_cast<std::int64_t>(i.room)); }},
      {"a run-time slot that is not empty", [](Image& i) { i.put<std::uint64_t>(i.lampField(0, kGlow), 1); }},
      {"an array count above its capacity", [](Image& i) { i.put<std::uint32_t>(i.room + kFavourites, 3); }},
      {"an object whose fields disagree", [](Image& i) { i.put<std::int32_t>(i.span, 5); }},
  };
  for (const Case& c : cases) {
    sample::ReportCapture capture;
    Image image;
    c.corrupt(image);
    // Copied after the corruption, so the comparison shows what relocate did and not what the case
    // did.
    std::vector<std::byte> before(image.data(), image.data() + image.size());
    ImageRelocator r;
    EXPECT_FALSE(r.relocate(image.data(), image.available)) << c.what;
    EXPECT_EQ(std::memcmp(before.data(), image.data(), image.size()), 0) << c.what;
    // Exactly one report per refusal: the first fault found ends the work.
    EXPECT_EQ(sample::ReportCapture::messages().size(), 1u) << c.what;
  }
}

TEST(MalformedImageTest, AnImageOffItsAlignmentIsRefused) {
  sample::ReportCapture capture;
  Image image;
  ImageBuffer shifted;
  // The base is a multiple of 16, so 4 bytes further on is certain to be misaligned, while the
  // bytes are the same as in the sound image.
  ASSERT_TRUE(shifted.allocate(image.size() + 4, 16));
  std::memcpy(shifted.data() + 4, image.data(), image.size());
  ImageRelocator r;
  EXPECT_FALSE(r.relocate(shifted.data() + 4, image.size()));
  EXPECT_EQ(std::memcmp(shifted.data() + 4, image.data(), image.size()), 0);
}

TEST(MalformedImageTest, LimitsOfOneRelocationFailCleanly) {
  sample::ReportCapture capture;
  // 1101 visits under one object, more than the temporary table holds.
  auto crowd = std::make_unique<sample::Crowd>();
  ImageWriter crowdWriter;
  crowdWriter.add(crowd.get());
  ImageBuffer crowdImage;
  ASSERT_TRUE(crowdWriter.write(crowdImage));
  std::vector<std::byte> before(crowdImage.data(), crowdImage.data() + crowdImage.size());
  ImageRelocator r;
  EXPECT_FALSE(r.relocate(crowdImage.data(), crowdImage.size()));
  EXPECT_EQ(std::memcmp(before.data(), crowdImage.data(), before.size()), 0);

  // Eleven types of 1000 members each need more member links than the pool has.
  std::uint32_t used = datacompile::fieldNodesUsed();
  auto wide = std::make_unique<std::tuple<sample::Wide<0>, sample::Wide<1>, sample::Wide<2>, sample::Wide<3>,
                                          sample::Wide<4>, sample::Wide<5>, sample::Wide<6>, sample::Wide<7>,
                                          sample::Wide<8>, sample::Wide<9>, sample::Wide<10>>>();
  ImageWriter wideWriter;
  // Adds the tuple's elements one by one, so that each is an object of its own type with its own
  // 1000 members.
  std::apply([&](auto&... w) { (wideWriter.add(&w), ...); }, *wide);
  ImageBuffer wideImage;
  ASSERT_TRUE(wideWriter.write(wideImage));
  EXPECT_FALSE(r.relocate(wideImage.data(), wideImage.size()));
  // The links taken before the pool ran out have been given back.
  EXPECT_EQ(datacompile::fieldNodesUsed(), used);
  // One capture spans both attempts, so this is one report for each.
  EXPECT_EQ(sample::ReportCapture::messages().size(), 2u);
}

}  // namespace
