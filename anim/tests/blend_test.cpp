/*
 * Checks the pose blend and the masked pose copy against values worked out by hand, and the
 * quaternion helpers against Eigen. The fixture builds two inputs and an output of one bone and
 * one channel each, with different values in the inputs, so a result tells which input it came
 * from. The blend tests vary mode, weight and marks, where a mark stands for a value that is not
 * animated. The mask tests copy a pose through a bit mask whose clear bits leave their bone or
 * channel marked.
 */
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstring>

#include "anim/pose/pose.h"
#include "clip_fixture.h"

namespace {

using anim::BoneTransform;
using anim::Pose;

math::Quaternion unit(float w, float x, float y, float z) {
  float n = std::sqrt(w * w + x * x + y * y + z * z);
  return {w / n, x / n, y / n, z / n};
}

// Eigen stores x, y, z, w but its constructor takes w first.
Eigen::Quaternionf toEigen(const math::Quaternion& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); }

// Compares component by component, so q and its negative do not match here although they turn a
// vector the same way. The helpers must give the same sign as Eigen.
void expectQuaternion(const math::Quaternion& q, const Eigen::Quaternionf& e) {
  EXPECT_NEAR(q.w, e.w(), 1e-6f);
  EXPECT_NEAR(q.x, e.x(), 1e-6f);
  EXPECT_NEAR(q.y, e.y(), 1e-6f);
  EXPECT_NEAR(q.z, e.z(), 1e-6f);
}

TEST(QuaternionTest, TheProductAndTheConjugateAgreeWithEigen) {
  const math::Quaternion qs[] = {unit(1, 2, 3, 4), unit(-0.5f, 0.1f, 0.7f, -0.2f), unit(0, 0, 1, 0), unit(1, 0, 0, 0)};
  for (const auto& p : qs) {
    expectQuaternion(anim::quaternionConjugate(p), toEigen(p).conjugate());
    for (const auto& q : qs) expectQuaternion(anim::quaternionProduct(p, q), toEigen(p) * toEigen(q));
  }
}

struct Poses : ::testing::Test {
  Poses() : a(1, 1), b(1, 1), out(1, 1) {
    *a.bone(0) = {{1, 2, 3, 0}, unit(1, 0, 0, 0), {2, 2, 2, 2}};
    *b.bone(0) = {{3, 6, 9, 0}, unit(0.7071f, 0.7071f, 0, 0), {4, 8, 1, 4}};
    *a.channel(0) = 1;
    *b.channel(0) = 5;
    a.rootPosition()->translation = {1, 0, 0, 0};
    b.rootPosition()->translation = {3, 0, 0, 0};
    a.rootDelta()->translation = {0.1f, 0, 0, 0};
    b.rootDelta()->translation = {0.2f, 0, 0, 0};
  }
  Pose a, b, out;
};

