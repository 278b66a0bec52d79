#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/system.h"

namespace sound::win32::fmod {

// A sound file read whole from the file tree into the sound pool.
class SoundFile {
 public:
  SoundFile() = default;
  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // Resolves the name below the device path, with the extension ".ogg", and
  // reads it; false, with a report, when it is not there or cannot be read.
  bool read(const char* fileName);
  void reset();

  const std::uint8_t* bytes() const { return bytes_; }
  std::size_t size() const { return size_; }
  // The tree path that was read.
  const char* path() const { return path_; }

 private:
  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  char path_[kFileNameCapacity] = {};
};

}  // namespace sound::win32::fmod
