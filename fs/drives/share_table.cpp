/*
 * Keeps a list of shared folders behind one global pointer and translates both ways: a local path
 * into a "\\host\share\rest" name, and a share name into its local folder. createShareTable has to
 * run first; before it, and after destroyShareTable, additions are dropped and lookups answer
 * false. Entries are stored with a closing separator and sorted by the length of the local path,
 * and the lookups depend on both.
 */
#include "fs/drives/share_table.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/sys/identity.h"
#include "fs/drives/errors.h"
#include "fs/drives/system.h"

namespace fs {

namespace {

constexpr std::size_t kMaxShares = 100;
constexpr std::uint32_t kFullPathCapacity = 260;

struct Share {
  std::string localPath;  // both end with a separator
  std::string name;
};

struct ShareTable {
  std::vector<Share> shares;
};

ShareTable* gShares = nullptr;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string withSeparator(const char* text) {
  std::string s = text;
  // back() needs a non-empty text; addShare turns empty ones away before it gets here.
  if (!isSeparator(s.back())) s += '\\';
  return s;
}

// Separators of either kind are one; letters compare without regard to case.
bool startsWith(const char* full, const std::string& prefix) {
  // The prefix ends with a separator, so "C:\data\" matches "c:/data/x" but not "C:\database". A
  // path that ends before the prefix does is no match.
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = full[i], b = prefix[i];
    if (a == '\0') return false;
    if (isSeparator(a) && isSeparator(b)) continue;
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b))) return false;
  }
  return true;
}

}  // namespace

bool createShareTable() {
  if (gShares) return true;
  gShares = new (std::nothrow) ShareTable();
  // With the limit in addShare, this one reservation covers every later insert.
  if (gShares) gShares->shares.reserve(kMaxShares);
  return gShares != nullptr;
}

void destroyShareTable() {
  delete gShares;
  gShares = nullptr;
}

void addShare(const char* localPath, const char* shareName) {
  if (!gShares || !localPath || !localPath[0] || !shareName || !shareName[0]) return;
  if (gShares->shares.size() >= kMaxShares || std::strchr(shareName, '$')) return;
  Share share{withSeparator(localPath), withSeparator(shareName)};
  if (share.name.back() == '/') share.name.back() = '\\';
  // Shorter local paths come first, and equal lengths keep the order of adding. "C:\" (3) stands
  // before "C:\data\" (8), so GetUniversalName answers with the share of "C:\" for a file below
  // both.
  auto at = std::upper_bound(gShares->shares.begin(), gShares->shares.end(), share.localPath.size(),
                             [](std::size_t length, const Share& s) { return length < s.localPath.size(); });
  gShares->shares.insert(at, std::move(share));
}

bool GetUniversalName(const char* path, char* output, std::uint32_t size) {
  if (!gShares || !path || !output) return false;
  char full[kFullPathCapacity];
  if (System::NormalizePath(path, full, sizeof full) != FS_ERROR_NONE) return false;
  for (const Share& share : gShares->shares) {
    if (!startsWith(full, share.localPath)) continue;
    std::string rest = full + share.localPath.size();
    std::replace(rest.begin(), rest.end(), '/', '\\');
    int length = std::snprintf(output, size, "\\\\%s\\%s%s", sys::getComputerName(), share.name.c_str(), rest.c_str());
    // snprintf answers the length it needed without the terminator, so a length equal to size is
    // already cut short.
    return length >= 0 && static_cast<std::uint32_t>(length) < size;
  }
  return false;
}

bool findShare(const char* shareName, std::string* localPath) {
  if (!gShares || !shareName || !localPath) return false;
  std::size_t length = std::strlen(shareName);
  for (const Share& share : gShares->shares) {
    // Stored names end with their separator.
    if (share.name.size() != length + 1 || strncasecmp(share.name.c_str(), shareName, length) != 0) continue;
    localPath->assign(share.localPath, 0, share.localPath.size() - 1);
    return true;
  }
  return false;
}

}  // namespace fs
