/*
 * Builds a game archive in memory from a tree of named nodes. Adding a path walks the tree from
 * the root, making nodes as needed, and keeps each file's raw bytes. Writing first encodes the
 * files block by block into one data section, which fixes the records and the breadth-first order;
 * only then can the directory be laid out, since its size depends on both. Last, the header, the
 * scrambled directory and the data are joined at a unit boundary. Layout state is rebuilt on each
 * write.
 */
#include "tools/archive/archive_writer.h"

#include <algorithm>
#include <string>

#include "core/cstl/strings.h"
#include "core/vel/path.h"
#include "fs/archive/archive_format.h"
#include "fs/archive/block_codec.h"
#include "tools/archive/block_encoder.h"
#include "tools/host_file/host_file.h"

namespace tools::archive {

namespace {

namespace ga = fs::async::gamearchive;

// One below kNotAFile, so a real size can never equal that value.
constexpr std::uint64_t kMaxFileSize = ga::kNotAFile - 1;
constexpr std::uint64_t kMaxArchiveSize = 0xFFFFFFFFu;
constexpr std::uint64_t kBaseSpan = 1ull << ga::kReferenceOffsetBits;
constexpr std::size_t kMaxKeyLength = 0xFFFF;

// One row of a block table: start counts decoded bytes in the file, position counts stored bytes
// from the start of the data section, not of the archive.
struct Record {
  std::uint32_t kindAndStored;
  std::uint32_t start;
  std::uint32_t position;
};

std::string folded(const std::string& name) {
  std::string f = name;
  for (char& c : f) c = cstl::foldAscii(c);
  return f;
}

// The character set is built with an explicit length of 2, as a plain literal would end at its NUL
// and let names with embedded NULs through. A slash needs no test because walk has already split
// on it.
bool lookupable(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.size() < vel::path::kMaxPath &&
         name.find_first_of(std::string("\\\0", 2)) == std::string::npos;
}

void put32(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint32_t v) { ga::writeU32(b.data() + at, v); }
void put16(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint16_t v) { ga::writeU16(b.data() + at, v); }

}  // namespace

struct ArchiveWriter::Node {
  std::string name;
  std::map<std::string, std::unique_ptr<Node>> children;  // by folded name
  bool isFile = false;
  std::vector<std::uint8_t> data;
  Encoding encoding;

  std::vector<Record> records;
  std::vector<Node*> sorted;  // children in byte order
  std::uint64_t entryAt = 0, nameAt = 0, recordsAt = 0, filtersAt = 0;
  std::vector<std::uint64_t> keysAt;
  std::uint32_t firstChild = 0;
};

struct ArchiveWriter::Layout {
  std::vector<std::uint8_t> data;
  std::uint32_t largestDecoded = 0;
  std::uint32_t largestStored = 0;
  std::vector<Node*> order;  // breadth first: each folder's children together
  std::vector<std::uint8_t> directory;
};

ArchiveWriter::ArchiveWriter(WriterOptions options) : options_(options), root_(std::make_unique<Node>()) {}

ArchiveWriter::~ArchiveWriter() = default;

// Returns false in every case, so a caller can record the reason and leave in one statement. A
// later success does not clear the message.
bool ArchiveWriter::fail(const std::string& message) {
  error_ = message;
  return false;
}

// Siblings are keyed by folded name, so "Car" finds the slot of "car" and the exact comparison
// then refuses it. The same spelling returns the node already there, which lets many paths share a
// folder.
ArchiveWriter::Node* ArchiveWriter::child(Node* folder, const std::string& name) {
  auto& slot = folder->children[folded(name)];
  if (!slot) {
    slot = std::make_unique<Node>();
    slot->name = name;
  } else if (slot->name != name) {
    fail("\"" + name + "\" differs from \"" + slot->name + "\" only in letter case");
    return nullptr;
  }
  return slot.get();
}

ArchiveWriter::Node* ArchiveWriter::walk(const std::string& path) {
  // One leading slash is dropped. Any other empty component, as in "a//b", "a/" or "", reaches
  // lookupable as an empty name and is refused.
  std::string rest = !path.empty() && path[0] == '/' ? path.substr(1) : path;
  if (rest.size() >= vel::path::kMaxPath) {
    fail("path too long: " + path);
    return nullptr;
  }
  Node* node = root_.get();
  std::size_t from = 0;
  for (;;) {
    std::size_t end = rest.find('/', from);
    std::string name = rest.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (!lookupable(name)) {
      fail("name \"" + name + "\" in \"" + path + "\" cannot be looked up");
      return nullptr;
    }
    node = child(node, name);
    if (!node || end == std::string::npos) return node;
    from = end + 1;
  }
}

bool ArchiveWriter::addFile(const std::string& path, const std::uint8_t* data, std::size_t size,
                            const Encoding& encoding) {
  // All checks on size and encoding come before walk, so a refusal here adds no nodes to the tree.
  if (size > kMaxFileSize) return fail("file too large: " + path);
  if (encoding.decoder >= ga::kDecoderKinds) return fail("unknown decoder kind for " + path);
  for (const FilterSpec& f : encoding.filters) {
    if (f.kind >= ga::kFilterKinds) return fail("unknown filter kind for " + path);
    if (f.kind == ga::kFilterXorKey && (f.key.empty() || f.key.size() > kMaxKeyLength))
      return fail("XOR filter of " + path + " needs a key of 1 to 65535 bytes");
  }
  Node* node = walk(path);
  if (!node) return false;
  if (node->isFile) return fail("added twice: " + path);
  node->isFile = true;
  node->data.assign(data, data + size);
  node->encoding = encoding;
  ++files_;
  return true;
}

bool ArchiveWriter::addFile(const std::string& path, const std::string& data, const Encoding& encoding) {
  return addFile(path, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), encoding);
}

