/*
 * Counts the handles to one name and finds the block behind it. When the count reaches zero the
 * block is unloaded and both redirects are dropped, which in turn releases the entries they named.
 * Lookups use the cached address if it is set, and otherwise walk aliases and replacements to the
 * last entry.
 */
#include "datamng/ext_pointer_entry.h"

#include "datamng/provider_block.h"
#include "datamng/report.h"

namespace datamng {

void ExtPointerEntry::release() {
  if (count_ == 0) return;
  if (--count_ == 0) destroy();
}

void ExtPointerEntry::destroy() {
  // Detached first: unloading releases the handles inside the data, which
  // may come back to this entry.
  ProviderBlock* block = block_;
  block_ = nullptr;
  cached_ = nullptr;
  destroyProviderBlock(block);
  replacement_.setName(nullptr);
  alias_.setName(nullptr);
}

ProviderBlock* ExtPointerEntry::resolveBlock() const {
  const ExtPointerEntry* e = this;
  // With the limit at 64, a chain of 64 redirects still returns its last entry's block; a 65th is
  // reported.
  for (std::uint32_t step = 0; step <= kMaxRedirects; ++step) {
    const ExtPointerEntry* next = e->alias_.entry();
    if (!next) next = e->replacement_.entry();
    if (!next) return e->block_;
    e = next;
  }
  reportError("external data \"%s\": its aliases and replacements form a loop", name_);
  return nullptr;
}

void* ExtPointerEntry::getData() const {
  if (cached_) return cached_;
  ProviderBlock* block = resolveBlock();
  return block ? static_cast<std::byte*>(block->data) + block->rootOffset : nullptr;
}

std::uint32_t ExtPointerEntry::getSize() const {
  ProviderBlock* block = resolveBlock();
  return block ? block->size : 0;
}

void ExtPointerEntry::setProvider(ProviderBlock* block) {
  cached_ = nullptr;
  ProviderBlock* old = block_;
  block_ = block;
  if (old != block) destroyProviderBlock(old);
  // A redirected entry caches nothing, because the target's block can change without this entry
  // hearing of it.
  if (block_ && alias_.isEmpty() && replacement_.isEmpty())
    cached_ = static_cast<std::byte*>(block_->data) + block_->rootOffset;
}

ProviderBlock* ExtPointerEntry::detachProvider() {
  ProviderBlock* block = block_;
  block_ = nullptr;
  cached_ = nullptr;
  return block;
}

}  // namespace datamng
