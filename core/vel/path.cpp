/*
 * Takes paths apart, joins, compares and rewrites them as plain text, without looking at the file
 * system. Results go into buffers the caller owns, or are pointers into the path that was passed
 * in. Some functions accept just the two slashes, others also the configured separator, which
 * isSeparator adds. That separator and the detect flag are the shared state: setAlternateSeparator
 * changes them, and detectSeparator uses them to choose what to insert when paths are joined.
 */
#include "core/vel/path.h"

#include <atomic>
#include <cstring>

#include "core/cstl/strings.h"

namespace vel::path {

namespace {

// Set at start-up, read by every thread that handles paths (the file readers
// too): each setting is atomic, so a reader sees the old or the new one, whole.
std::atomic<char> gDefaultSeparator{'\\'};
// When true, a slash found in the paths themselves wins over the default separator.
std::atomic<bool> gDetect{true};

bool isSlash(char c) { return c == '\\' || c == '/'; }

// Gives 0 for a null path or one without slashes, so callers can use the result as a condition.
char firstSlash(const char* p) {
  if (!p) return 0;
  for (; *p; ++p)
    if (isSlash(*p)) return *p;
  return 0;
}

// Does not accept null; the callers check first.
const char* lastSlash(const char* p) {
  const char* found = nullptr;
  for (; *p; ++p)
    if (isSlash(*p)) found = p;
  return found;
}

}  // namespace

bool isSeparator(char c) { return isSlash(c) || c == gDefaultSeparator.load(std::memory_order_relaxed); }

char detectSeparator(const char* a, const char* b) {
  // The first path has priority: "a/b" with a second path full of backslashes gives '/'. If
  // neither has a slash, the default is used.
  if (gDetect.load(std::memory_order_relaxed)) {
    if (char c = firstSlash(a)) return c;
    if (char c = firstSlash(b)) return c;
  }
  return gDefaultSeparator.load(std::memory_order_relaxed);
}

char setAlternateSeparator(char separator, bool detect) {
  // Returns the former separator so that the caller can put it back; the former detect flag is not
  // reported.
  char old = gDefaultSeparator.exchange(separator, std::memory_order_relaxed);
  gDetect.store(detect, std::memory_order_relaxed);
  return old;
}

const char* getFileName(const char* path) {
  if (!path) return nullptr;
  const char* s = lastSlash(path);
  // A path that ends in a slash has an empty name, not a null one.
  return s ? s + 1 : path;
}

const char* getExtension(const char* path) {
  if (!path) return nullptr;
  std::size_t n = std::strlen(path);
  // The scan stops at index 1, so ".cfg" has no extension, while "dir/.cfg" has "cfg". A slash
  // ends it, which keeps the dot of "v1.2/file" from counting.
  for (std::size_t i = n; i-- > 1;) {
    if (isSlash(path[i])) break;
    if (path[i] == '.') return path + i + 1;
  }
  // Points at the terminator, so callers can test *ext without a null check.
  return path + n;
}

bool isRelative(const char* path) {
  if (!path) return false;
  if (path[0] == '.') {
    // This accepts ".", "..", "./a" and "../a"; names such as ".cfg" or "..a" go on to the test
    // below.
    std::size_t dots = path[1] == '.' ? 2 : 1;
    if (path[dots] == '\0' || isSeparator(path[dots])) return true;
  }
  return firstSlash(path) == 0;
}

bool hasDriveLetter(const char* path) { return path && path[0] && path[1] == ':'; }

// Every separator orders as '/': '\\' and '/' lie on either side of the digits,
// so comparing them raw would make a\b and a/b equal yet sort differently
// against a1, and a sorted table could lose one of them.
int compare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = isSeparator(*a) ? '/' : cstl::foldAscii(*a);
    char cb = isSeparator(*b) ? '/' : cstl::foldAscii(*b);
    // The cast makes bytes from 0x80 up sort before ASCII whether or not plain char is signed, so
    // the order is the same on every platform.
    if (ca != cb) return static_cast<signed char>(ca) - static_cast<signed char>(cb);
    if (ca == '\0') return 0;
  }
}

bool removeTrailingSeparator(char* path) {
  if (!path || !path[0]) return false;
  std::size_t n = std::strlen(path);
  // Takes off one slash only: "a//" becomes "a/", and "/" becomes empty.
  if (isSlash(path[n - 1])) path[n - 1] = '\0';
  return true;
}