bool ArchiveWriter::addFolder(const std::string& path) { return walk(path) != nullptr; }

bool ArchiveWriter::encodeFile(Node* file, Layout* layout) {
  const Encoding& enc = file->encoding;
  std::uint32_t size = static_cast<std::uint32_t>(file->data.size());
  std::vector<std::uint8_t> stored, check, decoded;
  file->records.clear();
  for (std::uint32_t start = 0; start < size; start += options_.blockSize) {
    std::uint32_t n = std::min(options_.blockSize, size - start);
    const std::uint8_t* src = file->data.data() + start;
    stored.clear();
    // The result can be ignored: addFile has already turned away kinds outside the known range.
    encodeBlock(enc.decoder, src, n, &stored);
    if (stored.size() > ga::kMaxStoredSize) return fail("block too large once encoded: " + file->name);
    // With filters XOR then invert, the inversion runs first here. The same applyFilter serves
    // both directions, so this works only for filters that undo themselves.
    for (auto f = enc.filters.rbegin(); f != enc.filters.rend(); ++f)
      ga::applyFilter(f->kind, stored.data(), static_cast<std::uint32_t>(stored.size()), f->key.data(),
                      static_cast<std::uint32_t>(f->key.size()));
    // Read back as the engine will, so a fault here never reaches an archive.
    check = stored;
    for (const FilterSpec& f : enc.filters)
      ga::applyFilter(f.kind, check.data(), static_cast<std::uint32_t>(check.size()), f.key.data(),
                      static_cast<std::uint32_t>(f.key.size()));
    decoded.assign(n, 0);
    if (!ga::decodeBlock(enc.decoder, decoded.data(), n, check.data(), static_cast<std::uint32_t>(check.size())) ||
        !std::equal(decoded.begin(), decoded.end(), src))
      return fail("block does not read back: " + file->name);
    auto storedSize = static_cast<std::uint32_t>(stored.size());
    std::uint64_t position = layout->data.size();
    if (position > kMaxArchiveSize) return fail("archive too large");
    file->records.push_back({ga::packBlockKind(enc.decoder, storedSize), start, static_cast<std::uint32_t>(position)});
    // Checked before anything grows: a huge unit would ask for gigabytes of
    // padding, and the data offset in front takes at least one unit more.
    std::uint64_t padded = ga::roundUpToUnit(position + storedSize, options_.blockUnit);
    if (padded + options_.blockUnit > kMaxArchiveSize)
      return fail("archive too large with a block unit of " + std::to_string(options_.blockUnit));
    // Position 512 with 300 stored bytes rounds up from 812 to 1024 for a unit of 512; the zero
    // padding puts the next block on a unit boundary.
    layout->data.insert(layout->data.end(), stored.begin(), stored.end());
    layout->data.resize(padded, 0);
    layout->largestDecoded = std::max(layout->largestDecoded, n);
    layout->largestStored = std::max(layout->largestStored, storedSize);
  }
  // A closing record marks where the last block ends: 2500 bytes in blocks of 1024 give starts 0,
  // 1024, 2048 and then 2500. An empty file gets this record alone, which sets it apart from a
  // folder with none.
  file->records.push_back({0, size, 0});
  return true;
}

