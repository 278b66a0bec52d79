#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "fs/drives/drive.h"
#include "fs/drives/errors.h"
#include "fs/drives/root_walker.h"

namespace fs {

class NON_BLOCK_WIN32;
class NON_BLOCK_STREAM_WIN32;

// The POSIX implementation of the drives over host folders.
//
// A drive over one host folder, its root (an absolute path, kept without a
// trailing "/"). It owns the paths whose leading components are the root's,
// letter case kept; below the root every name is found component by
// component beneath the root's descriptor (see detail::RootWalker), so no
// request reaches outside it. The kinds differ only in their names,
// capabilities and "SendCommand".
class WIN32_DRIVE_COMMON : public DRIVE {
 public:
  struct Kind {
    const char* typeName;
    bool described;  // whether GetInfo answers
    std::uint32_t capabilities;
    std::uint32_t second;
    bool readyCommand;  // "SendCommand"(0) answers 0
  };

  WIN32_DRIVE_COMMON(const Kind& kind, const char* root, bool exactCase);
  ~WIN32_DRIVE_COMMON() override;

  // Whether the root could be opened; a drive that cannot is never mounted.
  bool valid() const { return root_ && walker_.valid(); }
  const char* root() const { return root_; }

  const char* GetTypeName() override { return kind_.typeName; }
  bool GetInfo(std::uint32_t* capabilities, std::uint32_t* second) override;
  std::uint32_t GetMaxPathLength() override { return kMaxLength; }
  std::uint32_t GetMaxFileNameLength() override { return kMaxLength; }
  std::uint32_t GetMaxExtLength() override { return kMaxLength; }
  std::uint32_t GetMaxDirLength() override { return kMaxLength; }
  std::uint64_t GetAlignedSize(std::uint64_t size) override { return size; }
  int SendCommand(int action) override;
  int IsFileExist(const char* path) override;
  int GetFileAttributes(const char* path, std::uint32_t* out) override;
  int SetFileAttributes(const char* path, std::uint32_t attributes) override;
  int GetFileSize(const char* path, std::uint64_t* out) override;
  int GetFileCreationTime(const char* path, std::uint64_t* out) override;
  int GetFileTime(const char* path, std::uint64_t* out) override;
  int GetFileAccessTime(const char* path, std::uint64_t* out) override;
  FIND_FILE* FindFirst(const char* pattern) override;
  FILE_STREAM* OpenFile(const char* path, std::uint32_t access, std::uint32_t share, std::uint32_t flags) override;
  void* LoadFile(const char* path, void* buffer, std::uint64_t bufferSize, std::uint64_t* sizeOut) override;
  int FormatDrive() override { return FS_ERROR_UNSUPPORTED; }
  int RenameFile(const char* oldPath, const char* newPath) override;
  // A folder answers FS_ERROR_DIRECTORY; a link, device, FIFO or socket FS_ERROR_ACCESS_DENIED.
  int IsFileReplaceable(const char* path);
  int DelFile(const char* path) override;
  int MakeDir(const char* path) override;
  int DeleteDir(const char* path) override;
  int GetTotalDiskSpace(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c) override;
  int GetFreeDiskSpace(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c) override;
  // The first of the drive's loaders that nobody holds; it stays taken until its Close.
  NON_BLOCK* AllocNonBlock(std::uint64_t size) override;
  // The drive's one stream, while nobody holds it.
  NON_BLOCK_STREAM* AllocNonBlockStream(std::uint32_t argument) override;
  bool IsOwnPath(const char* path) override;

  // Opens a regular file below the root for a whole transfer: for reading,
  // with its size in *size, or created or emptied for writing. Special files
  // are refused, so no transfer can stall on one. -1 with the code in *error.
  int openForTransfer(const char* path, bool write, std::uint64_t* size, int* error);

 protected:
  // The walker that serves a normalised path and the path below its root
  // ("/"-separated); null when none does.
  virtual detail::RootWalker* locate(const char* full, std::string* rest);

 private:
  static constexpr std::uint32_t kMaxLength = 260;
  static constexpr int kLoaderCount = 8;
  enum class Time { kCreation, kWrite, kAccess };

  // The part of an owned path below the root; null when the drive does not own it.
  const char* below(const char* path);
  int resolve(const char* path, detail::Entry* entry);
  // Resolves an existing entry and reads its status; links are never followed.
  int statPath(const char* path, detail::Entry* entry, struct stat* st);
  int fileTime(const char* path, Time which, std::uint64_t* out);
  int capabilityCheck(std::uint32_t capability);
  // The total space's or the free space's words, as the two disk-space queries answer them.
  int diskSpace(std::uint32_t capability, bool total, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c);

  Kind kind_;
  char* root_;
  std::size_t rootLength_;
  detail::RootWalker walker_;
  NON_BLOCK_WIN32* loaders_[kLoaderCount] = {};
  NON_BLOCK_STREAM_WIN32* stream_ = nullptr;
};

#define VEL_WIN32_DRIVE_KIND(Name)                                     \
  class Name : public WIN32_DRIVE_COMMON {                             \
   public:                                                             \
    static const Kind kKind;                                           \
    Name(const char* root, bool exactCase)                             \
        : WIN32_DRIVE_COMMON(kKind, root, exactCase) {}                \
  };

VEL_WIN32_DRIVE_KIND(WIN32_DRIVE_RAM)
VEL_WIN32_DRIVE_KIND(WIN32_DRIVE_CDROM)
VEL_WIN32_DRIVE_KIND(WIN32_DRIVE_NETWORK)
VEL_WIN32_DRIVE_KIND(WIN32_DRIVE_FIXED)
VEL_WIN32_DRIVE_KIND(WIN32_DRIVE_REMOVEABLE)

#undef VEL_WIN32_DRIVE_KIND

// Paths of the form "\\server\share\rest". Linux reaches no other computer's
// shares, so only this computer's name serves, and a share is a folder of the
// share table; each is walked beneath its own folder, like a drive's root.
class WIN32_DRIVE_UNC : public WIN32_DRIVE_COMMON {
 public:
  static const Kind kKind;
  WIN32_DRIVE_UNC();
  ~WIN32_DRIVE_UNC() override;

  bool IsOwnPath(const char* path) override;

 protected:
  detail::RootWalker* locate(const char* full, std::string* rest) override;

 private:
  std::map<std::string, std::unique_ptr<detail::RootWalker>> shares_;  // by lower-case share name
};

// The kind of drive for a host file system's type word (statfs f_type):
// network shares and optical discs have their own; every other, a RAM disk
// included, is a fixed disk.
enum class HostDriveKind { kFixed, kNetwork, kCdrom };
HostDriveKind hostDriveKind(std::uint64_t fileSystemType);

// A time of the host in the packed form: bytes 0 to 7 the milliseconds (low 8
// bits), second, minute, hour, day, month and the 16-bit year, in UTC. 0 when
// the time cannot be converted.
std::uint64_t packTime(const struct timespec& time);
// The attribute bits of an entry of this name and status.
std::uint32_t attributesOf(const char* name, const struct stat& st);
// The packed birth time of the entry name of folder dir; false where the host keeps none.
bool creationTimeOf(int dir, const char* name, std::uint64_t* out);

}  // namespace fs
