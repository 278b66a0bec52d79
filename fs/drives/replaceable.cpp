/*
 * Normalizes the path and asks the first drive that can rename and owns it. Only a host drive
 * makes a check of its own; with another kind of drive, or none, the path is allowed.
 */
#include "fs/drives/replaceable.h"

#include "fs/drives/drive.h"
#include "fs/drives/errors.h"
#include "fs/drives/system.h"
#include "fs/drives/host_drive.h"

namespace fs {

int IsFileReplaceable(const char* path) {
  if (!System::GetSystem()) return FS_ERROR_GENERAL;
  char full[kHostPathCapacity];
  if (int error = System::NormalizePath(path, full, sizeof full); error != FS_ERROR_NONE) return error;
  for (int i = 0; DRIVE* drive = System::GetDrive(i); ++i) {
    if (!drive->has(kRename) || !drive->IsOwnPath(full)) continue;
    auto* host = dynamic_cast<WIN32_DRIVE_COMMON*>(drive);
    return host ? host->IsFileReplaceable(full) : FS_ERROR_NONE;
  }
  return FS_ERROR_NONE;
}

}  // namespace fs
