/*
 * Checks the bookkeeping and lifetime of RenderBuckets over a recording fake device, with no
 * pixels involved. Items are put in a layer's opaque or blended list, addList copies a list into
 * the open pass of the queue picked by slot and sub-index, and endPass draws that pass. Entities
 * write their names to gDrawn when rendered, so the tests read the draw order there, while the
 * fake's call log tells what reached the device. A layer needs capacity before it is filled, and a
 * queue must be created before beginPass returns a pass.
 */
#include "gfx/queue/render_buckets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gfx/material/material.h"
#include "gfx/queue/render_queue.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/render_entity.h"
#include "gfx/scene/render_item.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader.h"
#include "gfx/state/render_state.h"
#include "gfx/tests/recording_render_device.h"

namespace gfx {
namespace {

// Global because render() has no other way back to the running test; SetUp empties it so that
// names do not carry over from one test to the next.
std::vector<std::string> gDrawn;

// Its hooks do nothing, so binding a material or an object through it adds no calls of its own to
// the fake's log.
class PlainShader : public Shader {
 public:
  PlainShader() : Shader(nullptr, 0, 0) {}
  void setCameraConstants(const Camera&, std::uint32_t) override {}
  void setObjectConstants(const SceneNode&, const Camera&, std::uint32_t) override {}
  void applyMaterial(const Material&, std::uint32_t) override {}
  void reservedOperation(void*, void*) override {}
};

class LoggedEntity : public RenderEntity {
 public:
  explicit LoggedEntity(std::string name) : name_(std::move(name)) {}
  void render(const SceneNode*, const Camera&) override { gDrawn.push_back(name_); }

 private:
  std::string name_;
};

class RenderBucketsTest : public testing::RecordingRenderDeviceTest {
 protected:
  // The base makes the device that RenderState is created on, so it runs first. The call log is
  // cleared last, which leaves a test with only the calls made after its setup.
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(RenderState::create(system::RenderDevice::get()->device));
    RenderState::get()->setDefaults();
    buckets_ = RenderBuckets::create();
    ASSERT_NE(buckets_, nullptr);
    own_.reset(shader_.createMaterial());
    substitute_.reset(shader_.createMaterial());
    camera_.lookAt({0, 0, 1, 0}, {0, 1, 0, 0});
    gDrawn.clear();
    fake().clearCalls();
  }
  // Taken down in the reverse of SetUp: the buckets go first, then the state, and the device under
  // both goes last.
  void TearDown() override {
    RenderBuckets::destroy(buckets_);
    RenderState::destroy();
    RecordingRenderDeviceTest::TearDown();
  }

  // Pointers to the node and the item are kept outside the containers. The deques do not move
  // their elements on emplace_back, and the entities sit behind unique_ptr because their vector
  // may reallocate.
  RenderItem* item(const std::string& name) {
    nodes_.emplace_back();
    // Row 3 holds the translation. The items all get the same one, so depth cannot tell them
    // apart.
    nodes_.back().world.m[3][2] = 5;
    entities_.push_back(std::make_unique<LoggedEntity>(name));
    items_.emplace_back(&nodes_.back(), entities_.back().get(), own_.get());
    return &items_.back();
  }
  // Items of the given names in the layer's opaque list.
  void fillOpaque(std::uint32_t layer, const std::vector<std::string>& names) {
    int geometry = 0;
    std::vector<game::MeshDrawEntry> entries;
    // The last field picks the list: 0 goes to the opaque one, while the blended entry in the
    // clearing test carries 1.
    for (const std::string& name : names) entries.push_back({item(name), &geometry, 0});
    buckets_->addMeshItems(layer, entries);
  }

