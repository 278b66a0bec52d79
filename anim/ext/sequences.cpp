/*
 * Makes an object's own copies of the loaded tables that tie bones to scene nodes and channels to
 * materials, frees those copies, and matches a clip set's names against the tables. Creation goes
 * through a context: a copy already registered for the table is returned, otherwise the entries
 * are copied and each node or material is looked up there before a new one is made.
 */
#include "anim/ext/sequences.h"

#include <optional>

#include "anim/clip/clip.h"
#include "anim/pose/pose.h"
#include "core/mem/allocation.h"
#include "datacompile/block/block.h"
#include "datacompile/image/create_context.h"
#include "gfx/scene/scene_node.h"
#include "math/types/matrix44.h"

namespace anim::ext {

namespace {

// The given context, or a temporary one on the default pool for the call.
class ContextFor {
 public:
  // The temporary context lives inside this object, so nothing may hold on to the pointer or
  // reference it hands out after the call.
  explicit ContextFor(datacompile::CreateContext* context) {
    if (!context) temporary_.emplace(mem::getSystemDefaultPool());
    context_ = context ? context : &*temporary_;
  }
  datacompile::CreateContext& operator*() const { return *context_; }
  datacompile::CreateContext* operator->() const { return context_; }

 private:
  std::optional<datacompile::CreateContext> temporary_;
  datacompile::CreateContext* context_;
};

// A copy with its own entry array, registered for the data sequence; the
// entries' objects are the caller's to fill.
template <typename Sequence>
Sequence* copySequence(Sequence* data, datacompile::CreateContext& c) {
  auto* copy = new (MEM_NEW_IN(c.pool())) Sequence();
  if (!copy) return nullptr;
  if (data->count) {
    copy->entries = new (MEM_NEW_IN(c.pool())) typename Sequence::Entry[data->count];
    if (!copy->entries) {
      mem::deleteFromPool(copy, c.pool(), mem::ownCodeAddress());
      return nullptr;
    }
  }
  copy->count = data->count;
  // Registered only once both allocations have succeeded, so a later lookup cannot find a copy
  // that was given back to the pool. The entries are still unfilled at this point.
  c.registerInstance(data, copy);
  return copy;
}

// Frees only the array and the record. The caller must deal with the entries' nodes or materials
// first, since their pointers are lost with the array.
template <typename Sequence>
void freeSequence(Sequence* sequence, datacompile::CreateContext& c) {
  mem::deleteArrayFromPool(sequence->entries, c.pool(), mem::ownCodeAddress());
  sequence->entries = nullptr;
  sequence->count = 0;
  mem::deleteFromPool(sequence, c.pool(), mem::ownCodeAddress());
}

bool boundBefore(const void* data, datacompile::CreateContext& c, void** found) {
  *found = c.findInstance(data);
  return *found != nullptr;
}

}  // namespace

SceneNodeSequence* createSequenceBinding(SceneNodeSequence* sequence, datacompile::CreateContext* context) {
  if (!sequence) return nullptr;
  if (context && context->shares()) return sequence;
  ContextFor c(context);
  void* found;
  if (boundBefore(sequence, *c, &found)) return static_cast<SceneNodeSequence*>(found);
  SceneNodeSequence* copy = copySequence(sequence, *c);
  if (!copy) return nullptr;
  for (std::uint32_t i = 0; i < copy->count; ++i) {
    const SceneNodeSequence::Entry& from = sequence->entries[i];
    SceneNodeSequence::Entry& to = copy->entries[i];
    to.name = from.name;
    if (!from.node) continue;
    // Asking the context first makes an entry share the node already copied for the object, so
    // that a pose moves that node and not a second tree.
    auto* node = static_cast<gfx::SceneNode*>(c->findInstance(from.node));
    to.node = node ? node : gfx::SceneNode::createTree(from.node, c->pool(), &*c);
  }
  return copy;
}

// The memory goes back to the context's pool, so the context must use the pool the copy was made
// from; a copy made with no context is destroyed with none. Under a sharing context the binding is
// the loaded sequence itself and nothing is freed.
void destroySequence(SceneNodeSequence* sequence, datacompile::CreateContext* context) {
  if (!sequence || (context && context->shares())) return;
  ContextFor c(context);
  for (std::uint32_t i = 0; i < sequence->count; ++i) {
    gfx::SceneNode* node = sequence->entries[i].node;
    if (node && !c->findInstance(node)) gfx::SceneNode::destroyTree(node, c->pool(), &*c);
    sequence->entries[i] = {};
  }
  freeSequence(sequence, *c);
}

MaterialAttributeSequence* createSequenceBinding(MaterialAttributeSequence* sequence,
                                                 datacompile::CreateContext* context) {
  if (!sequence) return nullptr;
  if (context && context->shares()) return sequence;
  ContextFor c(context);
  void* found;
  if (boundBefore(sequence, *c, &found)) return static_cast<MaterialAttributeSequence*>(found);
  MaterialAttributeSequence* copy = copySequence(sequence, *c);
  if (!copy) return nullptr;
  for (std::uint32_t i = 0; i < copy->count; ++i) {
    const MaterialAttributeSequence::Entry& from = sequence->entries[i];
    MaterialAttributeSequence::Entry& to = copy->entries[i];
    // The whole entry is copied for its name and place fields, so until it is replaced below, the
    // material pointer is still the loaded one.
    to = from;
    if (!from.material) continue;
    auto* material = static_cast<gfx::Material*>(c->findInstance(from.material));
    to.material = material ? material : gfx::Material::clone(from.material, &*c);
  }
  return copy;
}

void destroySequence(MaterialAttributeSequence* sequence, datacompile::CreateContext* context) {
  if (!sequence || (context && context->shares())) return;
  ContextFor c(context);
  for (std::uint32_t i = 0; i < sequence->count; ++i) {
    gfx::Material* material = sequence->entries[i].material;
    if (material && !c->findInstance(material)) gfx::Material::destroy(material, &*c);
    sequence->entries[i] = {};
  }
  freeSequence(sequence, *c);
}

// The table holds the bones' indices first and the channels' after them: with 3 bones and 2
// channels, channel 1 is at table[4]. Channel values count from 0 in the channel names, not from
// the end of the bones. A refused block gives null, as the identity does.
NodeMapping* buildNodeMapping(const NameTable* boneNames, const NameTable* channelNames,
                              const SceneNodeSequence* nodes, const MaterialAttributeSequence* attributes) {
  const std::uint32_t bones = nodes ? nodes->count : 0;
  const std::uint32_t channels = attributes ? attributes->count : 0;
  const std::uint64_t names = std::uint64_t{boneNames ? boneNames->count : 0} + (channelNames ? channelNames->count : 0);
  const std::size_t size = sizeof(NodeMapping) + (std::size_t{bones} + channels) * sizeof(std::int32_t);
  auto* mapping = static_cast<NodeMapping*>(datacompile::allocBlock(size));
  if (!mapping) return nullptr;
  mapping->boneCount = bones;
  mapping->channelCount = channels;
  mapping->table = reinterpret_cast<std::int32_t*>(mapping + 1);
  // Equal totals are enough because the loops also require each entry to find its own index. With
  // 3 bones and 2 channels against 4 bone names and 1 channel name both totals are 5, but channel
  // 1 cannot be found at index 1, so the mapping is kept. The sums are 64-bit so that two large
  // counts cannot wrap.
  bool identity = std::uint64_t{bones} + channels == names;
  for (std::uint32_t i = 0; i < bones; ++i) {
    std::int32_t k = boneNames ? boneNames->find(nodes->entries[i].name) : -1;
    mapping->table[i] = k;
    identity = identity && k == static_cast<std::int32_t>(i);
  }
  for (std::uint32_t j = 0; j < channels; ++j) {
    std::int32_t k = channelNames ? channelNames->find(attributes->entries[j].name) : -1;
    mapping->table[bones + j] = k;
    identity = identity && k == static_cast<std::int32_t>(j);
  }
  if (!identity) return mapping;
  releaseNodeMapping(mapping);
  return nullptr;
}

void releaseNodeMapping(NodeMapping* mapping) {
  if (mapping) datacompile::freeBlock(mapping);
}

}  // namespace anim::ext
