#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "datamng/tests/datamng_fixture.h"
#include "core/mem/allocation.h"
#include "core/tests/log_capture.h"
#include "datacompile/image/create_context.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"
#include "datacompile/writer/image_buffer.h"
#include "gfx/device/device_wrappers.h"
#include "gfx/material/material.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/render_item.h"
#include "gfx/shader/shader.h"
#include "gfx/tests/recording_render_device.h"
#include "tools/image_writer/image_writer.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;

// Each operation of a pass leaves its own register write on the fake:
// camera constants at vertex register 0, object constants at 4, the material
// at pixel register (tag of the shader).
class LoggingShader : public Shader {
 public:
  explicit LoggingShader(std::uint32_t tag) : Shader(nullptr, 0, 0), tag_(tag) {}

  void setCameraConstants(const Camera&, std::uint32_t pass) override { put(0, pass); }
  void setObjectConstants(const SceneNode&, const Camera&, std::uint32_t pass) override { put(4, pass); }
  void applyMaterial(const Material&, std::uint32_t pass) override {
    const float values[4] = {float(tag_), float(pass), 0, 0};
    win32::setPixelShaderConstantsF(tag_, values, 1);
  }
  void reservedOperation(void*, void*) override {}

 private:
  void put(std::uint32_t reg, std::uint32_t pass) {
    const float values[4] = {float(tag_), float(pass), 0, 0};
    win32::setVertexShaderConstantsF(reg, values, 1);
  }
  std::uint32_t tag_;
};

// Draws one triangle list of `tag` triangles; instances come from the pool
// and are counted.
class DrawingEntity : public RenderEntity {
 public:
  DrawingEntity(std::uint32_t tag, std::int32_t kind) : tag_(tag), kind_(kind) {}

  void render(const SceneNode* node, const Camera&) override {
    drawnAt = node;
    system::RenderDevice::currentDevice()->drawPrimitive(gpu::PT_TRIANGLELIST, 0, tag_);
  }
  std::int32_t getKind() const override { return kind_; }
  RenderEntity* createInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) override {
    auto* made = new (MEM_NEW_IN(pool)) DrawingEntity(tag_ + 10, kind_);
    ++instances;
    context->registerInstance(this, made);
    return made;
  }
  void destroyInstance(const mem::PoolRef& pool, datacompile::CreateContext*) override {
    --instances;
    mem::deleteFromPool(this, pool, mem::ownCodeAddress());
  }

  static inline int instances = 0;
  const SceneNode* drawnAt = nullptr;

 private:
  std::uint32_t tag_;
  std::int32_t kind_;
};

class RenderItemTest : public testing::RecordingRenderDeviceTest {
 protected:
  std::vector<std::string> drawCalls() {
    std::vector<std::string> out;
    for (const std::string& c : fake().calls())
      if (c.rfind("set", 0) == 0 || c.rfind("draw", 0) == 0) out.push_back(c.substr(0, c.find(',')));
    return out;
  }

  Camera camera;
  LoggingShader shader{1};
  LoggingShader substituteShader{2};
  Material material{&shader};
  Material substitute{&substituteShader};
  DrawingEntity entity{1, 0};
  SceneNode node;
};

TEST(RenderItemLayout, SixWordsAndTheRecordsOfThe32BitData) {
  static_assert(std::is_trivially_copyable_v<RenderItem>);
  EXPECT_EQ(sizeof(RenderItem), 4 * sizeof(void*) + 8);
  EXPECT_EQ(sizeof(RenderItem), sizeof(RenderItemData));
  EXPECT_EQ(offsetof(RenderItem, bounds), offsetof(RenderItemData, bounds));
  EXPECT_EQ(offsetof(RenderItem, filterFlags), offsetof(RenderItemData, filterFlags));
  struct Expected {
    const char* name;
    std::uint64_t size;
    std::uint64_t size32;
  };
  const Expected records[] = {
      {"gfx::RenderItemData", datacompile::layoutOf<RenderItemData>(datacompile::layout32()).size, 24},
      {"gfx::RenderEntity", datacompile::layoutOf<RenderEntity>(datacompile::layout32()).size, 4},
      {"gfx::SceneNode", datacompile::layoutOf<SceneNode>(datacompile::layout32()).size, 160},
  };
  for (const Expected& r : records) EXPECT_EQ(r.size, r.size32) << r.name;
  EXPECT_NE(datacompile::recordOf<RenderItemData>(), nullptr);
  EXPECT_NE(datacompile::recordOf<RenderEntity>(), nullptr);
  EXPECT_NE(datacompile::recordOf<SceneNode>(), nullptr);
  EXPECT_STREQ(RenderEntity().getTypeName(), "gfx::RenderEntity");
}

