#pragma once

#include <cstdint>

// Results of every path operation of the drive-based file system, as the
// scripts know them, and the translation of the host's error numbers.
namespace fs {

enum FsError : int {
  FS_ERROR_NONE = 0,
  FS_ERROR_FUNCTION = 1,
  FS_ERROR_FILE_NOT_FOUND = 2,
  FS_ERROR_PATH_NOT_FOUND = 3,
  FS_ERROR_ACCESS_DENIED = 4,
  FS_ERROR_INVALID_HANDLE = 5,
  FS_ERROR_READ_FAULT = 6,
  FS_ERROR_WRITE_FAULT = 7,
  FS_ERROR_BAD_ARGUMENTS = 8,
  FS_ERROR_INSUFFICIENT_BUFFER = 9,
  FS_ERROR_TOO_MANY_FILES = 10,
  FS_ERROR_MEMORY = 11,
  FS_ERROR_WRITE_PROTECT = 12,
  FS_ERROR_NO_FILES = 13,
  FS_ERROR_DEVICE_FAIL = 14,
  FS_ERROR_DIRECTORY = 15,
  FS_ERROR_IN_PROGRESS = 16,
  FS_ERROR_FILE_EXIST = 17,
  FS_ERROR_DEADLOCK = 18,
  FS_ERROR_NO_PROCESS = 19,
  FS_ERROR_NO_FREE_SPACE = 20,
  FS_ERROR_NOT_MOUNT = 21,
  FS_ERROR_UNSUPPORTED = 22,
  FS_ERROR_DEVICE_CHANGED = 23,
  FS_ERROR_UNFORMATTED = 24,
  FS_ERROR_DIR_NOT_EMPTY = 25,
  FS_ERROR_EOF = 26,
  FS_ERROR_UNKNOWN = 27,
  FS_ERROR_GENERAL = 28
};

// The code of a failed system call's errno.
int mapErrno(int error);

// What the last path operation of this thread that answers an object (an
// open, a load, a search) left behind when it gave null; FS_ERROR_NONE after
// a success. It stands in for the system's own last-error word.
int lastError();
void setLastError(int code);

}  // namespace fs
