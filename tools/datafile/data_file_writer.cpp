/*
 * Turns a list of named blocks into one data file in memory and can save it to disk. The writer
 * first checks the blocks and fixes the offsets of their tables, names and data, then fills a
 * zeroed buffer of the final size at those offsets. The layout comes first because the block
 * records point forward to lists, names and data that follow them. On failure the first reason is
 * kept and the caller's buffer stays as it was.
 */
#include "tools/datafile/data_file_writer.h"

#include <map>

#include "datamng/data_file_header.h"
#include "tools/host_file/host_file.h"

namespace tools::datafile {

namespace {

// Section 0 holds the tables, section 1 the names.
constexpr std::uint32_t kSections = 2;
// An offset shares a 32-bit word with its section number and has the low 24 bits to itself, so it
// must stay below this.
constexpr std::uint32_t kSectionLimit = 1u << 24;
constexpr std::uint32_t kDataAlignment = 4;

// Section 1 with offset 5 gives 0x01000005. A longer offset would spill into the section number,
// so write() checks both sections against kSectionLimit before it packs anything.
std::uint32_t pack(std::uint32_t section, std::uint64_t offset) {
  return section << 24 | static_cast<std::uint32_t>(offset);
}

// Stores the low byte first whatever the host's order. The four bytes must exist already, as
// nothing is resized here.
void put32(std::vector<std::uint8_t>& out, std::uint64_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// 13 rounded to 4 gives 16, and 16 stays 16.
std::uint64_t roundUp(std::uint64_t v, std::uint64_t n) { return (v + n - 1) / n * n; }

// Where each block's parts go in section 0.
struct Placed {
  std::vector<std::string> names;  // the block's reference names, first use first
  // One index into names per reference, in order: references to b, c, b give the names b, c and
  // the indices 0, 1, 0.
  std::vector<std::uint32_t> slotIndex;
  // slots and nameList count from the start of the header, dataAt from the start of the file.
  std::uint64_t slots = 0, nameList = 0, dataAt = 0;
};

}  // namespace

void DataFileWriter::addRaw(const std::string& name, const std::string& bytes, std::uint32_t kind) {
  Block b;
  b.name = name;
  b.kind = kind;
  b.data.assign(bytes.begin(), bytes.end());
  add(std::move(b));
}

bool DataFileWriter::failWith(const std::string& why) {
  // A later failure does not replace the first reason.
  if (error_.empty()) error_ = why;
  return false;
}

bool DataFileWriter::write(std::vector<std::uint8_t>* out) {
  using namespace datamng;
  const std::uint64_t count = blocks_.size();
  std::vector<Placed> placed(count);
  // Offsets up to the names count from the start of the header. The order is section offsets, file
  // table, block records, reference lists, then each block's slot offsets and name list.
  std::uint64_t tables = 4 * kSections;
  const std::uint64_t records = tables + kFileTableSize;
  const std::uint64_t lists = records + count * kBlockRecordSize;
  std::uint64_t at = lists + count * kReferenceListSize;
  for (std::size_t i = 0; i < count; ++i) {
    const Block& b = blocks_[i];
    Placed& p = placed[i];
    if (b.data.empty()) return failWith("block \"" + b.name + "\" is empty");
    if (b.rootOffset >= b.data.size()) return failWith("the root of \"" + b.name + "\" lies outside it");
    for (const Reference& r : b.references) {
      // The sum is taken in 64 bits, since a slot offset near 4 GiB would wrap in 32 and pass.
      if (r.slotOffset % kSlotSize != 0 || std::uint64_t{r.slotOffset} + kSlotSize > b.data.size())
        return failWith("a slot of \"" + b.name + "\" lies outside it or is not aligned");
      std::size_t k = 0;
      while (k < p.names.size() && p.names[k] != r.name) ++k;
      if (k == p.names.size()) p.names.push_back(r.name);
      p.slotIndex.push_back(static_cast<std::uint32_t>(k));
    }
    p.slots = at;
    at += 4 * b.references.size();
    p.nameList = at;
    at += 4 * p.names.size();
  }
  const std::uint64_t strings = at;
  std::map<std::string, std::uint64_t> stringAt;
  std::uint64_t stringEnd = 0;
  auto intern = [&](const std::string& s) {
    // A name seen before keeps its first offset. A new one takes its length plus a terminator, so
    // "a" and "bc" land at 0 and 2 and the end is 5.
    auto [it, added] = stringAt.emplace(s, stringEnd);
    if (added) stringEnd += s.size() + 1;
    return it->second;
  };
  for (std::size_t i = 0; i < count; ++i) {
    intern(blocks_[i].name);
    for (const std::string& n : placed[i].names) intern(n);
  }
  if (strings - 4 * kSections >= kSectionLimit || stringEnd >= kSectionLimit)
    return failWith("the header does not fit its sections");
  const std::uint64_t headerLength = strings + stringEnd;
  std::uint64_t dataAt = roundUp(kPreambleSize + headerLength, kDataAlignment);
  for (std::size_t i = 0; i < count; ++i) {
    placed[i].dataAt = dataAt;
    dataAt = roundUp(dataAt + blocks_[i].data.size(), kDataAlignment);
  }
  if (dataAt > 0xFFFFFFFFu) return failWith("the file passes 4 GiB");

  // The zero fill supplies the name terminators, the padding between blocks and the fields not set
  // below.
  std::vector<std::uint8_t> file(dataAt, 0);
  const std::uint64_t h = kPreambleSize;
  // Section 0 starts right after the section offsets, so its packed offsets count from there.
  auto section0 = [&](std::uint64_t offset) { return pack(0, offset - tables); };
  put32(file, 0, kDataFileMarker);
  put32(file, 4, static_cast<std::uint32_t>(headerLength));
  put32(file, h, static_cast<std::uint32_t>(tables));
  put32(file, h + 4, static_cast<std::uint32_t>(strings));
  put32(file, h + records - kFileTableSize, kDataFileVersion);
  put32(file, h + records - kFileTableSize + 8, static_cast<std::uint32_t>(count));
  put32(file, h + records - kFileTableSize + 12, count ? section0(records) : 0);
  for (const auto& [s, offset] : stringAt) std::copy(s.begin(), s.end(), file.begin() + h + strings + offset);
  for (std::size_t i = 0; i < count; ++i) {
    const Block& b = blocks_[i];
    const Placed& p = placed[i];
    std::uint64_t r = h + records + i * kBlockRecordSize;
    put32(file, r, static_cast<std::uint32_t>(p.dataAt));
    put32(file, r + 4, static_cast<std::uint32_t>(b.data.size()));
    put32(file, r + 8, b.kind);
    put32(file, r + 12, b.tag);
    put32(file, r + 16, b.alignment);
    put32(file, r + 20, pack(1, stringAt[b.name]));
    std::uint64_t l = lists + i * kReferenceListSize;
    put32(file, r + 24, section0(l));
    put32(file, h + l, static_cast<std::uint32_t>(b.references.size()));
    put32(file, h + l + 4, b.references.empty() ? 0 : section0(p.slots));
    put32(file, h + l + 8, b.rootOffset);
    put32(file, h + l + 12, static_cast<std::uint32_t>(p.names.size()));
    put32(file, h + l + 16, p.names.empty() ? 0 : section0(p.nameList));
    for (std::size_t k = 0; k < p.names.size(); ++k) put32(file, h + p.nameList + 4 * k, pack(1, stringAt[p.names[k]]));
    std::copy(b.data.begin(), b.data.end(), file.begin() + p.dataAt);
    for (std::size_t s = 0; s < b.references.size(); ++s) {
      put32(file, h + p.slots + 4 * s, b.references[s].slotOffset);
      std::uint64_t slot = p.dataAt + b.references[s].slotOffset;
      // In the file a slot holds only the index of its name, so whatever the block's data had in
      // the rest of the field is cleared.
      std::fill(file.begin() + slot, file.begin() + slot + kSlotSize, 0);
      put32(file, slot, p.slotIndex[s]);
    }
  }
  *out = std::move(file);
  return true;
}

// The bytes are complete before the host file is touched, so a block that does not fit leaves the
// target alone.
bool DataFileWriter::writeFile(const std::string& hostPath) {
  std::vector<std::uint8_t> bytes;
  if (!write(&bytes)) return false;
  std::string error = writeHostFile(hostPath, bytes.data(), bytes.size());
  return error.empty() || failWith(error);
}

}  // namespace tools::datafile
