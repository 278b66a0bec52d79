/*
 * Mounts host folders on Linux as drives in the list System keeps, and brings paths into one
 * normal form. mountDrives hands each root to MountDrive, which normalises it, has createHostDrive
 * choose the drive kind from what statfs reports, and adds the result to the list; the drives for
 * universal names and for the tree follow. Drives are built in pool(), sized here from kMaxDrives,
 * and go through UnmountDrive or the destructor.
 */
#include "fs/drives/system_posix.h"

#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/cstl/strings.h"
#include "core/mem/allocation.h"
#include "core/mem/pools/buffer_pool.h"
#include "fs/drives/errors.h"
#include "fs/drives/non_block_async_drive.h"
#include "fs/drives/share_table.h"
#include "fs/drives/host_drive.h"

namespace fs {

namespace {

constexpr const char* kDevicePrefixes[] = {"host0:", "cdrom0:"};

// At most one prefix goes: "host0:cdrom0:/a" becomes "cdrom0:/a".
const char* skipDevicePrefix(const char* path) {
  for (const char* prefix : kDevicePrefixes) {
    std::size_t n = std::strlen(prefix);
    if (cstl::compareNoCaseN(path, prefix, n) == 0) return path + n;
  }
  return path;
}

// The drives' pool holds a full list of the largest drive kind, each block
// with its header and the slack of a 16-byte alignment.
constexpr std::size_t kDriveSize =
    std::max({sizeof(WIN32_DRIVE_COMMON), sizeof(WIN32_DRIVE_UNC), sizeof(Non_Block_Async_Drive)});
// Rounding up to 16 plus the slack makes a 100-byte drive take 112 + 16 = 128 bytes besides its
// header. A drive kind bigger than those in the max above must join it, or a full list may not
// fit.
constexpr std::size_t kDriveBlock = mem::pools::BufferPool::kHeaderSize + (kDriveSize + 15) / 16 * 16 + 16;
constexpr std::size_t kPoolSize = mem::pools::BufferPool::kMinBufferSize + (System::kMaxDrives + 1) * kDriveBlock;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Each component is appended with its separator in front, so ".." only has to cut at the last
// separator: "/a//b/../c" grows through "/a", "/a/b" and "/a" to "/a/c". out is written only on
// success.
int normalizeHostPath(const char* path, char* out, std::uint32_t size) {
  if (!path || !out || size == 0) return FS_ERROR_BAD_ARGUMENTS;
  std::string text = skipDevicePrefix(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  // Must come before the current folder is put in front, or "C:/x" would pass as a relative path
  // through a folder named "C:".
  if (text.size() >= 2 && isLetter(text[0]) && text[1] == ':') return FS_ERROR_PATH_NOT_FOUND;
  // A universal name keeps its server and share as its root, in the "\\"
  // form that no host folder's path can take.
  bool universal = text.rfind("//", 0) == 0;
  // An empty path ends up as the current folder itself.
  if (text.empty() || text[0] != '/') {
    char cwd[kHostPathCapacity];
    if (!::getcwd(cwd, sizeof cwd)) return errno == ERANGE ? FS_ERROR_INSUFFICIENT_BUFFER : mapErrno(errno);
    std::string absolute(cwd);
    absolute.push_back('/');
    absolute.append(text);
    text.swap(absolute);
  }
  const char separator = universal ? '\\' : '/';
  std::string result;
  std::size_t rootLength = 0;  // what ".." never climbs above
  // Counts the root names still to be read: "//srv/pub/a" first gives "\\srv", then "\\srv\pub"
  // with rootLength 9.
  int rootComponents = universal ? 2 : 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('/', at);
    if (end == std::string::npos) end = text.size();
    std::string_view component(text.data() + at, end - at);
    at = end + 1;
    if (component.empty() || component == ".") continue;
    if (rootComponents > 0) {
      if (component == "..") return FS_ERROR_PATH_NOT_FOUND;
      result += '\\';
      if (rootComponents == 2) result += '\\';
      result += component;
      rootLength = result.size();
      --rootComponents;
      continue;
    }
    if (component == "..") {
      // Every backslash of the input became "/", so no component contains a separator and rfind
      // finds the one put before the last component.
      result.resize(result.size() == rootLength ? rootLength : result.rfind(separator));
      continue;
    }
    result += separator;
    result += component;
  }
  if (rootComponents > 0) return FS_ERROR_PATH_NOT_FOUND;  // no server or no share
  if (result.empty()) result.push_back('/');
  // The terminator counts too: "/a" needs a size of 3.
  if (result.size() + 1 > size) return FS_ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return FS_ERROR_NONE;
}

SystemWin32::SystemWin32(bool exactCase) : System(kPoolSize), exactCase_(exactCase) {
  ready_ = pool() && hasDriveList();
  createShareTable();
}

// The drives live in the pool the base class was built with, so they go while the base is still
// whole. Taking the last one each time leaves the other indices alone.
SystemWin32::~SystemWin32() {
  destroyShareTable();
  while (driveCount() > 0) destroyDrive(removeDrive(driveCount() - 1));
  treeDrive_ = nullptr;
}

// Moves the whole process, and with it the folder normalizeHostPath puts in front of relative
// paths.
int SystemWin32::SetCurrentDirectory(const char* path) {
  if (!path) return FS_ERROR_BAD_ARGUMENTS;
  return ::chdir(path) == 0 ? FS_ERROR_NONE : mapErrno(errno);
}

int SystemWin32::GetCurrentDirectory(char* buffer, std::uint32_t size) {
  if (!buffer || size == 0) return FS_ERROR_BAD_ARGUMENTS;
  if (::getcwd(buffer, size)) return FS_ERROR_NONE;
  return errno == ERANGE ? FS_ERROR_INSUFFICIENT_BUFFER : mapErrno(errno);
}

int SystemWin32::normalize(const char* path, char* out, std::uint32_t size) {
  return normalizeHostPath(path, out, size);
}

WIN32_DRIVE_COMMON* SystemWin32::createHostDrive(const char* root) {
  struct statfs info;
  if (::statfs(root, &info) != 0) return nullptr;
  WIN32_DRIVE_COMMON* drive = nullptr;
  switch (hostDriveKind(static_cast<std::uint64_t>(info.f_type))) {
    case HostDriveKind::kNetwork: drive = new (MEM_NEW_IN(pool())) WIN32_DRIVE_NETWORK(root, exactCase_); break;
    case HostDriveKind::kCdrom: drive = new (MEM_NEW_IN(pool())) WIN32_DRIVE_CDROM(root, exactCase_); break;
    case HostDriveKind::kFixed: drive = new (MEM_NEW_IN(pool())) WIN32_DRIVE_FIXED(root, exactCase_); break;
  }
  // No list holds the drive yet, so a drive that failed to open its root has to be destroyed here.
  if (drive && !drive->valid()) {
    destroyDrive(drive);
    return nullptr;
  }
  return drive;
}

// An empty root is refused up front, because normalize would turn it into the current folder.
bool SystemWin32::MountDrive(const char* root) {
  char full[kHostPathCapacity];
  if (!root || !root[0] || normalize(root, full, sizeof full) != FS_ERROR_NONE) return false;
  WIN32_DRIVE_COMMON* drive = createHostDrive(full);
  return drive && AddDrive(drive->root(), drive);
}

// A root that cannot be mounted is skipped and the rest go on. On a repeated call the two fixed
// drives are made only if their pointers are still null.
void SystemWin32::mountDrives(std::span<const char* const> hostRoots) {
  if (!ready_) return;
  for (const char* root : hostRoots) MountDrive(root);
  if (!uncDrive_) {
    auto* unc = new (MEM_NEW_IN(pool())) WIN32_DRIVE_UNC();
    if (unc && AddDrive("\\\\", unc)) uncDrive_ = unc;
  }
  if (treeDrive_) return;
  auto* tree = new (MEM_NEW_IN(pool())) Non_Block_Async_Drive();
  if (tree && AddDrive("", tree)) treeDrive_ = tree;
}

// The first drive that owns the path goes, so a path below a root may name its drive as well as
// the root itself.
bool SystemWin32::UnmountDrive(const char* root) {
  for (int i = 0; DRIVE* drive = driveAt(i); ++i) {
    if (!drive->IsOwnPath(root)) continue;
    if (drive == treeDrive_) return false;
    // Clearing the pointer lets a later mountDrives create this drive again.
    if (drive == uncDrive_) uncDrive_ = nullptr;
    destroyDrive(removeDrive(i));
    return true;
  }
  return false;
}

}  // namespace fs
