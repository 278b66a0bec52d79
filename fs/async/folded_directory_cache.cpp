/*
 * Finds directory entries by name without regard to ASCII letter case, using sorted listings kept
 * for each directory. A lookup takes the kept listing while the directory's modification time is
 * unchanged, and reads the directory again when a miss may be out of date. resolve asks the file
 * system for the name as given first and turns to the listings when that does not settle it.
 * Nothing here takes a lock, so calls on one cache must not overlap.
 */
#include "fs/async/folded_directory_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/cstl/strings.h"
#include "fs/async/exact_case.h"

namespace fs::async::detail {

namespace {

// Bound on the directories kept; past it the cache starts again.
constexpr std::size_t kMaxDirectories = 512;
// Directory times come from a coarse clock (two seconds on FAT): two changes
// this close may share one.
constexpr std::int64_t kTimeGrain = 2000000000;

std::string fold(const char* name) {
  std::string s(name);
  for (char& c : s) c = cstl::foldAscii(c);
  return s;
}

std::int64_t nanoseconds(const struct timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::int64_t now() {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return nanoseconds(t);
}

bool readEntries(int dirfd, std::vector<std::string>* names) {
  // A descriptor of its own: fdopendir takes it over and closedir closes it, while the caller's
  // dirfd stays open with its read position unmoved.
  int fd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names->emplace_back(e->d_name);
  }
  ::closedir(dir);
  return true;
}

}  // namespace

// The pointer returned holds only until the next call, which may refill the listing or clear the
// whole map.
const FoldedDirectoryCache::Listing* FoldedDirectoryCache::listing(int dirfd, bool force, bool* fresh) {
  *fresh = false;
  struct stat st;
  if (::fstat(dirfd, &st) != 0) return nullptr;
  Key key{st.st_dev, st.st_ino};
  std::int64_t modified = nanoseconds(st.st_mtim);
  auto it = listings_.find(key);
  if (!force && it != listings_.end() && it->second.modified == modified) return &it->second;

  std::vector<std::string> names;
  // Names are gathered apart from the kept listing, so a failed read leaves that as it was.
  if (!readEntries(dirfd, &names)) return nullptr;
  if (it == listings_.end()) {
    if (listings_.size() >= kMaxDirectories) listings_.clear();
    it = listings_.emplace(key, Listing{}).first;
  }
  Listing& l = it->second;
  // This time was taken before the names were read, so a change during the reading that moves it
  // is noticed at the next call.
  l.modified = modified;
  l.listedAt = now();
  l.entries.clear();
  l.entries.reserve(names.size());
  // Braces evaluate left to right, so n is folded before it is moved from.
  for (std::string& n : names) l.entries.push_back({fold(n.c_str()), std::move(n)});
  // Names with the same folded form end up side by side, as search needs, and in a fixed order
  // among themselves.
  std::sort(l.entries.begin(), l.entries.end(), [](const Entry& a, const Entry& b) {
    return a.folded != b.folded ? a.folded < b.folded : a.real < b.real;
  });
  *fresh = true;
  return &l;
}

// An exact spelling wins over the others. With "Data" and "data" on disk, "data" finds "data",
// while "DATA" finds "Data", the first in byte order, or nothing when exactOnly is set.
bool FoldedDirectoryCache::search(const Listing& listing, const std::string& folded, const char* name,
                                  std::string* realName, bool exactOnly) {
  auto first = std::lower_bound(listing.entries.begin(), listing.entries.end(), folded,
                                [](const Entry& e, const std::string& f) { return e.folded < f; });
  auto last = first;
  while (last != listing.entries.end() && last->folded == folded) {
    if (last->real == name) {
      if (realName) *realName = last->real;
      return true;
    }
    ++last;
  }
  if (exactOnly || first == last) return false;
  if (realName) *realName = first->real;
  return true;
}

bool FoldedDirectoryCache::lookup(int dirfd, const char* name, std::string* realName, bool exactOnly) {
  std::string folded = fold(name);
  bool fresh;
  const Listing* l = listing(dirfd, false, &fresh);
  if (!l) return false;
  if (search(*l, folded, name, realName, exactOnly)) return true;
  // A miss may come from a listing taken so soon after a change that a later
  // change left the directory's time as it was.
  if (fresh || l->listedAt - l->modified > kTimeGrain) return false;
  l = listing(dirfd, true, &fresh);
  return l && search(*l, folded, name, realName, exactOnly);
}

// On failure realName is left untouched.
bool FoldedDirectoryCache::resolve(int dirfd, const char* name, bool exactCase, std::string* realName) {
  struct stat st;
  // Without following links, a symbolic link counts as an entry itself, even when its target is
  // gone.
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // The folder itself may ignore case and have found the entry by another spelling.
    if (!exactCase || hasExact(dirfd, name)) {
      *realName = name;
      return true;
    }
  } else if (errno != ENOENT) {
    // Other errors, such as a refused permission, are no question of spelling; errno stays as
    // fstatat set it.
    return false;
  }
  std::string real;
  // Finding the same spelling again does not help: the checks above have already turned that name
  // down, so the listing may be out of date.
  if (!find(dirfd, name, &real) || real == name) {
    errno = ENOENT;
    return false;
  }
  // Only another spelling exists, which in this mode counts as missing.
  if (exactCase) {
    fs::win32::traceCaseMismatch(name, real.c_str());
    errno = ENOENT;
    return false;
  }
  *realName = std::move(real);
  return true;
}

}  // namespace fs::async::detail
