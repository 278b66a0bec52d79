// Sparks in writer-made levels with a "Spark" mesh, over real scene instances.
#include "game/effects/sparks_manager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/effects/tests/effects_fixture.h"
#include "game/environment/scene_instance.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/queue/render_item_list.h"
#include "gfx/scene/camera.h"

namespace game {
namespace {

using effectstest::EffectMesh;

// The tests' expected numbers come from these values. Speeds from 5 to 25 map to 1 to 9 sparks and
// to lengths of 0.5 to 2, so changing one value here shifts the counts and lengths checked below.
sparks::SparksSettings settings() {
  sparks::SparksSettings s{};
  s.SparkVelocity = 4;
  s.MinScale = 0.5f;
  s.MaxScale = 2;
  s.ScaleVelocity = 1;
  // A rate, not a duration: life starts at 1 and loses 2 per second.
  s.TimeLeft = 2;
  s.Spread = 20;
  s.PositionSpread = 0.25f;
  s.MinCollisionSpeed = 5;
  s.MaxCollisionSpeed = 25;
  s.ReflectAngle = 30;
  s.MaxSparksOnCollision = 9;
  return s;
}

const math::Vector4 kPoint{10, 0, -3, 0};
// A unit normal along y, so a velocity's y is its speed into the surface when negative, and x and
// z make up the sliding speed.
const math::Vector4 kUp{0, 1, 0, 0};

// Takes one matrix row and leaves out its fourth float.
float length(const float* row) { return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]); }

// Each test calls loadLevel first, then spawns through the manager. A failed ASSERT inside
// loadLevel returns from that helper alone, which is why the tests wrap the call in
// ASSERT_NO_FATAL_FAILURE.
class SparksTest : public effectstest::EffectsSceneTest {
 protected:
  void SetUp() override {
    EffectsSceneTest::SetUp();
    ASSERT_TRUE(SparksManager::create());
  }
  void TearDown() override {
    // The level goes while the manager still exists, because releasing the settings section
    // reaches into the manager to destroy its sparks and clear its settings.
    handle.reset();
    SparksManager::destroy();
    EffectsSceneTest::TearDown();
  }

  // A level of the "Spark" mesh (or one of another name) and the settings.
  void loadLevel(const sparks::SparksSettings& s, const char* meshName = SparksManager::kMeshName) {
    EffectMesh spark(meshName);
    ASSERT_TRUE(loadScene({meshSection(spark), recordSection(SparksManager::kTypeName, SparksManager::kVersion, s)}));
    ASSERT_NO_FATAL_FAILURE(dress(MeshImport::get()->findMesh(meshName)));
  }
  SparksManager& sparks() { return *SparksManager::get(); }
  // Needs at least one live spark, as first() is null otherwise. The reference follows later
  // updates, so a test that compares before and after has to copy the matrix.
  const math::Matrix44& firstMatrix() { return sparks().first()->instance->root->local; }
};

TEST_F(SparksTest, TheSlidingSpeedSetsHowManySparksFly) {
  ASSERT_NO_FATAL_FAILURE(loadLevel(settings()));
  // The counts lie on a line from 1 spark at speed 5 to 9 at speed 25. Speed 15 is halfway, so 1 +
  // 0.5 * 8 = 5; 30 is held at 9, and 4 is below the least speed and gives none.
  const struct {
    float speed;
    std::uint32_t count;
  } cases[] = {{15, 5}, {30, 9}, {25, 9}, {5, 1}, {4, 0}};
  for (const auto& c : cases) {
    sparks().spawnOnCollision(kPoint, kUp, {c.speed, -2, 0, 0});
    EXPECT_EQ(sparks().count(), c.count) << c.speed;
    // Hits add to the sparks already flying, so without this the next case would count the earlier
    // ones too.
    sparks().destroyAll();
  }
}