  RenderBuckets* buckets_ = nullptr;
  // Members die in reverse order after TearDown: entities and items before the nodes, and both
  // materials before the shader that created them.
  PlainShader shader_;
  std::unique_ptr<Material> own_, substitute_;
  Camera camera_;
  std::deque<SceneNode> nodes_;
  std::deque<RenderItem> items_;
  std::vector<std::unique_ptr<LoggedEntity>> entities_;
};

TEST_F(RenderBucketsTest, QueuesAreNullUntilMadeAndMadeAsAsked) {
  for (std::uint32_t slot = 0; slot < RenderBuckets::kQueueSlots; ++slot)
    for (std::uint32_t sub = 0; sub < RenderBuckets::kSubIndices; ++sub)
      EXPECT_EQ(buckets_->getQueue(slot, sub), nullptr) << slot << ", " << sub;
  // With no queue at the entry, beginPass returns null, and the reset and the end that follow must
  // pass without effect.
  EXPECT_EQ(buckets_->beginPass(0, 0, RenderBuckets::kOpaquePass, camera_), nullptr);
  buckets_->resetQueue(0, 0);
  buckets_->endPass(0, 0);

  buckets_->createQueues(0, 2, 5000);
  buckets_->createQueues(1, 1, 8192);
  // Only two sub-indices and four slots exist.
  buckets_->createQueues(3, 5, 16);
  // kQueueSlots is one past the last slot, so this call must make nothing.
  buckets_->createQueues(RenderBuckets::kQueueSlots, 2, 16);
  // The request for five sub-indices in slot 3 is cut to two, hence the entries {3, 0} and {3, 1}
  // with 16 items each.
  struct Expected {
    std::uint32_t slot, sub, items;
  } made[] = {{0, 0, 5000}, {0, 1, 5000}, {1, 0, 8192}, {3, 0, 16}, {3, 1, 16}};
  for (const Expected& e : made) {
    RenderQueue* queue = buckets_->getQueue(e.slot, e.sub);
    ASSERT_NE(queue, nullptr) << e.slot << ", " << e.sub;
    EXPECT_STREQ(queue->getName(), "async_renderer");
    EXPECT_EQ(queue->getItemCapacity(), e.items);
    EXPECT_EQ(queue->getPassCapacity(), 8u);
  }
  // Slot 1 was asked for one sub-index only, and slot 2 was never asked for, so both entries stay
  // null.
  EXPECT_EQ(buckets_->getQueue(1, 1), nullptr);
  EXPECT_EQ(buckets_->getQueue(2, 0), nullptr);
  EXPECT_EQ(buckets_->getQueue(RenderBuckets::kQueueSlots, 0), nullptr);

  // Made again, the entry holds a new queue; the old one is not leaked.
  buckets_->createQueues(1, 1, 64);
  // 64 instead of the earlier 8192 shows that the queue was replaced and not kept.
  EXPECT_EQ(buckets_->getQueue(1, 0)->getItemCapacity(), 64u);
}

TEST_F(RenderBucketsTest, ListsAreAddedInTheirOrderWithTheSubstituteWhenGiven) {
  // An entry that finds its list full is dropped, so the room has to be set before the fill.
  ASSERT_TRUE(buckets_->setLayerCapacity(0, 4));
  ASSERT_TRUE(buckets_->setLayerCapacity(2, 4));
  fillOpaque(0, {"c", "a", "b"});
  fillOpaque(2, {"z", "y"});
  buckets_->createQueues(0, 1, 16);
  buckets_->resetQueue(0, 0);
  // Without sort flags the queue draws in the order it was given.
  RenderPass* pass = buckets_->beginPass(0, 0, 0, camera_);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(buckets_->getCurrentPass(), pass);
  buckets_->addList(0, 0, buckets_->getOpaqueList(0), nullptr);
  buckets_->addList(0, 0, buckets_->getOpaqueList(2), substitute_.get());
  // Three items from layer 0 and two from layer 2, gathered in one pass by two addList calls.
  ASSERT_EQ(pass->itemCount, 5u);
  const Material* expected[] = {own_.get(), own_.get(), own_.get(), substitute_.get(), substitute_.get()};
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(pass->items[i].material, expected[i]) << i;
  // The substitute is written to the pass's own entry, so the same list can be added elsewhere
  // with its items' materials intact.
  EXPECT_EQ(own_.get(), buckets_->getOpaqueList(2)->items()[0]->material) << "the list's items keep their own";
  buckets_->endPass(0, 0);
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"c", "a", "b", "z", "y"}));
}

