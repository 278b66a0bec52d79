/*
 * Creates and destroys provider blocks, and relocates the image a block may hold. The block itself
 * comes from the common pool but its data belongs to block->pool, so teardown frees the two
 * separately. Unrelocation comes first, while the data still exists.
 */
#include "core/datamng/provider_block.h"

#include "core/datamng/data_management.h"
#include "core/datamng/ext_pointer_data.h"
#include "core/mem/allocation.h"
#include "datacompile/image/image_relocator.h"

namespace datamng {

ProviderBlock* newProviderBlock() {
  mem::PoolRef common = getCommonPool();
  if (!common) return nullptr;
  return new (MEM_NEW_IN(common)) ProviderBlock(mem::getSystemDefaultPool());
}

void destroyProviderBlock(ProviderBlock* block) {
  if (!block) return;
  unrelocateLoadedImage(*block);
  // An image's own handles were released with it; the rest go here.
  for (std::uint32_t i = 0; i < block->slots.count(); ++i) block->slots[i]->setName(nullptr);
  if (block->pool && block->data) block->pool->free(block->data, mem::ownCodeAddress(), mem::kKindRaw);
  mem::deleteFromPool(block, getCommonPool(), mem::ownCodeAddress());
}

bool relocateLoadedImage(ProviderBlock& block) {
  if (block.relocated) return true;
  if (block.tag == kImageTag) {
    datacompile::ImageRelocator relocator;
    if (!relocator.relocate(block.data, block.size)) return false;
  }
  // Blocks with another tag are marked too, so later calls return at once; a failed relocation
  // leaves the flag unset.
  block.relocated = true;
  return true;
}

void unrelocateLoadedImage(ProviderBlock& block) {
  if (!block.relocated || block.tag != kImageTag) return;
  datacompile::ImageRelocator relocator;
  relocator.unrelocate(block.data, block.size);
}

}  // namespace datamng
