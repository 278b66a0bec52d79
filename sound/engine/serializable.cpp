/*
 * Reads a whole image file into one pool block and gives such a block back. The same allocation
 * kind is used for both, and each failed read is logged and leaves nothing allocated.
 */
#include "sound/engine/serializable.h"

#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "core/mem/block_kind.h"
#include "core/mem/code_address.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"

namespace sound::engine {

DATACOMPILE_REGISTER(Serializable);

namespace {
constexpr std::size_t kImageAlignment = 16;
}

void Serializable::unload(const mem::PoolRef& pool) {
  // Both fields are copied out first, because this object lies inside the block that is undone and
  // freed below.
  void* block = image;
  std::uint32_t size = imageSize;
  if (!block) return;
  datacompile::ImageRelocator relocator;
  // Has to come before the free, as it works on the block's contents.
  relocator.unrelocate(block, size);
  detail::freeImage(block, pool);
}

namespace detail {

void* readImage(const char* path, const mem::PoolRef& pool, std::uint32_t* size) {
  *size = 0;
  fs::async::MountTable* tree = fs::async::MountTable::get();
  fs::async::File* file = tree && path ? tree->openFile(path) : nullptr;
  if (!file) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "Sound image not found: %s", path ? path : "(null)");
    return nullptr;
  }
  std::uint32_t n = file->getSize();
  // An empty file or a missing pool gives a null block, which takes the same failure path as a
  // failed allocation.
  void* block = n && pool ? pool->allocate(n, kImageAlignment, mem::ownCodeAddress(), mem::kKindData16) : nullptr;
  // A short read leaves part of the buffer unwritten: such an image is never relocated.
  bool ok = block && file->readSync(0, n, block);
  // Closed before the result is looked at, so success and failure both let go of the file.
  file->close();
  if (!ok) {
    if (block) freeImage(block, pool);
    // A size of 0 selects the message for an empty file; a failed allocation is reported as a
    // failed read.
    vel::logSinkf(vel::MSG_ERROR, "sound", n ? "Sound image cannot be read whole: %s" : "Sound image is empty: %s", path);
    return nullptr;
  }
  *size = n;
  return block;
}

void freeImage(void* block, const mem::PoolRef& pool) {
  if (block) pool->free(block, mem::ownCodeAddress(), mem::kKindData16);
}

void reportRefused(const char* path) { vel::logSinkf(vel::MSG_ERROR, "sound", "Sound image refused: %s", path); }

}  // namespace detail

}  // namespace sound::engine
