/*
 * Turns the scrambled directory of an archive into flat arrays of entries, block records and
 * filter nodes, then finds files and unpacks their blocks. The order of calls is reserve, filling
 * the returned bytes, then load, which descrambles, builds and orders the entries; lookups need a
 * successful load. Names and filter keys keep pointing into the directory bytes, so bytes and
 * arrays live and die together. The builder checks each position, count and size against the
 * directory and the archive, and the lookup and unpacking code relies on those checks.
 */
#include "fs/archive/directory.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/cstl/strings.h"
#include "core/vel/path.h"
#include "datacompile/block/block.h"
#include "fs/archive/block_codec.h"

namespace fs::async::gamearchive {

namespace {

constexpr std::size_t kDirectoryAlignment = 32;

using Comparator = int (*)(const char*, const char*);

// Lookup must compare the way the children are ordered, or its binary search misses names that
// exist.
Comparator comparatorFor(bool caseSensitive) { return caseSensitive ? cstl::strCompare : cstl::compareNoCase; }

}  // namespace

// Filled by position, so the values must keep the order of the fields in ArchiveLimits.
ArchiveLimits limitsOf(const ArchiveHeader& h, std::uint64_t archiveSize) {
  return {archiveSize, h.dataOffset, h.blockUnit, h.largestDecodedBlock, h.largestStoredBlock};
}

// Walks the stored tree breadth first from the root. Entry arrays, filter
// nodes and block tables claim their bytes, so each is reached from one
// place only (a block table may be shared whole): the walk ends on any
// archive, and the tree it builds is no larger than the directory.
class Directory::Builder {
 public:
  Builder(Directory& d, const ArchiveLimits& limits)
      : d_(d), limits_(limits), bytes_(d.bytes_), size_(d.size_), claimed_(d.size_, false) {}

  LoadError build() {
    if (size_ < 4) return LoadError::kBadReference;
    // The first four bytes hold the root's position directly; the same number also serves as base
    // 0 for references.
    std::uint64_t rootAt = readU32(bytes_);
    if (!claim(rootAt, kEntrySize)) return LoadError::kBadReference;
    if (LoadError e = addEntry(static_cast<std::uint32_t>(rootAt), true); e != LoadError::kLoaded) return e;
    // entries_ is both result and queue: the loop adds to it while it runs, so it goes by index
    // and reads the size anew each time.
    for (std::size_t i = 0; i < d_.entries_.size(); ++i)
      if (LoadError e = addChildren(i); e != LoadError::kLoaded) return e;
    return LoadError::kLoaded;
  }

 private:
  // The position a reference points at, when `need` bytes fit there.
  bool resolve(std::uint32_t ref, std::uint64_t need, std::uint32_t* at) const {
    if (ref == 0) return false;
    // The top 8 bits choose a base from the table at the start of the directory, the low 24 bits
    // are added to it. Reference 0x02000010 reads the base at byte 8; if that is 0x400, the target
    // is 0x410.
    std::uint64_t index = ref >> kReferenceOffsetBits;
    if (index * 4 + 4 > size_) return false;
    // The sum is taken in 64 bits, so a large base cannot wrap round to a position that seems to
    // fit.
    std::uint64_t target = std::uint64_t(readU32(bytes_ + index * 4)) + (ref & ((1u << kReferenceOffsetBits) - 1));
    if (target + need > size_) return false;
    *at = static_cast<std::uint32_t>(target);
    return true;
  }

  bool claim(std::uint64_t at, std::uint64_t n) {
    if (at + n > size_) return false;
    // The whole range is tested before a byte is marked, so a refused claim changes nothing.
    for (std::uint64_t i = at; i < at + n; ++i)
      if (claimed_[i]) return false;
    std::fill(claimed_.begin() + at, claimed_.begin() + at + n, true);
    return true;
  }

