/*
 * Keeps the per-layer item lists and the render queues, and links them through one current pass.
 * Producers fill the lists; beginPass() opens a pass on a queue, addList() copies listed items
 * into it and endPass() has the queue draw them. The current pass is shared by the whole set,
 * whichever queue it belongs to, so one pass must end before the next begins. Passes leave the
 * lists as they are: the same list can feed several, until clearLists() empties it.
 */
#include "gfx/queue/render_buckets.h"

#include <algorithm>

#include "core/mem/allocation.h"
#include "gfx/device/device_wrappers.h"
#include "gfx/queue/render_queue.h"
#include "gfx/state/render_state.h"

namespace gfx {

RenderBuckets* RenderBuckets::create() { return new (MEM_NEW_IN(mem::getSystemDefaultPool())) RenderBuckets; }

void RenderBuckets::destroy(RenderBuckets* buckets) {
  mem::deleteFromPool(buckets, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

RenderBuckets::RenderBuckets() = default;

RenderBuckets::~RenderBuckets() { destroy(); }

bool RenderBuckets::setLayerCapacity(std::uint32_t layer, std::uint32_t capacity) {
  if (layer >= kLayerCount) return false;
  // Both lists are tried even when the first fails, so after a false result one of them may still
  // have grown.
  bool opaque = lists_[layer][0].reserve(capacity);
  bool blended = lists_[layer][1].reserve(capacity);
  return opaque && blended;
}

void RenderBuckets::createQueues(std::uint32_t slot, std::uint32_t count, std::uint32_t items) {
  // A count of 5 still makes two queues, since a slot has only two sub-indices.
  for (std::uint32_t sub = 0; sub < std::min(count, kSubIndices); ++sub) {
    RenderQueue** queue = entry(slot, sub);
    if (!queue) return;
    // The old queue goes before the new one is made, and its pass records and item copies go with
    // it. If creation then fails, the entry is left null.
    RenderQueue::destroy(*queue);
    *queue = RenderQueue::create(kQueueName, items, kPassesPerQueue);
  }
}

void RenderBuckets::resetQueue(std::uint32_t slot, std::uint32_t sub) {
  if (RenderQueue* queue = getQueue(slot, sub)) queue->reset();
}

RenderPass* RenderBuckets::beginPass(std::uint32_t slot, std::uint32_t sub, std::uint32_t flags, const Camera& camera) {
  RenderQueue* queue = getQueue(slot, sub);
  // A null result is stored too, and RenderQueue's addItem() and endPass() both ignore a null
  // pass. A caller can therefore go on adding and ending without a check; nothing is drawn.
  currentPass_ = queue ? queue->beginPass(camera, flags, "") : nullptr;
  return currentPass_;
}

// Ending a pass hands its items to the queue's frame: a second end, or adds
// after it, would count and draw them again.
void RenderBuckets::endPass(std::uint32_t, std::uint32_t) {
  RenderQueue::endPass(currentPass_);
  currentPass_ = nullptr;
}

void RenderBuckets::addList(std::uint32_t, std::uint32_t, const RenderItemList* list, Material* substitute) {
  if (!list) return;
  for (std::uint32_t i = 0; i < list->count(); ++i)
    if (const RenderItem* item = (*list)[i]) RenderQueue::addItem(currentPass_, *item, substitute);
}

void RenderBuckets::addMeshItems(std::uint32_t layer, std::span<const game::MeshDrawEntry> entries) {
  if (layer >= kLayerCount) return;
  for (const game::MeshDrawEntry& entry : entries) {
    if (!entry.geometry) continue;
    // A blend of 0 or below goes to the opaque list. The result of add() is not read, so entries
    // beyond the layer's capacity are dropped silently.
    lists_[layer][entry.blend > 0 ? 1 : 0].add(entry.item);
  }
}

RenderItemList* RenderBuckets::getOpaqueList(std::uint32_t layer) {
  return layer < kLayerCount ? &lists_[layer][0] : nullptr;
}

RenderItemList* RenderBuckets::getBlendedList(std::uint32_t layer) {
  return layer < kLayerCount ? &lists_[layer][1] : nullptr;
}

void RenderBuckets::clearLists() {
  for (auto& layer : lists_)
    for (RenderItemList& list : layer) list.clear();
}

void RenderBuckets::setGlobalConstants(std::uint32_t, std::uint32_t,
                                       std::span<const math::Vector4, kGlobalRegisters> registers) {
  // The registers are read as one run of floats, four to a register: 9 registers make 36 floats.
  // The upload count is in registers, not floats.
  const float* data = &registers[0].x;
  win32::setVertexShaderConstantsF(0, data, kGlobalRegisters);
  win32::setPixelShaderConstantsF(0, data, kGlobalRegisters);
}

void RenderBuckets::setMipLodBias(std::uint32_t, float bias) {
  if (RenderState* state = RenderState::get()) state->setMipLodBias(bias);
}

void RenderBuckets::setMaxAnisotropy(std::uint32_t, bool, std::int32_t value) {
  if (RenderState* state = RenderState::get()) state->setMaxAnisotropy(value);
}

void RenderBuckets::destroy() {
  for (RenderQueue*& queue : queues_) {
    RenderQueue::destroy(queue);
    queue = nullptr;
  }
  currentPass_ = nullptr;
  // release() also gives up each list's pool, so after this setLayerCapacity() fails for any
  // capacity above 0.
  for (auto& layer : lists_)
    for (RenderItemList& list : layer) list.release();
}

RenderQueue* RenderBuckets::getQueue(std::uint32_t slot, std::uint32_t sub) const {
  // Queues lie slot by slot: slot 3, sub 1 is 2 * 3 + 1 = 7, the last of the eight. Both indices
  // are checked separately, because slot 0 with sub 2 would otherwise land on slot 1.
  return slot < kQueueSlots && sub < kSubIndices ? queues_[kSubIndices * slot + sub] : nullptr;
}

RenderQueue** RenderBuckets::entry(std::uint32_t slot, std::uint32_t sub) {
  return slot < kQueueSlots && sub < kSubIndices ? &queues_[kSubIndices * slot + sub] : nullptr;
}

}  // namespace gfx
