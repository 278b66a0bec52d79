// The pose step every animated object shares: which nodes a pose moves, the
// matrices it gives them, and that it leaves world matrices and the heap alone.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "anim/ext/sequences.h"
#include "anim/pose/pose.h"
#include "gfx/scene/scene_node.h"
#include "math/tests/glm_bridge.h"
#include "math/types/matrix44.h"
#include "malloc_counter.h"

namespace {

using anim::BoneTransform;
using anim::NodeNameMap;

constexpr int kNodes = 4;
// Translation, rotation with w first, then scale: an unrotated, unscaled bone at (2, 3, 4).
const BoneTransform kIdentityAt234{{2, 3, 4, 1}, {1, 0, 0, 0}, {1, 1, 1, 0}};

// A root with three children, every local matrix a recognisable "before".
struct Table {
  // Cell values do not repeat across the nodes: node 2, row 3, column 1 holds 231. The entries and
  // the map point into this same object, so a copied Table would still refer to the first one.
  Table() {
    for (int i = 0; i < kNodes; ++i) {
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) nodes[i].local.m[r][c] = static_cast<float>(100 * i + 10 * r + c);
      if (i > 0) nodes[i].attachTo(&nodes[0], false);
      entries[i] = {names[i], &nodes[i]};
    }
    map.entries = entries;
    map.count = kNodes;
  }
  ~Table() {
    // Children leave the root before the node array is destroyed, so no node goes away while still
    // linked.
    for (int i = 1; i < kNodes; ++i) nodes[i].detach();
  }
  // Compares with a newly built Table, so whatever attaching does to a local matrix is the same on
  // both sides. The comparison is by bytes, which also works for a matrix containing NaN.
  bool untouched(int i) const {
    Table fresh;
    return std::memcmp(&nodes[i].local, &fresh.nodes[i].local, sizeof(math::Matrix44)) == 0;
  }
  gfx::SceneNode nodes[kNodes];
  char names[kNodes][8] = {"root", "a", "b", "c"};
  NodeNameMap::Entry entries[kNodes];
  NodeNameMap map;
};

// Sets the whole transform to the repeated byte that makes up the "not animated" marker, as a pose
// does for bones nothing has written.
void fill(BoneTransform& b) { std::memset(&b, 0xFE, sizeof b); }

// One row of the table below. The pose gets as many bones as are listed; the nodes expected to
// move are those covered by both the table count and the pose, less the filled bones.
struct Case {
  const char* what;
  std::uint32_t tableCount;
  std::vector<BoneTransform> bones;  // a bone whose scale.w is -1 is filled
  std::vector<bool> posed;           // per node
};

const BoneTransform kFilled{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, -1}};
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class ApplyPoseCases : public ::testing::TestWithParam<Case> {};

// With four table entries and two bones, nodes 0 and 1 change and nodes 2 and 3 keep their
// matrices. A filled bone is skipped without ending the loop, so the bone after it is still
// applied.
TEST_P(ApplyPoseCases, PosesExactlyTheNodesItShould) {
  const Case& c = GetParam();
  Table t;
  t.map.count = c.tableCount;
  anim::Pose pose(static_cast<std::uint32_t>(c.bones.size()), 0);
  for (std::uint32_t i = 0; i < c.bones.size(); ++i) {
    *pose.bone(i) = c.bones[i];
    if (c.bones[i].scale.w == -1) fill(*pose.bone(i));
  }
  NodeNameMap::applyPose(t.map, &pose);
  for (int i = 0; i < kNodes; ++i) EXPECT_EQ(!t.untouched(i), c.posed[i]) << c.what << ", node " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApplyPoseCases,
    ::testing::Values(
        Case{"a table longer than the pose", 4, {kIdentityAt234, kIdentityAt234}, {true, true, false, false}},
        Case{"a filled bone between set ones", 3, {kIdentityAt234, kFilled, kIdentityAt234}, {true, false, true, false}},
        Case{"an empty table", 0, {kIdentityAt234, kIdentityAt234}, {false, false, false, false}},
        Case{"an empty pose", 4, {}, {false, false, false, false}},
        Case{"a NaN first float counts as set", 1, {{{kNaN, 0, 0, 1}, {1, 0, 0, 0}, {1, 1, 1, 0}}},
             {true, false, false, false}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ApplyPoseTest, ANullPoseOrAMissingNodeChangesNothing) {
  Table t;
  NodeNameMap::applyPose(t.map, nullptr);
  // An entry without a node is passed over and the next is still posed. Nodes 2 and 3 lie beyond
  // the two-bone pose, which leaves node 1 as the one that changes.
  t.entries[0].node = nullptr;
  anim::Pose pose(2, 0);
  *pose.bone(0) = *pose.bone(1) = kIdentityAt234;
  NodeNameMap::applyPose(t.map, &pose);
  for (int i = 0; i < kNodes; ++i) EXPECT_EQ(t.untouched(i), i != 1) << i;
}

TEST(ApplyPoseTest, TheFillIsAFloatThatOnlyItsOwnPatternEquals) {
  const float fill = std::bit_cast<float>(anim::kNotAnimated);
  // A normal number equals itself, so a plain float comparison can recognise the marker. With a
  // NaN pattern that test would fail for each bone.
  EXPECT_TRUE(std::isnormal(fill));
  EXPECT_FLOAT_EQ(fill, -1.6947395e38f);
}

TEST(ComposeTest, IdentityRotationRowsAndTheTranslationRow) {
  struct Row {
    math::Vector4 scale;
    float first[4];
  };
  // Doubling scale.x changes row 0 and nothing else, which shows that scale acts on rows and
  // translation sits in row 3. The returned reference must be the matrix passed in.
  for (const Row& r : {Row{{1, 1, 1, 0}, {1, 0, 0, 0}}, Row{{2, 1, 1, 0}, {2, 0, 0, 0}}}) {
    math::Matrix44 m;
    EXPECT_EQ(&math::Matrix44::compose(m, {2, 3, 4, 1}, {1, 0, 0, 0}, r.scale), &m);
    const float expected[4][4] = {{r.first[0], r.first[1], r.first[2], r.first[3]}, {0, 1, 0, 0}, {0, 0, 1, 0},
                                  {2, 3, 4, 1}};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], expected[i][j]) << "scale.x " << r.scale.x << " " << i << j;
  }
  // The translation row is the four floats as given.
  math::Matrix44 m;
  // compose copies the fourth lane unchanged, so a w of 0.5 ends up in the corner cell.
  math::Matrix44::compose(m, {5, 6, 7, 0.5f}, {1, 0, 0, 0}, {1, 1, 1, 0});
  EXPECT_EQ(m.m[3][3], 0.5f);
}