  // The caller has already claimed the 24 bytes at this position. They hold, in steps of four, the
  // name, child count, children, record count, records and filters.
  LoadError addEntry(std::uint32_t at, bool isRoot) {
    const std::uint8_t* raw = bytes_ + at;
    Entry e{};
    // The root has no name; its pointer stays null.
    if (!isRoot)
      if (LoadError err = resolveName(readU32(raw), &e.name); err != LoadError::kLoaded) return err;
    e.childCount = readU32(raw + 4);
    if (e.childCount > 0) {
      std::uint32_t childrenAt;
      // The product needs 64 bits: 178956971 children take 4294967304 bytes, which would wrap to 8
      // in 32 bits and pass the check.
      std::uint64_t bytes = std::uint64_t(e.childCount) * kEntrySize;
      if (!resolve(readU32(raw + 8), bytes, &childrenAt)) return LoadError::kBadCount;
      if (!claim(childrenAt, bytes)) return LoadError::kSharedTable;
      e.firstChild = childrenAt;  // a position until the children are added
    }
    if (LoadError err = addRecords(readU32(raw + 12), readU32(raw + 16), &e); err != LoadError::kLoaded) return err;
    if (LoadError err = addFilters(readU32(raw + 20), &e); err != LoadError::kLoaded) return err;
    d_.entries_.push_back(e);
    return LoadError::kLoaded;
  }

  LoadError addChildren(std::size_t i) {
    // Count and position are copied out first because adding entries can move the vector.
    std::uint32_t count = d_.entries_[i].childCount;
    if (count == 0) return LoadError::kLoaded;
    std::uint32_t at = d_.entries_[i].firstChild;
    // From here firstChild is an index. The children are appended one after another, so a root
    // with three children gets 1 and they fill 1 to 3; the children of entry 1 would start at 4.
    d_.entries_[i].firstChild = static_cast<std::uint32_t>(d_.entries_.size());
    for (std::uint32_t k = 0; k < count; ++k)
      if (LoadError e = addEntry(at + k * kEntrySize, false); e != LoadError::kLoaded) return e;
    return LoadError::kLoaded;
  }

  // Names are path components: never empty, and they fit a path.
  LoadError resolveName(std::uint32_t ref, const char** name) const {
    std::uint32_t at;
    if (!resolve(ref, 1, &at)) return LoadError::kBadReference;
    // The search for the terminator stays within the directory and within kMaxPath, so an accepted
    // name, terminator included, fits the component buffer in findEntry.
    std::size_t room = std::min<std::size_t>(size_ - at, vel::path::kMaxPath);
    const char* text = reinterpret_cast<const char*>(bytes_ + at);
    if (text[0] == '\0' || !std::memchr(text, 0, room)) return LoadError::kBadName;
    *name = text;
    return LoadError::kLoaded;
  }

  LoadError addRecords(std::uint32_t count, std::uint32_t ref, Entry* e) {
    // An entry counts as no file until its records have been accepted.
    e->size = kNotAFile;
    e->firstRecord = kNone;
    if (count == 0) return LoadError::kLoaded;
    std::uint32_t at;
    std::uint64_t bytes = std::uint64_t(count) * kBlockRecordSize;
    if (!resolve(ref, bytes, &at)) return LoadError::kBadCount;
    // The last record closes the table, and its start, four bytes in, is the decoded size of the
    // file.
    std::uint32_t size = readU32(bytes_ + at + bytes - kBlockRecordSize + 4);
    if (size == kNotAFile) return LoadError::kLoaded;
    // Position and count together form the key, so only a table shared whole is found again. The
    // same position with another count misses here and then fails to claim its bytes.
    std::uint64_t key = std::uint64_t(at) << 32 | count;
    auto seen = tables_.find(key);
    if (seen != tables_.end()) {
      e->firstRecord = seen->second;
    } else {
      if (!claim(at, bytes)) return LoadError::kSharedTable;
      e->firstRecord = static_cast<std::uint32_t>(d_.records_.size());
      if (LoadError err = copyRecords(at, count); err != LoadError::kLoaded) return err;
      tables_.emplace(key, e->firstRecord);
    }
    // The closing record is no block: three records make two blocks, and a single record makes an
    // empty file.
    e->blockCount = count - 1;
    e->size = size;
    return LoadError::kLoaded;
  }