TEST_F(RenderItemTest, CameraObjectMaterialThenTheEntity) {
  RenderItem item(&node, &entity, &material);
  item.render(camera);
  EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShaderConstantF(0", "setVertexShaderConstantF(4",
                                                   "setPixelShaderConstantF(1", "drawPrimitive(4"}));
  EXPECT_EQ(entity.drawnAt, &node);
}

TEST_F(RenderItemTest, WithoutMaterialOnlyTheEntityDraws) {
  RenderItem item(&node, &entity, nullptr);
  item.render(camera);
  EXPECT_EQ(drawCalls(), (std::vector<std::string>{"drawPrimitive(4"}));
}

TEST_F(RenderItemTest, ASubstituteTakesTheMaterialsPlaceAndNoneLeavesOnlyTheEntity) {
  RenderItem item(&node, &entity, &material);
  item.renderWithMaterial(camera, &substitute);
  EXPECT_EQ(drawCalls(), (std::vector<std::string>{"setVertexShaderConstantF(0", "setVertexShaderConstantF(4",
                                                   "setPixelShaderConstantF(2", "drawPrimitive(4"}));
  fake().clearCalls();
  item.renderWithMaterial(camera, nullptr);
  EXPECT_EQ(drawCalls(), (std::vector<std::string>{"drawPrimitive(4"})) << "the item's own material is not used";
}

TEST_F(RenderItemTest, CreateGivesAnItemWithoutBoundsOrKey) {
  RenderItem* item = RenderItem::create(&material, &node, &entity);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->material, &material);
  EXPECT_EQ(item->entity, &entity);
  EXPECT_EQ(item->node, &node);
  EXPECT_EQ(item->bounds, nullptr);
  EXPECT_EQ(item->stateKey, 0u);
  delete item;
}

// A loaded item's parts, and what initFromData makes of them.
class RenderItemDataTest : public RenderItemTest {
 protected:
  RenderItemData dataWith(RenderEntity* e) { return RenderItemData{&material, e, &node, &box, 7, 0x123456}; }

  datamngtest::CountingPool* pool = new datamngtest::CountingPool;
  mem::PoolRef poolRef{pool};
  math::AABB box{{-1, -1, -1, 0}, {1, 1, 1, 0}};
  math::AABB worldBox{{-5, -5, -5, 0}, {5, 5, 5, 0}};
  DrawingEntity skinned{2, RenderEntity::kSkinnedKind};
};

