/*
 * Turns a server's packed directory image into a tree of nodes and finds entries in it by name.
 * The section table is read first because references are resolved through it; the entries are then
 * walked recursively from the start of section 0. A failure at any depth is logged once and
 * unwinds to a null result. Lookups are binary searches, so sortChildren has to run before
 * findChild, with the same case rule.
 */
#include "net/file_drivers/directory_tree.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core/log/log_sink.h"

namespace fs::async::networking {

namespace {

// The root is depth 0, so an entry at depth 64 is still read and one at 65 is refused, which
// bounds the recursion.
constexpr std::uint32_t kMaxDepth = 64;

// Built byte by byte, so neither the alignment of the data nor the host's byte order matters. The
// caller must have checked that four bytes are there.
std::uint32_t readLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Good for one image, as the section list and the set of visited offsets only grow. The data and
// the source name are borrowed and must outlive the reader.
class ImageReader {
 public:
  ImageReader(const std::uint8_t* data, std::size_t size, ImageFormat format, const char* source)
      : data_(data), size_(size), entrySize_(entrySize(format)), turbo_(format == ImageFormat::kTurbo),
        source_(source ? source : "directory") {}

  std::unique_ptr<DirectoryNode> read() {
    if (!readSectionTable()) return nullptr;
    auto root = std::make_unique<DirectoryNode>();
    // A section may start right at the end of the image, so the root needs its own room check;
    // child entries get theirs from resolve.
    if (sections_[0] + entrySize_ > size_) {
      fail("the root entry lies past the end");
      return nullptr;
    }
    if (!readEntry(sections_[0], 0, *root)) return nullptr;
    return root;
  }

 private:
  bool fail(const char* what) {
    vel::logSinkf(vel::MSG_ERROR, "netfs", "%s: bad directory image: %s", source_, what);
    return false;
  }

  // The table runs from byte 0 to the start of the earliest section.
  bool readSectionTable() {
    if (size_ < 4) return fail("too short for a section table");
    // The first word is both the start of section 0 and a provisional end of the table, which a
    // lower section start then pulls in. With the words 12 and 8 the end drops from 12 to 8,
    // giving two sections, and bytes 8 to 11 are not taken for a third.
    std::uint64_t tableEnd = readLe32(data_);
    if (tableEnd < 4 || tableEnd > size_) return fail("section 0 starts outside the image");
    sections_.push_back(tableEnd);
    for (std::uint64_t at = 4; at < tableEnd; at += 4) {
      // The table end need not be a multiple of 4, so the last word can reach beyond it.
      if (at + 4 > size_) return fail("the section table runs past the end");
      std::uint64_t start = readLe32(data_ + at);
      if (start < at + 4 || start > size_) return fail("a section starts outside the image");
      sections_.push_back(start);
      tableEnd = std::min(tableEnd, start);
    }
    return true;
  }

  // Where a reference leads, with `need` bytes there inside the image.
  bool resolve(std::uint32_t reference, std::uint64_t need, std::uint64_t& offset) {
    // The top 8 bits pick the section and the low 24 are an offset in it: 0x02000010 is byte 16 of
    // section 2.
    std::uint32_t section = reference >> 24;
    if (section >= sections_.size()) return fail("a reference names a missing section");
    offset = sections_[section] + (reference & 0xFFFFFFu);
    // Comparing with the room left, after the offset is known to be inside, avoids a sum that
    // could wrap.
    if (offset > size_ || need > size_ - offset) return fail("a reference leads past the end");
    return true;
  }

  bool readName(std::uint32_t reference, std::string& name) {
    // Zero means that there is no name, not offset 0 of section 0.
    if (reference == 0) return true;
    std::uint64_t offset;
    if (!resolve(reference, 1, offset)) return false;
    const void* end = std::memchr(data_ + offset, 0, size_ - offset);
    if (!end) return fail("a name is not terminated");
    name.assign(reinterpret_cast<const char*>(data_ + offset), static_cast<const std::uint8_t*>(end) - (data_ + offset));
    return true;
  }

  // The caller must have made sure that the entry's fixed fields lie inside the image.
  bool readEntry(std::uint64_t offset, std::uint32_t depth, DirectoryNode& node) {
    if (depth > kMaxDepth) return fail("directories nest deeper than 64 levels");
    // Refusing a repeated offset stops cycles, and also shared subtrees that would multiply the
    // work.
    if (!seen_.insert(offset).second) return fail("an entry is reached twice");
    const std::uint8_t* e = data_ + offset;
    std::uint32_t field = 0;
    std::uint32_t nameRef = readLe32(e + field);
    field += 4;
    if (turbo_) {
      node.id = readLe32(e + field);
      field += 4;
    }
    node.size = readLe32(e + field);
    std::uint32_t count = readLe32(e + field + 4);
    std::uint32_t childrenRef = readLe32(e + field + 8);
    if (!readName(nameRef, node.name)) return false;
    if (count == 0) return true;
    if (childrenRef == 0) return fail("an entry counts children it does not point to");
    std::uint64_t first;
    // The whole child array must fit in the image before anything is allocated, so a huge count
    // cannot ask for more nodes than the image has room for.
    if (!resolve(childrenRef, std::uint64_t{count} * entrySize_, first)) return false;
    node.children.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
      if (!readEntry(first + std::uint64_t{i} * entrySize_, depth + 1, node.children[i])) return false;
    return true;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::uint32_t entrySize_;
  bool turbo_;
  const char* source_;
  std::vector<std::uint64_t> sections_;
  std::unordered_set<std::uint64_t> seen_;
};

}  // namespace

std::unique_ptr<DirectoryNode> readDirectoryImage(const void* data, std::size_t size, ImageFormat format,
                                                  const char* source) {
  // Null data becomes an empty image, which the section table check refuses and logs.
  if (!data) size = 0;
  return ImageReader(static_cast<const std::uint8_t*>(data), size, format, source).read();
}

// Bytes compare as unsigned, so those above 0x7F come after ASCII, and a name sorts before its own
// extensions: "ab" before "abc".
int compareNames(std::string_view a, std::string_view b, bool caseSensitive) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (!caseSensitive) {
      if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + ('a' - 'A'));
      if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + ('a' - 'A'));
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void sortChildren(DirectoryNode& node, bool caseSensitive) {
  std::sort(node.children.begin(), node.children.end(), [caseSensitive](const DirectoryNode& a, const DirectoryNode& b) {
    return compareNames(a.name, b.name, caseSensitive) < 0;
  });
  for (DirectoryNode& child : node.children) sortChildren(child, caseSensitive);
}

const DirectoryNode* findChild(const DirectoryNode& node, std::string_view name, bool caseSensitive) {
  auto it = std::lower_bound(node.children.begin(), node.children.end(), name,
                             [caseSensitive](const DirectoryNode& child, std::string_view wanted) {
                               return compareNames(child.name, wanted, caseSensitive) < 0;
                             });
  // lower_bound stops at the first name not less than the wanted one, which may be a greater one.
  if (it == node.children.end() || compareNames(it->name, name, caseSensitive) != 0) return nullptr;
  return &*it;
}

}  // namespace fs::async::networking
