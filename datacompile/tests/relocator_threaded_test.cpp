#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "datacompile/image/image_relocator.h"
#include "tools/image_writer/image_writer.h"
#include "sample_types.h"

namespace {

using datacompile::ImageBuffer;
using datacompile::ImageRelocator;

// Threads relocate and release images of types whose member chains nobody has
// built yet: the chains, the marks and the instance counts are shared, and the
// relocator's lock keeps them whole (ThreadSanitizer watches).
TEST(RelocatorThreadedTest, ThreadsRelocateAtOnce) {
  sample::Chair chairs[3];
  sample::Room room;
  for (int i = 0; i < 3; ++i) {
    chairs[i].legs = 3 + i;
    room.chairs.pushBack(&chairs[i]);
  }
  ASSERT_TRUE(room.favourites.setCapacity(2, mem::getSystemDefaultPool(), MEM_CALLER_ADDRESS()));
  room.favourites.pushBack(&chairs[1]);
  datacompile::ImageWriter writer;
  writer.add(&room);
  ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  const std::uint64_t roomAt = static_cast<std::uint64_t>(writer.offsetOf(&room));

  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  std::vector<int> good(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ImageBuffer copy;
      if (!copy.allocate(image.size(), 64)) return;
      for (int round = 0; round < kRounds; ++round) {
        std::memcpy(copy.data(), image.data(), image.size());
        ImageRelocator relocator;
        if (!relocator.relocate(copy.data(), copy.size())) continue;
        auto* r = relocator.objectAt<sample::Room>(roomAt);
        if (r && r->chairs.count() == 3 && r->favourites[0]->legs == 4) ++good[t];
        relocator.unrelocate(copy.data(), copy.size());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[t], kRounds) << t;
}

}  // namespace
