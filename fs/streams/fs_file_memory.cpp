/*
 * Loads a whole file into one block and serves it as a memory stream; a null block leaves loaded_
 * false.
 */
#include "fs/streams/fs_file_memory.h"

#include "datacompile/block/block.h"
#include "fs/drives/system.h"

namespace fs {

_FS_FILE_MEMORY::_FS_FILE_MEMORY(const char* path) {
  std::uint64_t size = 0;
  data_ = System::LoadFile(path, nullptr, 0, &size);
  if (data_) loaded_ = InitRead(data_, size);
}

_FS_FILE_MEMORY::~_FS_FILE_MEMORY() { datacompile::freeBlockAligned(data_); }

}  // namespace fs
