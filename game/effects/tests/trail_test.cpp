// Trails of a writer-made "Trail" section behind a real scene instance.
#include "game/effects/trail_import.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/effects/tests/effects_fixture.h"
#include "game/environment/scene_instance.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/queue/render_item_list.h"

namespace trail {
namespace {

using effectstest::EffectMesh;
using Entry = gfx::SceneInstance::ItemEntry;

// With a fade of 1.5 per second and three copies per emission, an update of 0.2 seconds fades by
// 0.3 and exceeds the delay, so it emits by itself.
TrailData trailData() {
  TrailData d{};
  d.delay = 0.1f;
  d.alphaSpeed = 1.5f;
  d.maxCount = 8;
  d.maxAlpha = 0.9f;
  d.trailsOnFrame = 3;
  d.colorR = 0.25f;
  d.colorG = 0.5f;
  d.colorB = 0.75f;
  return d;
}

// The source is a separate instance that the tests move by hand; the importer reads its pose on
// update and places copies of it. Tests load a section first, since without one update does
// nothing.
class TrailTest : public effectstest::EffectsSceneTest {
 protected:
  void SetUp() override {
    EffectsSceneTest::SetUp();
    ASSERT_TRUE(TrailImport::create());
    EffectMesh car("car");
    description = car.builder->finish();
    ASSERT_NO_FATAL_FAILURE(dress(description));
    const float half = 0.5f;
    // Set before the source is made, so the source starts with 0.5. That differs from the alphas
    // the trail writes, which lets a test see whether the source was touched.
    ASSERT_TRUE(material->setFloatArray(material->getParamIndex("alphaModificator"), &half, 1));
    source = gfx::SceneInstance::create(description, mem::getSystemDefaultPool(), nullptr);
    ASSERT_NE(source, nullptr);
    // The description was finished by this builder, so it is kept for the whole test instead of
    // ending with the local mesh.
    builder = std::move(car.builder);
  }
  void TearDown() override {
    // Releasing the section calls the importer, so it must happen before the importer is
    // destroyed.
    handle.reset();
    TrailImport::destroy();
    gfx::SceneInstance::destroy(source, mem::getSystemDefaultPool(), nullptr);
    EffectsSceneTest::TearDown();
  }

  void loadTrail(const TrailData& d) {
    ASSERT_TRUE(loadScene({recordSection(TrailImport::kTypeName, TrailImport::kVersion, d)}));
  }
  void moveSource(const math::Matrix44& m) { source->root->setLocalMatrix(m); }
  TrailImport& trails() { return *TrailImport::get(); }
  const TrailImport::Slot& slot(std::uint32_t i) { return trails().slot(i); }
  static float alphaOf(const gfx::SceneInstance& instance) {
    gfx::Material* m = instance.layers[0].nodes[0].item->material;
    // Starts at -1, so a read that fails is not taken for an alpha the tests expect.
    float alpha = -1;
    EXPECT_TRUE(m->getFloatArray(m->getParamIndex("alphaModificator"), &alpha, 1));
    return alpha;
  }