bool ArchiveWriter::encodeFiles(Layout* layout) {
  layout->order = {root_.get()};
  // The list is its own queue and grows while it is walked, so it is indexed rather than iterated;
  // insert may reallocate it. For a/b.txt and c.bin it becomes root, a, c.bin, b.txt.
  for (std::size_t i = 0; i < layout->order.size(); ++i) {
    Node* node = layout->order[i];
    node->sorted.clear();
    for (auto& [key, c] : node->children) node->sorted.push_back(c.get());
    // The engine's case-sensitive lookup wants byte order; without case it sorts at load.
    std::sort(node->sorted.begin(), node->sorted.end(),
              [](const Node* a, const Node* b) { return cstl::strCompare(a->name.c_str(), b->name.c_str()) < 0; });
    // Taken before the children are appended, so it is the index of the first of them; with the
    // child count it describes the whole run.
    node->firstChild = static_cast<std::uint32_t>(layout->order.size());
    layout->order.insert(layout->order.end(), node->sorted.begin(), node->sorted.end());
    if (node->isFile && !encodeFile(node, layout)) return false;
  }
  return true;
}

// The base table, the entries breadth first, then filter nodes, keys, names
// and block tables. Base 0 is the root; base i > 0 is i * 2^24, so a position
// beyond the reach of base 0 is its own reference.
void ArchiveWriter::layoutDirectory(Layout* layout) {
  // The base table sits in front and pushes everything behind it, which may call for yet another
  // base. Each pass lays everything out for a guessed count and repeats with a larger one until it
  // suffices. A total of 20,000,000 bytes needs 2 bases, so the second pass moves every position
  // by 4.
  std::uint64_t bases = 1, total = 0;
  for (;;) {
    std::uint64_t at = bases * 4;
    for (Node* n : layout->order) n->entryAt = at, at += ga::kEntrySize;
    for (Node* n : layout->order) n->filtersAt = at, at += n->encoding.filters.size() * ga::kFilterNodeSize;
    for (Node* n : layout->order) {
      n->keysAt.clear();
      for (const FilterSpec& f : n->encoding.filters) n->keysAt.push_back(at), at += f.key.size();
    }
    for (Node* n : layout->order)
      if (n != root_.get()) n->nameAt = at, at += n->name.size() + 1;
    for (Node* n : layout->order) n->recordsAt = at, at += n->records.size() * ga::kBlockRecordSize;
    total = at;
    std::uint64_t needed = std::max<std::uint64_t>(1, (total + kBaseSpan - 1) / kBaseSpan);
    if (needed <= bases) break;
    bases = needed;
  }
  std::uint64_t base0 = bases * 4;
  // The top bits choose a base and the rest is the offset from it. With one base, position 100
  // becomes 96; with two, position 0x1000010 is out of reach of base 0 and stands for itself, base
  // 1 plus 0x10. Reference 0 would be the root entry, which nothing points to, so it can mean
  // none.
  auto ref = [&](std::uint64_t at) {
    return static_cast<std::uint32_t>(at - base0 < kBaseSpan ? at - base0 : at);
  };
  std::vector<std::uint8_t>& d = layout->directory;
  // Zero filling supplies the references that stay unset, the end of each filter list and the NUL
  // after each name.
  d.assign(total, 0);
  put32(d, 0, static_cast<std::uint32_t>(base0));
  for (std::uint64_t i = 1; i < bases; ++i) put32(d, i * 4, static_cast<std::uint32_t>(i * kBaseSpan));
  for (Node* n : layout->order) {
    std::uint64_t e = n->entryAt;
    if (n != root_.get()) put32(d, e, ref(n->nameAt));
    put32(d, e + 4, static_cast<std::uint32_t>(n->sorted.size()));
    if (!n->sorted.empty()) put32(d, e + 8, ref(layout->order[n->firstChild]->entryAt));
    put32(d, e + 12, static_cast<std::uint32_t>(n->records.size()));
    if (!n->records.empty()) put32(d, e + 16, ref(n->recordsAt));
    if (!n->encoding.filters.empty()) put32(d, e + 20, ref(n->filtersAt));
    for (std::size_t i = 0; i < n->encoding.filters.size(); ++i) {
      const FilterSpec& f = n->encoding.filters[i];
      std::uint64_t at = n->filtersAt + i * ga::kFilterNodeSize;
      if (i + 1 < n->encoding.filters.size()) put32(d, at, ref(at + ga::kFilterNodeSize));
      put16(d, at + 4, static_cast<std::uint16_t>(f.key.size()));
      if (!f.key.empty()) put32(d, at + 8, ref(n->keysAt[i]));
      put16(d, at + 12, static_cast<std::uint16_t>(f.kind));
      std::copy(f.key.begin(), f.key.end(), d.begin() + n->keysAt[i]);
    }
    if (n != root_.get()) std::copy(n->name.begin(), n->name.end(), d.begin() + n->nameAt);
    for (std::size_t i = 0; i < n->records.size(); ++i) {
      std::uint64_t at = n->recordsAt + i * ga::kBlockRecordSize;
      put32(d, at, n->records[i].kindAndStored);
      put32(d, at + 4, n->records[i].start);
      put32(d, at + 8, n->records[i].position);
    }
  }
}