TEST_F(RenderItemDataTest, PartsTheContextHoldsAreUsedAndTheRestCopied) {
  struct Case {
    const char* what;
    bool entityKnown;
    bool skinned;
  };
  const Case cases[] = {
      {"a fresh entity", false, false},
      {"an entity already in the context", true, false},
      {"a skinned entity", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawingEntity known{3, 0};
    RenderEntity* loaded = c.skinned ? static_cast<RenderEntity*>(&skinned) : &entity;
    const RenderItemData data = dataWith(loaded);
    datacompile::CreateContext context(poolRef);
    if (c.entityKnown) {
      ASSERT_TRUE(context.registerInstance(loaded, &known));
    }
    ASSERT_TRUE(context.registerInstance(&box, &worldBox));
    RenderItem item;
    ASSERT_TRUE(context.registerInstance(&data, &item));
    item.initFromData(data, &context);

    ASSERT_NE(item.material, nullptr);
    EXPECT_NE(item.material, &material) << "a copy";
    EXPECT_EQ(item.material->getShader(), &shader);
    ASSERT_NE(item.node, nullptr);
    EXPECT_NE(item.node, &node);
    EXPECT_EQ(context.findInstance(&node), item.node);
    if (c.entityKnown) EXPECT_EQ(item.entity, &known);
    else EXPECT_EQ(context.findInstance(loaded), item.entity);
    EXPECT_EQ(item.bounds, c.skinned ? &worldBox : &box);
    EXPECT_EQ(item.stateKey, 7u);
    EXPECT_EQ(item.filterFlags, 0x123456u);

    // The known entity belongs to someone else, as the table tells the release.
    if (c.entityKnown) {
      ASSERT_TRUE(context.registerInstance(&known, &known));
    }
    item.releaseData(&context);
    EXPECT_EQ(item.material, nullptr);
    EXPECT_EQ(item.entity, nullptr);
    EXPECT_EQ(item.node, nullptr);
    EXPECT_EQ(pool->live, 0) << "material, entity and node went back to the pool";
    EXPECT_EQ(DrawingEntity::instances, 0);
  }
}

TEST_F(RenderItemDataTest, NullPartsStayNullAndKnownPartsSurviveTheRelease) {
  const RenderItemData empty{nullptr, nullptr, nullptr, nullptr, 0, 0};
  datacompile::CreateContext context(poolRef);
  RenderItem item(&node, &entity, &material);
  item.initFromData(empty, &context);
  EXPECT_EQ(item.material, nullptr);
  EXPECT_EQ(item.entity, nullptr);
  EXPECT_EQ(item.node, nullptr);
  EXPECT_EQ(item.bounds, nullptr);

  const RenderItemData data = dataWith(&entity);
  item.initFromData(data, &context);
  ASSERT_NE(item.entity, nullptr);
  Material* copy = item.material;
  SceneNode* nodeCopy = item.node;
  RenderEntity* entityCopy = item.entity;
  // Shared with another item: the table says so.
  ASSERT_TRUE(context.registerInstance(copy, copy));
  ASSERT_TRUE(context.registerInstance(nodeCopy, nodeCopy));
  ASSERT_TRUE(context.registerInstance(entityCopy, entityCopy));
  item.releaseData(&context);
  EXPECT_EQ(pool->live, 3);
  Material::destroy(copy, &context);
  SceneNode::destroyTree(nodeCopy, poolRef, &context);
  entityCopy->destroyInstance(poolRef, &context);
  EXPECT_EQ(pool->live, 0);
}

// An item written into an image with its node tree and box, relocated, then made run-time.
TEST_F(RenderItemDataTest, ALoadedItemGetsItsNodeTreeCopiedAndKeepsItsBoundsInTheImage) {
  SceneNode child;
  child.setLocalMatrixNoInvalidate({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}}});
  child.attachTo(&node, false);
  const RenderItemData data{nullptr, nullptr, &node, &box, 9, 1};
  datacompile::ImageWriter writer;
  datacompile::ImageBuffer image;
  writer.add(&data);
  ASSERT_TRUE(writer.write(image));
  datacompile::ImageRelocator relocator;
  ASSERT_TRUE(relocator.relocate(image.data(), image.size()));
  auto* loaded = relocator.objectAt<RenderItemData>(static_cast<std::uint64_t>(writer.offsetOf(&data)));
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->node, nullptr);
  ASSERT_NE(loaded->node->firstChild, nullptr);
  EXPECT_EQ(loaded->node->firstChild->parent, loaded->node);
  ASSERT_NE(loaded->bounds, nullptr);
  EXPECT_EQ(loaded->bounds->max.y, 1.0f);

  datacompile::CreateContext context(poolRef);
  RenderItem item;
  item.initFromData(*loaded, &context);
  ASSERT_NE(item.node, nullptr);
  ASSERT_NE(item.node->firstChild, nullptr);
  EXPECT_EQ(item.node->firstChild->local.m[3][2], 5.0f);
  EXPECT_EQ(item.bounds, loaded->bounds) << "not skinned: the data box itself";
  EXPECT_EQ(item.stateKey, 9u);
  item.releaseData(&context);
  EXPECT_EQ(pool->live, 0);

  datacompile::ImageRelocator undo;
  EXPECT_TRUE(undo.unrelocate(image.data(), image.size()));
}

// A bent reference in an item's image is refused before anything follows it.
TEST_F(RenderItemDataTest, AnImageWithABentReferenceIsRefused) {
  SceneNode child;
  child.attachTo(&node, false);
  const RenderItemData data{nullptr, nullptr, &node, &box, 0, 0};
  struct Case {
    const char* what;
    std::size_t field;  // in the object below
    bool inNode;
    bool atEnd;  // else at the item itself
  };
  const Case cases[] = {
      {"the node past the end", offsetof(RenderItemData, node), false, true},
      {"the node at the item", offsetof(RenderItemData, node), false, false},
      {"a child link at the item", offsetof(SceneNode, firstChild), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    datacompile::ImageWriter writer;
    datacompile::ImageBuffer image;
    writer.add(&data);
    ASSERT_TRUE(writer.write(image));
    const std::int64_t item = writer.offsetOf(&data);
    const std::int64_t field = (c.inNode ? writer.offsetOf(&node) : item) + static_cast<std::int64_t>(c.field);
    const std::int64_t target = c.atEnd ? static_cast<std::int64_t>(image.size()) + 64 : item;
    const std::int64_t reference = target - field;
    std::memcpy(image.data() + field, &reference, sizeof reference);
    testing_output::LogCapture reports;
    datacompile::ImageRelocator relocator;
    EXPECT_FALSE(relocator.relocate(image.data(), image.size()));
    EXPECT_NE(reports.text().find("refused"), std::string::npos);
  }
}

}  // namespace
}  // namespace gfx
