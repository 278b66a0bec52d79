#pragma once

#include <cstdint>
#include <cstring>

#include "fs/streams/file_bin_reader.h"

namespace game::effects {

// Whether a loaded record is the root of this section's image (its offset
// word at the start of the bytes): a release forgets only its own record.
inline bool isSectionRoot(const void* section, fs::FILE_BIN_READER* reader, const void* record) {
  std::uint32_t root = 0;
  if (!section || !reader || reader->GetFileSize() < sizeof root) return false;
  auto* bytes = static_cast<const std::uint8_t*>(section);
  std::memcpy(&root, bytes, sizeof root);
  return static_cast<const std::uint8_t*>(record) == bytes + root;
}

}  // namespace game::effects