  // The blocks start at 0, follow each other without gaps and fit the header's
  // sizes and the archive file.
  LoadError copyRecords(std::uint32_t at, std::uint32_t count) {
    std::uint64_t storedLimit = roundUpToUnit(limits_.largestStoredBlock, limits_.blockUnit);
    std::uint32_t expectedStart = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* raw = bytes_ + at + std::uint64_t(i) * kBlockRecordSize;
      BlockRecord r{readU32(raw), readU32(raw + 4), readU32(raw + 8)};
      // Starts must rise strictly, since an equal one would mean a block that decodes to nothing.
      if (i == 0 ? r.start != 0 : r.start <= expectedStart) return LoadError::kBadBlockTable;
      if (i > 0) {
        // A block's decoded size is known only when the next record arrives: starts 0, 100 and 150
        // give 100 and 50.
        std::uint32_t decoded = r.start - expectedStart;
        if (decoded > limits_.largestDecodedBlock || decoded > kMaxDecodedBlock) return LoadError::kBlockTooLarge;
        d_.largestDecoded_ = std::max(d_.largestDecoded_, decoded);
        // r has not been added yet, so back() is still the block whose size was just worked out. A
        // copied block must store as many bytes as it decodes to.
        if (d_.records_.back().kind() == kDecodeCopy && d_.records_.back().storedSize() != decoded)
          return LoadError::kBadBlockTable;
      }
      expectedStart = r.start;
      d_.records_.push_back(r);
      if (i + 1 == count) break;  // the closing record holds only the size
      if (r.kind() >= kDecoderKinds) return LoadError::kBadDecoderKind;
      // Nothing decodes from no bytes, and a read of none is refused.
      if (r.storedSize() == 0) return LoadError::kBadBlockTable;
      // Reads come in whole units, so 10 stored bytes with a unit of 4 cost 12. The rounded read
      // must end inside the archive, even for the last block.
      std::uint64_t read = roundUpToUnit(r.storedSize(), limits_.blockUnit);
      if (read > storedLimit) return LoadError::kBlockTooLarge;
      if (std::uint64_t(limits_.dataOffset) + r.position + read > limits_.archiveSize)
        return LoadError::kBlockOutsideArchive;
      // The largest sizes seen are gathered here from the records themselves and not from the
      // header's claims.
      d_.largestStored_ = std::max(d_.largestStored_, r.storedSize());
    }
    return LoadError::kLoaded;
  }

  LoadError addFilters(std::uint32_t ref, Entry* e) {
    e->firstFilter = kNone;
    // link is the place where the next node's index belongs: first the entry, later the node
    // before it. The chain thus keeps its stored order.
    std::uint32_t* link = &e->firstFilter;
    while (ref != 0) {
      std::uint32_t at;
      if (!resolve(ref, kFilterNodeSize, &at)) return LoadError::kBadReference;
      // Each node claims 16 fresh bytes, so a chain that loops back is refused instead of running
      // forever.
      if (!claim(at, kFilterNodeSize)) return LoadError::kSharedTable;
      const std::uint8_t* raw = bytes_ + at;
      FilterNode node{nullptr, readU16(raw + 4), readU16(raw + 12), kNone};
      if (node.kind >= kFilterKinds) return LoadError::kBadFilter;
      if (node.kind == kFilterXorKey) {
        std::uint32_t keyAt;
        // Key bytes are checked but not claimed, so several filters may use the same key.
        if (node.keyLength == 0 || !resolve(readU32(raw + 8), node.keyLength, &keyAt)) return LoadError::kBadFilter;
        node.key = bytes_ + keyAt;
      }
      *link = static_cast<std::uint32_t>(d_.filters_.size());
      d_.filters_.push_back(node);
      // This pointer into the vector is written through before the next push_back, which may move
      // the nodes.
      link = &d_.filters_.back().next;
      ref = readU32(raw);
    }
    return LoadError::kLoaded;
  }

  Directory& d_;
  // Held by reference, so the limits must outlive the builder.
  const ArchiveLimits& limits_;
  const std::uint8_t* bytes_;
  std::uint32_t size_;
  // One flag for each byte of the directory.
  std::vector<bool> claimed_;
  std::unordered_map<std::uint64_t, std::uint32_t> tables_;  // (position, count) of a copied table
};

Directory::~Directory() { clear(); }

// The arrays go together with the bytes, because names and keys in them would dangle.
void Directory::clear() {
  if (bytes_) datacompile::freeBlockAligned(bytes_);
  bytes_ = nullptr;
  size_ = 0;
  entries_.clear();
  records_.clear();
  filters_.clear();
  largestDecoded_ = largestStored_ = 0;
}

std::uint8_t* Directory::reserve(std::uint32_t size) {
  clear();
  // A size of 0 still asks for one byte, so a null result means that the allocation failed; size_
  // keeps the true size.
  bytes_ = static_cast<std::uint8_t*>(datacompile::allocBlockAligned(kDirectoryAlignment, size ? size : 1));
  size_ = bytes_ ? size : 0;
  return bytes_;
}

