/*
 * Samples small hand-made clips into a pose and compares the result with values worked out on
 * paper. The tests for uniform clips cover raw and quantised tracks, mappings and root motion;
 * those for keyed clips first check single scalar curves and then a whole clip built from curves.
 * In both cases recordFor bundles clip, time, step and mapping, and the sampler writes bones,
 * channels and root records into the pose. Clips, curves and records are tied together by
 * pointers, so the local data behind them has to outlive each sampling call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/clip/clip_keyed.h"
#include "anim/clip/sample.h"
#include "anim/pose/pose.h"
#include "clip_fixture.h"

namespace {

using anim::ClipUniform;

// With a mapping the counts are those of the mapping and not of the clip, because its table has
// one entry for each output of the pose. The record keeps the addresses of clip and mapping, so
// both must live until the sampler has run.
anim::SampleRecord recordFor(const anim::Clip& clip, float time, float step = 0,
                             const anim::NodeMapping* mapping = nullptr) {
  return {mapping ? mapping->boneCount : clip.boneCount, mapping ? mapping->channelCount : clip.channelCount, &clip,
          mapping, time, step};
}

// Five keys at 2 keys a second: translation x = key.
struct FiveKeys : ::testing::Test {
  // Duration 2, two bones, two channels, no root (-1), 5 keys, 2 keys a second: the 4 gaps between
  // the keys take 4 / 2 = 2 seconds. Channel 1 is left without data for the mapping test.
  FiveKeys() : clip(2.0f, 2, 2, -1, 5, 2.0f), pose(2, 2) {
    cliptest::rawTrack(clip.tracks[0], 5, 0);
    cliptest::rawTrack(clip.tracks[1], 5, 10);
    clip.channels[0].data = cliptest::floats({0, 1, 2, 3, 4});
  }
  ClipUniform clip;
  anim::Pose pose;
};

// Key position is time * 2, so 0.25 lies halfway between keys 0 and 1 and gives 0.5. Times of -1
// and 7 are held at the first and last key, giving 0 and 4.
TEST_F(FiveKeys, TimesAtTheEndsSampleTheEndKeysAndBetweenThemInterpolate) {
  const struct {
    float time;
    float x;
  } cases[] = {{-1.0f, 0}, {0, 0}, {0.25f, 0.5f}, {1.0f, 2.0f}, {2.0f, 4.0f}, {7.0f, 4.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    anim::sampleUniformClip(recordFor(clip, c.time), pose);
    EXPECT_FLOAT_EQ(pose.bone(0)->translation.x, c.x);
    EXPECT_FLOAT_EQ(pose.bone(1)->translation.x, 10 + c.x);
    EXPECT_FLOAT_EQ(*pose.channel(0), c.x);
    EXPECT_FLOAT_EQ(pose.bone(0)->rotation.w, 1);
  }
}

TEST_F(FiveKeys, AMinusOneMappingAndAChannelWithoutDataAreNotAnimated) {
  // Two bone entries, then two channel entries, each naming a source in the clip. Bone 0 has no
  // source and bone 1 reads clip bone 0, which is at 2 after one second; channel 0 reads clip
  // channel 1 and channel 1 reads clip channel 0.
  std::int32_t table[] = {-1, 0, 1, 0};
  anim::NodeMapping mapping{2, 2, table};
  anim::sampleUniformClip(recordFor(clip, 1.0f, 0, &mapping), pose);
  EXPECT_TRUE(cliptest::marked(pose.bone(0)));
  EXPECT_FLOAT_EQ(pose.bone(1)->translation.x, 2.0f);
  EXPECT_TRUE(cliptest::marked(pose.channel(0)));  // channel 1 has no data
  EXPECT_FLOAT_EQ(*pose.channel(1), 2.0f);
}

TEST_F(FiveKeys, WithoutRootKeysTheRootRecordsAreZero) {
  // Any index the sampler wrote would replace the 7, so finding it again shows that a clip without
  // root keys leaves the index alone.
  pose.setRootIndex(7);
  anim::sampleUniformClip(recordFor(clip, 1.0f, 0.1f), pose);
  EXPECT_EQ(pose.rootIndex(), 7);
  EXPECT_EQ(pose.rootPosition()->translation.x, 0);
  EXPECT_EQ(pose.rootDelta()->translation.z, 0);
}

TEST(QuantisedTrackTest, CodesDecodeFromTheMinimumToOneStepShortOfTheRange) {
  ClipUniform clip(1.0f, 1, 0, -1, 2, 1.0f);
  auto& e = clip.tracks[0];
  e.flags = ClipUniform::kQuantised | ClipUniform::kUniformScale;
  e.keys = 2;
  // Three minimums followed by three ranges, for x, y and z.
  const float header[] = {1, 2, 3, 8, 16, 32};
  std::uint32_t h[6];
  // The words are stored as integers, so the bit patterns of the floats are copied over
  // unconverted.
  std::memcpy(h, header, sizeof h);
  // Each key packs three 10-bit codes into one word, and a code decodes to minimum + range * code
  // / 1024. The highest code, 1023, gives x = 1 + 8 * 1023 / 1024 = 8.9921875 and so never reaches
  // 9.
  e.translation = cliptest::words({h[0], h[1], h[2], h[3], h[4], h[5]}, {0, (1023u << 20) | (1023u << 10) | 1023u});
  // Four signed bytes a key, w first, normalised after reading: four times 127 has length 254 and
  // gives 0.5 each, while -1, 0, 0, 0 gives w = -1.
  e.rotation = cliptest::bytes({0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0, 0, 0});
  const float scaleHeader[] = {1, 2};
  // Eight bytes of minimum and range, then one byte a key that serves every axis. Byte 8 stays 0,
  // so key 0 has the scale 1.
  std::uint8_t scale[10] = {};
  std::memcpy(scale, scaleHeader, sizeof scaleHeader);
  scale[9] = 128;
  e.scale = cliptest::block(scale, sizeof scale);
  anim::Pose pose(1, 0);
  anim::sampleUniformClip(recordFor(clip, 0), pose);
  // A reference into the pose: the next sampling overwrites what it shows, so the checks of key 0
  // have to come before it.
  const anim::BoneTransform& b0 = *pose.bone(0);
  EXPECT_FLOAT_EQ(b0.translation.x, 1);
  EXPECT_FLOAT_EQ(b0.translation.z, 3);
  for (float c : {b0.rotation.w, b0.rotation.x, b0.rotation.y, b0.rotation.z}) EXPECT_NEAR(c, 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(b0.scale.x, 1);
  anim::sampleUniformClip(recordFor(clip, 1.0f), pose);
  const anim::BoneTransform& b1 = *pose.bone(0);
  EXPECT_FLOAT_EQ(b1.translation.x, 1 + 8 * 1023.0f / 1024);
  EXPECT_FLOAT_EQ(b1.translation.y, 2 + 16 * 1023.0f / 1024);
  EXPECT_FLOAT_EQ(b1.translation.z, 3 + 32 * 1023.0f / 1024);
  EXPECT_NEAR(b1.rotation.w, -1, 1e-6f);
  EXPECT_FLOAT_EQ(b1.scale.y, 2);  // 1 + 2 * 128 / 256
  EXPECT_FLOAT_EQ(b1.scale.w, 2);
}

// Between two raw keys the rotation is the math library's nlerp of the keys
// to the last bit, whatever the hemisphere of the second key.
TEST(RawTrackTest, RotationsBetweenKeysAreTheMathNlerpExactly) {
  // Three keys of four floats. The last two have the dot product -0.06 - 0.56 = -0.62, so they lie
  // in opposite hemispheres and nlerp has to take the sign into account.
  const float keys[] = {0.5f, 0.5f, 0.5f, 0.5f, -0.1f, 0.7f, -0.7f, 0.1f, 0.6f, 0.0f, 0.8f, 0.0f};
  ClipUniform clip(2.0f, 1, 0, -1, 3, 1.0f);
  auto& e = clip.tracks[0];
  // Constant parts hold one value for the whole track, here three floats, which leaves the
  // rotation as the only thing that changes.
  e.flags = ClipUniform::kConstantTranslation | ClipUniform::kConstantScale;
  e.keys = 3;
  e.translation = cliptest::floats({0, 0, 0});
  e.rotation = cliptest::block(keys, sizeof keys);
  e.scale = cliptest::floats({1, 1, 1});
  anim::Pose pose(1, 0);
  // At one key a second, 1.25 falls between keys 1 and 2 with fraction 0.25. A time exactly on a
  // key is paired with that key itself and fraction 0.
  const struct {
    float time;
    std::uint32_t key0, key1;
    float fraction;
  } cases[] = {{0, 0, 0, 0},         {0.3f, 0, 1, 0.3f},     {0.5f, 0, 1, 0.5f}, {1, 1, 1, 0},
               {1.25f, 1, 2, 0.25f}, {1.75f, 1, 2, 0.75f},   {2, 2, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    anim::sampleUniformClip(recordFor(clip, c.time), pose);
    const float* a = keys + 4 * c.key0;
    const float* b = keys + 4 * c.key1;
    math::Quaternion expected;
    math::Quaternion::nlerp(expected, {a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, c.fraction);
    // Comparing bytes is stricter than comparing floats: even 0 and -0 would differ.
    EXPECT_EQ(std::memcmp(&pose.bone(0)->rotation, &expected, sizeof expected), 0);
  }
}

// Root moving 1 along x a second over a one-second clip of 3 keys.
struct LoopingRoot : ::testing::Test {
  // Root keys are four floats each with x first, so x is 0, 0.5 and 1 at 0, 0.5 and 1 seconds.
  LoopingRoot() : clip(1.0f, 1, 0, 0, 3, 2.0f), pose(1, 0) {
    cliptest::rawTrack(clip.tracks[0], 3, 0);
    clip.rootKeys = cliptest::floats({0, 0, 0, 0, 0.5f, 0, 0, 0, 1, 0, 0, 0});
  }
  ClipUniform clip;
  anim::Pose pose;
};

// The step leads from 0.25 to 0.75, so the delta is 0.75 - 0.25 = 0.5.
TEST_F(LoopingRoot, AStepInsideTheClipGivesTheDifference) {
  anim::sampleUniformClip(recordFor(clip, 0.75f, 0.5f), pose);
  EXPECT_EQ(pose.rootIndex(), 0);
  EXPECT_FLOAT_EQ(pose.rootPosition()->translation.x, 0.75f);
  EXPECT_FLOAT_EQ(pose.rootDelta()->translation.x, 0.5f);
}

TEST_F(LoopingRoot, AStepAcrossTheLoopContinuesTheMotion) {
  // Forward from 0.9 (as -0.1) to 0.1: root(0.1) - (root(0.9) - (last - first)).
  anim::sampleUniformClip(recordFor(clip, 0.1f, 0.2f), pose);
  // The position is the plain root at 0.1; only the delta allows for the loop, as 0.1 - (0.9 - 1)
  // = 0.2.
  EXPECT_NEAR(pose.rootPosition()->translation.x, 0.1f, 1e-6f);
  EXPECT_NEAR(pose.rootDelta()->translation.x, 0.2f, 1e-5f);
  // Backwards from 0.1 (as 1.1) to 0.9.
  anim::sampleUniformClip(recordFor(clip, 0.9f, -0.2f), pose);
  // Going backwards the travel of one loop is added to the earlier root: 0.9 - (0.1 + 1) = -0.2.
  EXPECT_NEAR(pose.rootDelta()->translation.x, -0.2f, 1e-5f);
}

TEST_F(LoopingRoot, AClipOfNoDurationHoldsItsRoot) {
  // Only the duration changes and the keys stay, so the position is still read at 0.5, while the
  // delta is 0 in spite of the step.
  clip.duration = 0;
  anim::sampleUniformClip(recordFor(clip, 0.5f, 0.7f), pose);
  EXPECT_FLOAT_EQ(pose.rootPosition()->translation.x, 0.5f);
  EXPECT_EQ(pose.rootDelta()->translation.x, 0);
}

// The result points into the vector, which must therefore outlive it and not grow meanwhile.
anim::KeyCurve::Keys scalarKeys(std::vector<anim::KeyCurve::ScalarKey>& keys) {
  anim::KeyCurve::Keys k;
  k.count = static_cast<std::uint32_t>(keys.size());
  k.scalars = keys.data();
  return k;
}

TEST(KeyCurveTest, BehavioursBeforeAndAfterTheKeys) {
  std::vector<anim::KeyCurve::ScalarKey> keys = {{1, 10}, {2, 20}, {3, 40}};
  anim::KeyCurve::Keys k = scalarKeys(keys);
  // Extrapolating continues the nearest pair of keys: 10 - 10 = 0 at time 0, and 40 + 20 = 60 at
  // time 4. The cycle has a period of 3 - 1 = 2, so 3.5 reads 1.5 and gives 15, and 0.5 reads 2.5
  // and gives 30. Exactly at the last key, a cycle already gives the first value.
  const struct {
    std::uint32_t behaviour;
    float time;
    float value;
  } cases[] = {
      {anim::KeyCurve::kHold, 0, 10},        {anim::KeyCurve::kHold, 5, 40},
      {anim::KeyCurve::kExtrapolate, 0, 0},  {anim::KeyCurve::kExtrapolate, 4, 60},
      {anim::KeyCurve::kCycle, 3, 10},       {anim::KeyCurve::kCycle, 3.5f, 15},
      {anim::KeyCurve::kCycle, 0.5f, 30},    {anim::KeyCurve::kHold, 1.5f, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.behaviour << " at " << c.time);
    anim::KeyCurve curve{&k, c.behaviour, c.behaviour};
    EXPECT_FLOAT_EQ(anim::evaluateScalarCurve(curve, c.time), c.value);
  }
}

TEST(KeyCurveTest, ACycleOnePeriodAfterTheFirstKeyLandsOnTheFirstKey) {
  std::vector<anim::KeyCurve::ScalarKey> keys = {{1, 10}, {2, 20}, {3.5f, 40}};
  anim::KeyCurve::Keys k = scalarKeys(keys);
  anim::KeyCurve curve{&k, anim::KeyCurve::kCycle, anim::KeyCurve::kCycle};
  // The period is 2.5, so time 4 reads 1.5, halfway between 10 and 20.
  EXPECT_FLOAT_EQ(anim::evaluateScalarCurve(curve, 1 + 2.5f + 0.5f), 15);
  // One whole period before the first key comes out at the last key, not the first.
  EXPECT_FLOAT_EQ(anim::evaluateScalarCurve(curve, 1 - 2.5f), 40);
}

// The period is 0 here, so there is nothing to wrap by: earlier times get the first value and
// later ones the last.
TEST(KeyCurveTest, ACycleWhoseKeysSpanNoTimeHoldsItsValue) {
  std::vector<anim::KeyCurve::ScalarKey> keys = {{1, 10}, {1, 20}};
  anim::KeyCurve::Keys k = scalarKeys(keys);
  anim::KeyCurve curve{&k, anim::KeyCurve::kCycle, anim::KeyCurve::kCycle};
  EXPECT_FLOAT_EQ(anim::evaluateScalarCurve(curve, 0), 10);
  EXPECT_FLOAT_EQ(anim::evaluateScalarCurve(curve, 7), 20);
}

TEST(KeyedClipTest, BonesChannelsAndRootFromCurves) {
  // The first translation key is left at its defaults, time 0 and value 0, and the curve runs from
  // there to (2, 4, 6) at time 1.
  std::vector<anim::KeyCurve::VectorKey> tkeys(2), rkeys(1);
  tkeys[1].time = 1;
  tkeys[1].value[0] = 2, tkeys[1].value[1] = 4, tkeys[1].value[2] = 6;
  rkeys[0].value[1] = 1;
  anim::KeyCurve::Keys tk{2, tkeys.data(), nullptr}, rk{1, rkeys.data(), nullptr};
  anim::KeyCurve translation{&tk, 0, 0}, rotation{&rk, 0, 0};
  std::vector<anim::KeyCurve::ScalarKey> ckeys = {{0, 1}, {1, 3}};
  anim::KeyCurve::Keys ck = scalarKeys(ckeys);
  anim::KeyCurve channel{&ck, 0, 0};
  // Translation, rotation and scale in that order. The null scale curve yields a scale of 1.
  anim::ClipKeyed::BoneCurves bones[] = {{&translation, &rotation, nullptr}};
  anim::ClipKeyed::ChannelCurve channels[] = {{0, &channel}};
  anim::ClipKeyed clip(1.0f, 1, 1, 0, bones, channels, &translation);
  anim::Pose pose(1, 1);
  // Halfway through, translation is (1, 2, 3). The root uses the same curve, so the step of 0.25
  // moves its x by 2 * 0.25 = 0.5.
  anim::sampleKeyedClip(recordFor(clip, 0.5f, 0.25f), pose);
  EXPECT_FLOAT_EQ(pose.bone(0)->translation.y, 2);
  EXPECT_FLOAT_EQ(pose.bone(0)->rotation.x, 1);
  EXPECT_FLOAT_EQ(pose.bone(0)->scale.z, 1);
  EXPECT_FLOAT_EQ(*pose.channel(0), 2);
  EXPECT_FLOAT_EQ(pose.rootPosition()->translation.z, 3);
  EXPECT_FLOAT_EQ(pose.rootDelta()->translation.x, 0.5f);
}

}  // namespace
