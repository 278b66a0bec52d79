#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// The largest input a tool reads: the formats it writes count in 32 bits.
inline constexpr std::uint64_t kMaxInputSize = 0xFFFFFFFFu;

// Reads a whole regular file (a link to one is followed). A folder, a device,
// a FIFO or a socket is refused without waiting on it, and so is a file
// larger than kMaxInputSize. Empty on success, otherwise what went wrong.
std::string readHostFile(const std::string& path, std::string* bytes);

// The files one run of a tool reads and writes. Every output goes to a fresh
// temporary file beside its target; commit moves them all into place only
// once each was written whole, so a run that fails leaves every target as it
// was. A target is a regular file or a new name: a link, device, FIFO or
// folder there is refused, and so is a target that is one of the run's
// inputs or another output of the run.
class RunFiles {
 public:
  RunFiles() = default;
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  // Removes the temporaries of a run that did not commit.
  ~RunFiles();

  // Reads an input of the run (see readHostFile).
  bool read(const std::string& path, std::string* bytes);
  // An input read by other means; a name that is not there is ignored.
  void addInput(const std::string& path);
  // Writes the bytes of one output to its temporary file.
  bool add(const std::string& path, const void* data, std::size_t size);
  bool add(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return add(path, bytes.data(), bytes.size());
  }
  bool add(const std::string& path, const std::string& text) { return add(path, text.data(), text.size()); }
  // Renames every temporary over its target, in the order they were added.
  bool commit();

  // What failed last, naming the file.
  const std::string& error() const { return error_; }

 private:
  struct Output {
    std::string target;
    std::string temporary;
  };
  bool fail(std::string why);

  std::vector<std::pair<dev_t, ino_t>> inputs_;
  std::vector<Output> outputs_;
  // Each output's folder as resolved, and its name: two names of one file meet here.
  std::vector<std::string> resolvedOutputs_;
  std::string error_;
};

// One output written as a run of its own. Empty on success, otherwise what
// went wrong.
std::string writeHostFile(const std::string& hostPath, const std::uint8_t* data, std::size_t size);

}  // namespace tools
