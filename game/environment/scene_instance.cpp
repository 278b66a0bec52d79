/*
 * Makes and destroys the run-time copy of a loaded mesh description. Creation allocates the arrays
 * first, then copies the node tree, the layer entries with their items, the name index, the extra
 * items and the sequence binding. The creation context joins these steps: a copy is looked up
 * there before it is made, so data reached by two routes yields one copy. Destruction uses the
 * same table to leave alone what others hold or what is already gone. Clips, the node mapping and
 * the index entries are borrowed, so the description must outlive the instance.
 */
#include "game/environment/scene_instance.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <optional>

#include "core/mem/allocation.h"
#include "core/mem/code_address.h"
#include "datacompile/image/create_context.h"
#include "datacompile/image/create_context_lookup.h"

namespace gfx {

namespace {

// A shared kind's description is drawn in place of an instance: same offsets.
using DataLayout = game::LevelMesh;
using InstanceLayout = game::MeshLayout<game::MeshInstanceForm>;
// A member added to only one of the two forms would shift those after it; these checks turn that
// into a build failure.
static_assert(sizeof(DataLayout) == sizeof(InstanceLayout));
static_assert(offsetof(DataLayout, root) == offsetof(InstanceLayout, root));
static_assert(offsetof(DataLayout, index) == offsetof(InstanceLayout, index));
static_assert(offsetof(DataLayout, layers) == offsetof(InstanceLayout, layers));
static_assert(offsetof(DataLayout, pointConstraints) == offsetof(InstanceLayout, pointConstraints));
static_assert(offsetof(DataLayout, stretchConstraints) == offsetof(InstanceLayout, stretchConstraints));
static_assert(offsetof(DataLayout, extra) == offsetof(InstanceLayout, extra));
static_assert(offsetof(DataLayout, nodes) == offsetof(InstanceLayout, nodes));
static_assert(sizeof(game::RenderNode) == sizeof(SceneInstance::ItemEntry));
static_assert(offsetof(game::RenderNode, item) == offsetof(SceneInstance::ItemEntry, item));
static_assert(offsetof(game::RenderNode, owner) == offsetof(SceneInstance::ItemEntry, owner));
static_assert(offsetof(game::RenderNode, state) == offsetof(SceneInstance::ItemEntry, state));

using DataEntry = game::RenderNode;
using Entry = SceneInstance::ItemEntry;

constexpr std::size_t kArrayAlignment = 16;
constexpr std::int32_t kNotLookedUp = -2;

template <typename T>
T* allocateArray(std::uint32_t count) {
  // Null means either no elements or a failed allocation, so a caller that must tell them apart
  // looks at the count too. The elements are not constructed here; callers fill them.
  if (count == 0) return nullptr;
  void* block = mem::allocateArray(mem::arrayBytes(count, sizeof(T)), mem::kPool, mem::ownCodeAddress(),
                                   mem::getSystemDefaultPool(), kArrayAlignment);
  return static_cast<T*>(block);
}

void freeArray(void* block) {
  if (!block) return;
  mem::DeleteCaptureScope scope;
  ::operator delete[](block);
  scope.releaseTo(mem::ownCodeAddress(), mem::getSystemDefaultPool());
}

// A node the tree did not reach (an item's or the index's own) goes on its own.
void destroyNode(SceneNode* node, datacompile::CreateContext& c) {
  if (node && !datacompile::knowsInstance(c, node)) SceneNode::destroyTree(node, c.pool(), &c);
}

// The context goes along to createTree, so an owner or index value inside the tree already copied
// comes back as that copy, and one outside it gets a tree of its own.
SceneNode* nodeCopy(SceneNode* data, datacompile::CreateContext& c) {
  if (!data) return nullptr;
  if (auto* known = static_cast<SceneNode*>(c.findInstance(data))) return known;
  return SceneNode::createTree(data, c.pool(), &c);
}

RenderItem* itemCopy(const RenderItemData* data, datacompile::CreateContext& c) {
  if (!data) return nullptr;
  if (auto* known = static_cast<RenderItem*>(c.findInstance(data))) return known;
  auto* item = new (MEM_NEW_IN(c.pool())) RenderItem();
  if (!item) return nullptr;
  // Registered before it is filled, so any later lookup of the same data gives this copy.
  c.registerInstance(data, item);
  item->initFromData(*data, &c);
  return item;
}

NodeNameIndex* indexCopy(const tools::Finder* data, datacompile::CreateContext& c) {
  if (!data) return nullptr;
  if (auto* known = static_cast<NodeNameIndex*>(c.findInstance(data))) return known;
  auto* index = new (MEM_NEW_IN(c.pool())) NodeNameIndex();
  if (!index) return nullptr;
  c.registerInstance(data, index);
  // The entries and their names stay the description's; the values are the copies.
  index->entryCount = data->entryCount;
  index->entries = data->entries;
  index->values = allocateArray<SceneNode*>(data->valueCount);
  // A null array is normal when there are no values. Otherwise the allocation failed, and the
  // entries are dropped too, so that no name leads to a value that is not there.
  if (index->values || data->valueCount == 0) {
    index->valueCount = data->valueCount;
    for (std::uint32_t i = 0; i < data->valueCount; ++i) index->values[i] = nodeCopy(data->values[i], c);
  } else {
    index->entryCount = 0;
    index->entries = nullptr;
  }
  return index;
}

// Destroys an object unless the context hands it to others; once destroyed it
// counts as its own copy, so a second reference leaves it alone.
bool claim(const void* object, datacompile::CreateContext& c) {
  // Null answers false as well, so after true the caller may use the object.
  if (!object || datacompile::knowsInstance(c, object)) return false;
  c.registerInstance(object, const_cast<void*>(object));
  return true;
}

void destroyItem(RenderItem* item, datacompile::CreateContext& c) {
  if (!claim(item, c)) return;
  // Read before the item releases its data, because both pointers are needed as keys afterwards.
  Material* material = item->material;
  RenderEntity* entity = item->entity;
  item->releaseData(&c);
  // Two items may share a material or entity copy: it is gone after the first.
  if (material) c.registerInstance(material, material);
  if (entity) c.registerInstance(entity, entity);
  mem::deleteFromPool(item, c.pool(), mem::ownCodeAddress());
}

// The fallback belongs to the caller because a reference is returned; a local one would be gone
// before the context is built from it.
const mem::PoolRef& poolOrDefault(const mem::PoolRef& pool, mem::PoolRef& fallback) {
  if (pool) return pool;
  fallback = mem::getSystemDefaultPool();
  return fallback;
}

}  // namespace

// Empties the slots so that a layer or list whose array is never allocated reads as having count
// 0.
SceneInstance::SceneInstance() {
  std::memset(name, 0, sizeof name);
  root = nullptr;
  index = nullptr;
  for (auto& layer : layers) layer = {0, nullptr};
  extra = {0, nullptr};
  clips = nullptr;
  nodeMapping = nullptr;
  nodes = nullptr;
}

SceneInstance* SceneInstance::create(const game::LevelMesh* description, const mem::PoolRef& pool,
                                     datacompile::CreateContext* context) {
  if (!description) return nullptr;
  mem::PoolRef fallback;
  std::optional<datacompile::CreateContext> temporary;
  // The pool matters only without a context, as a given context brings its own.
  if (!context) temporary.emplace(poolOrDefault(pool, fallback));
  datacompile::CreateContext& c = context ? *context : *temporary;

  auto* instance = new (::mem::kPool, ::mem::ownCodeAddress(), c.pool(), 4) SceneInstance();
  if (!instance) return nullptr;
  // A layer that is empty or gets no array keeps count 0 from the constructor. The copy loop
  // further down runs to the instance's counts, so it skips such a layer instead of writing
  // through null.
  for (std::uint32_t l = 0; l < kLayerCount; ++l) {
    const game::LevelMeshLayer& from = description->layers[l];
    Entry* entries = allocateArray<Entry>(from.count);
    if (!entries) continue;
    for (std::uint32_t i = 0; i < from.count; ++i) {
      Entry& e = entries[i];
      std::memset(&e, 0, sizeof e);
      // Holds only until the copy loop writes the description's parameters over it.
      for (std::int32_t& p : e.parameters) p = kNotLookedUp;
    }
    instance->layers[l] = {from.count, entries};
  }
  if (RenderItem** items = allocateArray<RenderItem*>(description->extra.count)) {
    std::memset(items, 0, description->extra.count * sizeof *items);
    instance->extra = {description->extra.count, items};
  }

  c.registerInstance(description, instance);
  std::memcpy(instance->name, description->name, sizeof instance->name);
  // The tree goes first, so that owners and index values pointing into it are found in the context
  // and not copied again.
  instance->root = nodeCopy(description->root, c);

  for (std::uint32_t l = 0; l < kLayerCount; ++l) {
    for (std::uint32_t i = 0; i < instance->layers[l].count; ++i) {
      const DataEntry& from = description->layers[l].nodes[i];
      Entry& e = instance->layers[l].nodes[i];
      c.registerInstance(&from, &e);
      std::memcpy(e.renderer, from.renderer, sizeof e.renderer);
      e.owner = nodeCopy(from.owner, c);
      // Material and entity are carried over as the description's own pointers, whereas the owner
      // and the item become copies.
      e.material = from.material;
      e.entity = from.entity;
      std::memcpy(e.parameters, from.parameters, sizeof e.parameters);
      e.flags = from.flags;
      e.visible = from.visible;
      e.item = itemCopy(from.item, c);
    }
  }
  instance->index = indexCopy(description->index, c);
  for (std::uint32_t i = 0; i < instance->extra.count; ++i)
    instance->extra.items[i] = itemCopy(description->extra.items[i], c);
  instance->clips = description->clips;
  instance->nodeMapping = description->nodeMapping;
  // By now the nodes have their copies, and the binding gets the context in which to find them.
  if (description->nodes) {
    auto* known = static_cast<anim::ext::SceneNodeSequence*>(c.findInstance(description->nodes));
    instance->nodes = known ? known : anim::ext::createSequenceBinding(description->nodes, &c);
  }
  return instance;
}

void SceneInstance::destroy(SceneInstance* instance, const mem::PoolRef& pool, datacompile::CreateContext* context) {
  if (!instance) return;
  mem::PoolRef fallback;
  std::optional<datacompile::CreateContext> temporary;
  if (!context) temporary.emplace(poolOrDefault(pool, fallback));
  datacompile::CreateContext& c = context ? *context : *temporary;

  // Marks the instance as dealt with, so a reference back to it does not destroy it a second time.
  c.registerInstance(instance, instance);
  if (instance->root && !datacompile::knowsInstance(c, instance->root)) SceneNode::destroyTree(instance->root, c.pool(), &c);
  instance->root = nullptr;
  // Only the objects go in this pass and their slots are set to null; the entry arrays are freed
  // after the index, extra items and bindings are done.
  for (auto& layer : instance->layers) {
    for (std::uint32_t i = 0; i < layer.count; ++i) {
      destroyItem(layer.nodes[i].item, c);
      destroyNode(layer.nodes[i].owner, c);
      layer.nodes[i].item = nullptr;
      layer.nodes[i].owner = nullptr;
    }
  }
  // An index that others hold keeps its values array too, so both are freed only under the claim.
  // The entries are not freed, as they are the description's.
  if (claim(instance->index, c)) {
    for (std::uint32_t i = 0; i < instance->index->valueCount; ++i) destroyNode(instance->index->values[i], c);
    freeArray(instance->index->values);
    mem::deleteFromPool(instance->index, c.pool(), mem::ownCodeAddress());
  }
  instance->index = nullptr;
  for (std::uint32_t i = 0; i < instance->extra.count; ++i) {
    destroyItem(instance->extra.items[i], c);
    instance->extra.items[i] = nullptr;
  }
  if (claim(instance->nodes, c)) anim::ext::destroySequence(instance->nodes, &c);
  instance->nodes = nullptr;

  for (auto& layer : instance->layers) {
    freeArray(layer.nodes);
    layer = {0, nullptr};
  }
  freeArray(instance->extra.items);
  instance->extra = {0, nullptr};
  // The lists began empty, so whatever they hold was added after creation.
  instance->pointConstraints.releasePool();
  instance->aimConstraints.releasePool();
  instance->stretchConstraints.releasePool();
  // This must be the pool that creation allocated from, whether it came from the context, the
  // argument or the default.
  mem::deleteFromPool(instance, c.pool(), mem::ownCodeAddress());
}

}  // namespace gfx