char* cutLastComponent(char* path) {
  if (!path) return nullptr;
  char* last = nullptr;
  for (char* p = path; *p; ++p)
    if (isSeparator(*p)) last = p;
  if (last) *last = '\0';
  // The pointer marks the cut: the removed component starts right after it, and writing a
  // separator there restores the path. Null means nothing was cut.
  return last;
}

bool changeExtension(char* path, const char* extension) {
  if (!path) return false;
  if (extension && extension[0] == '.') ++extension;
  char* ext = const_cast<char*>(getExtension(path));
  std::size_t newLen = extension ? std::strlen(extension) : 0;
  // The characters that stay in front of the new extension, dot included: 2 for "a.txt", and 4 for
  // "abc", which still has to get its dot.
  std::size_t keep = *ext ? static_cast<std::size_t>(ext - path) : std::strlen(path) + 1;
  // Checked before anything is written, so a refused change leaves the path as it was. The path
  // buffer must hold kMaxPath bytes.
  if (extension && keep + newLen >= kMaxPath) return false;
  if (*ext) {
    if (extension)
      std::memmove(ext, extension, std::strlen(extension) + 1);
    else
      ext[-1] = '\0';
    return true;
  }
  if (extension) {
    std::strcat(path, ".");
    std::strcat(path, extension);
  }
  return true;
}

bool normalizeSeparators(char* path, char separator) {
  if (!path) return false;
  // Passing 0 lets the first slash in the path decide for all the others.
  if (separator == 0) separator = detectSeparator(path, nullptr);
  for (char* p = path; *p; ++p)
    if (isSlash(*p)) *p = separator;
  return true;
}

bool getDirectory(char* dst, const char* path) {
  if (!dst || !path) return false;
  const char* s = lastSlash(path);
  // The slash itself is dropped: "a/b" gives "a", while "/b" and "b" both give an empty text.
  std::size_t n = s ? static_cast<std::size_t>(s - path) : 0;
  // memmove lets dst and path be the same buffer.
  std::memmove(dst, path, n);
  dst[n] = '\0';
  return true;
}

bool copyFileName(char* dst, const char* path) {
  if (!dst || !path) return false;
  const char* name = getFileName(path);
  std::size_t n = std::strlen(name);
  if (n > kMaxPath) return false;
  std::memmove(dst, name, n + 1);
  return true;
}

bool copyExtension(char* dst, const char* path) {
  if (!dst || !path) return false;
  const char* ext = getExtension(path);
  std::memmove(dst, ext, std::strlen(ext) + 1);
  return true;
}

void splitRoot(const char* path, char* dst) {
  cstl::copyStringBounded(dst, path ? path : "", kMaxPath);
  for (char* p = dst; *p; ++p)
    if (*p == '/') *p = '\\';
  char* end;
  if (dst[0] == '\\' && dst[1] == '\\') {
    // \\server\share
    end = std::strchr(dst + 2, '\\');
    if (end) end = std::strchr(end + 1, '\\');
  } else {
    // The search starts at index 1 so that a leading slash stays: "/dir/f" is cut after "dir", and
    // "C:/dir" after the colon.
    end = dst[0] ? std::strchr(dst + 1, '\\') : nullptr;
  }
  if (end) *end = '\0';
}

bool append(char* dir, const char* relative) {
  if (!dir || !relative) return false;
  while (relative[0] == '.' && isSlash(relative[1])) relative += 2;
  // Each leading ".." removes the last component of dir and the rest is appended by recursion:
  // "a/b" with "../c" becomes "a/c". Working in scratch leaves dir unchanged if a later step
  // fails.
  if (relative[0] == '.' && relative[1] == '.' && isSlash(relative[2])) {
    char scratch[kMaxPath];
    if (!getDirectory(scratch, dir) || !append(scratch, relative + 3)) return false;
    std::memcpy(dir, scratch, std::strlen(scratch) + 1);
    return true;
  }
  std::size_t n = std::strlen(dir);
  // No separator is put in front here, as that would turn a relative path into a rooted one.
  if (n == 0) {
    std::size_t r = std::strlen(relative);
    if (r >= kMaxPath) return false;
    std::memcpy(dir, relative, r + 1);
    return true;
  }
  if (n >= kMaxPath - 1) return false;
  // Exactly one separator ends up at the joint: "a/" with "/b" loses one, "a" with "b" gains one.
  bool dirEnds = isSlash(dir[n - 1]);
  bool relStarts = isSlash(relative[0]);
  if (dirEnds && relStarts) {
    ++relative;
  } else if (!dirEnds && !relStarts) {
    dir[n++] = detectSeparator(dir, relative);
    dir[n] = '\0';
  }
  std::size_t r = std::strlen(relative);
  if (n + r >= kMaxPath) return false;
  std::memcpy(dir + n, relative, r + 1);
  return true;
}

