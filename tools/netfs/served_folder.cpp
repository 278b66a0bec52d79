/*
 * Reads a host folder into a tree and flattens such a tree into a binary image. The scan numbers
 * files as it meets them, and that number is both the id in the tree and the index into the host
 * paths, so the two belong together. The image is made in two passes: the first gives each entry,
 * child array and name its position, the second writes them. Positions are kept by node address,
 * so the tree must not change in between.
 */
#include "tools/netfs/served_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <system_error>
#include <unordered_map>

namespace netfs {

using fs::async::networking::DirectoryNode;
using fs::async::networking::ImageFormat;
using fs::async::networking::kDirectorySize;

namespace {

// Directory order is unspecified, so ids hold only within one scan. A subfolder that cannot be
// read fails the whole scan.
bool scanInto(const std::filesystem::path& folder, DirectoryNode& node, ServedFolder& out) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) {
    std::fprintf(stderr, "netfs: cannot read %s: %s\n", folder.c_str(), error.message().c_str());
    return false;
  }
  for (const auto& entry : it) {
    struct stat st;
    // lstat does not follow links, so a symbolic link is neither folder nor regular file and is
    // skipped below. An entry that has vanished meanwhile is skipped too.
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    DirectoryNode child;
    child.name = entry.path().filename().string();
    if (S_ISDIR(st.st_mode)) {
      // This size marks a folder, which is why a file must stay below it.
      child.size = kDirectorySize;
      if (!scanInto(entry.path(), child, out)) return false;
    } else if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) < kDirectorySize) {
      child.size = static_cast<std::uint32_t>(st.st_size);
      child.id = static_cast<std::uint32_t>(out.hostPaths.size());
      out.hostPaths.push_back(entry.path().string());
    } else {
      continue;
    }
    node.children.push_back(std::move(child));
  }
  return true;
}

// Lowest byte first on any host: 0x01020304 becomes 04 03 02 01.
void putLe32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

bool scanFolder(const std::string& folder, ServedFolder& out) {
  out = ServedFolder{};
  out.root.size = kDirectorySize;
  return scanInto(folder, out.root, out);
}

// Entries first, the root and then each child array in breadth-first order,
// the names after them; a new section begins every 16 MiB, so a data
// position p is referenced by p itself.
std::vector<std::uint8_t> writeDirectoryImage(const DirectoryNode& root, ImageFormat format) {
  const std::uint32_t entry = fs::async::networking::entrySize(format);
  std::unordered_map<const DirectoryNode*, std::uint64_t> entryAt, childrenAt, nameAt;
  std::deque<const DirectoryNode*> queue{&root};
  std::uint64_t position = entry;
  entryAt[&root] = 0;
  std::vector<const DirectoryNode*> order;
  while (!queue.empty()) {
    const DirectoryNode* node = queue.front();
    queue.pop_front();
    order.push_back(node);
    if (node->children.empty()) continue;
    childrenAt[node] = position;
    for (const DirectoryNode& child : node->children) {
      entryAt[&child] = position;
      position += entry;
      queue.push_back(&child);
    }
  }
  // With 20-byte entries, a nameless root and two files, the child array starts at 20 and the
  // names at 60. A first name "a" takes 60 and 61 with its zero byte, and the next starts at 62.
  for (const DirectoryNode* node : order) {
    std::size_t length = node->name.find('\0');
    if (length == std::string::npos) length = node->name.size();
    if (length == 0) continue;
    nameAt[node] = position;
    position += length + 1;
  }
  // Rounds up: 0x1000000 bytes fit one section, one byte more makes two.
  std::uint64_t sections = position == 0 ? 1 : (position + 0xFFFFFF) >> 24;
  std::uint64_t table = 4 * sections;
  std::vector<std::uint8_t> image(table + position, 0);
  // Section starts count from the beginning of the image, table included: with one section the
  // table is 4 bytes and holds 4.
  for (std::uint64_t k = 0; k < sections; ++k) putLe32(image, 4 * k, static_cast<std::uint32_t>(table + (k << 24)));
  for (const DirectoryNode* node : order) {
    std::size_t at = table + entryAt[node];
    // The web format has no id, so its later fields sit 4 bytes earlier.
    std::uint32_t field = 0;
    auto name = nameAt.find(node);
    putLe32(image, at, name == nameAt.end() ? 0 : static_cast<std::uint32_t>(name->second));
    field += 4;
    if (format == ImageFormat::kTurbo) {
      putLe32(image, at + field, node->id);
      field += 4;
    }
    putLe32(image, at + field, node->size);
    putLe32(image, at + field + 4, static_cast<std::uint32_t>(node->children.size()));
    auto children = childrenAt.find(node);
    putLe32(image, at + field + 8, children == childrenAt.end() ? 0 : static_cast<std::uint32_t>(children->second));
    if (name != nameAt.end()) {
      std::size_t length = node->name.find('\0');
      if (length == std::string::npos) length = node->name.size();
      std::copy_n(node->name.data(), length, image.begin() + static_cast<std::ptrdiff_t>(table + name->second));
    }
  }
  return image;
}

}  // namespace netfs
