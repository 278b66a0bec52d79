#pragma once

#include <dirent.h>

#include <cstdint>
#include <string>

#include "fs/drives/drive.h"

namespace fs {

// The POSIX implementation of the folder search: the entries of one open
// folder whose names match a shell pattern (letter case ignored unless
// exactCase). "." and "..", and symbolic links, are never listed.
class FIND_FILE_WIN32 : public FIND_FILE {
 public:
  // Takes the folder descriptor and looks for the first entry.
  FIND_FILE_WIN32(int folderFd, const char* pattern, bool exactCase);
  ~FIND_FILE_WIN32() override;

  // Whether the first entry was found.
  bool valid() const { return valid_; }

  bool FindNext() override;
  const char* GetName() override { return name_; }
  std::uint64_t GetSize() override { return size_; }
  std::uint32_t GetAttributes() override { return attributes_; }
  bool GetCreationTime(std::uint64_t* out) override;
  bool GetWriteTime(std::uint64_t* out) override;
  bool GetAccessTime(std::uint64_t* out) override;

 private:
  static constexpr int kNameCapacity = 256;

  bool next();

  DIR* dir_;
  bool valid_ = false;
  std::string pattern_;
  int matchFlags_;
  char name_[kNameCapacity] = {};
  std::uint32_t attributes_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t creation_ = 0;
  std::uint64_t write_ = 0;
  std::uint64_t access_ = 0;
};

}  // namespace fs