TEST_F(Poses, ModesAndWeights) {
  const math::Quaternion ar = a.bone(0)->rotation, br = b.bone(0)->rotation;
  const math::Quaternion added = anim::quaternionProduct(ar, br);
  const math::Quaternion subtracted = anim::quaternionProduct(ar, anim::quaternionConjugate(br));
  // BLEND moves from A to B by the weight: at 2 the translation x is 1 + (3 - 1) * 2 = 5, and the
  // rotation is (1, 0) * -1 + (0.7071, 0.7071) * 2 = (0.4142, 1.4142) before it is normalised. At
  // weight 1, ADD multiplies the scales, 2 * 4 = 8, and SUBTRACT divides them, 2 / 4 = 0.5, while
  // a channel is plainly subtracted, 1 - 5 = -4.
  const struct {
    const char* name;
    std::uint32_t mode;
    float weight;
    math::Vector4 translation;
    math::Quaternion rotation;
    float scaleX;
    float channel;
    float root;
  } cases[] = {
      {"BLEND 0 gives A", anim::kBlend, 0, {1, 2, 3, 0}, ar, 2, 1, 1},
      {"BLEND 1 gives B", anim::kBlend, 1, {3, 6, 9, 0}, br, 4, 5, 3},
      {"BLEND 0.5", anim::kBlend, 0.5f, {2, 4, 6, 0}, unit(1.7071f, 0.7071f, 0, 0), 3, 3, 2},
      {"ADD 1", anim::kAdd, 1, {4, 8, 12, 0}, added, 8, 6, 4},
      {"SUBTRACT 1", anim::kSubtract, 1, {-2, -4, -6, 0}, subtracted, 0.5f, -4, -2},
      {"BLEND 2 extrapolates", anim::kBlend, 2, {5, 10, 15, 0}, unit(0.4142f, 1.4142f, 0, 0), 6, 9, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pose::blend({c.weight, c.mode}, out, a, b);
    const BoneTransform& o = *out.bone(0);
    EXPECT_NEAR(o.translation.x, c.translation.x, 1e-5f);
    EXPECT_NEAR(o.translation.z, c.translation.z, 1e-5f);
    EXPECT_NEAR(o.rotation.w, c.rotation.w, 1e-4f);
    EXPECT_NEAR(o.rotation.x, c.rotation.x, 1e-4f);
    EXPECT_NEAR(o.scale.x, c.scaleX, 1e-5f);
    EXPECT_NEAR(*out.channel(0), c.channel, 1e-5f);
    EXPECT_NEAR(out.rootPosition()->translation.x, c.root, 1e-5f);
    EXPECT_FLOAT_EQ(out.rootDelta()->translation.x, 0.2f);  // the top pose's
  }
}

// The bone is marked in b and the channel in a, so each side wins once. At weight 1 the bone still
// gives a's 2 instead of b's 6, and at weight 0 the channel still gives b's 5 instead of a's 1.
TEST_F(Poses, AnAnimatedValueWinsOverAMarkedOneWhateverTheWeight) {
  for (float w : {0.0f, 0.3f, 1.0f}) {
    SCOPED_TRACE(w);
    anim::mark(b.bone(0));
    anim::mark(a.channel(0));
    Pose::blend({w, anim::kBlend}, out, a, b);
    EXPECT_FLOAT_EQ(out.bone(0)->translation.y, 2);
    EXPECT_FLOAT_EQ(*out.channel(0), 5);
  }
}

TEST_F(Poses, BothMarkedStaysMarkedAndAMarkedRootTakesTheOther) {
  anim::mark(a.bone(0));
  anim::mark(b.bone(0));
  anim::mark(&a.rootPosition()->translation.x);
  Pose::blend({0.5f, anim::kBlend}, out, a, b);
  EXPECT_TRUE(cliptest::marked(out.bone(0)));
  EXPECT_FLOAT_EQ(out.rootPosition()->translation.x, 3);
  EXPECT_FLOAT_EQ(out.rootDelta()->translation.x, 0.2f);
}

// 9 is none of the three modes used above. The 77 and 78 must survive exactly, so the blend may
// not write a default there.
TEST_F(Poses, AnUnknownModeLeavesTheBoneAndChannel) {
  out.bone(0)->translation.x = 77;
  *out.channel(0) = 78;
  Pose::blend({0.5f, 9}, out, a, b);
  EXPECT_EQ(out.bone(0)->translation.x, 77);
  EXPECT_EQ(*out.channel(0), 78);
}

TEST_F(Poses, BlendingInPlaceOverTheLowerInput) {
  Pose::blend({0.5f, anim::kBlend}, a, a, b);
  EXPECT_FLOAT_EQ(a.bone(0)->translation.x, 2);
}

// The blend's rotations are the math library's nlerp to the last bit, also
// across hemispheres and outside [0, 1].
TEST(BlendRotationTest, BlendRotationsAreTheMathNlerpExactly) {
  // The third rotation lies in the other hemisphere from the first two: its dot product with the
  // first, before scaling, is 0.3 - 1.8 + 0.3 + 0.8 = -0.4.
  const math::Quaternion qs[] = {unit(1, 2, 3, 4), unit(-0.5f, 0.1f, 0.7f, -0.2f), unit(0.3f, -0.9f, 0.1f, 0.2f)};
  for (const auto& qa : qs) {
    for (const auto& qb : qs) {
      for (float w : {0.0f, 0.125f, 0.37f, 0.5f, 1.0f, -0.25f, 1.5f}) {
        SCOPED_TRACE(w);
        Pose a(1, 0), b(1, 0), out(1, 0);
        *a.bone(0) = {{1, 2, 3, 0}, qa, {1, 1, 1, 0}};
        *b.bone(0) = {{-3, 0.5f, 7, 0}, qb, {2, 0.5f, 1, 0}};
        Pose::blend({w, anim::kBlend}, out, a, b);
        math::Quaternion expected;
        math::Quaternion::nlerp(expected, qa, qb, w);
        EXPECT_EQ(std::memcmp(&out.bone(0)->rotation, &expected, sizeof expected), 0);
        // The order of operations matters for an exact match: a + (b - a) * w can round
        // differently from a * (1 - w) + b * w.
        const float x = a.bone(0)->translation.x + (b.bone(0)->translation.x - a.bone(0)->translation.x) * w;
        EXPECT_EQ(out.bone(0)->translation.x, x);
      }
    }
  }
}

TEST(MaskTest, AllSetKeepsAndAllClearMarksTheRootOnlyWithARootIndex) {
  Pose in(3, 2), out(3, 2);
  for (std::uint32_t i = 0; i < 3; ++i) *in.bone(i) = {{float(i), 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1, 1}};
  *in.channel(0) = 4, *in.channel(1) = 5;
  in.rootPosition()->translation = {1, 1, 1, 0};
  in.rootDelta()->translation = {1, 1, 1, 0};
  const std::uint8_t all[] = {0xFF}, none[] = {0};
  Pose::copyMasked({all, 8}, out, in);
  EXPECT_FLOAT_EQ(out.bone(2)->translation.x, 2);
  EXPECT_FLOAT_EQ(*out.channel(1), 5);
  Pose::copyMasked({none, 8}, out, in);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(cliptest::marked(out.bone(i)));
  EXPECT_TRUE(cliptest::marked(out.channel(0)));
  EXPECT_FALSE(cliptest::marked(out.rootPosition()));
  in.setRootIndex(1);
  // Bits run over the bones first and then the channels. With three bones, channel 1 has bit 3 + 1
  // = 4, which is 0x10, and bone 1 has bit 1, which is 0x02.
  const std::uint8_t keepRootBone[] = {0x02 | 0x10};  // bone 1 and channel 1
  // The root index set on the source ties the root to bone 1, whose bit is set here, so the root
  // is kept.
  Pose::copyMasked({keepRootBone, 8}, out, in);
  EXPECT_FALSE(cliptest::marked(out.rootPosition()));
  EXPECT_TRUE(cliptest::marked(out.bone(0)));
  EXPECT_FALSE(cliptest::marked(out.bone(1)));
  EXPECT_TRUE(cliptest::marked(out.channel(0)));
  EXPECT_FALSE(cliptest::marked(out.channel(1)));
  Pose::copyMasked({none, 8}, in, in);
  EXPECT_TRUE(cliptest::marked(in.rootPosition()));
  EXPECT_TRUE(cliptest::marked(in.rootDelta()));
}

TEST(MaskTest, BitsPastTheMasksCountAreClearAndNeverRead) {
  Pose in(3, 1), out(3, 1);
  for (std::uint32_t i = 0; i < 3; ++i) *in.bone(i) = {{float(i), 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1, 1}};
  *in.channel(0) = 4;
  // Two bits for a pose of three bones and a channel: the rest are not animated.
  const std::uint8_t two[] = {0xFF};
  // The byte has eight set bits but the count admits only bits 0 and 1, so bone 2 and the channel,
  // at bits 2 and 3, count as clear.
  Pose::copyMasked({two, 2}, out, in);
  EXPECT_FALSE(cliptest::marked(out.bone(1)));
  EXPECT_TRUE(cliptest::marked(out.bone(2)));
  EXPECT_TRUE(cliptest::marked(out.channel(0)));
  Pose::copyMasked({nullptr, 0}, out, in);
  EXPECT_TRUE(cliptest::marked(out.bone(0)));
}

}  // namespace
