#pragma once

#include <cstdint>

namespace fs {

class FILE_STREAM;
class FIND_FILE;
class NON_BLOCK;
class NON_BLOCK_STREAM;

// Capability bits of DRIVE::GetInfo's first word. The file system checks them
// before it forwards an operation; 0x1, 0x8, 0x10, 0x20 and 0x80 are set by
// the drive kinds and tested by nothing.
enum DriveCapability : std::uint32_t {
  kCanWrite = 0x2,
  kCreationTimes = 0x100,
  kAccessTimes = 0x200,
  kWriteTimes = 0x400,
  kAttributes = 0x800,  // also the non-blocking loaders
  kFormat = 0x1000,
  kDelete = 0x2000,
  kRename = 0x4000,
  kMakeDir = 0x8000,
  kTotalSpace = 0x10000,
  kFreeSpace = 0x20000,
  kStreams = 0x40000
};

// Attribute bits of this file system.
enum FileAttribute : std::uint32_t {
  FILE_ATTR_READONLY = 0x01,
  FILE_ATTR_SYSTEM = 0x02,
  FILE_ATTR_HIDDEN = 0x04,
  FILE_ATTR_ARCHIVE = 0x08,
  FILE_ATTR_COMPRESSED = 0x10,
  FILE_ATTR_ENCRYPTED = 0x20,
  FILE_ATTR_TEMPORARY = 0x40,
  FILE_ATTR_DIRECTORY = 0x80
};

// Actions of "SendCommand" and the other script constants exported beside
// them; no drive of this system interprets them.
enum DriveAction : int {
  DRIVE_ACTION_READY = 0,
  DRIVE_ACTION_EJECT = 1,
  DRIVE_ACTION_CHECKFORMAT = 2,
  DRIVE_ACTION_UNMOUNT = 3,
  DRIVE_ACTION_MOUNT = 4
};
inline constexpr std::uint32_t DISK_FAIL_READ_ONLY = 1;
inline constexpr std::uint32_t DISK_DONT_REMOVE_DIR = 2;
inline constexpr std::uint32_t DISK_FILES_ONLY = 4;
inline constexpr std::uint32_t DISK_SKIP_SUBFOLDERS = 8;
inline constexpr std::uint32_t DISK_EXIST_FAIL = 16;
inline constexpr std::uint32_t FILEHWINFO_CDROMSEC = 1;
inline constexpr std::uint32_t FILEHWINFO_FILESIZE = 2;
inline constexpr std::uint32_t DEFAULT_NON_BLOCK_SIZE = 131072;

// One drive of the file system: it owns a set of paths and answers the path
// requests the system hands it. Operations a kind does not have answer
// FS_ERROR_UNSUPPORTED (22) or null.
class DRIVE {
 public:
  DRIVE() = default;
  DRIVE(const DRIVE&) = delete;
  DRIVE& operator=(const DRIVE&) = delete;
  virtual ~DRIVE() = default;

  virtual void Update() {}
  virtual const char* GetTypeName() = 0;
  // False counts as no capabilities at all.
  virtual bool GetInfo(std::uint32_t* capabilities, std::uint32_t* second) {
    (void)capabilities;
    (void)second;
    return false;
  }
  virtual std::uint32_t GetMaxPathLength() = 0;
  virtual std::uint32_t GetMaxFileNameLength() = 0;
  virtual std::uint32_t GetMaxExtLength() = 0;
  virtual std::uint32_t GetMaxDirLength() = 0;
  virtual std::uint64_t GetAlignedSize(std::uint64_t size) = 0;
  virtual int SendCommand(int action) = 0;
  // 0 when the path exists.
  virtual int IsFileExist(const char* path) = 0;
  virtual int IsPathExist(const char* path) { return IsFileExist(path); }
  virtual int GetFileAttributes(const char* path, std::uint32_t* out) = 0;
  virtual int SetFileAttributes(const char* path, std::uint32_t attributes) = 0;
  virtual int GetFileSize(const char* path, std::uint64_t* out) = 0;
  virtual int QueryFileInfo(const char* path, std::uint32_t* out);
  virtual int GetFileCreationTime(const char* path, std::uint64_t* out);
  virtual int GetFileTime(const char* path, std::uint64_t* out);
  virtual int GetFileAccessTime(const char* path, std::uint64_t* out);
  virtual FIND_FILE* FindFirst(const char* pattern) = 0;
  virtual FILE_STREAM* OpenFile(const char* path, std::uint32_t access, std::uint32_t share,
                                std::uint32_t flags) = 0;
  // Without a buffer the data comes in a new block the caller frees with
  // datacompile::freeBlockAligned.
  virtual void* LoadFile(const char* path, void* buffer, std::uint64_t bufferSize, std::uint64_t* sizeOut) = 0;
  virtual int FormatDrive();
  virtual int unformat();
  virtual int RenameFile(const char* oldPath, const char* newPath);
  virtual int DelFile(const char* path);
  virtual int MakeDir(const char* path);
  virtual int DeleteDir(const char* path);
  virtual int GetTotalDiskSpace(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c);
  virtual int GetFreeDiskSpace(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c);
  virtual std::uint32_t CheckConnected() { return 0; }
  virtual std::uint32_t GetFreeFilesNum() { return 0; }
  virtual std::uint32_t IsFormated() { return 0; }
  virtual NON_BLOCK* AllocNonBlock(std::uint64_t size);
  virtual NON_BLOCK_STREAM* AllocNonBlockStream(std::uint32_t argument);
  virtual bool IsOwnPath(const char* path) = 0;

  // The capability word, 0 when GetInfo cannot describe the drive.
  std::uint32_t capabilities();
  bool has(std::uint32_t capability) { return (capabilities() & capability) == capability; }
};

// An open search over the entries of one folder.
class FIND_FILE {
 public:
  FIND_FILE() = default;
  FIND_FILE(const FIND_FILE&) = delete;
  FIND_FILE& operator=(const FIND_FILE&) = delete;
  virtual ~FIND_FILE() = default;

  virtual bool FindNext() = 0;
  virtual const char* GetName() = 0;
  virtual std::uint64_t GetSize() = 0;
  virtual std::uint32_t GetAttributes() = 0;
  virtual bool GetCreationTime(std::uint64_t* out) = 0;
  virtual bool GetWriteTime(std::uint64_t* out) = 0;
  virtual bool GetAccessTime(std::uint64_t* out) = 0;
};

}  // namespace fs
