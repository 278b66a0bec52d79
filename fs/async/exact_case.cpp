/*
 * Tests whether a path is spelled with the letter case of its entries on disk, walking it one
 * component at a time from "/" or the current folder and looking each up in its folder's listing.
 * A component that cannot be looked up ends the walk with the result so far. The walk also gathers
 * the spelling on disk, which goes into the trace when there is a mismatch.
 */
#include "fs/async/exact_case.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/vel/trace.h"
#include "fs/async/folded_directory_cache.h"

namespace fs::win32 {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Walks the name from its start folder and gives false only for a component
// that exists on disk in another letter case. actual gets the name as on disk.
bool walkCase(const char* name, int fd, std::string* actual) {
  bool absolute = isSeparator(name[0]);
  int dir = ::open(absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return true;
  async::detail::FoldedDirectoryCache entries;
  bool exact = true;
  const char* p = name;
  while (*p) {
    while (isSeparator(*p)) ++p;
    const char* end = p;
    while (*end && !isSeparator(*end)) ++end;
    if (end == p) break;
    std::string component(p, end);
    p = end;
    const char* rest = end;
    while (isSeparator(*rest)) ++rest;
    bool last = *rest == '\0';
    std::string real = component;
    // These two are taken as they stand: the listings leave them out.
    if (component != "." && component != "..") {
      if (!entries.find(dir, component.c_str(), &real)) break;
      if (real != component) exact = false;
    }
    // "/Data//a.txt" gives "/Data/a.txt": one separator goes before each component except the
    // first of a relative name.
    if (!actual->empty() || absolute) *actual += '/';
    *actual += real;
    if (last) {
      // On a folder that keeps case, fd reached this entry only by its exact name.
      struct stat a, b;
      if (exact && fd >= 0 && ::fstatat(dir, real.c_str(), &a, 0) == 0 && ::fstat(fd, &b) == 0)
        exact = a.st_dev == b.st_dev && a.st_ino == b.st_ino;
      break;
    }
    int next = ::openat(dir, real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = next;
    // The old folder had to stay open for openat and is closed by now, so a failed open leaves
    // nothing to close.
    if (dir < 0) return exact;
  }
  ::close(dir);
  return exact;
}

}  // namespace

bool isExactCaseOnDisk(int fd, const char* requestedName, bool report) {
  if (!requestedName) return true;
  std::string actual;
  if (walkCase(requestedName, fd, &actual)) return true;
  if (report) traceCaseMismatch(requestedName, actual.c_str());
  return false;
}

void traceCaseMismatch(const char* requestedName, const char* actualName) {
  vel::tracef("Provided file name \"%s\" differs from actual name on disk \"%s\" by case of one or more symbols, "
              "returning \"file not found\"",
              requestedName, actualName);
}

bool checkPathCase(const char* name, bool report) {
  if (!name) return true;
  // O_PATH needs no read permission on the file itself, and the descriptor is still good for
  // fstat.
  int fd = ::open(name, O_PATH | O_CLOEXEC);
  if (fd < 0) {
    if (report) vel::tracef("Failed to create file handle for %s", name);
    return true;
  }
  bool exact = isExactCaseOnDisk(fd, name, report);
  ::close(fd);
  return exact;
}

}  // namespace fs::win32
