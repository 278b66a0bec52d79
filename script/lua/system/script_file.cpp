/*
 * Reads a script whole into a heap buffer that the ScriptFile owns, going through the mount table.
 */
#include "script/lua/system/script_file.h"

#include <new>

#include "core/cstl/strings.h"
#include "core/sys/format.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"

namespace lua::system {

bool ScriptFile::load(const char* path, const char* chunkName) {
  free();
  if (sys::formatString(path_, sizeof path_, "%s", path) < 0 ||
      sys::formatString(chunkName_, sizeof chunkName_, "%s", chunkName) < 0) {
    free();
    return false;
  }
  fs::async::MountTable* table = fs::async::MountTable::get();
  fs::async::File* file = table ? table->openFile(path_) : nullptr;
  if (!file) return false;
  std::size_t size = file->getSize();
  bool ok = true;
  // An empty file is a success without a buffer; data() then gives an empty string.
  if (size > 0) {
    data_ = new (std::nothrow) char[size];
    ok = data_ && file->readSync(0, static_cast<std::uint32_t>(size), data_);
  }
  // Closed before the result is checked, so that a failed allocation or read closes the file too.
  file->close();
  if (!ok) {
    free();
    return false;
  }
  // Set only after a complete read, so a failed load leaves the size at 0.
  size_ = size;
  return true;
}

void ScriptFile::free() {
  delete[] data_;
  data_ = nullptr;
  size_ = 0;
  path_[0] = '\0';
  chunkName_[0] = '\0';
}

}  // namespace lua::system