bool ArchiveWriter::write(std::vector<std::uint8_t>* out) {
  // Both options are checked first: rounding needs a unit above 0, and a block size of 0 would
  // never advance the loop in encodeFile. The output is left alone until every check has passed.
  if (options_.blockUnit == 0) return fail("block unit of 0");
  if (options_.blockSize == 0 || options_.blockSize > kMaxBlockSize) return fail("block size out of range");
  Layout layout;
  if (!encodeFiles(&layout)) return false;
  layoutDirectory(&layout);
  std::uint64_t dirSize = layout.directory.size();
  std::uint64_t dataOffset = ga::roundUpToUnit(ga::kHeaderSize + dirSize, options_.blockUnit);
  if (dataOffset + layout.data.size() > kMaxArchiveSize) return fail("archive too large");
  ga::ArchiveHeader h;
  h.largestDecodedBlock = layout.largestDecoded;
  h.blockUnit = options_.blockUnit;
  h.directorySize = static_cast<std::uint32_t>(dirSize);
  h.dataOffset = static_cast<std::uint32_t>(dataOffset);
  h.largestStoredBlock = layout.largestStored;
  out->assign(dataOffset + layout.data.size(), 0);
  ga::writeHeader(h, out->data());
  // The same routine scrambles and descrambles, so it may run only once, after the directory is
  // complete.
  ga::descrambleDirectory(layout.directory.data(), h.directorySize);
  std::copy(layout.directory.begin(), layout.directory.end(), out->begin() + ga::kHeaderSize);
  std::copy(layout.data.begin(), layout.data.end(), out->begin() + dataOffset);
  return true;
}

// The archive is complete in memory before the host file is touched, so a failure in write leaves
// that file as it was.
bool ArchiveWriter::writeFile(const std::string& hostPath) {
  std::vector<std::uint8_t> bytes;
  if (!write(&bytes)) return false;
  std::string error = writeHostFile(hostPath, bytes.data(), bytes.size());
  return error.empty() || fail(error);
}

}  // namespace tools::archive
