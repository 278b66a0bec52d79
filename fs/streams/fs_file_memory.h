#pragma once

#include "fs/streams/file_stream_mem.h"

namespace fs {

// A whole file loaded through the file system and read from memory. The
// stream owns the loaded block.
class _FS_FILE_MEMORY : public FILE_STREAM_MEM {
 public:
  explicit _FS_FILE_MEMORY(const char* path);
  ~_FS_FILE_MEMORY() override;

  bool IsLoaded() const { return loaded_; }

 private:
  void* data_ = nullptr;
  bool loaded_ = false;
};

}  // namespace fs
