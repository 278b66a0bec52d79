#pragma once

#include <cstddef>

#include "core/vel/path.h"

namespace lua::system {

// A script read whole from the file tree, with the chunk name it compiles under.
class ScriptFile {
 public:
  ScriptFile() = default;
  ~ScriptFile() { free(); }
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  // Reads the file at the path of the tree; false when it is missing, cannot
  // be read whole, or a name does not fit (a cut name would load another file).
  bool load(const char* path, const char* chunkName);
  void free();

  const char* data() const { return data_ ? data_ : ""; }
  std::size_t size() const { return size_; }
  const char* path() const { return path_; }
  const char* chunkName() const { return chunkName_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  char path_[vel::path::kMaxPath] = {};
  char chunkName_[vel::path::kMaxPath] = {};
};

}  // namespace lua::system
