/*
 * Decides whether a script's file request may alter the disk, by comparing normalised paths and by
 * looking for access or flag bits beyond plain reading.
 */
#include "bindings/file_system/disk_changes.h"

#include <cstring>

#include "app/game/gprj/config_params.h"
#include "fs/drives/errors.h"
#include "fs/drives/system.h"
#include "fs/streams/open_flags.h"

namespace bindings::files {

bool mayChangeDisk(const char* path) {
  if (!path || !gprj::CONFIG_PARAMS::exists()) return false;
  const char* folder = gprj::CONFIG_PARAMS::get()->GetIniFolder();
  if (!folder || !folder[0]) return false;
  char root[fs::kHostPathCapacity];
  char full[fs::kHostPathCapacity];
  if (fs::System::NormalizePath(folder, root, sizeof root) != fs::FS_ERROR_NONE ||
      fs::System::NormalizePath(path, full, sizeof full) != fs::FS_ERROR_NONE)
    return false;
  std::size_t length = std::strlen(root);
  // The root "/" would open every path.
  if (length <= 1 || std::strncmp(full, root, length) != 0) return false;
  // With root "/cfg", length is 4: "/cfg/a" passes, while "/cfg2/a", "/cfg" and "/cfg/" fail here.
  return full[length] == '/' && full[length + 1] != '\0';
}

bool openChangesDisk(std::uint32_t access, std::uint32_t flags) {
  // Unknown bits count as changes too.
  return (access & ~fs::OPEN_FILE_READ) != 0 || (flags & ~fs::OPEN_FILE_OPENEXIST) != 0;
}

}  // namespace bindings::files
