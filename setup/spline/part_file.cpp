/*
 * Makes a save all or nothing. OpenPartFile creates a new file beside the target, the caller
 * writes it and ends it with FinishStream, and CommitPartFile renames it over the target or
 * deletes it. The part file has to be closed before the commit.
 */
#include "setup/spline/part_file.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "fs/drives/errors.h"
#include "fs/drives/replaceable.h"
#include "fs/drives/system.h"
#include "fs/streams/file_stream.h"
#include "fs/streams/open_flags.h"

namespace wcc::detail {

fs::FILE_STREAM* OpenPartFile(const char* target, std::string* part) {
  static std::atomic<unsigned> counter{0};
  if (!target || !part) return nullptr;
  // A save never goes through a link or over a device, FIFO or folder.
  if (fs::IsFileReplaceable(target) != fs::FS_ERROR_NONE) return nullptr;
  char path[fs::kHostPathCapacity];
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Process id and counter keep saves apart: a.spl may become a.spl.4321-0.part~, and the next
    // number is 1. A path that would be cut off is refused.
    int length = std::snprintf(path, sizeof path, "%s.%ld-%u.part~", target, static_cast<long>(::getpid()),
                               counter.fetch_add(1));
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) return nullptr;
    if (fs::FILE_STREAM* stream =
            fs::System::OpenFile(path, fs::OPEN_FILE_WRITE, fs::OPEN_FILE_SHARE_NONE, fs::OPEN_FILE_CREATENEW)) {
      *part = path;
      return stream;
    }
    // Taken by another save: try the next name; anything else is final.
    if (fs::System::IsFileExist(path) != fs::FS_ERROR_NONE) return nullptr;
  }
  return nullptr;
}

bool CommitPartFile(const std::string& part, const char* target, bool ok) {
  // Checked again, since the target may have changed during the write.
  if (ok) ok = fs::IsFileReplaceable(target) == fs::FS_ERROR_NONE;
  if (ok) ok = fs::System::RenameFile(part.c_str(), target) == fs::FS_ERROR_NONE;
  if (!ok) fs::System::DelFile(part.c_str());
  return ok;
}

bool FinishStream(fs::FILE_STREAM* stream, bool ok) {
  if (!stream) return false;
  if (ok) ok = stream->Flush();
  // Close comes first in the condition, so a failed write still closes the stream.
  return stream->Close() && ok;
}

}  // namespace wcc::detail
