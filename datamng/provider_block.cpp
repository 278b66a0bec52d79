#include "datamng/provider_block.h"

#include <algorithm>
#include <cstring>

#include "datamng/data_management.h"
#include "datamng/ext_pointer_data.h"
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

namespace {

// The handles the loader made in a block are its image's handle fields: every
// kept field is one of them or empty, and each of them is a kept field, so
// that nothing releases file bytes as a handle or relocates a handle. The
// block's list keeps its order (references load in it); a sorted copy is
// searched, and a copy that found no memory matches nothing.
class BoundSlots final : public datacompile::KeptFields {
 public:
  explicit BoundSlots(const cstl::ArrayRuntime<ExtPointerData*>& slots) : slots_(slots), wanted_(slots.count()) {
    std::sort(slots_.items(), slots_.items() + slots_.count());
  }

  bool accept(const std::byte* field) override {
    auto* handle = reinterpret_cast<ExtPointerData*>(const_cast<std::byte*>(field));
    if (std::binary_search(slots_.items(), slots_.items() + slots_.count(), handle)) {
      ++matched_;
      return true;
    }
    std::uintptr_t value;
    std::memcpy(&value, field, sizeof value);
    return value == 0;
  }
  // Two slots at one offset leave one unmatched.
  bool complete() override { return matched_ == wanted_; }

 private:
  cstl::ArrayRuntime<ExtPointerData*> slots_;
  std::uint32_t wanted_;
  std::uint32_t matched_ = 0;
};

}  // namespace

bool relocateLoadedImage(ProviderBlock& block) {
  if (block.relocated) return true;
  if (block.tag == kImageTag) {
    datacompile::ImageRelocator relocator;
    BoundSlots slots(block.slots);
    if (!relocator.relocate(block.data, block.size, &slots)) return false;
  }
  block.relocated = true;
  return true;
}

void unrelocateLoadedImage(ProviderBlock& block) {
  if (!block.relocated || block.tag != kImageTag) return;
  datacompile::ImageRelocator relocator;
  relocator.unrelocate(block.data, block.size);
}

}  // namespace datamng
