/*
 * Chooses the configuration folder from the command line or, failing that, from the environment,
 * and tests whether a folder can be written in. Only the default folder is created here; one named
 * by the option is passed on without a look at the disk, which is why isUsableConfigFolder is a
 * separate step. The output is cleared before anything can fail and is filled only by a copy that
 * fits whole, so a caller sees either a complete name or an empty one.
 */
#include "app/game/gprj/config_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/vel/command_line.h"
#include "core/vel/path.h"

namespace gprj {

namespace {

constexpr char kIniOption[] = "-ini";
constexpr char kFolderName[] = "brakkon2";
constexpr mode_t kFolderMode = 0700;

bool copyWhole(const std::string& text, char* out, std::size_t size) {
  // The size counts the terminator, so a buffer of 8 bytes takes at most 7 characters.
  if (text.empty() || text.size() >= size) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// Every missing folder of the path is made private to the user.
bool makeFolders(const std::string& path) {
  // For "/a/b" this makes "/a" and then "/a/b"; starting at 1 keeps the leading slash from giving
  // an empty name.
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also the answer when a plain file has the name, so the finished path still has to
  // prove to be a folder.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string defaultFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/" + kFolderName;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/" + kFolderName;
  return std::string();
}

}  // namespace

bool resolveConfigFolder(const vel::COMMAND_LINE* commandLine, const char* programFolder, char* out,
                         std::size_t size) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  const char* ini = commandLine ? commandLine->FindNextArg(kIniOption) : nullptr;
  if (ini) {
    bool inProgram = ini[0] == '.' && (ini[1] == '/' || ini[1] == '\\');
    if (!inProgram) return copyWhole(ini, out, size);
    char folder[vel::path::kMaxPath];
    const char* base = programFolder ? programFolder : ".";
    if (std::strlen(base) >= sizeof folder) return false;
    std::strcpy(folder, base);
    if (!vel::path::append(folder, ini)) return false;
    // Host paths use "/" whatever the command line wrote.
    vel::path::normalizeSeparators(folder, '/');
    return copyWhole(folder, out, size);
  }
  std::string folder = defaultFolder();
  return !folder.empty() && makeFolders(folder) && copyWhole(folder, out, size);
}

bool isUsableConfigFolder(const char* folder) {
  struct stat st;
  if (!folder || !folder[0]) {
    // No system call has run yet, so errno is set by hand to keep the promise that it tells the
    // reason.
    errno = ENOENT;
    return false;
  }
  if (::stat(folder, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  // Making a file in a folder needs the right to search it as well as the right to write in it.
  return ::access(folder, W_OK | X_OK) == 0;
}

}  // namespace gprj
