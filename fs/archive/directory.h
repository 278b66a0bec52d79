#pragma once

#include <cstdint>
#include <vector>

#include "fs/archive/archive_format.h"

namespace fs::async::gamearchive {

// What the directory's stored blocks must fit: the header's sizes and the
// length of the archive file.
struct ArchiveLimits {
  std::uint64_t archiveSize = 0;
  std::uint32_t dataOffset = 0;
  std::uint32_t blockUnit = 1;
  std::uint32_t largestDecodedBlock = 0;
  std::uint32_t largestStoredBlock = 0;
};

ArchiveLimits limitsOf(const ArchiveHeader& header, std::uint64_t archiveSize);

struct BlockRecord {
  std::uint32_t kindAndStored;
  std::uint32_t start;     // in the decoded file; the file size in the closing record
  std::uint32_t position;  // of the stored block, from the data offset

  std::uint32_t kind() const { return kindAndStored >> kKindShift; }
  std::uint32_t storedSize() const { return kindAndStored & kMaxStoredSize; }
};

// One node of the loaded tree. Indexes point into the directory's own arrays.
struct Entry {
  const char* name;  // null for the root
  std::uint32_t childCount;
  std::uint32_t firstChild;
  std::uint32_t blockCount;  // the closing record not counted
  std::uint32_t firstRecord;
  std::uint32_t firstFilter;
  std::uint32_t size;  // kNotAFile for folders

  bool isFile() const { return size != kNotAFile; }
};

// An archive's directory, checked whole and built once at load. Names and keys
// point into the descrambled bytes; entry arrays, filter nodes and block
// tables are copied, so nothing of the file is ever taken for an address.
class Directory {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  Directory() = default;
  ~Directory();
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // Room for the directory's bytes as stored; fill them, then load. Null when
  // memory runs out.
  std::uint8_t* reserve(std::uint32_t size);
  // Descrambles the reserved bytes, checks every reference, count, kind and
  // size of the tree against the limits and builds it. Without case every
  // folder is sorted by the case-folding comparison; with case the folders
  // must already be in byte order. Any error leaves the directory empty.
  LoadError load(const ArchiveLimits& limits, bool caseSensitive);
  void clear();

  bool loaded() const { return !entries_.empty(); }
  const Entry* root() const { return loaded() ? &entries_[0] : nullptr; }
  const Entry& child(const Entry& folder, std::uint32_t i) const { return entries_[folder.firstChild + i]; }
  // The blockCount + 1 records of a file.
  const BlockRecord* records(const Entry& file) const { return &records_[file.firstRecord]; }

  // The file at the path; null for a folder, a missing name or an unloaded
  // directory. One leading "/" or "\" is skipped; components end at "/".
  const Entry* findEntry(const char* path) const;

  // Filters the stored bytes of a file's block in place, in list order, and
  // decodes them into out; false when the block is malformed.
  bool unpackBlock(const Entry& file, std::uint32_t block, std::uint8_t* stored, std::uint8_t* out) const;
  // Only the filters: for a block stored as it is, the filtered bytes are the
  // decoded ones.
  bool filterBlock(const Entry& file, std::uint32_t block, std::uint8_t* stored) const;

  // The largest block sizes actually present, within the header's.
  std::uint32_t largestDecodedBlock() const { return largestDecoded_; }
  std::uint32_t largestStoredBlock() const { return largestStored_; }

 private:
  struct FilterNode {
    const std::uint8_t* key;
    std::uint32_t keyLength;
    std::uint32_t kind;
    std::uint32_t next;
  };
  class Builder;

  LoadError relocateDirectory(const ArchiveLimits& limits);
  void sortDirectory();
  bool inByteOrder() const;

  std::uint8_t* bytes_ = nullptr;
  std::uint32_t size_ = 0;
  bool caseSensitive_ = false;
  std::vector<Entry> entries_;
  std::vector<BlockRecord> records_;
  std::vector<FilterNode> filters_;
  std::uint32_t largestDecoded_ = 0;
  std::uint32_t largestStored_ = 0;
};

}  // namespace fs::async::gamearchive
