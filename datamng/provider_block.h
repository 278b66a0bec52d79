#pragma once

#include <cstdint>

#include "core/cstl/array_runtime.h"
#include "core/mem/pool.h"

namespace datamng {

class ExtPointerData;

// The tag of a block that holds a compiled-data image: "PMCD" in file order.
inline constexpr std::uint32_t kImageTag = 0x44434D50;

// A block registered under a name: loaded from a data file, or an object of
// the caller's. Its pool frees the data when the last handle to the name goes.
struct ProviderBlock {
  explicit ProviderBlock(const mem::PoolRef& slotPool) : slots(slotPool) {}

  void* data = nullptr;
  std::uint32_t size = 0;  // rounded up to the block's alignment
  std::uint32_t rootOffset = 0;
  mem::PoolRef pool;
  std::uint32_t tag = 0;
  // The handles the loader made in the data, released when the block goes.
  cstl::ArrayRuntime<ExtPointerData*> slots;
  bool relocated = false;
};

// A block from the common pool with its slot list on the default pool; null
// when memory runs out.
ProviderBlock* newProviderBlock();
// Unloads the block: releases the image, the handles in it and the data, then
// the block itself. Null does nothing.
void destroyProviderBlock(ProviderBlock* block);

// Relocates an image block once; any other block is only marked. False when
// the relocator refuses the image (the block then stays unrelocated).
bool relocateLoadedImage(ProviderBlock& block);
void unrelocateLoadedImage(ProviderBlock& block);

}  // namespace datamng