TEST_F(RenderBucketsTest, AnEmptyOrMissingListLeavesThePassUntouched) {
  ASSERT_TRUE(buckets_->setLayerCapacity(1, 4));
  buckets_->createQueues(0, 1, 16);
  RenderPass* pass = buckets_->beginPass(0, 0, RenderBuckets::kOpaquePass, camera_);
  ASSERT_NE(pass, nullptr);
  // The item pointer and the room are saved to show that adding nothing also takes no space from
  // the queue, which the count alone would not tell.
  RenderItem* const before = pass->items;
  const std::uint32_t room = pass->room;
  // Three ways to have nothing to add: a list with room but no items, a list whose layer never got
  // a capacity, and a null list.
  buckets_->addList(0, 0, buckets_->getOpaqueList(1), substitute_.get());
  buckets_->addList(0, 0, buckets_->getBlendedList(6), nullptr);
  buckets_->addList(0, 0, nullptr, nullptr);
  EXPECT_EQ(pass->itemCount, 0u);
  EXPECT_EQ(pass->items, before);
  EXPECT_EQ(pass->room, room);
  buckets_->endPass(0, 0);
  EXPECT_TRUE(gDrawn.empty());
  // The log was last cleared in SetUp, so creating the queue and beginning the pass must be silent
  // too.
  EXPECT_TRUE(fake().calls().empty()) << "an empty pass draws nothing and changes no state";
}

