#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/image_writer/image_writer.h"

namespace soundtest {

// The blob of the objects added to writer, with root as its root; empty when
// the writer refuses them.
template <typename T>
std::vector<std::uint8_t> blobOf(datacompile::ImageWriter& writer, const T* root) {
  datacompile::ImageBuffer image;
  if (!writer.writeBlob(image, root)) return {};
  auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  return {bytes, bytes + image.size()};
}

inline void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace soundtest
