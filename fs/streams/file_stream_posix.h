#pragma once

#include <cstdint>

#include "fs/streams/file_stream.h"

// The POSIX implementation of the host-file stream, under the name the file
// system gives it.
namespace fs {

// The POSIX implementation of the stream over a host file.
// A stream over an open file of the host's disk. Reads and writes are looped
// until every byte has moved; a short count is the only sign of a failure.
// Sharing is not enforced: the host has no share modes. A self-deleting file
// loses its name at once, so it cannot outlive the process even by a crash.
class FILE_STREAM_WIN32 : public FILE_STREAM {
 public:
  // What Seek answers when the system refuses the move.
  static constexpr std::uint64_t kSeekFailed = UINT64_MAX;

  // Opens a host path with an access, a share and the OPEN_FILE_* flags; null
  // when the access is unknown, the system refuses, the path names a folder,
  // truncation is asked without write access, or (with exactCase) the name
  // differs in letter case from the one on disk.
  static FILE_STREAM_WIN32* Open(const char* path, std::uint32_t access, std::uint32_t share, std::uint32_t flags,
                                 bool exactCase = false);
  // The same for the entry `name` of the open folder dirfd; a symbolic link
  // there is refused. Access 0 opens the entry only to ask about it: nothing
  // is created or truncated. errno tells why a null came back.
  static FILE_STREAM_WIN32* OpenAt(int dirfd, const char* name, std::uint32_t access, std::uint32_t share,
                                   std::uint32_t flags);

  ~FILE_STREAM_WIN32() override;

  bool Close() override;
  std::uint64_t Tell() override;
  std::uint64_t Seek(std::int64_t offset, int origin) override;
  bool IsEOF() override;
  std::uint64_t GetFileSize() override;
  bool Flush() override;
  std::uint64_t Read(void* buffer, std::uint64_t size) override;
  int ReadString(char* buffer, int size, char terminator) override;
  std::uint64_t Write(const void* buffer, std::uint64_t size) override;

  std::uint32_t access() const { return access_; }
  std::uint32_t share() const { return share_; }
  std::uint32_t flags() const { return flags_; }

  // Counts the stream among the file system's open files until it closes.
  void countAsOpenFile();

 private:
  FILE_STREAM_WIN32() = default;
  static FILE_STREAM_WIN32* openIn(int dirfd, const char* name, std::uint32_t access, std::uint32_t share,
                                   std::uint32_t flags, bool exactCase, int extraFlags);
  bool canRead() const;
  bool canWrite() const;
  bool closeHandle();

  int fd_ = -1;
  std::uint32_t access_ = 0;
  std::uint32_t share_ = 0;
  std::uint32_t flags_ = 0;
  bool counted_ = false;
};

}  // namespace fs