bool combine(char* dst, const char* base, const char* relative) {
  if (!dst || (!base && !relative)) return false;
  // A null base means the current folder, so the result starts with "." and a separator.
  const char* start = base ? base : ".";
  std::size_t n = std::strlen(start);
  if (n >= kMaxPath) return false;
  std::memmove(dst, start, n + 1);
  char s = detectSeparator(base, relative);
  if (std::strcmp(dst, ".") == 0 || std::strcmp(dst, "..") == 0) {
    dst[n++] = s;
    dst[n] = '\0';
  }
  if (!relative || !relative[0]) return true;

  const char* r = relative;
  // Handles relative one component at a time, with dst always holding the path built so far.
  while (*r) {
    const char* end = r;
    while (*end && !isSlash(*end)) ++end;
    std::size_t len = static_cast<std::size_t>(end - r);
    n = std::strlen(dst);
    if (len == 1 && r[0] == '.') {
      // skipped
    } else if (len == 2 && r[0] == '.' && r[1] == '.') {
      if (n == 3 && dst[1] == ':') return false;  // above a drive root
      // Nothing is left to remove when dst is empty or already ends in "../", so the step up is
      // added: "../" becomes "../../".
      if (n < 2 || dst[n - 2] == '.') {
        if (n > kMaxPath - 4) return false;
        dst[n++] = '.';
        dst[n++] = '.';
        dst[n++] = s;
        dst[n] = '\0';
      } else {
        // Dropping the last character first hides a closing slash, so "a/b/" and "a/b" both shrink
        // to "a/". Otherwise the search would stop at that closing slash.
        dst[n - 1] = '\0';
        char* cut = const_cast<char*>(lastSlash(dst));
        // A path with no separator left is a bare name: its parent is the current folder.
        if (cut)
          cut[1] = '\0';
        else
          dst[0] = '\0';
      }
    } else {
      if (n + len + 2 > kMaxPath) return false;
      // An empty dst gets no separator, so the path stays relative.
      if (n > 0 && !isSlash(dst[n - 1])) dst[n++] = s;
      std::memcpy(dst + n, r, len);
      n += len;
      // A separator follows only if more text does, so a closing slash in relative is not copied.
      if (*end && end[1]) dst[n++] = s;
      dst[n] = '\0';
    }
    r = *end ? end + 1 : end;
  }
  return true;
}

namespace {

// Replaces every occurrence of `from` by one '/', searching again from the
// start after each, until none is left.
void collapse(char* text, const char* from) {
  // Each round shortens the text by n - 1 characters, so the loop ends. The tail moves within the
  // same buffer, which calls for memmove.
  std::size_t n = std::strlen(from);
  while (char* at = std::strstr(text, from)) std::memmove(at + 1, at + n, std::strlen(at + n) + 1);
}

}  // namespace

bool toRootedForwardSlashes(const char* path, char* dst) {
  if (!dst) return false;
  // Done before the other checks, so dst is an empty text whenever a non-null dst comes back with
  // false.
  dst[0] = '\0';
  if (!path) return false;
  std::size_t n = std::strlen(path);
  bool rooted = n > 0 && isSlash(path[0]);
  // Counts the slash that is added in front of an unrooted path, so the copy below fits with its
  // terminator.
  std::size_t total = n + (rooted ? 0 : 1);
  if (total >= kMaxPath) return false;
  if (!rooted) dst[0] = '/';
  std::memcpy(dst + (rooted ? 0 : 1), path, n + 1);
  // Backslashes go first because the patterns below are written with '/'. "dir/./a//b" becomes
  // "/dir/./a//b", then "/dir/a//b", then "/dir/a/b"; ".." components stay.
  for (char* p = dst; *p; ++p)
    if (*p == '\\') *p = '/';
  collapse(dst, "/./");
  collapse(dst, "//");
  return true;
}

}  // namespace vel::path
