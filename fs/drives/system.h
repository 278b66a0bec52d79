#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/mem/pool.h"

namespace vel {
class OUTPUT;
}

namespace fs {

class DRIVE;
class FILE_TEXT_READER;
class FILE_TEXT_READER_C;
class FILE_STREAM;
class FIND_FILE;
class NON_BLOCK;
class NON_BLOCK_STREAM;

// The file system's own path buffers.
inline constexpr std::size_t kHostPathCapacity = PATH_MAX;

// The file system of drives: one instance behind a global pointer, holding
// the mounted drives in mount order and handing each path request to the
// first drive that owns the path. It lives beside the asynchronous file
// tree, whose mount table it creates first and asks after its own drives.
// Used from the main thread only; nothing here throws or logs.
class System {
 public:
  static constexpr int kMaxDrives = 50;

  System(const System&) = delete;
  System& operator=(const System&) = delete;
  virtual ~System();

  // The implementation's operations.
  virtual void mountDrives(std::span<const char* const> hostRoots) = 0;
  virtual int SetCurrentDirectory(const char* path) = 0;
  virtual int GetCurrentDirectory(char* buffer, std::uint32_t size) = 0;
  virtual int normalize(const char* path, char* out, std::uint32_t size) = 0;
  virtual bool MountDrive(const char* root) = 0;
  virtual bool UnmountDrive(const char* root) = 0;
  virtual void update() = 0;

  // Operations on the global system; without one they answer
  // FS_ERROR_GENERAL (28) or null unless said otherwise.
  static bool Create(bool exactCase);
  // The mount table first, then the system.
  static void Destroy();
  // One drive for each host root in order, then the drive of the tree.
  static void MountDrives(std::span<const char* const> hostRoots);
  static void Update();
  static System* GetSystem();
  static DRIVE* GetDrive(int index);
  static DRIVE* FindDrive(const char* path);
  static int NormalizePath(const char* path, char* out, std::uint32_t size);
  static FILE_STREAM* OpenFile(const char* path, std::uint32_t access, std::uint32_t share, std::uint32_t flags);
  static void* LoadFile(const char* path, void* buffer, std::uint64_t bufferSize, std::uint64_t* sizeOut);
  static FILE_STREAM* OpenFileReadMem(const char* path);
  // Text readers over a whole file or a caller's block (size 0: a
  // zero-terminated text), named by the path or the name; null when the file
  // does not load or memory runs out. The block must outlive the reader.
  static FILE_TEXT_READER* OpenTextReader(const char* path, vel::OUTPUT* output);
  static FILE_TEXT_READER* OpenTextReaderOnMemory(const char* name, const void* data, std::uint64_t size,
                                                  vel::OUTPUT* output);
  // The same with the preprocessing reader.
  static FILE_TEXT_READER_C* OpenTextReaderC(const char* path, vel::OUTPUT* output);
  static FILE_TEXT_READER_C* OpenTextReaderCOnMemory(const char* name, const void* data, std::uint64_t size,
                                                     vel::OUTPUT* output);
  // 0 = exists: the drives are asked first, then the tree; 1 when none has it.
  static int IsFileExist(const char* path);
  static int GetFileSize(const char* path, std::uint64_t* out);
  static int GetFileAttributes(const char* path, std::uint32_t* out);
  static int SetFileAttributes(const char* path, std::uint32_t attributes);
  static int IsPathExist(const char* path);
  static int QueryFileInfo(const char* path, std::uint32_t* out);
  static int GetFileCreationTime(const char* path, std::uint64_t* out);
  static int GetFileTime(const char* path, std::uint64_t* out);
  static int GetFileAccessTime(const char* path, std::uint64_t* out);
  static int FormatDrive(const char* path);
  static int RenameFile(const char* oldPath, const char* newPath);
  static int DelFile(const char* path);
  static int MakeDir(const char* path);
  static int DeleteDir(const char* path);
  static int GetTotalDiskSpace(const char* path, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c);
  static int GetFreeDiskSpace(const char* path, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c);
  static FIND_FILE* FindFirst(const char* pattern);
  static NON_BLOCK* AllocNonBlock(const char* path, std::uint64_t size);
  static NON_BLOCK_STREAM* AllocNonBlockStream(const char* path, std::uint32_t argument);
  // A one-entry override of a file's content, read from the file now.
  static bool AddMemoryFile(const char* path);
  static bool RemoveMemoryFile(const char* path);
  static bool IsAsyncTreeReady();
  // An 8.3 name for the path in the path's folder.
  static bool MakeShortName(char* out, const char* path);
  static bool IsShortName(const char* path);
  // Letters without regard to case, "/" equal to "\"; the rest of the name
  // after the pattern is used up is not looked at.
  static bool WildcardMatch(const char* name, const char* pattern);

  // For the drives: the memory file of a path, when there is one. served
  // tells whether the result is the memory file's answer.
  static FILE_STREAM* openMemoryFile(const char* path, std::uint32_t access, bool* served);
  static void* loadMemoryFile(const char* path, void* buffer, std::uint64_t bufferSize, std::uint64_t* sizeOut,
                              bool* served);
  static void noteFileOpened();
  static void noteFileClosed();

  bool ready() const { return ready_; }
  int driveCount() const { return driveCount_; }
  int openFileCount() const { return openFiles_; }
  const mem::PoolRef& pool() const { return pool_; }

 protected:
  explicit System(std::size_t poolSize);

  // Appends a drive; a refused one (null root, a root another drive owns,
  // a full list) is destroyed and false comes back.
  bool AddDrive(const char* root, DRIVE* drive);
  void destroyDrive(DRIVE* drive);
  // Takes the drive at index out of the list, the later ones keeping their order.
  DRIVE* removeDrive(int index);
  DRIVE* owner(const char* path) const;
  DRIVE* driveAt(int index) const { return index >= 0 && index < driveCount_ ? drives_[index] : nullptr; }
  bool hasDriveList() const { return drives_ != nullptr; }

  bool ready_ = false;

 private:
  struct MemoryFile {
    char* name;
    std::uint8_t* data;
    std::uint64_t size;
  };
  static constexpr int kMaxMemoryFiles = 1;

  // The index of the memory file of a normalised name, or -1.
  int findMemoryFile(const char* name) const;
  void removeMemoryFile(int index);
  bool addMemoryFile(const char* path);

  int driveCount_ = 0;
  DRIVE** drives_ = nullptr;
  int openFiles_ = 0;
  MemoryFile memoryFiles_[kMaxMemoryFiles] = {};
  int memoryFileCount_ = 0;
  mem::PoolRef pool_;
};

}  // namespace fs
