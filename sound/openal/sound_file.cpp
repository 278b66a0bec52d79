/*
 * Loads a whole sound file into one pool block, owned until the next read, a reset or destruction.
 * The name is resolved, rooted and given its extension before the mount table opens it. The bytes
 * and size are set only once the whole read has succeeded, so a failed read leaves the object
 * empty.
 */
#include "sound/openal/sound_file.h"

#include <cstring>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "core/vel/path.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "sound/system.h"

namespace sound::win32::fmod {

SoundFile::~SoundFile() { reset(); }

void SoundFile::reset() {
  if (bytes_) getMemoryPool()->free(bytes_, mem::ownCodeAddress(), mem::kKindRaw);
  bytes_ = nullptr;
  size_ = 0;
}

bool SoundFile::read(const char* fileName) {
  reset();
  char resolved[kFileNameCapacity];
  if (!resolveSoundFileName(fileName, resolved)) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "Sound file name too long: %.64s...", fileName ? fileName : "");
    return false;
  }
  // The tree names every file from its root.
  std::size_t n = std::strlen(resolved);
  path_[0] = '/';
  // Leaves room for the slash and the terminator, so path_ is a proper string for the message
  // below. The full length is tested again there, and a cut name is refused.
  if (n + 2 > sizeof path_) n = sizeof path_ - 2;
  std::memcpy(path_ + 1, resolved, n);
  path_[n + 1] = '\0';
  if (std::strlen(resolved) + 2 > sizeof path_ || !vel::path::changeExtension(path_, ".ogg")) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "Sound file name too long: %s", path_);
    return false;
  }
  fs::async::MountTable* tree = fs::async::MountTable::get();
  fs::async::File* file = tree ? tree->openFile(path_) : nullptr;
  if (!file) {
    vel::logSinkf(vel::MSG_ERROR, "sound", "Sound file not found: %s", path_);
    return false;
  }
  std::uint32_t size = file->getSize();
  // An empty file allocates nothing and so fails like an unreadable one, but with its own message.
  void* block = size ? getMemoryPool()->allocate(size, 16, mem::ownCodeAddress(), mem::kKindRaw) : nullptr;
  bool ok = block && file->readSync(0, size, block);
  file->close();
  if (!ok) {
    if (block) getMemoryPool()->free(block, mem::ownCodeAddress(), mem::kKindRaw);
    vel::logSinkf(vel::MSG_ERROR, "sound", size ? "Sound file cannot be read: %s" : "Sound file is empty: %s", path_);
    return false;
  }
  bytes_ = static_cast<std::uint8_t*>(block);
  size_ = size;
  return true;
}

}  // namespace sound::win32::fmod
