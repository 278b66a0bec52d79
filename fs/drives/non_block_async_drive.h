#pragma once

#include <cstdint>

#include "fs/drives/drive.h"
#include "fs/drives/errors.h"

namespace fs {

class NON_BLOCK_ASYNC;

// The drive that owns every path and serves it from the asynchronous tree:
// mounted last, it answers what no host drive owns. It knows existence,
// sizes and whole-file loads; everything else it refuses.
class Non_Block_Async_Drive : public DRIVE {
 public:
  static constexpr int kMaxLoaders = 4;

  Non_Block_Async_Drive() = default;
  ~Non_Block_Async_Drive() override;

  const char* GetTypeName() override { return "nonBlock async drive"; }
  bool GetInfo(std::uint32_t* capabilities, std::uint32_t* second) override;
  std::uint32_t GetMaxPathLength() override { return kMaxLength; }
  std::uint32_t GetMaxFileNameLength() override { return kMaxLength; }
  std::uint32_t GetMaxExtLength() override { return kMaxLength; }
  std::uint32_t GetMaxDirLength() override { return kMaxLength; }
  // The low 32 bits rounded up to a multiple of 16.
  std::uint64_t GetAlignedSize(std::uint64_t size) override;
  int SendCommand(int) override { return FS_ERROR_UNSUPPORTED; }
  int IsFileExist(const char* path) override;
  int GetFileAttributes(const char*, std::uint32_t*) override { return FS_ERROR_UNSUPPORTED; }
  int SetFileAttributes(const char*, std::uint32_t) override { return FS_ERROR_UNSUPPORTED; }
  int GetFileSize(const char* path, std::uint64_t* out) override;
  FIND_FILE* FindFirst(const char*) override { return nullptr; }
  FILE_STREAM* OpenFile(const char*, std::uint32_t, std::uint32_t, std::uint32_t) override { return nullptr; }
  // A read that fails gives null, never a block of stale bytes.
  void* LoadFile(const char* path, void* buffer, std::uint64_t bufferSize, std::uint64_t* sizeOut) override;
  // A new loader each call, at most four in the drive's life.
  NON_BLOCK* AllocNonBlock(std::uint64_t size) override;
  bool IsOwnPath(const char*) override { return true; }

 private:
  static constexpr std::uint32_t kMaxLength = 260;
  static constexpr std::uint32_t kCapabilities = 0x801;
  static constexpr std::uint32_t kSecondWord = 0x7e3;

  int loaderCount_ = 0;
  NON_BLOCK_ASYNC* loaders_[kMaxLoaders] = {};
};

}  // namespace fs
