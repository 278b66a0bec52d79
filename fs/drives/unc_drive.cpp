/*
 * Maps names of the form "\\server\share\rest" to folders this computer shares. IsOwnPath judges
 * the form alone; locate then compares the server with the computer's name, finds the share's
 * folder and returns a walker for it along with the remaining path. Walkers are kept in shares_ by
 * lower-case share name, so later calls skip the share table.
 */
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "core/sys/identity.h"
#include "fs/drives/host_drive.h"
#include "fs/drives/share_table.h"

namespace fs {

namespace {

// A name of 63 characters passes and one of 64 fails, as skipName stops once the count reaches
// this limit.
constexpr std::size_t kMaxNameLength = 64;

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A server or share name and its closing backslash; the character after it, or null.
const char* skipName(const char* at) {
  std::size_t length = 0;
  while (isNameChar(at[length])) {
    if (++length >= kMaxNameLength) return nullptr;
  }
  return at[length] == '\\' ? at + length + 1 : nullptr;
}

}  // namespace

WIN32_DRIVE_UNC::WIN32_DRIVE_UNC() : WIN32_DRIVE_COMMON(kKind, "", false) {}

WIN32_DRIVE_UNC::~WIN32_DRIVE_UNC() = default;

// The share needs its closing backslash: "\\srv\pub\a" is accepted, "\\srv\pub" is not.
bool WIN32_DRIVE_UNC::IsOwnPath(const char* path) {
  if (!path || path[0] != '\\' || path[1] != '\\') return false;
  const char* share = skipName(path + 2);
  return share && skipName(share);
}

detail::RootWalker* WIN32_DRIVE_UNC::locate(const char* full, std::string* rest) {
  // full is normalised: "\\server\share", then "\rest" when there is more.
  if (std::strncmp(full, "\\\\", 2) != 0) return nullptr;
  const char* server = full + 2;
  const char* serverEnd = std::strchr(server, '\\');
  if (!serverEnd) return nullptr;
  const char* share = serverEnd + 1;
  const char* shareEnd = std::strchr(share, '\\');
  std::size_t shareLength = shareEnd ? static_cast<std::size_t>(shareEnd - share) : std::strlen(share);
  const char* name = sys::getComputerName();
  std::size_t serverLength = static_cast<std::size_t>(serverEnd - server);
  // Comparing lengths first keeps "srv" from matching "srv2".
  if (std::strlen(name) != serverLength || strncasecmp(name, server, serverLength) != 0) return nullptr;

  std::string key(share, shareLength);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto found = shares_.find(key);
  if (found == shares_.end()) {
    std::string folder;
    // A failed lookup is not remembered, so the next call asks the share table again.
    if (!findShare(key.c_str(), &folder)) return nullptr;
    auto walker = std::make_unique<detail::RootWalker>(folder.c_str(), false);
    if (!walker->valid()) return nullptr;
    found = shares_.emplace(key, std::move(walker)).first;
  }
  // The rest keeps its leading separator: "\\srv\pub\a\b" gives "/a/b".
  rest->assign(shareEnd ? shareEnd : "");
  for (char& c : *rest)
    if (c == '\\') c = '/';
  return found->second.get();
}

}  // namespace fs
