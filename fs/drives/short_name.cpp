// The system's name helpers: 8.3 names and the simple wildcard match.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/vel/path.h"
#include "fs/drives/system.h"

namespace fs {

namespace {

constexpr std::size_t kMaxBase = 8;
constexpr std::size_t kMaxExtension = 3;
constexpr std::size_t kHashedPrefix = 5;

bool isShortChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool allShort(const std::string& part) {
  for (char c : part)
    if (!isShortChar(c)) return false;
  return true;
}

// Base names too long keep five characters and three digits of a hash of the whole.
std::string shortenBase(const std::string& base) {
  if (base.size() <= kMaxBase) return base;
  std::uint16_t h = 0;
  // Upper-casing first makes the hash independent of case, and the cast keeps it at 16 bits after
  // each character. For nine "A"s it ends at 31679; adding the last character (65) gives 31744 =
  // 0x7C00, whose low 12 bits print as "C00", so the base becomes "AAAAAC00".
  for (char c : base) h = static_cast<std::uint16_t>(h * 17 + 7 * upper(c));
  unsigned digits = (h + static_cast<unsigned>(upper(base.back()))) & 0xFFF;
  char hex[4];
  // Twelve bits need at most three hex digits, which with the terminator just fill the four bytes.
  std::snprintf(hex, sizeof hex, "%03X", digits);
  return base.substr(0, kHashedPrefix) + hex;
}

// Upper-cases all of the path, or what follows its drive part.
void upperPath(char* path) {
  // Without a colon the whole path is changed. "C:\dir" starts after the colon, and "x:1:\dir"
  // after the second one; colon[1] is tested first so that colon[2] is not read past the
  // terminator.
  char* from = path;
  if (char* colon = std::strchr(path, ':')) {
    from = colon + 1;
    if (colon[1] && colon[2] == ':') from = colon + 3;
  }
  for (char* p = from; *p; ++p) *p = upper(*p);
}

}  // namespace

// The result is built in a local buffer and copied at the end, so out may be path itself and stays
// untouched on failure. No size is passed: out must have room for kMaxPath characters.
bool System::MakeShortName(char* out, const char* path) {
  if (!out || !path || std::strlen(path) >= vel::path::kMaxPath) return false;
  std::string name = vel::path::getFileName(path);
  for (char& c : name)
    if (c != '.' && !isShortChar(c)) c = '_';
  std::string base = name, extension;
  // Only the last dot separates the extension, which is cut to three characters; earlier dots
  // become underscores. "a.b.text" splits into "a.b" and "tex" and ends as "A_B.TEX".
  if (std::size_t dot = name.rfind('.'); dot != std::string::npos) {
    base = name.substr(0, dot);
    extension = name.substr(dot + 1, kMaxExtension);
  }
  for (char& c : base)
    if (c == '.') c = '_';
  std::string shortName = shortenBase(base);
  if (!extension.empty()) shortName += "." + extension;

  char result[vel::path::kMaxPath];
  if (!vel::path::getDirectory(result, path) || !vel::path::append(result, shortName.c_str())) return false;
  vel::path::normalizeSeparators(result, '\\');
  upperPath(result);
  std::memcpy(out, result, std::strlen(result) + 1);
  return true;
}

bool System::IsShortName(const char* path) {
  if (!path) return false;
  std::string name = vel::path::getFileName(path);
  std::size_t dot = name.find('.');
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
  // Without a dot, npos makes this the whole name. An empty base or extension passes the tests
  // below.
  std::string base = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  return base.size() <= kMaxBase && allShort(base) && extension.size() <= kMaxExtension && allShort(extension);
}

bool System::WildcardMatch(const char* name, const char* pattern) {
  if (!name || !pattern) return false;
  auto same = [](char a, char b) {
    if (vel::path::isSeparator(a) && vel::path::isSeparator(b)) return true;
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  while (*pattern) {
    // A star skips to the first character equal to the one after it, and the comparison goes on
    // from there without going back. For "*.txt" and "a.txt" it stops at the dot and the rest is
    // compared one by one. A closing star accepts whatever is left.
    if (*pattern == '*') {
      ++pattern;
      if (!*pattern) return true;
      while (*name && !same(*name, *pattern)) ++name;
    }
    if (!*name || !same(*name, *pattern)) return false;
    ++name;
    ++pattern;
  }
  return true;
}

}  // namespace fs
