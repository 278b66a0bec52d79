/*
 * Tests the lock, swap and restore rules of dynamic buffers through IndexBufferImpl on a recording
 * device. A lock opens one buffer for writing, and the matching unlock sets the write mark to the
 * number of entries written. With two buffers a lock moves on to the other one, and a keeping
 * lock, lock(false), first copies the last contents across. The expected handles and call
 * positions depend on this order, and the live resource count shows whether buffers were released.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx/device/device_lost_handler.h"
#include "gfx/device/render_device.h"
#include "gfx/geo/index_buffer_impl.h"
#include "gfx/tests/recording_render_device.h"
#include "platform/gpu/recording_device.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;

class DynamicBufferTest : public testing::RecordingRenderDeviceTest {
 protected:
  std::uint32_t locks() {
    std::uint32_t n = 0;
    // The match must be at the start of the text, so an unlock call does not count although it
    // contains the same letters.
    for (const std::string& c : fake().calls()) n += c.rfind("lock(", 0) == 0;
    return n;
  }
};

TEST_F(DynamicBufferTest, ASingleBufferedKeepingLockCopiesNothing) {
  auto ib = IndexBufferImpl::create(8, IndexBufferImpl::kIndex16, false);
  ASSERT_TRUE(ib);
  // With single buffering both slots hold the same handle, so just one device resource is made and
  // a lock has nothing to copy.
  EXPECT_TRUE(ib->buffers.buffers[0] == ib->buffers.buffers[1]);
  EXPECT_EQ(fake().liveResources(), live_ + 1);
  auto* first = static_cast<std::uint16_t*>(ib->buffers.lock(false));
  ASSERT_NE(first, nullptr);
  // The mark is -1 while a lock is open, and unlock replaces it with the count it is given.
  EXPECT_EQ(ib->buffers.getWriteMark(), -1);
  first[0] = 7;
  ib->buffers.unlock(3);
  EXPECT_EQ(ib->buffers.getWriteMark(), 3);
  fake().clearCalls();
  auto* again = static_cast<std::uint16_t*>(ib->buffers.lock(false));
  EXPECT_EQ(locks(), 1u);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again[0], 7);
  ib->buffers.unlock(0);
}

TEST_F(DynamicBufferTest, ADoubleBufferedKeepingLockContinuesFromTheLastOne) {
  auto ib = IndexBufferImpl::create(4, IndexBufferImpl::kIndex32, true);
  ASSERT_TRUE(ib);
  // Four 32-bit indices make the 16 bytes asked for here.
  EXPECT_EQ(fake().calls()[0], "createIndexBuffer(16, 0x200, 102, 0)");
  EXPECT_FALSE(ib->buffers.buffers[0] == ib->buffers.buffers[1]);
  const std::uint32_t written[4] = {1, 2, 3, 4};
  void* first = ib->buffers.lock(true);
  ASSERT_NE(first, nullptr);
  std::memcpy(first, written, sizeof written);
  ib->buffers.unlock(4);
  // Remembers the buffer just written, which becomes the source of the copy in the next lock.
  gpu::BufferHandle drawn = ib->buffers.getCurrentBuffer();

  fake().clearCalls();
  void* second = ib->buffers.lock(false);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(std::memcmp(second, written, sizeof written), 0);
  ib->buffers.unlock(4);
  EXPECT_FALSE(ib->buffers.getCurrentBuffer() == drawn);
  // Call 0 locks the new buffer for writing; call 1 is the read lock on the previous one.
  EXPECT_EQ(fake().calls()[1], "lock(" + std::to_string(drawn.value) + ", 0, 0, 0x10)");

  fake().clearCalls();
  ASSERT_NE(ib->buffers.lock(true), nullptr);  // a discard lock reads nothing back
  EXPECT_EQ(locks(), 1u);
  // The third lock comes round to the first buffer again, because the two take turns.
  EXPECT_TRUE(ib->buffers.getCurrentBuffer() == drawn);
  ib->buffers.unlock(0);
}

TEST_F(DynamicBufferTest, AFailedReadBackLockGivesNoBuffer) {
  auto ib = IndexBufferImpl::create(4, IndexBufferImpl::kIndex16, true);
  ASSERT_TRUE(ib);
  // Two answers are queued because a keeping lock makes two device locks: the new buffer opens,
  // then the read of the old one is refused. The caller gets null and not a buffer without its old
  // contents.
  fake().script("lock", gpu::OK);
  fake().script("lock", gpu::ERR_INVALIDCALL);
  EXPECT_EQ(ib->buffers.lock(false), nullptr);
}

TEST_F(DynamicBufferTest, RefusedCreationsLeaveNothing) {
  EXPECT_FALSE(IndexBufferImpl::create(8, 2, false));
  // 0x80000000 indices of 4 bytes are 2^33 bytes, which would wrap to 0 in 32 bits, so the count
  // must be refused.
  EXPECT_FALSE(IndexBufferImpl::create(0x80000000u, IndexBufferImpl::kIndex32, false));
  // The first buffer succeeds and the second fails, so the first has to be released and the
  // half-made object has to leave the list.
  fake().script("createIndexBuffer", gpu::OK);
  fake().script("createIndexBuffer", gpu::ERR_OUTOFVIDEOMEMORY);
  EXPECT_FALSE(IndexBufferImpl::create(8, IndexBufferImpl::kIndex16, true));
  EXPECT_EQ(fake().liveResources(), live_);
  EXPECT_EQ(win32::DeviceLostHandler::count(), 2u);  // the back buffer's and the depth buffer's targets
}

TEST_F(DynamicBufferTest, IndexBuffersComeBackAfterADeviceReset) {
  std::uint32_t members = win32::DeviceLostHandler::count();
  auto ib = IndexBufferImpl::create(6, IndexBufferImpl::kIndex16, true);
  ASSERT_TRUE(ib);
  EXPECT_EQ(win32::DeviceLostHandler::count(), members + 1);
  // Called on the object directly, so the other members of the list are not touched. The buffers
  // go, but the object stays listed so that a reset can still reach it.
  EXPECT_EQ(ib->onDeviceLost(), 0);
  EXPECT_EQ(fake().liveResources(), live_);
  EXPECT_EQ(win32::DeviceLostHandler::count(), members + 1);
  fake().clearCalls();
  EXPECT_EQ(ib->onDeviceReset(), 0);
  EXPECT_EQ(fake().liveResources(), live_ + 2);
  // Size and format are kept through the loss: 6 indices of 2 bytes are 12 bytes again.
  EXPECT_EQ(fake().calls()[0], "createIndexBuffer(12, 0x200, 101, 0)");
  ASSERT_NE(ib->buffers.lock(true), nullptr);
  ib->buffers.unlock(6);
  ib.reset();
  EXPECT_EQ(fake().liveResources(), live_);
  EXPECT_EQ(win32::DeviceLostHandler::count(), members);
}

}  // namespace
}  // namespace gfx
