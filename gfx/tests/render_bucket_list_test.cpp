/*
 * Fills the render lists with items whose entities do nothing but log their names, then reads the
 * drawing order from that log. Items differ in material, which decides between the main list and a
 * bucket, and in depth, which decides the order inside a bucket. The log is global and is emptied
 * before each test. The last test covers RenderBuckets, where layers and a blend number per entry
 * take the place of materials and depth.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gfx/material/material.h"
#include "gfx/queue/render_bucket_list.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/render_entity.h"
#include "gfx/scene/render_item.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader.h"
#include "gfx/state/render_state.h"

namespace gfx {
namespace {

std::vector<std::string> gDrawn;

// Its one parameter is pass 0's state record, so a test can turn blending on.
class StateShader : public Shader {
 public:
  // The base is constructed before params_, so it receives the address of an entry that is filled
  // in just afterwards.
  StateShader() : Shader(params_, 1, kPassCount * kPassStateSize) {}
  void setCameraConstants(const Camera&, std::uint32_t) override {}
  void setObjectConstants(const SceneNode&, const Camera&, std::uint32_t) override {}
  // Keeps only the latest material, enough to tell which one the last draw used.
  void applyMaterial(const Material& m, std::uint32_t) override { applied = &m; }
  void reservedOperation(void*, void*) override {}
  const Material* applied = nullptr;

 private:
  ParamInfo params_[1] = {{"pass0", 1, 0, 0, kPassStateSize, 0}};
};

class LoggedEntity : public RenderEntity {
 public:
  explicit LoggedEntity(std::string name) : name_(std::move(name)) {}
  void render(const SceneNode*, const Camera&) override { gDrawn.push_back(name_); }

 private:
  std::string name_;
};

class RenderBucketListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gDrawn.clear();
    opaque_.reset(shader_.createMaterial());
    blended_.reset(shader_.createMaterial());
    // Only blended_ has its state record written; opaque_ stays as createMaterial made it. The low
    // bit added to the third word is the blend switch.
    std::uint32_t words[4] = {1, 0x103, RenderState::kDefaultBlend | 1, 0};
    ASSERT_TRUE(blended_->setWords(0, words, 4));
  }

  RenderItem* item(const std::string& name, Material* m, float z) {
    nodes_.emplace_back();
    // Row 3 of the world matrix holds the translation, so z sets how far the item is from the
    // default camera.
    nodes_.back().world.m[3][2] = z;
    entities_.push_back(std::make_unique<LoggedEntity>(name));
    items_.emplace_back(&nodes_.back(), entities_.back().get(), m);
    return &items_.back();
  }

  StateShader shader_;
  std::unique_ptr<Material> opaque_, blended_;
  // Items keep pointers to nodes, and lists keep pointers to items. A deque leaves its elements in
  // place when it grows at the end, where a vector could move them and leave those pointers
  // dangling. The entities are held by pointer, so a vector does for them.
  std::deque<SceneNode> nodes_;
  std::vector<std::unique_ptr<LoggedEntity>> entities_;
  std::deque<RenderItem> items_;
  Camera camera_;
};

TEST_F(RenderBucketListTest, MainItemsComeFirstInOrderThenEachBucketFarthestFirst) {
  RenderBucketList list(2, 8);
  list.add(item("main 1", opaque_.get(), 50), 0, false);
  list.add(item("b0 near", blended_.get(), 3), 0, false);
  list.add(item("main 2", opaque_.get(), 1), 1, false);
  // The flag sends an opaque item to a bucket. Without it, "main 2" goes to the main list although
  // it names bucket 1.
  list.add(item("b1 forced near", opaque_.get(), -2), 1, true);
  list.add(item("b0 far", blended_.get(), -30), 0, false);
  list.add(item("b1 far", blended_.get(), 10), 1, false);
  list.add(item("b0 middle", blended_.get(), 8), 0, false);
  EXPECT_EQ(list.mainList().count(), 2u);
  list.drawAndClear(camera_);
  // Depth counts as distance, not as a signed value: bucket 0 draws -30, then 8, then 3, and
  // bucket 1 draws 10 before -2. The main list keeps the order of adding, whatever the depth.
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"main 1", "main 2", "b0 far", "b0 middle", "b0 near", "b1 far",
                                              "b1 forced near"}));
  EXPECT_EQ(list.mainList().count(), 0u);
  EXPECT_EQ(list.bucket(0).count(), 0u);
  EXPECT_EQ(list.bucket(1).count(), 0u);
}

TEST_F(RenderBucketListTest, FullListsAndMissingBucketsDrop) {
  RenderBucketList list(1, 2);
  // The capacity of 2 applies to each list separately, so the third item is dropped from both the
  // main list and the bucket.
  for (int i = 0; i < 3; ++i) list.add(item("main", opaque_.get(), 1), 0, false);
  for (int i = 0; i < 3; ++i) list.add(item("bucket", blended_.get(), 1), 0, false);
  // With one bucket only index 0 exists. Indices 1 and 7 and the null item are ignored, not moved
  // to another list.
  list.add(item("nowhere", blended_.get(), 1), 1, false);
  list.add(item("nowhere", opaque_.get(), 1), 7, true);
  list.add(nullptr, 0, true);
  EXPECT_EQ(list.mainList().count(), 2u);
  EXPECT_EQ(list.bucket(0).count(), 2u);
  list.clear();
  list.drawAndClear(camera_);
  EXPECT_TRUE(gDrawn.empty());
}

TEST_F(RenderBucketListTest, ASubstituteMaterialDrawsEveryList) {
  RenderBucketList list(1, 4);
  list.add(item("a", opaque_.get(), 1), 0, false);
  list.add(item("b", blended_.get(), 1), 0, false);
  std::unique_ptr<Material> substitute(shader_.createMaterial());
  list.drawAndClearWithMaterial(camera_, substitute.get());
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"a", "b"}));
  // Item b is drawn last and comes from the bucket, so this shows that the substitute reaches the
  // buckets too.
  EXPECT_EQ(shader_.applied, substitute.get());
}

TEST_F(RenderBucketListTest, MeshItemsGoToTheirLayerByTheSignOfTheirBlend) {
  RenderBuckets buckets;
  for (std::uint32_t layer = 0; layer < RenderBuckets::kLayerCount; ++layer)
    ASSERT_TRUE(buckets.setLayerCapacity(layer, 2));
  int geometry = 0;
  // All three items use the opaque material, so only the blend number of an entry can send it to
  // the blended list.
  RenderItem* a = item("a", opaque_.get(), 0);
  RenderItem* b = item("b", opaque_.get(), 0);
  RenderItem* c = item("c", opaque_.get(), 0);
  // Zero and -4 go to the opaque list, giving a then c. Positive numbers go to the blended list,
  // where 1 and 3 fill both places and 9 is dropped. The entry without geometry is skipped, and
  // the same item may be listed twice.
  const game::MeshDrawEntry entries[] = {
      {a, &geometry, 0}, {b, &geometry, 1}, {c, nullptr, 1}, {c, &geometry, -4}, {b, &geometry, 3}, {a, &geometry, 9},
  };
  buckets.addMeshItems(3, entries);
  const RenderItemList& opaque = *buckets.getOpaqueList(3);
  const RenderItemList& blended = *buckets.getBlendedList(3);
  ASSERT_EQ(opaque.count(), 2u);
  EXPECT_EQ(opaque[0], a);
  EXPECT_EQ(opaque[1], c);
  ASSERT_EQ(blended.count(), 2u) << "the third blended entry found the list full";
  EXPECT_EQ(blended[0], b);
  EXPECT_EQ(blended[1], b);

  // The first index past the end and the largest possible one must both be ignored; the loop then
  // checks that nothing spilled into another layer.
  buckets.addMeshItems(RenderBuckets::kLayerCount, entries);
  buckets.addMeshItems(0xFFFFFFFF, entries);
  for (std::uint32_t layer = 0; layer < RenderBuckets::kLayerCount; ++layer) {
    if (layer == 3) continue;
    EXPECT_EQ(buckets.getOpaqueList(layer)->count() + buckets.getBlendedList(layer)->count(), 0u) << layer;
  }
  buckets.clearLists();
  // The reference was taken before clearing, so the list is emptied in place.
  EXPECT_EQ(opaque.count(), 0u);
}

}  // namespace
}  // namespace gfx