TEST(ComposeTest, AgreesWithGlmOverRandomRotationsAndScales) {
  // A fixed seed gives the same thousand cases on each run with the same library.
  std::mt19937 rng(1234);
  std::normal_distribution<float> normal;
  for (int n = 0; n < 1000; ++n) {
    // Four normally distributed numbers, once normalised, give rotations spread evenly over all
    // directions.
    glm::quat q(normal(rng), normal(rng), normal(rng), normal(rng));
    q = glm::normalize(q);
    const glm::vec3 s(testing_math::uniform(rng, 0.1f, 3), testing_math::uniform(rng, 0.1f, 3),
                      testing_math::uniform(rng, 0.1f, 3));
    const glm::vec3 t(testing_math::uniform(rng, -50, 50), testing_math::uniform(rng, -50, 50),
                      testing_math::uniform(rng, -50, 50));
    // Scale is applied first, then rotation. The translation goes into glm's fourth column, which
    // becomes row 3 after the conversion.
    glm::mat4 g = glm::mat4_cast(q) * glm::scale(glm::mat4(1.0f), s);
    g[3] = glm::vec4(t, 1.0f);
    math::Matrix44 ours;
    math::Matrix44::compose(ours, {t.x, t.y, t.z, 1}, {q.w, q.x, q.y, q.z}, {s.x, s.y, s.z, 0});
    const math::Matrix44 theirs = testing_math::fromGlm(g);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) ASSERT_NEAR(ours.m[i][j], theirs.m[i][j], 1e-6f) << n;
  }
}

TEST(ApplyPoseTest, PosedNodesAreStaleAndTheirWorldWaitsForTheCallersUpdate) {
  Table t;
  // World matrices must be valid beforehand; otherwise a cleared flag later would prove nothing.
  t.nodes[0].updateWorldMatrix();
  ASSERT_EQ(t.nodes[2].worldValid, 1);
  const math::Matrix44 worldBefore = t.nodes[2].world;
  anim::Pose pose(3, 0);
  fill(*pose.bone(0));
  fill(*pose.bone(1));
  *pose.bone(2) = kIdentityAt234;
  NodeNameMap::applyPose(t.map, &pose);
  // The posed node is marked stale while its unposed sibling stays valid. The root's subtree flag
  // drops as well, so the next update knows to descend. The world bytes stay as they were until
  // that update runs.
  EXPECT_EQ(t.nodes[2].worldValid, 0);
  EXPECT_EQ(t.nodes[1].worldValid, 1);
  EXPECT_EQ(t.nodes[0].subtreeValid, 0);
  EXPECT_EQ(std::memcmp(&t.nodes[2].world, &worldBefore, sizeof worldBefore), 0);
  t.nodes[0].updateWorldMatrix();
  EXPECT_EQ(t.nodes[2].worldValid, 1);
  EXPECT_NE(std::memcmp(&t.nodes[2].world, &worldBefore, sizeof worldBefore), 0);
}

TEST(ApplyPoseTest, APoseSampledWithAnEmptyFourthLaneStillPlacesARootNode) {
  // compose alone would copy the 0 into the corner of the matrix. The world matrix must still end
  // in 1, or the node's position would be lost when it is used as an affine transform.
  Table t;
  anim::Pose pose(1, 0);
  *pose.bone(0) = {{2, 3, 4, 0}, {1, 0, 0, 0}, {1, 1, 1, 0}};
  NodeNameMap::applyPose(t.map, &pose);
  t.nodes[0].updateWorldMatrix();
  EXPECT_EQ(t.nodes[0].world.m[3][3], 1);
  EXPECT_EQ(t.nodes[0].world.m[3][0], 2);
}

TEST(ApplyPoseTest, BothNamesPoseTheSameAndAllocateNothing) {
  Table a, b;
  anim::Pose pose(kNodes, 0);
  for (int i = 0; i < kNodes; ++i) {
    const float f = static_cast<float>(i);
    // With h = sqrt(0.5) the quaternion (h, 0, h, 0) has length 1 and turns by 90 degrees about y,
    // so the comparison covers more than identity rotations.
    const float h = std::sqrt(0.5f);
    *pose.bone(i) = {{f, 2 * f, -f, 1}, {h, 0, h, 0}, {1 + f, 1, 2, 0}};
  }
  // Read after the tables and the pose are built, so their own allocations stay out of the count.
  const std::uint64_t before = memtest::mallocCount();
  NodeNameMap::applyPose(a.map, &pose);
  anim::ext::applyPose(b.map, pose);
  EXPECT_EQ(memtest::mallocCount(), before);
  for (int i = 0; i < kNodes; ++i)
    EXPECT_EQ(std::memcmp(&a.nodes[i].local, &b.nodes[i].local, sizeof(math::Matrix44)), 0) << i;
}

}  // namespace
