#pragma once

#include <cstdint>
#include <span>

#include "fs/drives/system.h"

namespace fs {

class WIN32_DRIVE_COMMON;

// The POSIX implementation of the file system. Linux has no drive letters:
// each host folder the start-up hands over becomes one drive of the kind its
// file system asks for, then the drive of universal names over the shares of
// this computer, and last the drive that serves every other path from the
// asynchronous tree. Host folders are not mounted in the tree, so
// the game's tree never reaches a host path.
class SystemWin32 : public System {
 public:
  explicit SystemWin32(bool exactCase);
  ~SystemWin32() override;

  void mountDrives(std::span<const char* const> hostRoots) override;
  int SetCurrentDirectory(const char* path) override;
  int GetCurrentDirectory(char* buffer, std::uint32_t size) override;
  int normalize(const char* path, char* out, std::uint32_t size) override;
  // One drive over a host folder, of its file system's kind.
  bool MountDrive(const char* root) override;
  // Never unmounts the tree's drive: the loaders it handed out may be alive.
  bool UnmountDrive(const char* root) override;
  void update() override {}

  bool exactCase() const { return exactCase_; }

 private:
  WIN32_DRIVE_COMMON* createHostDrive(const char* root);

  bool exactCase_;
  DRIVE* uncDrive_ = nullptr;
  DRIVE* treeDrive_ = nullptr;
};

// Lexical normalisation, no file need exist: a leading "host0:" or "cdrom0:"
// (any case) goes, "\" becomes "/", a relative path is taken from the current
// folder, and ".", ".." and empty components are resolved ("/.." stays "/").
// A universal name ("\\server\share\rest", either separator) keeps the
// backslashes and its server and share, which ".." never leaves; one without
// a share gives FS_ERROR_PATH_NOT_FOUND, as does a drive letter. A result that
// does not fit out gives FS_ERROR_INSUFFICIENT_BUFFER.
int normalizeHostPath(const char* path, char* out, std::uint32_t size);

}  // namespace fs