TEST_F(RenderBucketsTest, ClearingKeepsEveryArraySoNewAddsReuseIt) {
  ASSERT_TRUE(buckets_->setLayerCapacity(4, 3));
  fillOpaque(4, {"a", "b"});
  int geometry = 0;
  const game::MeshDrawEntry blended[] = {{item("x"), &geometry, 1}};
  buckets_->addMeshItems(4, blended);
  // The reference is held across clearing and growing: the list object stays in place and only its
  // array may change.
  RenderItemList& opaque = *buckets_->getOpaqueList(4);
  RenderItem** array = opaque.items();
  ASSERT_NE(array, nullptr);

  buckets_->clearLists();
  for (std::uint32_t layer = 0; layer < RenderBuckets::kLayerCount; ++layer) {
    EXPECT_EQ(buckets_->getOpaqueList(layer)->count(), 0u) << layer;
    EXPECT_EQ(buckets_->getBlendedList(layer)->count(), 0u) << layer;
  }
  fillOpaque(4, {"c", "d", "e", "f"});
  EXPECT_EQ(opaque.items(), array);
  EXPECT_EQ(opaque.capacity(), 3u);
  ASSERT_EQ(opaque.count(), 3u) << "the fourth found the list full";
  // Items are numbered in order of creation: a, b and x took 0 to 2, so c is items_[3].
  EXPECT_EQ(opaque[0], &items_[3]);

  // A larger room keeps what is listed; a smaller one shrinks nothing.
  ASSERT_TRUE(buckets_->setLayerCapacity(4, 6));
  EXPECT_EQ(opaque.capacity(), 6u);
  EXPECT_EQ(buckets_->getBlendedList(4)->capacity(), 6u);
  ASSERT_EQ(opaque.count(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(opaque[i], &items_[3 + i]) << i;
  RenderItem** grown = opaque.items();
  // The request for 2 is below both the capacity of 6 and the three items listed; it still reports
  // success.
  ASSERT_TRUE(buckets_->setLayerCapacity(4, 2));
  EXPECT_EQ(opaque.capacity(), 6u);
  EXPECT_EQ(opaque.items(), grown);
}

TEST_F(RenderBucketsTest, LayersPastTheSeventhAreRefused) {
  // kLayerCount is the first index out of range, and the largest value would show an index check
  // that overflows or treats it as -1.
  for (std::uint32_t layer : {RenderBuckets::kLayerCount, 8u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(buckets_->setLayerCapacity(layer, 4)) << layer;
    EXPECT_EQ(buckets_->getOpaqueList(layer), nullptr) << layer;
    EXPECT_EQ(buckets_->getBlendedList(layer), nullptr) << layer;
  }
  EXPECT_NE(buckets_->getBlendedList(RenderBuckets::kLayerCount - 1), nullptr);
}

TEST_F(RenderBucketsTest, ANinthPassIsNullAndAddingToItAddsNothing) {
  ASSERT_TRUE(buckets_->setLayerCapacity(0, 2));
  fillOpaque(0, {"a", "b"});
  buckets_->createQueues(1, 2, 16);
  buckets_->resetQueue(1, 1);
  RenderPass* eighth = nullptr;
  // No pass is ended in between: each beginPass takes another of the queue's eight, and the last
  // one is kept for the check below.
  for (std::uint32_t i = 0; i < RenderBuckets::kPassesPerQueue; ++i) {
    eighth = buckets_->beginPass(1, 1, RenderBuckets::kBlendedPass, camera_);
    ASSERT_NE(eighth, nullptr) << i;
  }
  EXPECT_EQ(buckets_->beginPass(1, 1, RenderBuckets::kBlendedPass, camera_), nullptr);
  // The failed begin also clears the current pass. Were the eighth still current, the addList
  // below would put its items there.
  EXPECT_EQ(buckets_->getCurrentPass(), nullptr);
  buckets_->addList(1, 1, buckets_->getOpaqueList(0), nullptr);
  buckets_->endPass(1, 1);
  EXPECT_EQ(eighth->itemCount, 0u);
  EXPECT_EQ(buckets_->getQueue(1, 1)->getItemsUsed(), 0u);
  EXPECT_TRUE(gDrawn.empty());

  // A new frame gives the passes back.
  buckets_->resetQueue(1, 1);
  EXPECT_NE(buckets_->beginPass(1, 1, RenderBuckets::kBlendedPass, camera_), nullptr);
}

TEST_F(RenderBucketsTest, AnEndedPassTakesNoMoreItemsAndIsNotDrawnTwice) {
  ASSERT_TRUE(buckets_->setLayerCapacity(0, 2));
  fillOpaque(0, {"a", "b"});
  buckets_->createQueues(0, 1, 16);
  // A newly created queue accepts a pass without a resetQueue first.
  buckets_->beginPass(0, 0, 0, camera_);
  buckets_->addList(0, 0, buckets_->getOpaqueList(0), nullptr);
  buckets_->endPass(0, 0);
  EXPECT_EQ(buckets_->getCurrentPass(), nullptr);
  // endPass left no current pass, so this add has no target and the second endPass has nothing to
  // draw; the queue's use stays at two items.
  buckets_->addList(0, 0, buckets_->getOpaqueList(0), nullptr);
  buckets_->endPass(0, 0);
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(buckets_->getQueue(0, 0)->getItemsUsed(), 2u);
}

// Every sampler is set once with its word, then again with the same word:
// only those the cache was told to send again reach the device.
int samplerResends(platform::gpu::RecordingDevice& fake, const char* type, std::vector<std::string>* lines) {
  // setSampler skips a word that the cache already holds, so the calls logged here are first sends
  // or forced resends.
  RenderState& state = *RenderState::get();
  fake.clearCalls();
  for (std::uint32_t s = 0; s < RenderState::kPixelSamplers; ++s) state.setSampler(s, RenderState::kDefaultSampler);
  for (std::uint32_t s = 0; s < RenderState::kVertexSamplers; ++s)
    state.setVertexSampler(s, RenderState::kDefaultSampler);
  int count = 0;
  for (const std::string& call : fake.calls()) {
    if (call.find(type) == std::string::npos) continue;
    ++count;
    // Lines are appended and never cleared here; a caller that looks at front() must empty the
    // vector first.
    lines->push_back(call);
  }
  return count;
}

TEST_F(RenderBucketsTest, LodBiasAndAnisotropyReachTheCacheAndResendEverySampler) {
  std::vector<std::string> lines;
  // This first round brings the cache and the device into agreement, and its lines are thrown
  // away. Only then does the next round's zero mean something.
  samplerResends(fake(), "MIPMAPLODBIAS", &lines);
  lines.clear();
  ASSERT_EQ(samplerResends(fake(), "MIPMAPLODBIAS", &lines), 0) << "nothing to send again yet";

  buckets_->setMipLodBias(1, 0.5f);
  // One line for each pixel and vertex sampler together. The sampler word is unchanged, so the
  // resend can come only from the new bias.
  EXPECT_EQ(samplerResends(fake(), "MIPMAPLODBIAS", &lines), 20);
  EXPECT_EQ(lines.front(), "setSamplerState(0, MIPMAPLODBIAS, 0.5)");
  EXPECT_EQ(samplerResends(fake(), "MIPMAPLODBIAS", &lines), 0);

  lines.clear();
  buckets_->setMaxAnisotropy(1, true, 8);
  EXPECT_EQ(samplerResends(fake(), "MAXANISOTROPY", &lines), 20);
  EXPECT_EQ(lines.front(), "setSamplerState(0, MAXANISOTROPY, 8)");
  EXPECT_EQ(fake().samplerState(15, platform::gpu::SAMP_MAXANISOTROPY), 8u);
}

TEST_F(RenderBucketsTest, GlobalConstantsFillNineRegistersOfBothStages) {
  // Ten registers of four floats are filled with -1, one more than the block covers, so a write
  // past its end would show.
  std::vector<float> sentinel(4 * (RenderBuckets::kGlobalRegisters + 1), -1.0f);
  ASSERT_EQ(fake().setVertexShaderConstantF(0, sentinel.data(), RenderBuckets::kGlobalRegisters + 1),
            platform::gpu::OK);
  ASSERT_EQ(fake().setPixelShaderConstantF(0, sentinel.data(), RenderBuckets::kGlobalRegisters + 1), platform::gpu::OK);
  math::Vector4 block[RenderBuckets::kGlobalRegisters];
  // Each lane gets its own value, register 3 for example 3, 3.25, 3.5 and 3.75, so a shifted or
  // swapped copy cannot match.
  for (std::uint32_t r = 0; r < RenderBuckets::kGlobalRegisters; ++r)
    block[r] = {float(r), float(r) + 0.25f, float(r) + 0.5f, float(r) + 0.75f};
  // No queue exists in this test, so the constants must reach the device without one at this slot
  // and sub-index.
  buckets_->setGlobalConstants(2, 1, block);
  for (const float* file : {fake().vertexConstantsF(), fake().pixelConstantsF()}) {
    for (std::uint32_t r = 0; r < RenderBuckets::kGlobalRegisters; ++r) {
      EXPECT_EQ(file[4 * r], block[r].x) << r;
      EXPECT_EQ(file[4 * r + 3], block[r].w) << r;
    }
    // Index 4 * 9 = 36 is the first lane of register 9, which must still hold the sentinel.
    EXPECT_EQ(file[4 * RenderBuckets::kGlobalRegisters], -1.0f) << "register 9 is not the block's";
  }
}

TEST_F(RenderBucketsTest, DestroyWithSomeQueuesMissingFreesEverything) {
  // Leaves gaps on purpose: both sub-indices in slot 0, one in slot 3, none in slots 1 and 2.
  buckets_->createQueues(0, 2, 32);
  buckets_->createQueues(3, 1, 32);
  for (std::uint32_t layer : {0u, 5u, 6u}) ASSERT_TRUE(buckets_->setLayerCapacity(layer, 8));
  fillOpaque(5, {"a"});
  // The pass is left open, so destroy has to forget the current pass along with its queue.
  buckets_->beginPass(3, 0, RenderBuckets::kOpaquePass, camera_);

  // This form empties the object without deleting it, so the getters below may still be called.
  buckets_->destroy();
  EXPECT_EQ(buckets_->getCurrentPass(), nullptr);
  for (std::uint32_t slot = 0; slot < RenderBuckets::kQueueSlots; ++slot)
    for (std::uint32_t sub = 0; sub < RenderBuckets::kSubIndices; ++sub)
      EXPECT_EQ(buckets_->getQueue(slot, sub), nullptr);
  for (std::uint32_t layer = 0; layer < RenderBuckets::kLayerCount; ++layer) {
    EXPECT_EQ(buckets_->getOpaqueList(layer)->items(), nullptr);
    EXPECT_EQ(buckets_->getOpaqueList(layer)->capacity(), 0u);
  }
  // Twice is harmless: the deleting form in TearDown runs it again.
  buckets_->destroy();
  buckets_->addList(0, 0, buckets_->getOpaqueList(5), nullptr);
  buckets_->endPass(0, 0);
  EXPECT_TRUE(gDrawn.empty());
}

}  // namespace
}  // namespace gfx
