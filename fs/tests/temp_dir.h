/*
 * Gives a test its own folder on disk and helpers to write, read and look for files in it. The
 * object owns the folder: the constructor makes it, the other methods work below it, and the
 * destructor deletes it.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltest-XXXXXX").string();
    // mkdtemp replaces the six X characters in the string itself, so the pattern must be writable.
    // On failure the path stays empty.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    // An empty path is never removed, and the error code keeps the destructor from throwing.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the same folder a second time.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes a file (and the folders above it) below the folder.
  void write(const std::string& name, const std::string& content) const {
    std::filesystem::path p = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the content can be read back at
    // once.
    std::ofstream(p, std::ios::binary) << content;
  }
  std::string read(const std::string& name) const {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(std::filesystem::path(path_) / name); }

 private:
  std::string path_;
};
