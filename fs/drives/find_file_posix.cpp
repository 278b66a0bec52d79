/*
 * Walks one open folder and keeps a snapshot of the current match, which the getters answer
 * without touching the disk. The constructor and FindNext both advance through next(), which
 * overwrites that snapshot in place. The pointer from GetName therefore shows the new name after
 * the next successful FindNext.
 */
#include "fs/drives/find_file_posix.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/cstl/strings.h"
#include "fs/drives/host_drive.h"

namespace fs {

FIND_FILE_WIN32::FIND_FILE_WIN32(int folderFd, const char* pattern, bool exactCase)
    : dir_(::fdopendir(folderFd)), pattern_(pattern ? pattern : ""), matchFlags_(exactCase ? 0 : FNM_CASEFOLD) {
  // A failed fdopendir does not take the descriptor over, so it is closed here; valid_ keeps its
  // default, false.
  if (!dir_) {
    ::close(folderFd);
    return;
  }
  valid_ = next();
}

FIND_FILE_WIN32::~FIND_FILE_WIN32() {
  if (dir_) ::closedir(dir_);
}

bool FIND_FILE_WIN32::FindNext() { return dir_ && next(); }

bool FIND_FILE_WIN32::next() {
  while (struct dirent* e = ::readdir(dir_)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (::fnmatch(pattern_.c_str(), name, matchFlags_) != 0) continue;
    struct stat st;
    int fd = ::dirfd(dir_);
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
    cstl::copyStringBounded(name_, name, sizeof name_);
    attributes_ = attributesOf(name, st);
    size_ = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    // creationTimeOf leaves its output alone on failure, so without this reset the previous
    // entry's time would show.
    if (!creationTimeOf(fd, name, &creation_)) creation_ = 0;
    write_ = packTime(st.st_mtim);
    access_ = packTime(st.st_atim);
    return true;
  }
  return false;
}

bool FIND_FILE_WIN32::GetCreationTime(std::uint64_t* out) {
  if (out) *out = creation_;
  return true;
}

bool FIND_FILE_WIN32::GetWriteTime(std::uint64_t* out) {
  if (out) *out = write_;
  return true;
}

bool FIND_FILE_WIN32::GetAccessTime(std::uint64_t* out) {
  if (out) *out = access_;
  return true;
}

}  // namespace fs
