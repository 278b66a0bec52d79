/*
 * Routes file requests by path through one global System to its mounted drives. A path call
 * usually normalises the path, then walks the drives in mount order until one owns it and, where
 * that is asked, has the needed capability. Opening and loading first look in a small sorted table
 * of files held in memory, while existence and size queries end with the asynchronous tree. Create
 * has to come first: without the global instance the calls answer with an error code, null or
 * false.
 */
#include "fs/drives/system.h"

#include <cstring>
#include <new>

#include "core/cstl/strings.h"
#include "core/mem/allocation.h"
#include "core/mem/pool_factory.h"
#include "core/qo/profile_scope.h"
#include "datacompile/block/block.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "fs/drives/drive.h"
#include "fs/drives/errors.h"
#include "fs/drives/system_posix.h"
#include "fs/streams/file_stream.h"
#include "fs/streams/file_stream_mem.h"
#include "fs/streams/fs_file_memory.h"
#include "fs/streams/open_flags.h"

namespace fs {

namespace {

constexpr char kPoolName[] = "sys-fs-oldfs";
constexpr std::size_t kMinPoolSize = 1024;
constexpr std::uint32_t kMountCount = async::MountTable::kMaxMounts;

System* gSystem = nullptr;

// A path in the form the drives own, in the caller's buffer.
struct Normalized {
  // text may be read only after ok() is true. Without a global system error is FS_ERROR_GENERAL,
  // so ok() also covers that case.
  char text[kHostPathCapacity];
  int error;
  explicit Normalized(const char* path) : error(System::NormalizePath(path, text, sizeof text)) {}
  bool ok() const { return error == FS_ERROR_NONE; }
};

// Whether the tree has the path, and its size.
bool treeHas(const char* path, std::uint64_t* size) {
  async::MountTable* table = async::MountTable::get();
  if (!table) return false;
  // Opening is the test, so the file has to be closed again before returning. When the tree has no
  // such file, *size is left as it was.
  async::File* file = table->openFile(path);
  if (!file) return false;
  if (size) *size = file->getSize();
  file->close();
  return true;
}

}  // namespace

// ready_ is still false after this constructor; the derived class has to set it, or Create
// discards the instance. The drive list has its full kMaxDrives slots from the start, so AddDrive
// never has to grow it.
System::System(std::size_t poolSize) {
  drives_ = static_cast<DRIVE**>(mem::systemDefaultPool()->allocate(sizeof(DRIVE*) * kMaxDrives, alignof(DRIVE*),
                                                                     mem::ownCodeAddress(), mem::kKindRaw));
  pool_ = mem::createBufferPool(kPoolName, poolSize < kMinPoolSize ? kMinPoolSize : poolSize,
                                mem::getSystemDefaultPool(), true);
}

// Frees the memory files and the array of pointers; the DRIVE objects themselves are not destroyed
// here.
System::~System() {
  for (int i = 0; i < memoryFileCount_; ++i) {
    datacompile::freeBlock(memoryFiles_[i].name);
    mem::systemDefaultPool()->free(memoryFiles_[i].data, mem::ownCodeAddress(), mem::kKindArray);
  }
  memoryFileCount_ = 0;
  if (drives_) mem::systemDefaultPool()->free(drives_, mem::ownCodeAddress(), mem::kKindRaw);
}

bool System::AddDrive(const char* root, DRIVE* drive) {
  if (!drive) return false;
  // The loop runs only while nothing has refused the drive, so IsOwnPath is not called with a null
  // root nor on a missing list. The drive is taken over in either case, and a caller must not
  // touch it after false.
  bool refused = !root || !drives_ || driveCount_ >= kMaxDrives;
  for (int i = 0; !refused && i < driveCount_; ++i) refused = drives_[i]->IsOwnPath(root);
  if (refused) {
    destroyDrive(drive);
    return false;
  }
  drives_[driveCount_++] = drive;
  return true;
}

// The drive must have been allocated from pool_, since it is given back there.
void System::destroyDrive(DRIVE* drive) { mem::deleteFromPool(drive, pool_, mem::ownCodeAddress()); }

DRIVE* System::removeDrive(int index) {
  if (index < 0 || index >= driveCount_) return nullptr;
  DRIVE* drive = drives_[index];
  // Closes the gap: with 5 drives and index 1, the 5 - 1 - 1 = 3 later pointers move down. The
  // drive is not destroyed; it passes to the caller.
  std::memmove(drives_ + index, drives_ + index + 1, sizeof(DRIVE*) * (driveCount_ - index - 1));
  --driveCount_;
  return drive;
}

// Compares the path just as given, so callers choose whether to normalise first. A null path has
// no owner.
DRIVE* System::owner(const char* path) const {
  for (int i = 0; path && i < driveCount_; ++i)
    if (drives_[i]->IsOwnPath(path)) return drives_[i];
  return nullptr;
}

bool System::Create(bool exactCase) {
  // A second call succeeds without looking at exactCase; the first instance keeps its setting.
  if (gSystem) return true;
  if (!async::MountTable::get()) {
    qo::profile::Scope scope(mem::ownCodeAddress(), 1);
    async::MountTable::create(kMountCount);
  }
  auto* system = new (std::nothrow) SystemWin32(exactCase);
  // gSystem is set only once the instance is ready, so static calls made during construction still
  // find no system. If this fails, the mount table created above stays.
  if (!system || !system->ready()) {
    delete system;
    return false;
  }
  gSystem = system;
  return true;
}

void System::Destroy() {
  async::MountTable::destroy();
  System* system = gSystem;
  // The global is cleared before the object goes, so static calls made while it is being
  // destroyed, such as noteFileClosed, find no system instead of a half-destroyed one.
  gSystem = nullptr;
  mem::deleteFromPool(system, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

void System::MountDrives(std::span<const char* const> hostRoots) {
  if (gSystem) gSystem->mountDrives(hostRoots);
}

void System::Update() {
  if (!gSystem) return;
  // The drives are updated in mount order, and the system's own update comes after them.
  for (int i = 0; i < gSystem->driveCount_; ++i) gSystem->drives_[i]->Update();
  gSystem->update();
}

System* System::GetSystem() { return gSystem; }

DRIVE* System::GetDrive(int index) {
  if (!gSystem || index < 0 || index >= gSystem->driveCount_) return nullptr;
  return gSystem->drives_[index];
}

DRIVE* System::FindDrive(const char* path) {
  if (!gSystem || !path) return nullptr;
  Normalized full(path);
  if (!full.ok()) return nullptr;
  // Both spellings are tried on a drive before the next one is asked, so mount order counts for
  // more than which spelling matched. A path that cannot be normalised finds nothing, even if a
  // drive would own it as given.
  for (int i = 0; i < gSystem->driveCount_; ++i)
    if (gSystem->drives_[i]->IsOwnPath(path) || gSystem->drives_[i]->IsOwnPath(full.text)) return gSystem->drives_[i];
  return nullptr;
}

int System::NormalizePath(const char* path, char* out, std::uint32_t size) {
  return gSystem ? gSystem->normalize(path, out, size) : FS_ERROR_GENERAL;
}

FILE_STREAM* System::OpenFile(const char* path, std::uint32_t access, std::uint32_t share, std::uint32_t flags) {
  if (!gSystem) return nullptr;
  bool served = false;
  // served, not the pointer, decides: a memory file whose stream could not be allocated gives null
  // with served true, and the drives are then not asked.
  if (FILE_STREAM* memory = openMemoryFile(path, access, &served); served) return memory;
  Normalized full(path);
  if (!full.ok()) {
    setLastError(full.error);
    return nullptr;
  }
  bool writes = (access & OPEN_FILE_WRITE) != 0;
  for (int i = 0; i < gSystem->driveCount_; ++i) {
    DRIVE* drive = gSystem->drives_[i];
    // An owner lacking the capability is passed over, so a writable drive mounted later can take a
    // write that an earlier read-only one cannot. The first capable owner's answer is final, even
    // when it is null.
    if (!drive->has(kStreams) || (writes && !drive->has(kCanWrite))) continue;
    if (drive->IsOwnPath(full.text)) return drive->OpenFile(full.text, access, share, flags);
  }
  setLastError(FS_ERROR_PATH_NOT_FOUND);
  return nullptr;
}

void* System::LoadFile(const char* path, void* buffer, std::uint64_t bufferSize, std::uint64_t* sizeOut) {
  bool served = false;
  if (void* memory = loadMemoryFile(path, buffer, bufferSize, sizeOut, &served); served) return memory;
  if (!gSystem || !path) return nullptr;
  Normalized full(path);
  // FindDrive normalises this text once more, so normalize has to accept its own output.
  DRIVE* drive = full.ok() ? FindDrive(full.text) : nullptr;
  return drive ? drive->LoadFile(full.text, buffer, bufferSize, sizeOut) : nullptr;
}

FILE_STREAM* System::OpenFileReadMem(const char* path) {
  if (!gSystem || !path) return nullptr;
  bool served = false;
  // Asking for read access only leaves the memory file in place; other access would remove it.
  if (FILE_STREAM* memory = openMemoryFile(path, OPEN_FILE_READ, &served); served) return memory;
  Normalized full(path);
  if (!full.ok()) return nullptr;
  auto* stream = new (std::nothrow) _FS_FILE_MEMORY(full.text);
  if (stream && !stream->IsLoaded()) {
    stream->Close();
    return nullptr;
  }
  return stream;
}

int System::IsFileExist(const char* path) {
  if (!gSystem) return FS_ERROR_GENERAL;
  Normalized full(path);
  if (!full.ok()) return full.error;
  for (int i = 0; i < gSystem->driveCount_; ++i) {
    DRIVE* drive = gSystem->drives_[i];
    // An owner without the file does not end the search, unlike in OpenFile: later owners are
    // asked too, and then the tree, which gets the path as the caller wrote it. The drives' own
    // error codes are dropped.
    if (drive->IsOwnPath(full.text) && drive->IsFileExist(full.text) == FS_ERROR_NONE) return FS_ERROR_NONE;
  }
  return treeHas(path, nullptr) ? FS_ERROR_NONE : FS_ERROR_FUNCTION;
}

int System::GetFileSize(const char* path, std::uint64_t* out) {
  if (!gSystem) return FS_ERROR_GENERAL;
  Normalized full(path);
  if (!full.ok()) return full.error;
  for (int i = 0; i < gSystem->driveCount_; ++i) {
    DRIVE* drive = gSystem->drives_[i];
    // Searches on past owners that fail, as IsFileExist does, so the size comes from the first
    // place that can give one.
    if (drive->IsOwnPath(full.text) && drive->GetFileSize(full.text, out) == FS_ERROR_NONE) return FS_ERROR_NONE;
  }
  return treeHas(path, out) ? FS_ERROR_NONE : FS_ERROR_FUNCTION;
}

int System::GetFileAttributes(const char* path, std::uint32_t* out) {
  if (!gSystem) return FS_ERROR_GENERAL;
  Normalized full(path);
  if (!full.ok()) return full.error;
  for (int i = 0; i < gSystem->driveCount_; ++i) {
    DRIVE* drive = gSystem->drives_[i];
    // The first capable owner decides, and its error goes back to the caller; neither later drives
    // nor the tree are tried.
    if (drive->has(kAttributes) && drive->IsOwnPath(full.text)) return drive->GetFileAttributes(full.text, out);
  }
  return FS_ERROR_FUNCTION;
}

int System::SetFileAttributes(const char* path, std::uint32_t attributes) {
  if (!gSystem) return FS_ERROR_GENERAL;
  Normalized full(path);
  if (!full.ok()) return full.error;
  // No capability is asked here; the first owner gets the call and its answer is final.
  DRIVE* drive = gSystem->owner(full.text);
  return drive ? drive->SetFileAttributes(full.text, attributes) : FS_ERROR_FUNCTION;
}

int System::IsPathExist(const char* path) {
  if (!gSystem) return FS_ERROR_GENERAL;
  Normalized full(path);
  if (!full.ok()) return full.error;
  DRIVE* drive = gSystem->owner(full.text);
  return drive ? drive->IsPathExist(full.text) : FS_ERROR_FUNCTION;
}

int System::QueryFileInfo(const char* path, std::uint32_t* out) {
  // Cleared before the checks, so a caller reads 0 after any failure that comes before a drive is
  // asked.
  if (out) *out = 0;
  if (!gSystem) return FS_ERROR_GENERAL;
  Normalized full(path);
  if (!full.ok()) return full.error;
  DRIVE* drive = gSystem->owner(full.text);
  return drive ? drive->QueryFileInfo(full.text, out) : FS_ERROR_PATH_NOT_FOUND;
}

namespace {

using TimeOperation = int (DRIVE::*)(const char*, std::uint64_t*);

// Does the work of the three time queries, which differ only in capability and member function.
// The owner is chosen first and its capability checked after, so a drive that owns the path but
// lacks the time gives FS_ERROR_UNSUPPORTED, and no later drive is tried. capableOwner works the
// other way round and passes over such drives.
int fileTime(System* system, const char* path, std::uint64_t* out, std::uint32_t capability, TimeOperation op) {
  if (!system) return FS_ERROR_GENERAL;
  char full[kHostPathCapacity];
  if (int error = system->normalize(path, full, sizeof full); error != FS_ERROR_NONE) return error;
  DRIVE* drive = System::FindDrive(full);
  if (!drive) return FS_ERROR_PATH_NOT_FOUND;
  if (!drive->has(capability)) return FS_ERROR_UNSUPPORTED;
  return (drive->*op)(full, out);
}

}  // namespace

int System::GetFileCreationTime(const char* path, std::uint64_t* out) {
  return fileTime(gSystem, path, out, kCreationTimes, &DRIVE::GetFileCreationTime);
}

int System::GetFileTime(const char* path, std::uint64_t* out) {
  return fileTime(gSystem, path, out, kWriteTimes, &DRIVE::GetFileTime);
}

int System::GetFileAccessTime(const char* path, std::uint64_t* out) {
  return fileTime(gSystem, path, out, kAccessTimes, &DRIVE::GetFileAccessTime);
}

int System::FormatDrive(const char* path) {
  if (!gSystem || !path) return FS_ERROR_PATH_NOT_FOUND;
  // The owner is looked up with the path as given, not normalised.
  DRIVE* drive = gSystem->owner(path);
  if (!drive) return FS_ERROR_PATH_NOT_FOUND;
  return drive->has(kFormat) ? drive->FormatDrive() : FS_ERROR_UNSUPPORTED;
}

int System::RenameFile(const char* oldPath, const char* newPath) {
  if (!gSystem) return FS_ERROR_GENERAL;
  Normalized from(oldPath), to(newPath);
  // When both paths are bad, the old path's error is the one reported.
  if (!from.ok()) return from.error;
  if (!to.ok()) return to.error;
  for (int i = 0; i < gSystem->driveCount_; ++i) {
    DRIVE* drive = gSystem->drives_[i];
    if (!drive->has(kRename) || !drive->IsOwnPath(from.text)) continue;
    // The old path picks the drive, and the new one must belong to it too. A move to another drive
    // is refused, not turned into a copy, and the search stops here even if a later drive owns
    // both paths.
    return drive->IsOwnPath(to.text) ? drive->RenameFile(from.text, to.text) : FS_ERROR_UNSUPPORTED;
  }
  return FS_ERROR_FILE_NOT_FOUND;
}

namespace {

using PathOperation = int (DRIVE::*)(const char*);

// The first drive with the capability that owns the path does the work.
int capableOwner(const char* path, std::uint32_t capability, PathOperation op, int none) {
  if (!System::GetSystem()) return FS_ERROR_GENERAL;
  char full[kHostPathCapacity];
  if (int error = System::NormalizePath(path, full, sizeof full); error != FS_ERROR_NONE) return error;
  // GetDrive answers null past the last drive, which ends the loop. none is the caller's code for
  // finding no drive: DelFile passes file not found, MakeDir and DeleteDir path not found.
  for (int i = 0; DRIVE* drive = System::GetDrive(i); ++i)
    if (drive->has(capability) && drive->IsOwnPath(full)) return (drive->*op)(full);
  return none;
}

using SpaceOperation = int (DRIVE::*)(std::uint32_t*, std::uint32_t*, std::uint32_t*);

int diskSpace(const char* path, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c, SpaceOperation op) {
  System* system = System::GetSystem();
  if (!system) return FS_ERROR_GENERAL;
  if (!path) return FS_ERROR_PATH_NOT_FOUND;
  // The path is compared as given here, so one that is owned only after normalising finds no
  // drive.
  for (int i = 0; DRIVE* drive = System::GetDrive(i); ++i)
    if (drive->IsOwnPath(path)) return (drive->*op)(a, b, c);
  return FS_ERROR_PATH_NOT_FOUND;
}

}  // namespace

int System::DelFile(const char* path) {
  return capableOwner(path, kDelete, &DRIVE::DelFile, FS_ERROR_FILE_NOT_FOUND);
}

int System::MakeDir(const char* path) {
  return capableOwner(path, kMakeDir, &DRIVE::MakeDir, FS_ERROR_PATH_NOT_FOUND);
}

int System::DeleteDir(const char* path) {
  return capableOwner(path, kDelete, &DRIVE::DeleteDir, FS_ERROR_PATH_NOT_FOUND);
}

int System::GetTotalDiskSpace(const char* path, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c) {
  return diskSpace(path, a, b, c, &DRIVE::GetTotalDiskSpace);
}

int System::GetFreeDiskSpace(const char* path, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c) {
  return diskSpace(path, a, b, c, &DRIVE::GetFreeDiskSpace);
}

FIND_FILE* System::FindFirst(const char* pattern) {
  if (!gSystem || !pattern) return nullptr;
  Normalized full(pattern);
  if (!full.ok()) return nullptr;
  // The pattern is normalised and handed on whole, wildcards included, and the first owner alone
  // does the search.
  DRIVE* drive = gSystem->owner(full.text);
  return drive ? drive->FindFirst(full.text) : nullptr;
}

NON_BLOCK* System::AllocNonBlock(const char* path, std::uint64_t size) {
  if (!gSystem || !path) return nullptr;
  DRIVE* drive = gSystem->owner(path);
  // && binds tighter than ?:, so the whole test guards the call and a null drive is not used.
  return drive && drive->has(kAttributes) ? drive->AllocNonBlock(size) : nullptr;
}

NON_BLOCK_STREAM* System::AllocNonBlockStream(const char* path, std::uint32_t argument) {
  if (!gSystem || !path) return nullptr;
  DRIVE* drive = gSystem->owner(path);
  return drive && drive->has(kAttributes) ? drive->AllocNonBlockStream(argument) : nullptr;
}

bool System::IsAsyncTreeReady() { return async::MountTable::get() != nullptr; }

void System::noteFileOpened() {
  // Opens and closes without a global system are not counted, so a file closed after Destroy
  // changes nothing.
  if (gSystem) ++gSystem->openFiles_;
}

void System::noteFileClosed() {
  if (gSystem) --gSystem->openFiles_;
}

// Memory files.

int System::findMemoryFile(const char* name) const {
  // Needs the entries sorted by the same compareNoCase that addMemoryFile sorts with. An empty
  // table starts with high at -1 and skips the loop.
  int low = 0, high = memoryFileCount_ - 1;
  while (low <= high) {
    int mid = (low + high) / 2;
    int order = cstl::compareNoCase(memoryFiles_[mid].name, name);
    if (order == 0) return mid;
    if (order < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return -1;
}

void System::removeMemoryFile(int index) {
  // Name and data come from different allocators, so each goes back its own way. index must be
  // valid; it is not checked here.
  datacompile::freeBlock(memoryFiles_[index].name);
  mem::systemDefaultPool()->free(memoryFiles_[index].data, mem::ownCodeAddress(), mem::kKindArray);
  std::memmove(memoryFiles_ + index, memoryFiles_ + index + 1, sizeof(MemoryFile) * (memoryFileCount_ - index - 1));
  --memoryFileCount_;
}

bool System::AddMemoryFile(const char* path) { return gSystem && gSystem->addMemoryFile(path); }

bool System::addMemoryFile(const char* path) {
  Normalized full(path);
  if (!full.ok()) return false;
  // A file already held counts as success and is not read again. To pick up new content, remove it
  // first.
  if (findMemoryFile(full.text) >= 0) return true;
  // With kMaxMemoryFiles at 1, a second, different file is refused until the first is removed.
  if (memoryFileCount_ >= kMaxMemoryFiles) return false;
  // OpenFile looks among the memory files too, but this name was just found missing there, so the
  // content comes from a drive.
  FILE_STREAM* file = OpenFile(path, OPEN_FILE_READ, OPEN_FILE_SHARE_READ, OPEN_FILE_OPENEXIST);
  if (!file) return false;
  std::uint64_t size = file->GetFileSize();
  char* name = datacompile::copyString(full.text);
  auto* data = static_cast<std::uint8_t*>(
      mem::systemDefaultPool()->allocate(size <= mem::kMaxRequest ? size : 0, 16, mem::ownCodeAddress(), mem::kKindArray));
  // Reads only when both allocations succeeded. A short read fails the whole call, so no partial
  // copy enters the table.
  bool ok = name && data && file->Read(data, size) == size;
  file->Close();
  if (!ok) {
    datacompile::freeBlock(name);
    mem::systemDefaultPool()->free(data, mem::ownCodeAddress(), mem::kKindArray);
    return false;
  }
  // Finds the first entry not below the new name, which keeps the order findMemoryFile searches
  // by. The limit checked above leaves room to shift the rest up by one.
  int at = 0;
  while (at < memoryFileCount_ && cstl::compareNoCase(memoryFiles_[at].name, name) < 0) ++at;
  std::memmove(memoryFiles_ + at + 1, memoryFiles_ + at, sizeof(MemoryFile) * (memoryFileCount_ - at));
  // From here the table owns name and data; removeMemoryFile or the destructor frees them.
  memoryFiles_[at] = {name, data, size};
  ++memoryFileCount_;
  return true;
}

bool System::RemoveMemoryFile(const char* path) {
  if (!gSystem) return false;
  Normalized full(path);
  int index = full.ok() ? gSystem->findMemoryFile(full.text) : -1;
  if (index < 0) return false;
  gSystem->removeMemoryFile(index);
  return true;
}

FILE_STREAM* System::openMemoryFile(const char* path, std::uint32_t access, bool* served) {
  *served = false;
  // The count is tested first so that opening files costs no extra normalising while no memory
  // file is held.
  if (!gSystem || !path || gSystem->memoryFileCount_ == 0) return nullptr;
  Normalized full(path);
  int index = full.ok() ? gSystem->findMemoryFile(full.text) : -1;
  if (index < 0) return nullptr;
  // Anything but plain read access counts, reading and writing together included. served stays
  // false, so OpenFile goes on to the drives; the copy is gone even if that open then fails.
  if (access != OPEN_FILE_READ) {
    // Writing the file makes the copy stale.
    gSystem->removeMemoryFile(index);
    return nullptr;
  }
  *served = true;
  const MemoryFile& entry = gSystem->memoryFiles_[index];
  // The stream gets the table's own buffer and size. served is already true, so a failed
  // allocation reaches the caller as null.
  return new (std::nothrow) FILE_STREAM_MEM_CONST(entry.data, entry.size);
}

void* System::loadMemoryFile(const char* path, void* buffer, std::uint64_t bufferSize, std::uint64_t* sizeOut,
                             bool* served) {
  *served = false;
  if (!gSystem || !path || gSystem->memoryFileCount_ == 0) return nullptr;
  Normalized full(path);
  int index = full.ok() ? gSystem->findMemoryFile(full.text) : -1;
  if (index < 0) return nullptr;
  *served = true;
  const MemoryFile& entry = gSystem->memoryFiles_[index];
  if (buffer) {
    // Copies no more than fits: a buffer of 10 for a file of 25 gets 10 bytes, and *sizeOut says
    // 10, not 25.
    std::uint64_t n = bufferSize < entry.size ? bufferSize : entry.size;
    std::memcpy(buffer, entry.data, n);
    if (sizeOut) *sizeOut = n;
    return buffer;
  }
  // Without a buffer the caller gets a new block of the whole file, which the table keeps no
  // record of. If the allocation fails, the result is null with size 0, and served stays true, so
  // LoadFile does not try a drive.
  void* block = datacompile::allocBlockAligned(16, entry.size);
  if (sizeOut) *sizeOut = block ? entry.size : 0;
  if (block) std::memcpy(block, entry.data, entry.size);
  return block;
}

}  // namespace fs
