/*
 * Turns host errno values into the file system's own codes and keeps one last-error code per
 * thread, so a failure on one thread does not overwrite the code another is about to read.
 */
#include "fs/drives/errors.h"

#include <cerrno>

namespace fs {

namespace {
thread_local int tLastError = FS_ERROR_NONE;
}

int mapErrno(int error) {
  switch (error) {
    case 0: return FS_ERROR_NONE;
    case ENOENT: return FS_ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return FS_ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return FS_ERROR_TOO_MANY_FILES;
    case EACCES:
    case EPERM: return FS_ERROR_ACCESS_DENIED;
    case EBADF: return FS_ERROR_INVALID_HANDLE;
    case ENOMEM: return FS_ERROR_MEMORY;
    case EROFS: return FS_ERROR_WRITE_PROTECT;
    case EIO: return FS_ERROR_DEVICE_FAIL;
    case ENOSPC: return FS_ERROR_NO_FREE_SPACE;
    case EEXIST: return FS_ERROR_FILE_EXIST;
    case EISDIR: return FS_ERROR_DIRECTORY;
    case ENOTEMPTY: return FS_ERROR_DIR_NOT_EMPTY;
    case ENOTSUP: return FS_ERROR_UNSUPPORTED;
    // An errno not listed above, EINVAL or EXDEV for instance, ends here, so callers cannot tell
    // such failures apart.
    default: return FS_ERROR_GENERAL;
  }
}

int lastError() { return tLastError; }
void setLastError(int code) { tLastError = code; }

}  // namespace fs