// Runs once per reserve: descrambling the same bytes again would scramble them. After a failure
// the directory is empty, and a further load without reserve returns kNoMemory.
LoadError Directory::load(const ArchiveLimits& limits, bool caseSensitive) {
  if (!bytes_) return LoadError::kNoMemory;
  caseSensitive_ = caseSensitive;
  descrambleDirectory(bytes_, size_);
  LoadError e = relocateDirectory(limits);
  if (e == LoadError::kLoaded) {
    // Without case the stored order may not suit the comparison, so the entries are sorted. With
    // case they must already be in order and are only checked.
    if (!caseSensitive)
      sortDirectory();
    else if (!inByteOrder())
      e = LoadError::kUnsorted;
  }
  if (e != LoadError::kLoaded) clear();
  return e;
}

LoadError Directory::relocateDirectory(const ArchiveLimits& limits) {
  if (limits.blockUnit == 0) return LoadError::kBadHeader;
  return Builder(*this, limits).build();
}

// The children of a folder stand together, so each folder sorts on its own.
void Directory::sortDirectory() {
  // A folder's children stand behind it, so sorting them does not move the folder in hand. Entries
  // that move take their firstChild along, and it stays right because the sorts move entries only
  // within a folder's range.
  for (const Entry& folder : entries_) {
    if (folder.childCount < 2) continue;
    auto first = entries_.begin() + folder.firstChild;
    // Equal names keep their stored order, and the lookup then finds the first of them.
    std::stable_sort(first, first + folder.childCount,
                     [](const Entry& a, const Entry& b) { return cstl::compareNoCase(a.name, b.name) < 0; });
  }
}

bool Directory::inByteOrder() const {
  for (const Entry& folder : entries_)
    for (std::uint32_t i = 1; i < folder.childCount; ++i)
      if (cstl::strCompare(child(folder, i - 1).name, child(folder, i).name) > 0) return false;
  return true;
}

const Entry* Directory::findEntry(const char* path) const {
  if (!loaded() || !path) return nullptr;
  Comparator compare = comparatorFor(caseSensitive_);
  // One leading separator of either kind is dropped; below, only '/' divides components.
  if (*path == '/' || *path == '\\') ++path;
  const Entry* e = root();
  char component[vel::path::kMaxPath];
  for (;;) {
    const char* end = std::strchr(path, '/');
    std::size_t n = end ? std::size_t(end - path) : std::strlen(path);
    // An accepted name is shorter than the buffer, so a component this long cannot match.
    if (n >= sizeof component) return nullptr;
    std::memcpy(component, path, n);
    component[n] = '\0';
    // Finds the first child that is not less than the component. Among "a", "c" and "e", looking
    // for "d" ends at "e".
    std::uint32_t lo = 0, hi = e->childCount;
    while (lo < hi) {
      std::uint32_t mid = lo + (hi - lo) / 2;
      if (compare(child(*e, mid).name, component) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    // The child found is not less than the component; if the component is not less either, they
    // are equal. An empty component, as in "a/" or "a//b", matches nothing because names are never
    // empty.
    if (lo == e->childCount || compare(component, child(*e, lo).name) < 0) return nullptr;
    e = &child(*e, lo);
    if (!end) break;
    path = end + 1;
  }
  // A path that ends at a folder gives null.
  return e->isFile() ? e : nullptr;
}

bool Directory::unpackBlock(const Entry& file, std::uint32_t block, std::uint8_t* stored, std::uint8_t* out) const {
  // Filters come off before decoding, and they do so in the stored buffer, whose content is
  // changed by the call.
  if (!filterBlock(file, block, stored)) return false;
  const BlockRecord* r = records(file) + block;
  // The next record's start gives the decoded size. r[1] exists for the last block too, thanks to
  // the closing record.
  return decodeBlock(r->kind(), out, r[1].start - r->start, stored, r->storedSize());
}

bool Directory::filterBlock(const Entry& file, std::uint32_t block, std::uint8_t* stored) const {
  if (!file.isFile() || block >= file.blockCount) return false;
  // Filters cover the stored bytes alone, without the padding of a read rounded up to the unit; a
  // reversal that included padding would misplace the data.
  std::uint32_t storedSize = records(file)[block].storedSize();
  // Filters run in chain order and change the bytes in place, so after a failure some of them may
  // already have been applied.
  for (std::uint32_t f = file.firstFilter; f != kNone; f = filters_[f].next) {
    const FilterNode& node = filters_[f];
    if (!applyFilter(node.kind, stored, storedSize, node.key, node.keyLength)) return false;
  }
  return true;
}

}  // namespace fs::async::gamearchive