TEST_F(SparksTest, NoSparksLeaveASurfaceTheCarMovesAwayFrom) {
  sparks::SparksSettings s = settings();
  // With the least speed at 0, a slow slide is no longer a reason to spawn nothing. The zero
  // counts must then come from the direction of the velocity, even for the car that stands still.
  s.MinCollisionSpeed = 0;
  ASSERT_NO_FATAL_FAILURE(loadLevel(s));
  const struct {
    const char* what;
    math::Vector4 velocity;
  } cases[] = {{"leaving the surface", {30, 2, 0, 0}},
               {"along the surface", {30, 0, 0, 0}},
               {"still", {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    sparks().spawnOnCollision(kPoint, kUp, c.velocity);
    EXPECT_EQ(sparks().count(), 0u) << c.what;
    sparks().destroyAll();
  }
}

TEST_F(SparksTest, AHitStraightIntoTheSurfaceSlidesOnlyByRounding) {
  // What is left along the surface is the rounding of the normalised normal
  // (the processor's square-root estimate, which differs between makers),
  // below any least speed a level sets.
  sparks::SparksSettings s = settings();
  // Not 0, because a leftover slide of rounding size could then pass the least speed and spawn a
  // spark.
  s.MinCollisionSpeed = 1e-3f;
  ASSERT_NO_FATAL_FAILURE(loadLevel(s));
  sparks().spawnOnCollision(kPoint, kUp, {0, -20, 0, 0});
  EXPECT_EQ(sparks().count(), 0u);
}

TEST_F(SparksTest, TheTiltAwayFromTheSurfaceIsHeldBetweenItsLeastAndTheReflectAngle) {
  ASSERT_NO_FATAL_FAILURE(loadLevel(settings()));
  // Degrees to radians: 30 degrees is about 0.5236.
  const float limit = 30 * 0.017453292f;
  // The grazing hit comes in at 0.1 / 30, about 0.003 radians, and is raised to 0.03. The 20
  // degree hit lies between the bounds and is kept. The steep one, at about 72 degrees, is cut to
  // the limit.
  const struct {
    const char* what;
    math::Vector4 velocity;
    float tilt;
  } cases[] = {{"a grazing hit", {30, -0.1f, 0, 0}, 0.03f},
               {"a hit at 20 degrees", {30 * std::cos(0.349066f), -30 * std::sin(0.349066f), 0, 0}, 0.349066f},
               {"a steep hit", {10, -30, 0, 0}, limit}};
  for (const auto& c : cases) {
    sparks().spawnOnCollision(kPoint, kUp, c.velocity);
    // Without a spark the loop below would check nothing and the case would pass.
    ASSERT_GT(sparks().count(), 0u) << c.what;
    for (const SparksManager::Spark* spark = sparks().first(); spark; spark = spark->next) {
      // Row 0 is the spark's long axis. The surface normal is +y, so y over the row's length is
      // the sine of the tilt; the division takes out the stretch. Sparks of one hit share the same
      // tilt although "Spread" is 20.
      const float* x = spark->instance->root->local.m[0];
      EXPECT_NEAR(std::asin(x[1] / length(x)), c.tilt, 1e-4f) << c.what;
    }
    sparks().destroyAll();
  }
}

TEST_F(SparksTest, ANormalOfAnyLengthKeepsTheTiltFinite) {
  ASSERT_NO_FATAL_FAILURE(loadLevel(settings()));
  // The hit comes in at 45 degrees, a sine of 0.707. Multiplied by a normal of length 5 that would
  // be about 3.5, which has no arcsine, and the result would not be a number.
  sparks().spawnOnCollision(kPoint, {0, 5, 0, 0}, {30, -30, 0, 0});
  ASSERT_EQ(sparks().count(), 9u);
  for (const auto& row : firstMatrix().m)
    for (float v : row) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(SparksTest, ASparkStartsNearTheContactStretchedByItsSpeedAndThinAcross) {
  ASSERT_NO_FATAL_FAILURE(loadLevel(settings()));
  sparks().spawnOnCollision(kPoint, kUp, {15, -2, 0, 0});
  ASSERT_EQ(sparks().count(), 5u);
  for (const SparksManager::Spark* spark = sparks().first(); spark; spark = spark->next) {
    const math::Matrix44& m = spark->instance->root->local;
    // Halfway between the speeds: halfway between the lengths.
    EXPECT_NEAR(length(m.m[0]), 1.25f, 1e-4f);
    // The two rows across the spark stay at "MinScale" whatever the speed.
    EXPECT_NEAR(length(m.m[1]), 0.5f, 1e-4f);
    EXPECT_NEAR(length(m.m[2]), 0.5f, 1e-4f);
    const float dx = m.m[3][0] - kPoint.x, dy = m.m[3][1] - kPoint.y, dz = m.m[3][2] - kPoint.z;
    // "PositionSpread" is the greatest distance from the contact; the small addition allows for
    // rounding.
    EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 0.25f + 1e-5f);
    EXPECT_NEAR(dy, 0.0f, 1e-5f) << "the offset lies in the surface";
    EXPECT_EQ(spark->lifeLeft, 1.0f);
    // The world matrix is already right at the spawn, before any update has run.
    EXPECT_EQ(spark->instance->root->world.m[3][0], m.m[3][0]);
  }
}

TEST_F(SparksTest, ASparkFliesBackAlongItselfAndDiesWhenItsLifeRunsOut) {
  ASSERT_NO_FATAL_FAILURE(loadLevel(settings()));
  sparks().spawnOnCollision(kPoint, kUp, {15, -2, 0, 0});
  ASSERT_GT(sparks().count(), 0u);
  // A copy, since update changes this matrix in place.
  const math::Matrix44 before = firstMatrix();
  // "TimeLeft" 2: half a second of life.
  sparks().update(0.25f);
  ASSERT_GT(sparks().count(), 0u);
  EXPECT_FLOAT_EQ(sparks().first()->lifeLeft, 0.5f);
  const math::Matrix44& after = firstMatrix();
  for (int c = 0; c < 3; ++c) {
    // A "ScaleVelocity" of 1 keeps the length; the move is 4 x 0.25 of its own x axis back.
    EXPECT_NEAR(after.m[0][c], before.m[0][c], 1e-5f);
    // The step follows the stretched axis, not a unit one, so a spark of length 1.25 moves 1.25
    // units here.
    EXPECT_NEAR(after.m[3][c], before.m[3][c] - 1.0f * before.m[0][c], 1e-4f);
  }
  EXPECT_NEAR(sparks().first()->instance->root->world.m[3][0], after.m[3][0], 1e-5f);
  // Life goes from 0.5 to exactly 0, and that already ends the spark; it need not fall below 0.
  sparks().update(0.25f);
  EXPECT_EQ(sparks().count(), 0u);
  EXPECT_EQ(sparks().first(), nullptr);
}

TEST_F(SparksTest, AScaleVelocityStretchesTheSparkEveryUpdate) {
  sparks::SparksSettings s = settings();
  s.ScaleVelocity = 1.5f;
  ASSERT_NO_FATAL_FAILURE(loadLevel(s));
  sparks().spawnOnCollision(kPoint, kUp, {15, -2, 0, 0});
  const float before = length(firstMatrix().m[0]);
  sparks().update(0.1f);
  // The factor is applied whole in each update, whatever the time step: 0.1 seconds still takes
  // the length from 1.25 to 1.875.
  EXPECT_NEAR(length(firstMatrix().m[0]), 1.5f * before, 1e-4f);
  EXPECT_NEAR(length(firstMatrix().m[1]), 0.5f, 1e-5f);
}

TEST_F(SparksTest, TheSparksGoToLayerZerosBlendedListAdditively) {
  ASSERT_NO_FATAL_FAILURE(loadLevel(settings()));
  // Read before the spawn, so that a change made to the shared material while spawning or drawing
  // would show up below.
  const std::uint32_t levelBlend = material->getPassState(0, gfx::Material::kBlendWord);
  sparks().spawnOnCollision(kPoint, kUp, {15, -2, 0, 0});
  ASSERT_EQ(sparks().count(), 5u);
  gfx::RenderBuckets buckets;
  ASSERT_TRUE(buckets.setLayerCapacity(0, 64));
  sparks().render(gfx::Camera{}, buckets);
  // Both lists of each spark's instance.
  ASSERT_EQ(buckets.getBlendedList(0)->count(), 10u);
  EXPECT_EQ(buckets.getOpaqueList(0)->count(), 0u);
  const gfx::SceneInstance& first = *sparks().first()->instance;
  // A spark's two items are queued next to each other, its layer 0 item before its layer 1 item.
  EXPECT_EQ((*buckets.getBlendedList(0))[0], first.layers[0].nodes[0].item);
  EXPECT_EQ((*buckets.getBlendedList(0))[1], first.layers[1].nodes[0].item);
  gfx::Material* copy = first.layers[0].nodes[0].item->material;
  ASSERT_NE(copy, material.get());
  EXPECT_EQ(copy->getPassState(0, gfx::Material::kBlendWord), SparksManager::kAdditiveBlend);
  EXPECT_EQ(material->getPassState(0, gfx::Material::kBlendWord), levelBlend) << "the level's material stays as it was";
  // If the level's material were additive to begin with, the two checks above would prove nothing.
  EXPECT_NE(levelBlend, SparksManager::kAdditiveBlend);
}

TEST_F(SparksTest, AFullListDropsTheRest) {
  ASSERT_NO_FATAL_FAILURE(loadLevel(settings()));
  sparks().spawnOnCollision(kPoint, kUp, {30, -2, 0, 0});
  gfx::RenderBuckets buckets;
  // Nine sparks bring 18 items for 4 places. The list neither grows nor fails; it keeps four and
  // the rest go undrawn in this frame.
  ASSERT_TRUE(buckets.setLayerCapacity(0, 4));
  sparks().render(gfx::Camera{}, buckets);
  EXPECT_EQ(buckets.getBlendedList(0)->count(), 4u);
}

TEST_F(SparksTest, WithoutASparkMeshNothingIsSpawnedOrDrawn) {
  // The settings are present, so the mesh name alone decides: "Sparks" must not pass for the name
  // the manager looks up.
  ASSERT_NO_FATAL_FAILURE(loadLevel(settings(), "Sparks"));
  sparks().spawnOnCollision(kPoint, kUp, {30, -2, 0, 0});
  EXPECT_EQ(sparks().count(), 0u);
}

TEST_F(SparksTest, SparksWhoseMeshHasGoneAreNotDrawn) {
  ASSERT_NO_FATAL_FAILURE(loadLevel(settings()));
  sparks().spawnOnCollision(kPoint, kUp, {30, -2, 0, 0});
  ASSERT_EQ(sparks().count(), 9u);
  auto& slots = MeshImport::get()->meshes;
  LevelMesh* held = slots[0];
  // Empties the slot of the level's one mesh while the sparks made from it still live.
  slots[0] = nullptr;
  gfx::RenderBuckets buckets;
  ASSERT_TRUE(buckets.setLayerCapacity(0, 64));
  sparks().render(gfx::Camera{}, buckets);
  // Put back before the checks, so that the second render and the level's release find the mesh
  // again.
  slots[0] = held;
  EXPECT_EQ(buckets.getBlendedList(0)->count(), 0u);
  sparks().render(gfx::Camera{}, buckets);
  // The sparks were skipped, not destroyed: once the mesh is back, all nine draw their two items
  // again.
  EXPECT_EQ(buckets.getBlendedList(0)->count(), 18u);
}

TEST_F(SparksTest, WithoutSettingsNothingIsSpawned) {
  EffectMesh spark(SparksManager::kMeshName);
  // The reverse of the missing mesh: the mesh is there, but no section brings settings.
  ASSERT_TRUE(loadScene({meshSection(spark)}));
  ASSERT_NO_FATAL_FAILURE(dress(MeshImport::get()->findMesh(SparksManager::kMeshName)));
  sparks().spawnOnCollision(kPoint, kUp, {30, -2, 0, 0});
  EXPECT_EQ(sparks().count(), 0u);
}

TEST_F(SparksTest, TheSectionsReleaseDestroysEverySpark) {
  ASSERT_NO_FATAL_FAILURE(loadLevel(settings()));
  sparks().spawnOnCollision(kPoint, kUp, {30, -2, 0, 0});
  sparks().spawnOnCollision(kPoint, kUp, {15, -2, 0, 0});
  // Nine from the first hit and five from the second; a new hit does not replace the sparks of an
  // earlier one.
  ASSERT_EQ(sparks().count(), 14u);
  handle.reset();
  EXPECT_EQ(sparks().count(), 0u);
  EXPECT_EQ(sparks().settings(), nullptr);
  // With neither settings nor sparks left, an update must still return normally.
  sparks().update(0.1f);
  // A level of its own settings again.
  ASSERT_NO_FATAL_FAILURE(loadLevel(settings()));
  sparks().spawnOnCollision(kPoint, kUp, {15, -2, 0, 0});
  EXPECT_EQ(sparks().count(), 5u);
}

TEST_F(SparksTest, TheLevelsUnloadDestroysEverySparkBeforeItsMeshes) {
  ASSERT_NO_FATAL_FAILURE(loadLevel(settings()));
  sparks().spawnOnCollision(kPoint, kUp, {30, -2, 0, 0});
  // The broadcast comes while the level is still loaded. The sparks go now, as they are instances
  // of its meshes, but the settings stay until their own section is released.
  sbf2::broadcastLevelUnload(handle.get());
  EXPECT_EQ(sparks().count(), 0u);
  EXPECT_NE(sparks().settings(), nullptr);
}

}  // namespace
}  // namespace game
