/*
 * Serves the drive interface over host folders with POSIX calls. A path is normalised by
 * resolve(), matched to a root by locate() and walked to an Entry, a folder descriptor plus a
 * name, and the *at calls then act on that pair instead of on the full path. Most methods return
 * their code directly, while FindFirst, OpenFile and LoadFile answer an object and report through
 * setLastError. Renaming, deleting, folder making and the disk-space queries first ask
 * capabilityCheck, so the drive's Kind decides whether they run at all.
 */
#include "fs/drives/host_drive.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "core/vel/path.h"
#include "datacompile/block/block.h"
#include "fs/drives/find_file_posix.h"
#include "fs/drives/host_io.h"
#include "fs/drives/non_block_stream_posix.h"
#include "fs/drives/non_block_posix.h"
#include "fs/drives/system.h"
#include "fs/drives/system_posix.h"
#include "fs/streams/file_stream_posix.h"
#include "fs/streams/open_flags.h"

namespace fs {

// With described false GetInfo answers false, so capabilityCheck gives FS_ERROR_GENERAL: on this
// kind renaming, deleting, folder making and both disk-space queries fail before a path is looked
// at.
const WIN32_DRIVE_COMMON::Kind WIN32_DRIVE_RAM::kKind{"RAM Disk", false, 0, 0, false};
const WIN32_DRIVE_COMMON::Kind WIN32_DRIVE_CDROM::kKind{"CD-DVD rom", true, 0x70bb9, 0xbe7, false};
const WIN32_DRIVE_COMMON::Kind WIN32_DRIVE_NETWORK::kKind{"Network Disk", true, 0x4eabb, 0x1fe3, false};
const WIN32_DRIVE_COMMON::Kind WIN32_DRIVE_FIXED::kKind{"Removeable Disk", true, 0x7e8bb, 0x1fff, true};
const WIN32_DRIVE_COMMON::Kind WIN32_DRIVE_REMOVEABLE::kKind{"Removeable Disk", true, 0x7e8bb, 0x1fff, false};
const WIN32_DRIVE_COMMON::Kind WIN32_DRIVE_UNC::kKind{"UNC Disk", true, 0x4eabb, 0xfe3, false};

namespace {

// File system type words of statfs.
constexpr std::uint64_t kNfsMagic = 0x6969;
constexpr std::uint64_t kCifsMagic = 0xFF534D42;
constexpr std::uint64_t kSmb2Magic = 0xFE534D42;
constexpr std::uint64_t kIso9660Magic = 0x9660;
constexpr std::uint64_t kUdfMagic = 0x15013346;

// Limit for the blocks LoadFile allocates itself: a file of 4 GiB or more loaded without a buffer
// ends as FS_ERROR_MEMORY. A caller's own buffer is not bound by it.
constexpr std::uint64_t kMaxLoadSize = 0xFFFFFFFFu;

std::uint32_t clamp32(std::uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(value); }

}  // namespace

HostDriveKind hostDriveKind(std::uint64_t type) {
  switch (type) {
    case kNfsMagic:
    case kCifsMagic:
    case kSmb2Magic: return HostDriveKind::kNetwork;
    case kIso9660Magic:
    case kUdfMagic: return HostDriveKind::kCdrom;
    default: return HostDriveKind::kFixed;
  }
}

// Each field sits above the finer one, so packed times compare in order down to the second. The
// 8-bit cast wraps the milliseconds, 300 becoming 44, so they do not order times within a second.
// The time 06:07:08.300 fills the low four bytes with 0x0607082C.
std::uint64_t packTime(const struct timespec& time) {
  struct tm t;
  if (!gmtime_r(&time.tv_sec, &t)) return 0;
  std::uint64_t year = static_cast<std::uint16_t>(t.tm_year + 1900);
  std::uint64_t ms = static_cast<std::uint8_t>(time.tv_nsec / 1000000);
  return ms | std::uint64_t(t.tm_sec) << 8 | std::uint64_t(t.tm_min) << 16 | std::uint64_t(t.tm_hour) << 24 |
         std::uint64_t(t.tm_mday) << 32 | std::uint64_t(t.tm_mon + 1) << 40 | year << 48;
}

std::uint32_t attributesOf(const char* name, const struct stat& st) {
  std::uint32_t attributes = 0;
  // Read-only means that nobody has a write bit: mode 0444 sets it, 0644 does not, whoever the
  // calling user is.
  if ((st.st_mode & 0222) == 0) attributes |= FILE_ATTR_READONLY;
  if (name && name[0] == '.') attributes |= FILE_ATTR_HIDDEN;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTR_DIRECTORY;
  return attributes;
}

bool creationTimeOf(int dir, const char* name, std::uint64_t* out) {
  struct statx sx;
  // statx can succeed on a file system that records no birth time, so the returned mask is checked
  // as well. *out stays untouched when the answer is false.
  if (::statx(dir, name, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return false;
  struct timespec birth{static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
  *out = packTime(birth);
  return true;
}

// If the copy of the root cannot be allocated, root_ is null, the length 0 and the walker gets no
// folder, so valid() answers false. The initialisers depend on the declaration order of the
// members, since rootLength_ and walker_ both test root_.
WIN32_DRIVE_COMMON::WIN32_DRIVE_COMMON(const Kind& kind, const char* root, bool exactCase)
    : kind_(kind),
      root_(root ? new (std::nothrow) char[std::strlen(root) + 1] : nullptr),
      rootLength_(root_ ? std::strlen(root) : 0),
      walker_(root_ ? root : nullptr, exactCase) {
  if (root_) std::memcpy(root_, root, rootLength_ + 1);
  // A loader or the stream may stay null when memory is short; the two Alloc methods check for
  // that, so the drive works on with fewer of them.
  for (NON_BLOCK_WIN32*& loader : loaders_) loader = new (std::nothrow) NON_BLOCK_WIN32(this);
  stream_ = new (std::nothrow) NON_BLOCK_STREAM_WIN32(this, NON_BLOCK_STREAM_WIN32::kDriveBufferSize);
}

WIN32_DRIVE_COMMON::~WIN32_DRIVE_COMMON() {
  for (NON_BLOCK_WIN32* loader : loaders_) delete loader;
  delete stream_;
  delete[] root_;
}

// take() both tests and claims a loader, so a separate check beforehand is not needed. With all
// eight held the answer is null. The drive keeps ownership of what it lends and deletes it in its
// destructor, so a loader must not be used after its drive is gone.
NON_BLOCK* WIN32_DRIVE_COMMON::AllocNonBlock(std::uint64_t) {
  for (NON_BLOCK_WIN32* loader : loaders_)
    if (loader && loader->take()) return loader;
  return nullptr;
}

NON_BLOCK_STREAM* WIN32_DRIVE_COMMON::AllocNonBlockStream(std::uint32_t) {
  return stream_ && stream_->take() ? stream_ : nullptr;
}

int WIN32_DRIVE_COMMON::openForTransfer(const char* path, bool write, std::uint64_t* size, int* error) {
  detail::Entry entry;
  *error = resolve(path, &entry);
  // A missing entry is an error for reading only; for writing, O_CREAT makes it.
  if (*error == FS_ERROR_NONE && !write && !entry.exists) *error = FS_ERROR_FILE_NOT_FOUND;
  if (*error != FS_ERROR_NONE) return -1;
  // Non-blocking, so that a special file cannot stall the open; it is refused below.
  int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY);
  int fd = ::openat(entry.dir, entry.name.c_str(), flags, 0666);
  if (fd < 0) {
    *error = mapErrno(errno);
    return -1;
  }
  // The type is checked on the open descriptor rather than by name again, so the answer is about
  // the very file to be transferred. Errors are mapped before close, which could change errno.
  struct stat st;
  if (::fstat(fd, &st) != 0)
    *error = mapErrno(errno);
  else if (S_ISDIR(st.st_mode))
    *error = FS_ERROR_DIRECTORY;
  else if (!S_ISREG(st.st_mode))
    *error = FS_ERROR_ACCESS_DENIED;
  if (*error != FS_ERROR_NONE) {
    ::close(fd);
    return -1;
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  // The caller now owns the descriptor. After an open for writing *size is 0, because O_TRUNC has
  // emptied the file.
  return fd;
}

bool WIN32_DRIVE_COMMON::GetInfo(std::uint32_t* capabilities, std::uint32_t* second) {
  if (!kind_.described) return false;
  if (capabilities) *capabilities = kind_.capabilities;
  if (second) *second = kind_.second;
  return true;
}

int WIN32_DRIVE_COMMON::SendCommand(int action) {
  // Of the kinds above only WIN32_DRIVE_FIXED sets readyCommand, so the others answer
  // FS_ERROR_GENERAL even to DRIVE_ACTION_READY.
  return kind_.readyCommand && action == DRIVE_ACTION_READY ? FS_ERROR_NONE : FS_ERROR_GENERAL;
}

// Compares the path as given, without the normalising that resolve() does, so another spelling of
// an owned path can be refused here.
bool WIN32_DRIVE_COMMON::IsOwnPath(const char* path) { return below(path) != nullptr; }

// The match must end at a component border: with the root "/data", "/data/a" gives "/a" and
// "/data" gives "", but "/database" is refused although its first five characters agree. The root
// "/" is its own separator and is handled apart, "/a" giving "a".
const char* WIN32_DRIVE_COMMON::below(const char* path) {
  if (!path || !root_) return nullptr;
  if (rootLength_ == 1 && root_[0] == '/') return path[0] == '/' ? path + 1 : nullptr;
  if (std::strncmp(path, root_, rootLength_) != 0) return nullptr;
  char next = path[rootLength_];
  return next == '\0' || next == '/' ? path + rootLength_ : nullptr;
}

// Normalising has to come first, because below() compares plain characters. locate() is virtual,
// so a derived drive can choose another walker while the rest of the path handling stays the same.
int WIN32_DRIVE_COMMON::resolve(const char* path, detail::Entry* entry) {
  if (!path) return FS_ERROR_GENERAL;
  // Callers may hand the drive a path in any form the system takes.
  char full[kHostPathCapacity];
  if (int error = normalizeHostPath(path, full, sizeof full); error != FS_ERROR_NONE) return error;
  std::string rest;
  detail::RootWalker* walker = locate(full, &rest);
  if (!walker) return FS_ERROR_PATH_NOT_FOUND;
  return walker->resolve(rest.c_str(), entry);
}

detail::RootWalker* WIN32_DRIVE_COMMON::locate(const char* full, std::string* rest) {
  const char* below = this->below(full);
  if (!below) return nullptr;
  rest->assign(below);
  return &walker_;
}

// If the entry vanishes between the walk and fstatat, ENOENT maps to FS_ERROR_FILE_NOT_FOUND as
// well, so callers see one code for both cases.
int WIN32_DRIVE_COMMON::statPath(const char* path, detail::Entry* entry, struct stat* st) {
  int error = resolve(path, entry);
  if (error != FS_ERROR_NONE) return error;
  if (!entry->exists) return FS_ERROR_FILE_NOT_FOUND;
  if (::fstatat(entry->dir, entry->name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return mapErrno(errno);
  return FS_ERROR_NONE;
}

int WIN32_DRIVE_COMMON::capabilityCheck(std::uint32_t capability) {
  std::uint32_t caps = 0;
  if (!GetInfo(&caps, nullptr)) return FS_ERROR_GENERAL;
  return (caps & capability) ? FS_ERROR_NONE : FS_ERROR_UNSUPPORTED;
}

int WIN32_DRIVE_COMMON::IsFileExist(const char* path) {
  detail::Entry entry;
  int error = resolve(path, &entry);
  if (error != FS_ERROR_NONE) return error;
  return entry.exists ? FS_ERROR_NONE : FS_ERROR_FILE_NOT_FOUND;
}

// An entry named "." would be marked hidden by attributesOf because of its leading dot, which is
// why the root needs its real folder name here.
int WIN32_DRIVE_COMMON::GetFileAttributes(const char* path, std::uint32_t* out) {
  if (!path || !out) return FS_ERROR_GENERAL;
  detail::Entry entry;
  struct stat st;
  int error = statPath(path, &entry, &st);
  if (error != FS_ERROR_NONE) return error;
  // The root is named by its own folder name, not by ".".
  const char* name = entry.name == "." ? vel::path::getFileName(root_) : entry.name.c_str();
  *out = attributesOf(name, st);
  return FS_ERROR_NONE;
}

int WIN32_DRIVE_COMMON::SetFileAttributes(const char* path, std::uint32_t attributes) {
  if (!path) return FS_ERROR_GENERAL;
  detail::Entry entry;
  struct stat st;
  int error = statPath(path, &entry, &st);
  if (error != FS_ERROR_NONE) return error;
  // Only read-only maps onto the host: it takes every write bit away, its
  // absence gives the owner's back.
  mode_t mode = st.st_mode & 07777;
  // Mode 0644 becomes 0444 with the bit set, and 0444 becomes 0644 without it. A mode of 0664 does
  // not survive the round trip, as only the owner's bit returns. A file that already has some
  // write bit keeps its mode when the flag is absent.
  if (attributes & FILE_ATTR_READONLY)
    mode &= ~mode_t(0222);
  else if ((mode & 0222) == 0)
    mode |= 0200;
  if (::fchmodat(entry.dir, entry.name.c_str(), mode, 0) != 0) return mapErrno(errno);
  return FS_ERROR_NONE;
}

int WIN32_DRIVE_COMMON::GetFileSize(const char* path, std::uint64_t* out) {
  if (!path || !out) return FS_ERROR_GENERAL;
  detail::Entry entry;
  struct stat st;
  int error = statPath(path, &entry, &st);
  if (error != FS_ERROR_NONE) return error;
  // A folder gives both a size of 0 and an error code, so *out is defined here despite the
  // failure.
  if (S_ISDIR(st.st_mode)) {
    *out = 0;
    return FS_ERROR_DIRECTORY;
  }
  *out = static_cast<std::uint64_t>(st.st_size);
  return FS_ERROR_NONE;
}

int WIN32_DRIVE_COMMON::fileTime(const char* path, Time which, std::uint64_t* out) {
  if (!path || !out) return FS_ERROR_GENERAL;
  detail::Entry entry;
  struct stat st;
  int error = statPath(path, &entry, &st);
  if (error != FS_ERROR_NONE) return error;
  // Creation returns from its own case because it can fail after a successful stat, when the host
  // has no birth time; the other two times come from st, which is already filled.
  switch (which) {
    case Time::kCreation:
      return creationTimeOf(entry.dir, entry.name.c_str(), out) ? FS_ERROR_NONE : FS_ERROR_UNSUPPORTED;
    case Time::kWrite: *out = packTime(st.st_mtim); break;
    case Time::kAccess: *out = packTime(st.st_atim); break;
  }
  return FS_ERROR_NONE;
}

int WIN32_DRIVE_COMMON::GetFileCreationTime(const char* path, std::uint64_t* out) {
  return fileTime(path, Time::kCreation, out);
}

int WIN32_DRIVE_COMMON::GetFileTime(const char* path, std::uint64_t* out) { return fileTime(path, Time::kWrite, out); }

int WIN32_DRIVE_COMMON::GetFileAccessTime(const char* path, std::uint64_t* out) {
  return fileTime(path, Time::kAccess, out);
}

FIND_FILE* WIN32_DRIVE_COMMON::FindFirst(const char* pattern) {
  char full[kHostPathCapacity];
  int error = pattern ? normalizeHostPath(pattern, full, sizeof full) : FS_ERROR_BAD_ARGUMENTS;
  if (error != FS_ERROR_NONE) {
    setLastError(error);
    return nullptr;
  }
  // Host paths use "/", universal ones "\\".
  char* slash = std::strrchr(full, full[0] == '/' ? '/' : '\\');
  *slash = '\0';
  const char* folder = full[0] ? full : "/";
  std::string rest;
  detail::RootWalker* walker = locate(folder, &rest);
  if (!walker) {
    setLastError(FS_ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  int fd = walker->openFolder(rest.c_str(), &error);
  if (fd < 0) {
    setLastError(error);
    return nullptr;
  }
  auto* find = new (std::nothrow) FIND_FILE_WIN32(fd, slash + 1, walker->exactCase());
  // The search object takes over the descriptor in its constructor, which does not run when the
  // allocation fails, so the descriptor is closed by hand here. Once the object exists, deleting
  // it is enough.
  if (!find) {
    ::close(fd);
    setLastError(FS_ERROR_MEMORY);
    return nullptr;
  }
  if (!find->valid()) {
    delete find;
    setLastError(FS_ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  setLastError(FS_ERROR_NONE);
  return find;
}

FILE_STREAM* WIN32_DRIVE_COMMON::OpenFile(const char* path, std::uint32_t access, std::uint32_t share,
                                          std::uint32_t flags) {
  // When served comes back true the answer of openMemoryFile is final, even a null one, and the
  // host folder is not tried.
  bool served = false;
  if (FILE_STREAM* memory = System::openMemoryFile(path, access, &served); served) return memory;
  if (access > OPEN_FILE_READWRITE) {
    setLastError(FS_ERROR_BAD_ARGUMENTS);
    return nullptr;
  }
  detail::Entry entry;
  int error = resolve(path, &entry);
  if (error != FS_ERROR_NONE) {
    setLastError(error);
    return nullptr;
  }
  FILE_STREAM_WIN32* stream = FILE_STREAM_WIN32::OpenAt(entry.dir, entry.name.c_str(), access, share, flags);
  if (!stream) {
    // The reason for the failure is taken from errno, so no call that could change it may come
    // between OpenAt and this line.
    setLastError(mapErrno(errno));
    return nullptr;
  }
  stream->countAsOpenFile();
  setLastError(FS_ERROR_NONE);
  return stream;
}

void* WIN32_DRIVE_COMMON::LoadFile(const char* path, void* buffer, std::uint64_t bufferSize,
                                   std::uint64_t* sizeOut) {
  if (!path) return nullptr;
  bool served = false;
  if (void* memory = System::loadMemoryFile(path, buffer, bufferSize, sizeOut, &served); served) return memory;
  int error = FS_ERROR_NONE;
  std::uint64_t n = 0;
  int fd = openForTransfer(path, false, &n, &error);
  if (fd < 0) {
    setLastError(error);
    return nullptr;
  }
  // No return lies between this note and noteFileClosed, so a failed allocation or read still
  // leaves the two paired.
  System::noteFileOpened();
  void* data = buffer;
  // A buffer smaller than the file is not an error: a 100-byte file loaded into 64 bytes fills
  // those 64, reports 64 in *sizeOut and succeeds.
  if (buffer) {
    n = n < bufferSize ? n : bufferSize;
  } else {
    // The block's size is a 32-bit request of the pools.
    data = n <= kMaxLoadSize ? datacompile::allocBlockAligned(8, n) : nullptr;
    if (!data) error = FS_ERROR_MEMORY;
  }
  if (error == FS_ERROR_NONE && !detail::readAt(fd, data, n, 0)) error = FS_ERROR_READ_FAULT;
  ::close(fd);
  System::noteFileClosed();
  if (error != FS_ERROR_NONE) {
    // Only a block allocated in this call is freed; a buffer passed in stays the caller's. On
    // success the allocated block goes to the caller.
    if (data && !buffer) datacompile::freeBlockAligned(data);
    setLastError(error);
    return nullptr;
  }
  if (sizeOut) *sizeOut = n;
  setLastError(FS_ERROR_NONE);
  return data;
}

int WIN32_DRIVE_COMMON::RenameFile(const char* oldPath, const char* newPath) {
  if (int error = capabilityCheck(kRename); error != FS_ERROR_NONE) return error;
  detail::Entry from, to;
  int error = resolve(oldPath, &from);
  if (error == FS_ERROR_NONE && !from.exists) error = FS_ERROR_FILE_NOT_FOUND;
  if (error == FS_ERROR_NONE) error = resolve(newPath, &to);
  if (error != FS_ERROR_NONE) return error;
  // An existing target is not refused beforehand, and renameat replaces a file of that name. A
  // move between two file systems fails with EXDEV, which mapErrno turns into FS_ERROR_GENERAL.
  if (::renameat(from.dir, from.name.c_str(), to.dir, to.name.c_str()) != 0) return mapErrno(errno);
  return FS_ERROR_NONE;
}

int WIN32_DRIVE_COMMON::IsFileReplaceable(const char* path) {
  detail::Entry entry;
  struct stat st;
  int error = statPath(path, &entry, &st);
  // A missing file leaves nothing to replace, so it counts as success.
  if (error == FS_ERROR_FILE_NOT_FOUND) return FS_ERROR_NONE;
  if (error != FS_ERROR_NONE) return error;
  if (S_ISREG(st.st_mode)) return FS_ERROR_NONE;
  return S_ISDIR(st.st_mode) ? FS_ERROR_DIRECTORY : FS_ERROR_ACCESS_DENIED;
}

int WIN32_DRIVE_COMMON::DelFile(const char* path) {
  if (int error = capabilityCheck(kDelete); error != FS_ERROR_NONE) return error;
  detail::Entry entry;
  int error = resolve(path, &entry);
  if (error == FS_ERROR_NONE && !entry.exists) error = FS_ERROR_FILE_NOT_FOUND;
  if (error != FS_ERROR_NONE) return error;
  // Without AT_REMOVEDIR unlinkat refuses folders; Linux reports EISDIR, which reaches the caller
  // as FS_ERROR_DIRECTORY.
  if (::unlinkat(entry.dir, entry.name.c_str(), 0) != 0) return mapErrno(errno);
  return FS_ERROR_NONE;
}

int WIN32_DRIVE_COMMON::MakeDir(const char* path) {
  if (int error = capabilityCheck(kMakeDir); error != FS_ERROR_NONE) return error;
  detail::Entry entry;
  int error = resolve(path, &entry);
  // If another process makes the folder after this check, mkdirat fails with EEXIST, which maps to
  // the same code.
  if (error == FS_ERROR_NONE && entry.exists) error = FS_ERROR_FILE_EXIST;
  if (error != FS_ERROR_NONE) return error;
  if (::mkdirat(entry.dir, entry.name.c_str(), 0777) != 0) return mapErrno(errno);
  return FS_ERROR_NONE;
}

int WIN32_DRIVE_COMMON::DeleteDir(const char* path) {
  if (int error = capabilityCheck(kDelete); error != FS_ERROR_NONE) return error;
  detail::Entry entry;
  int error = resolve(path, &entry);
  // A missing folder answers FS_ERROR_PATH_NOT_FOUND, unlike the FS_ERROR_FILE_NOT_FOUND of
  // DelFile. A plain file gets the same code through ENOTDIR, and a folder with entries gives
  // FS_ERROR_DIR_NOT_EMPTY.
  if (error == FS_ERROR_NONE && !entry.exists) error = FS_ERROR_PATH_NOT_FOUND;
  if (error != FS_ERROR_NONE) return error;
  if (::unlinkat(entry.dir, entry.name.c_str(), AT_REMOVEDIR) != 0) return mapErrno(errno);
  return FS_ERROR_NONE;
}

int WIN32_DRIVE_COMMON::diskSpace(std::uint32_t capability, bool total, std::uint32_t* a, std::uint32_t* b,
                                   std::uint32_t* c) {
  // The capability is checked before the pointers, so an unsupported query answers that way even
  // with null arguments.
  if (int error = capabilityCheck(capability); error != FS_ERROR_NONE) return error;
  if (!a || !b || !c) return FS_ERROR_BAD_ARGUMENTS;
  struct statvfs sv;
  if (::fstatvfs(walker_.rootFd(), &sv) != 0) return mapErrno(errno);
  // For the total, 1,000,000 blocks of 4096 bytes give the words 1, 4096 and 1,000,000, whose
  // product is 4,096,000,000 bytes. A block count beyond 32 bits is held at 0xFFFFFFFF instead of
  // wrapping to a small number.
  if (total) {
    // One "sector" a cluster: the product stays the size.
    *a = 1;
    *b = clamp32(sv.f_frsize);
    *c = clamp32(sv.f_blocks);
  } else {
    *a = static_cast<std::uint32_t>(std::uint64_t(sv.f_bavail) * sv.f_frsize);
    *b = 1;
    *c = 1;
  }
  return FS_ERROR_NONE;
}

int WIN32_DRIVE_COMMON::GetTotalDiskSpace(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c) {
  return diskSpace(kTotalSpace, true, a, b, c);
}

int WIN32_DRIVE_COMMON::GetFreeDiskSpace(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c) {
  return diskSpace(kFreeSpace, false, a, b, c);
}

}  // namespace fs
