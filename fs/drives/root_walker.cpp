#include "fs/drives/root_walker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/vel/path.h"
#include "fs/drives/errors.h"

namespace fs::detail {

namespace {

const char* skipSeparators(const char* p) {
  while (vel::path::isSeparator(*p)) ++p;
  return p;
}

// A missing folder on the way is a missing path, as a missing last entry is a missing file.
int folderError(int error) { return error == ENOENT ? FS_ERROR_PATH_NOT_FOUND : mapErrno(error); }

}  // namespace

Entry::~Entry() {
  if (dir >= 0) ::close(dir);
}

RootWalker::RootWalker(const char* root, bool exactCase)
    : rootFd_(root ? ::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1), exactCase_(exactCase) {}

RootWalker::~RootWalker() {
  if (rootFd_ >= 0) ::close(rootFd_);
}

int RootWalker::resolve(const char* rest, Entry* out) {
  if (rootFd_ < 0 || !rest) return FS_ERROR_GENERAL;
  int dir = ::dup(rootFd_);
  if (dir < 0) return mapErrno(errno);
  std::string name = ".";
  bool stepped = false;  // name holds a folder on the way
  const char* p = skipSeparators(rest);
  while (*p) {
    const char* end = p;
    while (*end && !vel::path::isSeparator(*end)) ++end;
    std::string component(p, end);
    p = skipSeparators(end);
    if (component == ".") continue;
    if (component == "..") {
      ::close(dir);
      return FS_ERROR_ACCESS_DENIED;
    }
    if (stepped) {
      // The previous component is a folder on the way: step into it.
      int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      int error = errno;
      ::close(dir);
      if (next < 0) return folderError(error);
      dir = next;
    }
    std::string real;
    if (names_.resolve(dir, component.c_str(), exactCase_, &real)) {
      name = std::move(real);
      stepped = true;
    } else if (errno == ENOENT && !*p) {
      name = std::move(component);
      out->dir = dir;
      out->name = std::move(name);
      out->exists = false;
      return FS_ERROR_NONE;
    } else {
      int error = errno;
      ::close(dir);
      return *p ? folderError(error) : mapErrno(error);
    }
  }
  // A link could lead anywhere: the last entry may not be one either.
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    ::close(dir);
    return FS_ERROR_ACCESS_DENIED;
  }
  out->dir = dir;
  out->name = std::move(name);
  out->exists = true;
  return FS_ERROR_NONE;
}

int RootWalker::openFolder(const char* rest, int* error) {
  Entry entry;
  *error = resolve(rest, &entry);
  if (*error != FS_ERROR_NONE) return -1;
  if (!entry.exists) {
    *error = FS_ERROR_PATH_NOT_FOUND;
    return -1;
  }
  int fd = ::openat(entry.dir, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) *error = folderError(errno);
  return fd;
}

}  // namespace fs::detail