  std::unique_ptr<levelc::MeshBuilder> builder;
  game::LevelMesh* description = nullptr;
  gfx::SceneInstance* source = nullptr;
};

TEST_F(TrailTest, TheFirstEmissionWaitsForTheDelay) {
  ASSERT_NO_FATAL_FAILURE(loadTrail(trailData()));
  trails().update(0.04f, true, source);
  trails().update(0.04f, true, source);
  EXPECT_EQ(slot(0).instance, nullptr);
  EXPECT_FLOAT_EQ(trails().total(), 0.08f);
  // 0.12 exceeds the delay of 0.1 and emits. The total then goes back to 0, and the extra 0.02 is
  // not carried over.
  trails().update(0.04f, true, source);
  EXPECT_NE(slot(0).instance, nullptr);
  EXPECT_EQ(trails().total(), 0.0f);
}

TEST_F(TrailTest, OneEmissionPlacesItsCopiesAlongThePathWithFallingAlphas) {
  ASSERT_NO_FATAL_FAILURE(loadTrail(trailData()));
  // Scaled along x, so the interpolation must keep the scale.
  math::Matrix44 a = effectstest::at(0, 0, 0), b = effectstest::at(9, 0, 3);
  a.m[0][0] = b.m[0][0] = 2;
  moveSource(a);
  // This emission is there for its side effect: it leaves pose a as the start of the next stretch
  // of path.
  trails().update(0.2f, true, source);
  // Frees slots 0 to 2 without forgetting pose a. Otherwise their copies would still be visible
  // and the next three would land in slots 3 to 5.
  trails().destroyInstances();
  moveSource(b);
  const float t = 0.2f;
  trails().update(t, true, source);
  for (std::uint32_t k = 0; k < 3; ++k) {
    ASSERT_NE(slot(k).instance, nullptr) << k;
    // Copy k sits k/3 of the way from a to b, at x 0, 3 and 6. The alphas are placed as 0.9, 0.8
    // and 0.7 and read 0.6, 0.5 and 0.4 after the update's fade of 0.3.
    const float emitted = 0.9f - (k / 3.0f) * t * 1.5f;
    // The fade of the same update follows the emission.
    EXPECT_NEAR(slot(k).alpha, emitted - t * 1.5f, 1e-5f) << k;
    EXPECT_NEAR(alphaOf(*slot(k).instance), slot(k).alpha, 1e-6f) << k;
    const math::Matrix44& pose = slot(k).instance->root->local;
    EXPECT_NEAR(pose.m[3][0], 9 * k / 3.0f, 1e-4f) << k;
    EXPECT_NEAR(pose.m[3][2], 3 * k / 3.0f, 1e-4f) << k;
    EXPECT_NEAR(pose.m[0][0], 2.0f, 1e-4f) << k;
    EXPECT_NEAR(pose.m[1][1], 1.0f, 1e-4f) << k;
  }
  EXPECT_EQ(slot(3).instance, nullptr);
}

TEST_F(TrailTest, ACopyWhoseAlphaIsExactlyZeroIsNeitherDrawnNorFree) {
  // One slot, one copy per emission and a fade of 0.25 per update. These alphas are exact in
  // binary, so the value really reaches 0 instead of stopping beside it.
  TrailData d = trailData();
  d.delay = 0.2f;
  d.alphaSpeed = 1;
  d.maxAlpha = 0.5f;
  d.maxCount = 1;
  d.trailsOnFrame = 1;
  ASSERT_NO_FATAL_FAILURE(loadTrail(d));
  gfx::RenderBuckets buckets;
  ASSERT_TRUE(buckets.setLayerCapacity(0, 16));
  trails().update(0.25f, true, source);
  gfx::SceneInstance* copy = slot(0).instance;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(slot(0).alpha, 0.25f);
  trails().render(buckets);
  // One copy, with one item from each of its two draw lists.
  EXPECT_EQ(buckets.getBlendedList(0)->count(), 2u);
  buckets.clearLists();
  trails().update(0.25f, true, source);
  // This update was also due to emit, but the one slot was still visible at 0.25, so it just
  // faded.
  EXPECT_EQ(slot(0).alpha, 0.0f);
  trails().render(buckets);
  EXPECT_EQ(buckets.getBlendedList(0)->count(), 0u);
  trails().update(0.25f, true, source);
  EXPECT_EQ(slot(0).alpha, -0.25f) << "not free at 0: the emission placed nothing";
  // Now the alpha is below 0 and the slot is free: it is placed at 0.5 and faded to 0.25 in the
  // same update.
  trails().update(0.25f, true, source);
  EXPECT_EQ(slot(0).instance, copy) << "the slot keeps its instance";
  EXPECT_EQ(slot(0).alpha, 0.25f);
}

TEST_F(TrailTest, AfterAPauseTheFirstCopyTakesTheCurrentPose) {
  ASSERT_NO_FATAL_FAILURE(loadTrail(trailData()));
  moveSource(effectstest::at(0, 0, 0));
  trails().update(0.2f, true, source);
  // An update that does not emit makes the next emission start afresh. Without it the copies would
  // be spread from the old pose, at x 0, 1.67 and 3.33, instead of all standing at 5.
  trails().update(0.2f, false, source);
  trails().destroyInstances();
  moveSource(effectstest::at(5, 1, 2));
  trails().update(0.2f, true, source);
  for (std::uint32_t k = 0; k < 3; ++k) {
    ASSERT_NE(slot(k).instance, nullptr);
    EXPECT_NEAR(slot(k).instance->root->local.m[3][0], 5.0f, 1e-5f) << k;
    EXPECT_NEAR(slot(k).instance->root->local.m[3][2], 2.0f, 1e-5f) << k;
  }
}

TEST_F(TrailTest, CopiesAreDrawnBlendedWithTheirOwnMaterials) {
  ASSERT_NO_FATAL_FAILURE(loadTrail(trailData()));
  gfx::Material* own = source->layers[0].nodes[0].item->material;
  const std::uint32_t blendBefore = own->getPassState(0, gfx::Material::kBlendWord);
  trails().update(0.2f, true, source);
  // 0.05 is below the delay, so this update adds no copies and takes another 0.075 from the three
  // that exist.
  trails().update(0.05f, true, source);
  gfx::RenderBuckets buckets;
  ASSERT_TRUE(buckets.setLayerCapacity(0, 16));
  trails().render(buckets);
  EXPECT_EQ(buckets.getBlendedList(0)->count(), 6u);
  EXPECT_EQ(buckets.getOpaqueList(0)->count(), 0u);
  const gfx::SceneInstance& copy = *slot(0).instance;
  gfx::Material* copied = copy.layers[0].nodes[0].item->material;
  ASSERT_NE(copied, own);
  EXPECT_EQ(copied->getPassState(0, gfx::Material::kBlendWord), TrailImport::kBlendState);
  EXPECT_NEAR(alphaOf(copy), 0.9f - 0.3f - 0.075f, 1e-5f);
  float color[4] = {};
  ASSERT_TRUE(copied->getFloatArray(copied->getParamIndex("texture_color"), color, 4));
  EXPECT_EQ(color[0], 0.25f);
  EXPECT_EQ(color[1], 0.5f);
  EXPECT_EQ(color[2], 0.75f);
  // The fourth component is written as 0; the fade travels in the alpha parameter instead.
  EXPECT_EQ(color[3], 0.0f);
  EXPECT_NE(copy.root, source->root);
  // The source is drawn as it was.
  EXPECT_EQ(source->layers[0].nodes[0].item->material, own);
  EXPECT_EQ(alphaOf(*source), 0.5f);
  EXPECT_EQ(own->getPassState(0, gfx::Material::kBlendWord), blendBefore);
  float sourceColor[4] = {};
  ASSERT_TRUE(own->getFloatArray(own->getParamIndex("texture_color"), sourceColor, 4));
  EXPECT_EQ(sourceColor[0], 0.0f);
  EXPECT_EQ(source->layers[0].nodes[0].flags & Entry::kBlendedFlag, Entry::kBlendedFlag);
}

TEST_F(TrailTest, ACopyItemTakesItsSourceItemsPlace) {
  ASSERT_NO_FATAL_FAILURE(loadTrail(trailData()));
  gfx::SceneNode* body = source->layers[0].nodes[0].item->node;
  // The importer leaves items that hang on the root alone, so the test needs an item with a node
  // of its own.
  ASSERT_NE(body, source->root);
  body->setLocalMatrix(effectstest::at(0, 2, 0.5f));
  trails().update(0.2f, true, source);
  const gfx::SceneInstance& copy = *slot(0).instance;
  EXPECT_EQ(copy.layers[0].nodes[0].item->node->local.m[3][1], 2.0f);
  EXPECT_EQ(copy.layers[0].nodes[0].item->node->local.m[3][2], 0.5f);
}

TEST_F(TrailTest, AMaxCountAboveTheSlotsUsesTheSlots) {
  TrailData d = trailData();
  d.maxCount = 5000;
  d.trailsOnFrame = 2000;
  ASSERT_NO_FATAL_FAILURE(loadTrail(d));
  // The limit is written into the loaded record itself, not just applied when the slots are
  // counted.
  EXPECT_EQ(trails().data()->maxCount, 1024.0f);
  EXPECT_EQ(trails().usedSlots(), 1024u);
  // An emission of 2000 copies stops when the slots run out, after it has filled the last one.
  trails().update(0.2f, true, source);
  EXPECT_NE(slot(TrailImport::kSlotCount - 1).instance, nullptr);
}

TEST_F(TrailTest, TheSectionsReleaseDestroysTheCopies) {
  ASSERT_NO_FATAL_FAILURE(loadTrail(trailData()));
  trails().update(0.2f, true, source);
  ASSERT_NE(slot(2).instance, nullptr);
  // Release both destroys the copies and drops the record, unlike a level unload, which destroys
  // the copies alone.
  handle.reset();
  EXPECT_EQ(trails().data(), nullptr);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(slot(i).instance, nullptr);
  // Without data nothing happens.
  trails().update(0.2f, true, source);
  EXPECT_EQ(slot(0).instance, nullptr);
}

TEST_F(TrailTest, NothingIsEmittedWithoutASource) {
  ASSERT_NO_FATAL_FAILURE(loadTrail(trailData()));
  // The step exceeds the delay, so the missing source is the one thing that holds the emission
  // back.
  trails().update(0.2f, true, nullptr);
  EXPECT_EQ(slot(0).instance, nullptr);
}

}  // namespace
}  // namespace trail
