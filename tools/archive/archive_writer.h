#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fs/archive/archive_format.h"

// Writes game archives (.ga) that the engine's archive drivers read.
namespace tools::archive {

struct FilterSpec {
  std::uint32_t kind = 0;
  std::vector<std::uint8_t> key;  // for the XOR filter: at least one byte
};

// How a file's blocks are stored: one decoder kind, and filters applied in
// list order when reading (the writer applies them last first).
struct Encoding {
  std::uint32_t decoder = 0;
  std::vector<FilterSpec> filters;
};

struct WriterOptions {
  std::uint32_t blockSize = 64 * 1024;  // decoded bytes per block
  std::uint32_t blockUnit = 512;        // stored blocks start and end on multiples of it
};

class ArchiveWriter {
 public:
  static constexpr std::uint32_t kMaxBlockSize = fs::async::gamearchive::kMaxDecodedBlock;

  explicit ArchiveWriter(WriterOptions options = {});
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Adds a file under a "/"-separated path, making the folders above it. A
  // name the tree could not find again is refused: empty, ".", "..", holding
  // "\", too long for a path, or one that differs from a name beside it only
  // in letter case; so is a second file of the same path.
  bool addFile(const std::string& path, const std::uint8_t* data, std::size_t size, const Encoding& encoding);
  bool addFile(const std::string& path, const std::string& data, const Encoding& encoding);
  bool addFolder(const std::string& path);

  // The whole archive. False when an option or a size does not fit the format.
  bool write(std::vector<std::uint8_t>* out);
  // Writes through a temporary file beside the target and renames it.
  bool writeFile(const std::string& hostPath);

  const std::string& error() const { return error_; }
  std::size_t fileCount() const { return files_; }

 private:
  struct Node;
  struct Layout;

  Node* walk(const std::string& path);
  Node* child(Node* folder, const std::string& name);
  bool fail(const std::string& message);
  bool encodeFiles(Layout* layout);
  bool encodeFile(Node* file, Layout* layout);
  void layoutDirectory(Layout* layout);

  WriterOptions options_;
  std::unique_ptr<Node> root_;
  std::size_t files_ = 0;
  std::string error_;
};

}  // namespace tools::archive
