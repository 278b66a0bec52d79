/*
 * Manages the fixed storage behind a frame's passes. Beginning a pass takes the next record and
 * points it at the unused tail of the item array, adding copies items there, and ending moves the
 * used mark past them before the pass is processed. As the mark moves only at the end, two passes
 * open on the same queue would write over the same items. reset() makes all records and items
 * available again, so it belongs after the last pass has ended.
 */
#include "gfx/queue/render_queue.h"

#include <cstring>

#include "core/mem/allocation.h"
#include "gfx/device/perf_event.h"
#include "gfx/device/render_device.h"
#include "gfx/material/material.h"
#include "gfx/queue/render_item_list.h"

namespace gfx {

namespace {

constexpr std::uint32_t kFilterBits = 0xFFFFFF;

std::uint32_t deviceFrameCount() {
  return system::RenderDevice::exists() ? system::RenderDevice::get()->getFrameCount() : 0;
}

template <std::size_t N>
void copyName(char (&to)[N], const char* from) {
  std::memset(to, 0, N);
  // The buffer is zeroed first and at most N - 1 characters are copied, so a longer name is cut
  // but still terminated. A null name becomes an empty one.
  if (from) std::strncpy(to, from, N - 1);
}

bool drawable(const Material* material) { return material && material->getShader(); }

}  // namespace

RenderQueue* RenderQueue::create(const char* name, std::uint32_t itemCapacity, std::uint32_t passCapacity) {
  mem::PoolRef pool = mem::getSystemDefaultPool();
  auto* queue = new (MEM_NEW_IN(pool)) RenderQueue;
  if (!queue) return nullptr;
  copyName(queue->name_, name);
  queue->items_ = new (MEM_NEW_IN(pool)) RenderItem[itemCapacity];
  queue->keys_ = new (MEM_NEW_IN(pool)) SortKey[itemCapacity];
  // RenderPass is aligned to 16 bytes, so its alignment is passed to the pool explicitly.
  queue->passes_ = new (mem::kPool, mem::ownCodeAddress(), pool, alignof(RenderPass)) RenderPass[passCapacity];
  // A null array counts as a failure only if its capacity is not 0.
  if ((itemCapacity && (!queue->items_ || !queue->keys_)) || (passCapacity && !queue->passes_)) {
    destroy(queue);
    return nullptr;
  }
  queue->itemCapacity_ = itemCapacity;
  queue->passCapacity_ = passCapacity;
  // Set once here and left alone by begin and reset; the static endPass() finds its queue through
  // it.
  for (std::uint32_t i = 0; i < passCapacity; ++i) queue->passes_[i].queue = queue;
  // One behind the device's count, so a new queue does not look as if it had been reset this
  // frame. At count 0 it wraps to 0xFFFFFFFF.
  queue->frameStamp_ = deviceFrameCount() - 1;
  return queue;
}

void RenderQueue::destroy(RenderQueue* queue) { mem::deleteFromPool(queue, mem::getSystemDefaultPool(), mem::ownCodeAddress()); }

RenderQueue::~RenderQueue() {
  mem::PoolRef pool = mem::getSystemDefaultPool();
  mem::deleteArrayFromPool(passes_, pool, mem::ownCodeAddress());
  mem::deleteArrayFromPool(keys_, pool, mem::ownCodeAddress());
  mem::deleteArrayFromPool(items_, pool, mem::ownCodeAddress());
}

void RenderQueue::reset() {
  itemsUsed_ = 0;
  passesUsed_ = 0;
  frameStamp_ = deviceFrameCount();
}

RenderPass* RenderQueue::beginPass(const Camera& camera, std::uint32_t flags, const char* name) {
  return beginPassWithCullCamera(camera, camera, PassSettings{}, flags, name);
}

RenderPass* RenderQueue::beginPassWithSettings(const Camera& camera, const PassSettings& settings,
                                               std::uint32_t flags, const char* name) {
  return beginPassWithCullCamera(camera, camera, settings, flags, name);
}

RenderPass* RenderQueue::beginPassWithCullCamera(const Camera& drawCamera, const Camera& cullCamera,
                                                 const PassSettings& settings, std::uint32_t flags,
                                                 const char* name) {
  // A record stays taken until reset(), even if its pass ended empty.
  if (passesUsed_ >= passCapacity_) return nullptr;
  RenderPass& pass = passes_[passesUsed_++];
  copyName(pass.name, name);
  pass.settings = settings;
  pass.drawCamera = drawCamera;
  pass.cullCamera = cullCamera;
  pass.flags = flags;
  pass.items = items_ + itemsUsed_;
  pass.itemCount = 0;
  // The pass may use all that is left: with a capacity of 100 and 30 used, it starts at item 30
  // with room for 70.
  pass.room = itemCapacity_ - itemsUsed_;
  currentPass_ = &pass;
  return &pass;
}

void RenderQueue::addItem(RenderPass* pass, const RenderItem& item, Material* substitute) {
  if (!pass || pass->itemCount >= pass->room) return;
  // The substitute alone decides: if it has no shader, the item is dropped even when its own
  // material has one.
  Material* material = substitute ? substitute : item.material;
  // Submission reaches the shader through the material.
  if (!drawable(material)) return;
  RenderItem& copy = pass->items[pass->itemCount++];
  copy = item;
  copy.material = material;
}

std::uint32_t RenderQueue::addFiltered(RenderPass* pass, std::span<const RenderItemList* const> lists,
                                       const ItemFilter& filter, Material* substitute) {
  if (!pass) return 0;
  std::uint32_t before = pass->itemCount;
  for (const RenderItemList* list : lists) {
    if (!list) continue;
    for (std::uint32_t i = 0; i < list->count(); ++i) {
      if (pass->itemCount >= pass->room) return pass->itemCount - before;
      const RenderItem* item = (*list)[i];
      // Only the low 24 bits take part: flags 0x01000005 under a full mask give 5. A value with a
      // bit outside the mask or above bit 23 matches nothing, while mask 0 with value 0 takes
      // every item.
      if (item && (item->filterFlags & filter.mask & kFilterBits) == filter.value) addItem(pass, *item, substitute);
    }
  }
  // Taken as a difference, so items that addItem() turned down are not counted.
  return pass->itemCount - before;
}

void RenderQueue::endPass(RenderPass* pass) {
  if (!pass) return;
  RenderQueue& queue = *pass->queue;
  queue.currentPass_ = nullptr;
  // Counts every item added, before culling, since the pass's whole run has been written. This
  // precedes the check for an empty pass, which needs neither a marker nor a state reset.
  queue.itemsUsed_ += pass->itemCount;
  if (pass->itemCount == 0) return;
  beginPerfEvent(pass->name);
  processPass(*pass);
  // Materials and the state callback may have changed states during the pass; putting them back
  // keeps them from reaching whatever is drawn next.
  restoreDefaultStates();
  endPerfEvent();
}

void RenderQueue::restoreDefaultStates() {
  RenderState* rs = RenderState::get();
  if (!rs) return;
  rs->setCullMode(CULL_NONE);
  rs->setAlphaTest(0);
  rs->setBlend(RenderState::kDefaultBlend);
  rs->setDepth(RenderState::kDefaultDepth);
  rs->invalidateSamplers();
}

}  // namespace gfx
