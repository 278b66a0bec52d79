#pragma once

namespace fs {

// FS_ERROR_NONE when a save may put a new file at the path: nothing is there,
// or a regular file. Asks the drive a rename to the path would use; a folder
// answers FS_ERROR_DIRECTORY, a link, device, FIFO or socket on the host
// FS_ERROR_ACCESS_DENIED. Drives that hold only regular files allow every path.
int IsFileReplaceable(const char* path);

}  // namespace fs
