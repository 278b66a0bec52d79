/*
 * Supplies the fallback answers of a drive kind: optional operations report that they are
 * unsupported, the non-blocking allocators return null, and capabilities reduces GetInfo to one
 * word.
 */
#include "fs/drives/drive.h"

#include "fs/drives/errors.h"

namespace fs {

// Unlike the operations below, this succeeds without looking at the path: out becomes 0, and may
// be null.
int DRIVE::QueryFileInfo(const char*, std::uint32_t* out) {
  if (out) *out = 0;
  return FS_ERROR_NONE;
}

int DRIVE::GetFileCreationTime(const char*, std::uint64_t*) { return FS_ERROR_UNSUPPORTED; }
int DRIVE::GetFileTime(const char*, std::uint64_t*) { return FS_ERROR_UNSUPPORTED; }
int DRIVE::GetFileAccessTime(const char*, std::uint64_t*) { return FS_ERROR_UNSUPPORTED; }
int DRIVE::FormatDrive() { return FS_ERROR_UNSUPPORTED; }
int DRIVE::unformat() { return FS_ERROR_UNSUPPORTED; }
int DRIVE::RenameFile(const char*, const char*) { return FS_ERROR_UNSUPPORTED; }
int DRIVE::DelFile(const char*) { return FS_ERROR_UNSUPPORTED; }
int DRIVE::MakeDir(const char*) { return FS_ERROR_UNSUPPORTED; }
int DRIVE::DeleteDir(const char*) { return FS_ERROR_UNSUPPORTED; }
int DRIVE::GetTotalDiskSpace(std::uint32_t*, std::uint32_t*, std::uint32_t*) { return FS_ERROR_UNSUPPORTED; }
int DRIVE::GetFreeDiskSpace(std::uint32_t*, std::uint32_t*, std::uint32_t*) { return FS_ERROR_UNSUPPORTED; }
NON_BLOCK* DRIVE::AllocNonBlock(std::uint64_t) { return nullptr; }
NON_BLOCK_STREAM* DRIVE::AllocNonBlockStream(std::uint32_t) { return nullptr; }

std::uint32_t DRIVE::capabilities() {
  // Whatever GetInfo wrote is dropped when it returns false, so has() then fails for any nonzero
  // bit.
  std::uint32_t caps = 0, second = 0;
  return GetInfo(&caps, &second) ? caps : 0;
}

}  // namespace fs
