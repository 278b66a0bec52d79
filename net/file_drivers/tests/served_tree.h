#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "fs/async/file.h"
#include "fs/async/request.h"

// A scratch folder of files for the servers in the tests, with a manifest
// made by coreutils' sha256sum; removed at the end.
namespace netfstest {

inline std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// Bytes that differ at every offset of a file of that size.
inline std::string pattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

class ServedTree {
 public:
  explicit ServedTree(const char* name)
      : root_(std::filesystem::temp_directory_path() /
              (std::string("netfs_") + name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Data" / "Scripts");
    std::filesystem::create_directories(root_ / "site");
  }
  ~ServedTree() {
    std::filesystem::remove_all(root_);
    std::filesystem::remove(manifest());
  }
  ServedTree(const ServedTree&) = delete;
  ServedTree& operator=(const ServedTree&) = delete;

  void write(const std::string& path, const std::string& bytes) const {
    std::filesystem::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Lists every file there is now, except `except` and what lies in it.
  std::string writeManifest(const std::string& except = "") const {
    std::string filter = except.empty() ? "" : " -not -path './" + except + "' -not -path './" + except + "/*'";
    run("cd '" + root_.string() + "' && find . -type f" + filter + " -print0 | xargs -0 sha256sum > '" +
        manifest().string() + "'");
    return manifest().string();
  }
  std::filesystem::path manifest() const { return root_.string() + ".sha256"; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// Waits, bounded, for a request to end; its final state, or kRunning/kQueued when it did not.
inline fs::async::Request::State waitForEnd(const fs::async::Request* r,
                                            std::chrono::milliseconds patience = std::chrono::seconds(5)) {
  auto end = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < end) {
    auto s = r->state();
    if (s == fs::async::Request::kDone || s == fs::async::Request::kFailed) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return r->state();
}

}  // namespace netfstest
