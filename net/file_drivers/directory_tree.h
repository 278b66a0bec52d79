#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fs::async::networking {

inline constexpr std::uint32_t kDirectorySize = 0xFFFFFFFFu;
// Paths longer than this are refused, never cut.
inline constexpr std::size_t kMaxNetPath = 259;

// One entry of a server's file directory, read out of its image.
struct DirectoryNode {
  std::string name;
  std::uint32_t id = 0;  // the number the remote file server knows the file by
  std::uint32_t size = 0;
  std::vector<DirectoryNode> children;

  bool isDirectory() const { return size == kDirectorySize; }
};

// The remote file server's entries carry a file id (20 bytes), the web
// server's do not (16 bytes).
enum class ImageFormat { kTurbo, kHttp };

inline constexpr std::uint32_t entrySize(ImageFormat format) { return format == ImageFormat::kTurbo ? 20u : 16u; }

// Reads an image by offset: every reference is checked before it is
// followed, nesting stops at 64 levels and an entry reached twice is refused.
// Null on a bad image, reported to the log sink under `source`.
std::unique_ptr<DirectoryNode> readDirectoryImage(const void* data, std::size_t size, ImageFormat format,
                                                  const char* source);

// Byte order, or ASCII letters folded.
int compareNames(std::string_view a, std::string_view b, bool caseSensitive);
// Sorts every child array, so that lookups can search them.
void sortChildren(DirectoryNode& node, bool caseSensitive);
// The child of that name among sorted children; null when there is none.
const DirectoryNode* findChild(const DirectoryNode& node, std::string_view name, bool caseSensitive);

}  // namespace fs::async::networking
