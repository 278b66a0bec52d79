/*
 * Takes a walk source through the whole chain: parse, build, write, load, then sample into a pose
 * and compare with the expected keys. The LoadedWalk fixture does everything up to the load and
 * owns the image, queue, pose and scratch memory that sample() uses. Entry 0 of the set is the raw
 * clip and entry 1 the quantised one, so the first is mostly compared exactly and the second
 * within its code step. The last test runs the tool itself as a command and loads the file it
 * wrote.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/clip/clip_image.h"
#include "anim/pose/execute.h"
#include "anim/pose/operation_queue.h"
#include "anim/pose/pose.h"
#include "datacompile/writer/image_buffer.h"
#include "tools/animclip/clip_set_builder.h"
#include "tools/animclip/clip_source.h"

namespace {

// Binary mode keeps the bytes as they are, which matters because this also reads the written
// image. A file that can't be opened gives an empty string.
std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses EXPECT because googletest's ASSERT macros need a function returning void; after a failure
// the caller may therefore receive null.
std::unique_ptr<animclip::BuiltClipSet> build(const std::string& text) {
  animclip::ClipSetSource source;
  std::string error;
  EXPECT_TRUE(animclip::parseClipSource(text, &source, &error)) << error;
  auto set = animclip::buildClipSet(source, &error);
  EXPECT_NE(set, nullptr) << error;
  return set;
}

// Within half a step of its range, except the top of the range, which the
// last code holds one step short.
void expectQuantised(float decoded, float value, float min, float range, int steps) {
  const float step = range / static_cast<float>(steps);
  // With min 0, range 1 and 1024 steps, the value 1 would need code 1024. The encoder stops at
  // 1023, which decodes to 1023/1024, one step below.
  if (value == min + range)
    EXPECT_FLOAT_EQ(decoded, value - step);
  else
    EXPECT_NEAR(decoded, value, step / 2 + 1e-6f);
}

// The walk's set, written and loaded again.
struct LoadedWalk : ::testing::Test {
  void SetUp() override {
    built = build(readFile(ANIMCLIP_SOURCE));
    ASSERT_TRUE(built->writeBlob(image));
    set = anim::loadClipSetImage(image.data(), image.size());
    ASSERT_NE(set, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when set may still be null.
    if (set) anim::releaseClipSetImage(image.data(), image.size());
  }
  // One sample through the queue and the executor.
  void sample(const anim::Clip* clip, float time, float step = 0) {
    // Clearing first leaves the queue with this one sample, so a test can call sample() repeatedly
    // on the same pose.
    queue.clear();
    ASSERT_NE(queue.pushSample(clip, nullptr, time, step), nullptr);
    anim::executeOperations(pose, queue, scratch.data(), scratch.size());
  }
  std::unique_ptr<animclip::BuiltClipSet> built;
  datacompile::ImageBuffer image;
  anim::ClipSet* set = nullptr;
  anim::OperationQueue queue{2048};
  anim::Pose pose{2, 1};
  // Written with "=" because braces would pick the initializer-list constructor and ask for one
  // element instead of 2048.
  std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(2048);
};

TEST_F(LoadedWalk, ClipsAreFoundWithoutRegardToCaseWithTheirNamesAndEvents) {
  ASSERT_EQ(set->count, 2u);
  EXPECT_EQ(anim::ClipSet::find(set, "WALK"), set->entries[0].clip);
  EXPECT_EQ(anim::ClipSet::find(set, "Walk_Quantised"), set->entries[1].clip);
  EXPECT_EQ(anim::ClipSet::find(set, "run"), nullptr);
  EXPECT_EQ(set->boneNames->find("Knee"), 1);
  // Clip lookup ignores case but bone lookup does not: "Knee" is found and "knee" is not.
  EXPECT_EQ(set->boneNames->find("knee"), -1);
  EXPECT_EQ(set->channelNames->find("glow"), 0);
  const anim::EventList* events = set->entries[0].clip->eventList();
  ASSERT_NE(events, nullptr);
  ASSERT_EQ(events->count(), 2u);
  EXPECT_STREQ(events->event(1)->name, "swing");
  ASSERT_EQ(events->event(1)->segmentCount, 2u);
  EXPECT_EQ(events->event(1)->segments[1].start, 0.75f);
}

TEST_F(LoadedWalk, RawTracksComeBackExactlyAtTheirKeys) {
  const anim::Clip* walk = set->entries[0].clip;
  const float hipScale[] = {1, 1.5f, 2, 1.5f, 1};
  // Quarters are exact in binary, so the sample times fall on the five keys without rounding and
  // EXPECT_EQ can be used.
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    sample(walk, k / 4.0f);
    EXPECT_EQ(pose.bone(0)->translation.x, k / 4.0f);
    EXPECT_EQ(pose.bone(0)->scale.y, hipScale[k]);
    EXPECT_FLOAT_EQ(pose.bone(1)->rotation.w, 0.5f);  // the interpolation normalises
    EXPECT_EQ(*pose.channel(0), k / 4.0f);
  }
  // Times outside the clip are held at its ends: -1 gives the first key and 5 the last.
  sample(walk, -1);
  EXPECT_EQ(pose.bone(0)->translation.x, 0);
  sample(walk, 5);
  EXPECT_EQ(pose.bone(0)->translation.x, 1);
}

TEST_F(LoadedWalk, RootMotionCarriesOnAcrossTheLoop) {
  const anim::Clip* walk = set->entries[0].clip;
  // A step of 0.2 that ends at 0.1 starts at 0.9 of the previous loop: 0.1 up to the end plus 0.1
  // from the start makes the delta of 0.2.
  sample(walk, 0.1f, 0.2f);
  EXPECT_EQ(pose.rootIndex(), 0);
  EXPECT_NEAR(pose.rootPosition()->translation.x, 0.1f, 1e-6f);
  EXPECT_NEAR(pose.rootDelta()->translation.x, 0.2f, 1e-6f);
}

TEST_F(LoadedWalk, QuantisedTracksComeBackWithinHalfAStep) {
  const anim::Clip* q = set->entries[1].clip;
  const float tx[] = {0, 0.25f, 0.5f, 0.75f, 1}, ty[] = {0, -1, 0, 0, 0}, tz[] = {0, 3, 0, 0, 0};
  const float rotations[5][4] = {{1, 0, 0, 0}, {0.9f, 0.1f, 0, 0}, {0.7f, 0.7f, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}};
  const float hipScale[] = {1, 1.5f, 2, 1.5f, 1};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    sample(q, k / 4.0f);
    const anim::BoneTransform& hip = *pose.bone(0);
    // The last three arguments are minimum, range and code count, and they must match the key
    // tables above. For y the range runs from -1 to 0, so its many zeros are the top of the range
    // and come back as -1/1024.
    expectQuantised(hip.translation.x, tx[k], 0, 1, 1024);
    expectQuantised(hip.translation.y, ty[k], -1, 1, 1024);
    expectQuantised(hip.translation.z, tz[k], 0, 3, 1024);
    expectQuantised(hip.scale.x, hipScale[k], 1, 1, 256);
    // A rotation byte's step is largest at full magnitude: 2 × (127.5² - 126.5²) / 128².
    float n = std::sqrt(rotations[k][0] * rotations[k][0] + rotations[k][1] * rotations[k][1] +
                        rotations[k][2] * rotations[k][2]);
    // n can leave out the fourth component because it is 0 in each row. The largest step is about
    // 0.031, so half of it, 0.0155, fits within 0.02.
    EXPECT_NEAR(hip.rotation.w, rotations[k][0] / n, 0.02f);
    EXPECT_NEAR(hip.rotation.x, rotations[k][1] / n, 0.02f);
    EXPECT_NEAR(hip.rotation.y, rotations[k][2] / n, 0.02f);
    EXPECT_NEAR(hip.scale.w, hip.scale.x, 0);
  }
  sample(q, 1.0f);
  EXPECT_FLOAT_EQ(pose.bone(0)->translation.x, 1023.0f / 1024);  // the top code
  // Four equal bytes decode to four equal components, and normalising makes each 0.5, since 4 ×
  // 0.5² = 1.
  for (float c : {pose.bone(1)->rotation.w, pose.bone(1)->rotation.x, pose.bone(1)->rotation.y,
                  pose.bone(1)->rotation.z})
    EXPECT_NEAR(c, 0.5f, 1e-6f);  // bytes 0x7F
  EXPECT_EQ(pose.bone(1)->scale.z, 3);  // a constant vector is stored as it is
  EXPECT_TRUE(anim::isMarked(pose.channel(0)));  // no data in this clip
  EXPECT_EQ(pose.rootPosition()->translation.x, 0);  // no root keys
}

TEST_F(LoadedWalk, ConstantComponentsStoreOneKey) {
  const auto* q = static_cast<const anim::ClipUniform*>(set->entries[1].clip);
  const anim::ClipUniform::Entry& knee = q->tracks[1];
  EXPECT_TRUE(knee.flags & anim::ClipUniform::kConstantRotation);
  EXPECT_TRUE(knee.flags & anim::ClipUniform::kConstantScale);
  EXPECT_TRUE(knee.flags & anim::ClipUniform::kConstantTranslation);
  // One key is enough because all three components are constant; the hip has moving ones and keeps
  // 5.
  EXPECT_EQ(knee.keys, 1);
  EXPECT_EQ(q->tracks[0].keys, 5);
}

TEST(AnimclipProgramTest, WritesAnImageTheLoaderTakes) {
  std::string out = ::testing::TempDir() + "animclip_walk.clips";
  std::string command = std::string(ANIMCLIP) + " " + ANIMCLIP_SOURCE + " " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string bytes = readFile(out.c_str());
  datacompile::ImageBuffer image;
  ASSERT_TRUE(image.allocate(bytes.size(), 64));
  std::memcpy(image.data(), bytes.data(), bytes.size());
  anim::ClipSet* set = anim::loadClipSetImage(image.data(), image.size());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 2u);
  anim::releaseClipSetImage(image.data(), image.size());
  // A source that can't be opened must give a non-zero exit status. The redirect keeps the
  // expected complaint out of the test log.
  std::string bad = std::string(ANIMCLIP) + " /nonexistent/walk.txt " + out + " 2>/dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
}

}  // namespace
