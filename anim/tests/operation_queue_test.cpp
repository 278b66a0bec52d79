/*
 * Checks the queue of pose operations and the executor that runs it. Pushes append records, and
 * executeOperations works through them as a stack machine: a sample or an empty record puts a pose
 * on the stack, a blend joins the top two, a mask edits the top one, and the top pose at the end
 * is copied to the output. A push that does not fit returns null and closes the queue until
 * clear(). Most failures show as an output that was not written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/pose/execute.h"
#include "anim/pose/operation_queue.h"
#include "anim/pose/pose.h"
#include "clip_fixture.h"

namespace {

using anim::OperationQueue;
using anim::Pose;

// Two bones, one channel; translation x = key, at one key a second.
struct Queue : ::testing::Test {
  Queue() : clip(4.0f, 2, 1, -1, 5, 1.0f), queue(2048), out(2, 1) {
    cliptest::rawTrack(clip.tracks[0], 5, 0);
    cliptest::rawTrack(clip.tracks[1], 5, 100);
    clip.channels[0].data = cliptest::floats({0, 10, 20, 30, 40});
    // A value no sample here can produce, so a test can tell an untouched output from a written
    // one.
    out.bone(0)->translation.x = -7;
  }
  // Starting one byte in gives the executor a misaligned buffer, which it has to align itself.
  void run() { anim::executeOperations(out, queue, scratch.data() + 1, scratch.size() - 1); }
  anim::ClipUniform clip;
  OperationQueue queue;
  Pose out;
  std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(4096);
};

TEST_F(Queue, SeventyThreeSamplesFitTheTwoKilobytesAndTheSeventyFourthFails) {
  for (int i = 0; i < 73; ++i) ASSERT_NE(queue.pushSample(&clip, nullptr, 1, 0), nullptr) << i;
  // used() counts 28 bytes a sample whatever the pointer size, so 73 * 28 = 2044 of 2048 are
  // taken. end() is the real byte position: with 8-byte pointers a sample takes 36 bytes, giving
  // 73 * 36 + 4 = 2632.
  EXPECT_EQ(queue.used(), 73u * OperationQueue::kSampleSize);
  EXPECT_EQ(queue.pushSample(&clip, nullptr, 1, 0), nullptr);
  // The failed push uses up the remaining budget, so even a 4-byte empty record is refused
  // afterwards.
  EXPECT_EQ(queue.used(), 2048u);
  EXPECT_EQ(queue.pushEmpty(), nullptr);
  // The tail is as many code-0 records as the bytes it counts: 2048 - 73 * 28 = 4 bytes, one record.
  EXPECT_EQ(queue.end(), 73u * (4 + 4 + 4 + 2 * sizeof(void*) + 8) + 4);
  std::uint32_t last;
  std::memcpy(&last, queue.records() + queue.end() - 4, 4);
  EXPECT_EQ(last, 0u);
  queue.clear();
  EXPECT_NE(queue.pushEmpty(), nullptr);
}

TEST_F(Queue, AnOverflowedQueueRunsItsTailAsEmptyPoses) {
  OperationQueue small(36);
  ASSERT_NE(small.pushSample(&clip, nullptr, 2, 0), nullptr);
  EXPECT_EQ(small.pushBlend(0.5f, anim::kBlend), nullptr);
  // The 8 bytes left become two code-0 records.
  EXPECT_EQ(small.end(), 4 + 4 + 4 + 2 * sizeof(void*) + 8 + 8);
  // The sample is still run, but the two empty poses lie above it on the stack and the topmost one
  // becomes the output.
  anim::executeOperations(out, small, scratch.data(), scratch.size());
  EXPECT_TRUE(cliptest::marked(out.bone(0)));
  EXPECT_TRUE(cliptest::marked(out.channel(0)));
}

TEST_F(Queue, AnEmptyQueueLeavesTheOutputAndCodeZeroMarksEverything) {
  run();
  EXPECT_EQ(out.bone(0)->translation.x, -7);
  queue.pushEmpty();
  run();
  EXPECT_TRUE(cliptest::marked(out.bone(0)));
  EXPECT_TRUE(cliptest::marked(out.bone(1)));
  EXPECT_TRUE(cliptest::marked(out.channel(0)));
  EXPECT_TRUE(cliptest::marked(out.rootPosition()));
  EXPECT_TRUE(cliptest::marked(out.rootDelta()));
}

TEST_F(Queue, TwoSamplesBlendedAndMasked) {
  queue.pushSample(&clip, nullptr, 1, 0);
  queue.pushSample(&clip, nullptr, 3, 0);
  // Halfway between keys 1 and 3 is key 2, so bone 1 gets 102. The mask's set bit 1 then keeps
  // that bone and clears bone 0 and the channel.
  queue.pushBlend(0.5f, anim::kBlend);
  const std::uint8_t keepBoneOne[] = {0x02};
  queue.pushMask(keepBoneOne, 8);
  run();
  EXPECT_TRUE(cliptest::marked(out.bone(0)));
  EXPECT_FLOAT_EQ(out.bone(1)->translation.x, 102);
  EXPECT_TRUE(cliptest::marked(out.channel(0)));
}

TEST_F(Queue, AShortScratchLeavesTheOutput) {
  queue.pushSample(&clip, nullptr, 1, 0);
  queue.pushSample(&clip, nullptr, 3, 0);
  queue.pushBlend(0.5f, anim::kBlend);
  // Two samples are on the stack at once, so room for one pose is too little. In the second run
  // the extra 15 bytes cover the worst padding up to a 16-byte boundary.
  anim::executeOperations(out, queue, scratch.data(), Pose::byteSize(2, 1));
  EXPECT_EQ(out.bone(0)->translation.x, -7);
  anim::executeOperations(out, queue, scratch.data(), 2 * Pose::byteSize(2, 1) + 15);
  EXPECT_FLOAT_EQ(out.bone(0)->translation.x, 2);
}

TEST_F(Queue, BlendsAndMasksWithoutEnoughPosesEndTheRun) {
  clip.kind = 7;  // produces no record, leaving the stack short
  EXPECT_EQ(queue.pushSample(&clip, nullptr, 1, 0), nullptr);
  clip.kind = anim::kClipUniform;
  queue.pushSample(&clip, nullptr, 1, 0);
  // One pose is on the stack where a blend needs two. The run stops there and does not fall back
  // to the lone sample.
  queue.pushBlend(0.5f, anim::kBlend);
  run();
  EXPECT_EQ(out.bone(0)->translation.x, -7);
  queue.clear();
  const std::uint8_t none[] = {0};
  queue.pushMask(none, 8);
  run();
  EXPECT_EQ(out.bone(0)->translation.x, -7);
}

TEST_F(Queue, ASampleWritesNoMoreThanTheOutputHasAndMarksTheRest) {
  std::int32_t table[] = {0, 1, 0, 0};
  // The mapping covers three bones and the output has two; the third must not be written past the
  // end.
  anim::NodeMapping wide{3, 1, table};
  queue.pushSample(&clip, &wide, 2, 0);
  run();
  EXPECT_FLOAT_EQ(out.bone(1)->translation.x, 102);
  Pose one(1, 0);
  anim::NodeMapping narrow{1, 0, table};
  queue.clear();
  queue.pushEmpty();
  queue.pushSample(&clip, &narrow, 2, 0);
  // At weight 1 the upper pose wins, so bone 0 reads key 2. Bone 1 is set in neither pose and
  // stays marked.
  queue.pushBlend(1, anim::kBlend);
  anim::executeOperations(out, queue, scratch.data(), scratch.size());
  EXPECT_FLOAT_EQ(out.bone(0)->translation.x, 2);
  EXPECT_TRUE(cliptest::marked(out.bone(1)));
}

TEST_F(Queue, CopiesAndAppendedQueuesCarryTheRecords) {
  queue.pushSample(&clip, nullptr, 4, 0);
  OperationQueue copy(queue);
  EXPECT_EQ(copy.used(), queue.used());
  OperationQueue other(2048);
  other.pushEmpty();
  // Assignment replaces the contents: the empty record pushed before is not part of the size
  // checked below.
  other = copy;
  other.appendQueue(copy);
  other.pushBlend(0.25f, anim::kBlend);
  EXPECT_EQ(other.used(), 2 * OperationQueue::kSampleSize + OperationQueue::kBlendSize);
  anim::executeOperations(out, other, scratch.data(), scratch.size());
  // Blending two equal poses gives the same pose at any weight, so 4 shows that both copied
  // samples ran.
  EXPECT_FLOAT_EQ(out.bone(0)->translation.x, 4);
}

}  // namespace
