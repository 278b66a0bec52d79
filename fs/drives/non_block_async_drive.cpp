/*
 * Answers existence, size and load queries by opening the path in the mount table and closing the
 * file again before returning. A missing table, a null path and a path the table cannot open all
 * end as file not found. Loaders are made on demand and belong to the drive, which deletes them in
 * its destructor.
 */
#include "fs/drives/non_block_async_drive.h"

#include <new>

#include "datacompile/block/block.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "fs/drives/non_block_async.h"
#include "fs/drives/system.h"

namespace fs {

namespace {

async::File* openInTree(const char* path) {
  async::MountTable* table = async::MountTable::get();
  return table && path ? table->openFile(path) : nullptr;
}

}  // namespace

Non_Block_Async_Drive::~Non_Block_Async_Drive() {
  for (int i = 0; i < loaderCount_; ++i) delete loaders_[i];
}

NON_BLOCK* Non_Block_Async_Drive::AllocNonBlock(std::uint64_t) {
  // Slots are not emptied before the destructor, so closing a loader makes no room for another.
  if (loaderCount_ == kMaxLoaders) return nullptr;
  auto* loader = new (std::nothrow) NON_BLOCK_ASYNC();
  if (loader) loaders_[loaderCount_++] = loader;
  return loader;
}

bool Non_Block_Async_Drive::GetInfo(std::uint32_t* capabilities, std::uint32_t* second) {
  if (capabilities) *capabilities = kCapabilities;
  if (second) *second = kSecondWord;
  return true;
}

// Adding 15 and clearing the low four bits turns 17 into 32 and leaves 16 alone. The sum is
// 64-bit, so 0xFFFFFFFF gives 0x100000000 instead of wrapping to 0.
std::uint64_t Non_Block_Async_Drive::GetAlignedSize(std::uint64_t size) {
  return ((size & 0xFFFFFFFFu) + 15) & ~std::uint64_t(15);
}

int Non_Block_Async_Drive::IsFileExist(const char* path) {
  async::File* file = openInTree(path);
  if (!file) return FS_ERROR_FILE_NOT_FOUND;
  file->close();
  return FS_ERROR_NONE;
}

int Non_Block_Async_Drive::GetFileSize(const char* path, std::uint64_t* out) {
  async::File* file = openInTree(path);
  if (!file) return FS_ERROR_FILE_NOT_FOUND;
  if (out) *out = file->getSize();
  file->close();
  return FS_ERROR_NONE;
}

void* Non_Block_Async_Drive::LoadFile(const char* path, void* buffer, std::uint64_t bufferSize,
                                      std::uint64_t* sizeOut) {
  bool served = false;
  // The served flag decides, not the pointer: a null result with it set is final and the tree is
  // not asked.
  if (void* memory = System::loadMemoryFile(path, buffer, bufferSize, sizeOut, &served); served) return memory;
  async::File* file = openInTree(path);
  if (!file) {
    setLastError(FS_ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::uint32_t size = file->getSize();
  if (sizeOut) *sizeOut = 0;
  void* data = buffer;
  if (!buffer) data = datacompile::allocBlockAligned(16, size);
  int error = !data ? FS_ERROR_MEMORY : (bufferSize < size && buffer) ? FS_ERROR_INSUFFICIENT_BUFFER : FS_ERROR_NONE;
  // An empty file has nothing to read.
  if (error == FS_ERROR_NONE && size > 0 && !file->readSync(0, size, data)) error = FS_ERROR_READ_FAULT;
  file->close();
  if (error != FS_ERROR_NONE) {
    // Only a block allocated here is freed; a caller's buffer stays the caller's.
    if (data && !buffer) datacompile::freeBlockAligned(data);
    setLastError(error);
    return nullptr;
  }
  if (sizeOut) *sizeOut = size;
  setLastError(FS_ERROR_NONE);
  return data;
}

}  // namespace fs
