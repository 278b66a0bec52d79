/*
 * Keeps the process-wide table of scene loaders and of the drives they read from. Loaders are held
 * in fixed slots as plain pointers, so removing one leaves a hole that the scans skip and a later
 * add reuses. A drive has to be added before files can be read through it, and each drive entry
 * carries one request id, where 0 means idle.
 */
#include "scene/loader_class.h"

#include <cstdio>
#include <new>

#include "core/cstl/strings.h"
#include "datamng/ext_pointer_table.h"
#include "core/vel/path.h"
#include "fs/drives/drive.h"
#include "scene/sbf_loader_fast.h"
#include "scene/sbf_loader_fast_imp.h"

namespace sbf2 {

namespace {

LOADER_CLASS* gClass = nullptr;

}  // namespace

LOADER_CLASS* LOADER_CLASS::createInstance(std::uint8_t mode) {
  // Once an instance exists, a further call returns it and ignores the mode.
  if (!gClass) gClass = new (std::nothrow) LOADER_CLASS(mode);
  return gClass;
}

LOADER_CLASS* LOADER_CLASS::instance() { return gClass; }

void LOADER_CLASS::destroyInstance() {
  delete gClass;
  gClass = nullptr;
}

// Searches by bare file name: directories are stripped from the stored names but not from the
// argument. Index 0 stands for the primary file and the others count from 1. The first match in
// slot order wins, and fileIndex is left untouched when nothing matches.
SBF_LOADER_FAST* LOADER_CLASS::FindLoader(const char* name, std::uint8_t* fileIndex, std::uint32_t flags) const {
  if (!name) return nullptr;
  for (const _SBF_LOADER_FAST_IMP* loader : loaders_) {
    if (!loader) continue;
    if ((flags & kFindPrimary) && cstl::compareNoCase(vel::path::getFileName(loader->primaryName()), name) == 0) {
      if (fileIndex) *fileIndex = 0;
      return loader->owner();
    }
    if (!(flags & kFindFiles) || !loader->hasTables()) continue;
    for (std::uint32_t j = 1; j < loader->tables().fileCount(); ++j) {
      if (cstl::compareNoCase(vel::path::getFileName(loader->tables().fileName(j)), name) != 0) continue;
      if (fileIndex) *fileIndex = static_cast<std::uint8_t>(j);
      return loader->owner();
    }
  }
  return nullptr;
}

void LOADER_CLASS::reset(std::uint8_t mode) {
  mode_ = mode;
  // The loaders are dropped from the table, not deleted, and the drives stay registered.
  for (_SBF_LOADER_FAST_IMP*& slot : loaders_) slot = nullptr;
}

bool LOADER_CLASS::addLoader(_SBF_LOADER_FAST_IMP* loader) {
  if (!loader) return false;
  _SBF_LOADER_FAST_IMP** free = nullptr;
  // The whole table is scanned before a slot is filled, because a duplicate may sit behind a hole:
  // with A, empty, B, adding B again is refused, while C goes into the second slot.
  for (_SBF_LOADER_FAST_IMP*& slot : loaders_) {
    if (slot == loader) return false;
    if (!slot && !free) free = &slot;
  }
  if (!free) return false;
  *free = loader;
  return true;
}

bool LOADER_CLASS::removeLoader(_SBF_LOADER_FAST_IMP* loader) {
  for (_SBF_LOADER_FAST_IMP*& slot : loaders_)
    if (slot && slot == loader) {
      slot = nullptr;
      return true;
    }
  return false;
}

std::int32_t LOADER_CLASS::loaderCount() const {
  std::int32_t n = 0;
  for (const _SBF_LOADER_FAST_IMP* loader : loaders_) n += loader != nullptr;
  return n;
}

LOADER_CLASS::DriveEntry* LOADER_CLASS::entryOf(fs::DRIVE* drive) {
  for (std::int32_t i = 0; i < driveCount_; ++i)
    if (drives_[i].drive == drive) return &drives_[i];
  return nullptr;
}

std::int32_t LOADER_CLASS::addDrive(fs::DRIVE* drive) {
  if (!drive) return -1;
  // Adding a known drive again returns its existing index, so repeated calls use up no entries.
  if (DriveEntry* e = entryOf(drive)) return static_cast<std::int32_t>(e - drives_);
  if (driveCount_ == kMaxDrives) return -1;
  drives_[driveCount_].drive = drive;
  drives_[driveCount_].requestId = 0;
  return driveCount_++;
}

std::int32_t LOADER_CLASS::readFile(std::uint32_t requestId, fs::DRIVE* drive, const char* name, void* buffer,
                                    std::uint64_t size) {
  DriveEntry* e = entryOf(drive);
  if (!e || !name) return SBF_RC_FAIL;
  if (e->requestId != 0) return SBF_RC_PENDING;
  // snprintf returns the length it needed, so a result at or above the buffer size means the name
  // was cut; failing avoids asking the drive for a different file.
  if (std::snprintf(names_, sizeof names_, "%s", name) >= static_cast<int>(sizeof names_)) return SBF_RC_FAIL;
  (void)requestId;  // reads end at once here, so none stays in progress under its id
  std::uint64_t read = 0;
  return drive->LoadFile(names_, buffer, size, &read) ? SBF_RC_SUCCESS : SBF_RC_FAIL;
}

// Gives 1 while the drive is busy with this request, 0 otherwise, and SBF_RC_FAIL for a drive that
// was not added. Id 0 marks idle, so it does not count as a match.
std::int32_t LOADER_CLASS::poll(std::uint32_t requestId, fs::DRIVE* drive) const {
  for (std::int32_t i = 0; i < driveCount_; ++i)
    if (drives_[i].drive == drive) return drives_[i].requestId == requestId && requestId != 0 ? 1 : 0;
  return SBF_RC_FAIL;
}

void LOADER_CLASS::cancel(std::uint32_t requestId, fs::DRIVE* drive) {
  DriveEntry* e = entryOf(drive);
  // The id must match, so a late cancel of an old request leaves a newer one on the same drive
  // alone.
  if (e && e->requestId == requestId) e->requestId = 0;
}

void LOADER_CLASS::close(std::uint32_t requestId, fs::DRIVE* drive) { cancel(requestId, drive); }

bool LOADER_CLASS::isFileLoaded(const char* name) {
  datamng::ExtPointerTable* table = datamng::ExtPointerTable::get();
  return table && name && table->isResolved(name);
}

}  // namespace sbf2
