/*
 * Checks that an instance made from a level mesh description is a consistent copy and that
 * destroying it releases the right objects. A CraneMesh builder produces the description,
 * SceneInstance::create() copies it, and the tests then follow the copied nodes through the tree,
 * the name index, the item lists and the bindings. Where a create context is passed, instances
 * made through it share one set of copies, and the context's lifetime then decides what a destroy
 * may free.
 */
#include "game/environment/scene_instance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mem/allocation.h"
#include "datacompile/image/create_context.h"
#include "game/tests/mesh_fixture.h"

namespace gfx {
namespace {

using gametest::CraneMesh;

// Keeps the order the iterator gives, so callers can check the order of equal names as well as
// their number.
std::vector<SceneNode*> all(const NodeNameIndex& index, const char* name) {
  std::vector<SceneNode*> out;
  for (NodeNameIterator it = index.findAll(name); !it.end; it.next()) out.push_back(it.get());
  return out;
}

TEST(SceneInstanceTest, SharedDataGetsOneRunTimeCopyEach) {
  CraneMesh crane;
  game::LevelMesh* description = crane.builder->finish();
  SceneInstance* instance = SceneInstance::create(description, mem::getSystemDefaultPool(), nullptr);
  ASSERT_NE(instance, nullptr);
  EXPECT_STREQ(instance->name, "crane");
  // The tree, three levels deep, is a copy.
  ASSERT_NE(instance->root, nullptr);
  // Being a different node from the builder's root is what proves a copy was made.
  EXPECT_NE(instance->root, crane.root);
  SceneNode* arm = instance->root->firstChild;
  ASSERT_NE(arm, nullptr);
  SceneNode* hook = arm->firstChild;
  ASSERT_NE(hook, nullptr);
  // Row 3 of the matrix holds the translation, so this is the hook's z offset carried over from
  // the description.
  EXPECT_EQ(hook->local.m[3][2], 8.0f);
  // The index and the item lists lead to the same copies.
  ASSERT_NE(instance->index, nullptr);
  EXPECT_EQ(instance->index->findFirst("hook"), hook);
  EXPECT_EQ(instance->index->findFirst("arm"), arm);
  RenderItem* shared = instance->layers[0].nodes[0].item;
  ASSERT_NE(shared, nullptr);
  // Layers 0 and 3 refer to one item in the description, and the copy must keep that sharing
  // instead of making two items.
  EXPECT_EQ(instance->layers[3].nodes[0].item, shared);
  EXPECT_EQ(shared->node, arm);
  // The owner of a list entry need not be the node of its item: here the entry belongs to the hook
  // while the shared item hangs on the arm.
  EXPECT_EQ(instance->layers[3].nodes[0].owner, hook);
  EXPECT_EQ(instance->layers[3].nodes[0].flags, 1u);
  EXPECT_EQ(instance->extra.items[0], instance->layers[0].nodes[1].item);
  EXPECT_EQ(instance->layers[0].nodes[1].item->node, instance->root);
  // The bindings name the copies; the constraint lists start empty.
  ASSERT_NE(instance->nodes, nullptr);
  // Each binding must point at the node the index finds under the same name, which ties the two
  // lookups to one set of copies.
  for (std::uint32_t i = 0; i < instance->nodes->count; ++i)
    EXPECT_EQ(instance->nodes->entries[i].node, instance->index->findFirst(instance->nodes->entries[i].name));
  EXPECT_EQ(instance->aimConstraints.count(), 0u);
  SceneInstance::destroy(instance, mem::getSystemDefaultPool(), nullptr);
}

TEST(SceneInstanceTest, FindAllOnTheCopyGivesSharedNamesInEntryOrder) {
  CraneMesh crane;
  // The x offsets 1, 2 and 3 tell the three equally named nodes apart, so the loop below can check
  // their order.
  crane.builder->addNode("lamp", gametest::at(1, 0, 0));
  crane.builder->addNode("lamp", gametest::at(2, 0, 0));
  crane.builder->addNode("lamp", gametest::at(3, 0, 0));
  SceneInstance* instance = SceneInstance::create(crane.builder->finish(), mem::getSystemDefaultPool(), nullptr);
  ASSERT_NE(instance, nullptr);
  std::vector<SceneNode*> lamps = all(*instance->index, "lamp");
  ASSERT_EQ(lamps.size(), 3u);
  for (std::size_t i = 0; i < lamps.size(); ++i) EXPECT_EQ(lamps[i]->local.m[3][0], static_cast<float>(i + 1));
  // Name lookup is case sensitive.
  EXPECT_TRUE(all(*instance->index, "Lamp").empty());
  // A 128-character name that no node has gives an iterator already at its end. The temporary
  // string lives until the end of this statement, so the iterator must not be kept beyond it.
  EXPECT_EQ(instance->index->findAllByCopy(std::string(128, 'x').c_str()).end, true);
  SceneInstance::destroy(instance, mem::getSystemDefaultPool(), nullptr);
}

TEST(SceneInstanceTest, DestroyingOneInstanceOfASharedContextLeavesTheOthersObjects) {
  CraneMesh crane;
  game::LevelMesh* description = crane.builder->finish();
  SceneInstance *first, *second;
  {
    // The context is gone at the end of this block, before the second instance is destroyed.
    datacompile::CreateContext context(mem::getSystemDefaultPool());
    first = SceneInstance::create(description, context.pool(), &context);
    second = SceneInstance::create(description, context.pool(), &context);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // One context, one copy of each data object.
    EXPECT_EQ(second->root, first->root);
    EXPECT_EQ(second->layers[0].nodes[0].item, first->layers[0].nodes[0].item);
    // Destroying with the context must leave the shared copies alone, because the second instance
    // still points at the same root and items.
    SceneInstance::destroy(first, context.pool(), &context);
    // What the context hands to the second instance is still there (the
    // sanitizers see any use of freed memory).
    SceneNode* hook = second->index->findFirst("hook");
    ASSERT_NE(hook, nullptr);
    // Writing to a node and updating the tree touches the shared memory, so an early free would be
    // noticed here.
    hook->setLocalMatrix(gametest::at(0, 1, 2));
    second->root->updateWorldMatrix();
    EXPECT_EQ(second->layers[3].nodes[0].owner, hook);
    EXPECT_EQ(second->layers[3].nodes[0].item->node, second->index->findFirst("arm"));
  }
  // Without the context the second instance takes everything with it.
  SceneInstance::destroy(second, mem::getSystemDefaultPool(), nullptr);
}

TEST(SceneInstanceTest, ConstraintsLeftInTheListsAreDestroyed) {
  CraneMesh crane;
  SceneInstance* instance = SceneInstance::create(crane.builder->finish(), mem::getSystemDefaultPool(), nullptr);
  ASSERT_NE(instance, nullptr);
  SceneNode* hook = instance->index->findFirst("hook");
  SceneNode* arm = instance->index->findFirst("arm");
  instance->root->forceUpdateSubtree();
  ASSERT_NE(instance->pointConstraints.emplaceBack(arm, hook), nullptr);
  ASSERT_NE(instance->aimConstraints.emplaceBack(hook, arm), nullptr);
  ASSERT_NE(instance->stretchConstraints.emplaceBack(hook, instance->root), nullptr);
  // Only the point constraint is applied; the other two reach the destroy without having run.
  instance->pointConstraints.head()->value.apply();
  // The leak checker of the sanitizer run holds the destroy to its word.
  SceneInstance::destroy(instance, mem::getSystemDefaultPool(), nullptr);
}

}  // namespace
}  // namespace gfx
