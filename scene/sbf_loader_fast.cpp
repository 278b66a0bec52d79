/*
 * Hands each call on to the one loader object it owns, and answers with neutral values such as 0,
 * null or SBF_RC_FAIL while there is none or its tables are not ready. LoadPrimarySBF makes the
 * loader, repeated ProcessYield calls carry the load, the queued commands and the unload forward,
 * and the loader is deleted when its unload ends. File and section queries compare the index with
 * a count that is 0 without tables, so an index that passes also proves that loader_ exists.
 */
#include "scene/sbf_loader_fast.h"

#include <new>

#include "core/cstl/strings.h"
#include "core/vel/path.h"
#include "fs/drives/errors.h"
#include "fs/drives/system.h"
#include "scene/sbf_loader_fast_imp.h"

namespace sbf2 {

using Imp = _SBF_LOADER_FAST_IMP;

SBF_LOADER_FAST::SBF_LOADER_FAST(std::uint32_t creationValue, std::uint8_t flagByte)
    : creationValue_(creationValue), flagByte_(flagByte) {}

SBF_LOADER_FAST::~SBF_LOADER_FAST() { destroyLoader(); }

void SBF_LOADER_FAST::destroyLoader() {
  delete loader_;
  loader_ = nullptr;
}

std::int32_t SBF_LOADER_FAST::LoadPrimarySBF(const char* name, void* userData, std::uint64_t userValue) {
  if (!name) return SBF_RC_FAIL;
  // The earlier loader goes first and stays gone even when the new one cannot be made. strict_ is
  // handed over only here, so a later setStrict has no effect on a loader that already exists.
  destroyLoader();
  loader_ = new (std::nothrow) Imp(this, name, userData, userValue, creationValue_, flagByte_, strict_, map_);
  if (!loader_) return SBF_RC_NO_MEMORY;
  std::int32_t result = loader_->start();
  // Codes 0 to 2 belong to a load that is done or going on; 3 to 5 are failures and leave no
  // loader behind.
  if (result < 0 || result > 2) destroyLoader();
  return result;
}

std::int32_t SBF_LOADER_FAST::UnloadPrimarySBF() {
  if (!loader_) return SBF_RC_FAIL;
  // With 0 there was nothing to release and the loader goes at once. With 1 the caller goes on
  // with ProcessYield; if the primary file was still being read, the unload has to be asked for
  // again, since beginUnload then only moved the load one state on.
  std::int32_t result = loader_->beginUnload();
  if (result == 0) destroyLoader();
  return result;
}

std::int32_t SBF_LOADER_FAST::ProcessYield(std::uint32_t budgetMs) {
  if (!loader_) return SBF_RC_SUCCESS;
  std::int32_t result = loader_->step(budgetMs);
  // Both tests are needed: step also gives 0 for a resident scene, whose loader must stay.
  if (loader_->state() == Imp::kUnloaded && result == 0) destroyLoader();
  return result;
}

std::int32_t SBF_LOADER_FAST::IsPrimarySBFLoad() const {
  if (!loader_) return SBF_RC_FAIL;
  std::int32_t s = loader_->state();
  if (s == Imp::kError) return SBF_RC_FAIL;
  // Relies on the order of the state values, with the states up to kHeaderRead coming first.
  return s <= Imp::kHeaderRead ? 1 : 0;
}

// The answer is a code, not a truth value: 0 when nothing is going on, 1 while ProcessYield has
// work, SBF_RC_FAIL after an error.
std::int32_t SBF_LOADER_FAST::IsLoaderIdle() const {
  if (!loader_) return 0;
  switch (loader_->state()) {
    case Imp::kIdle:
    case Imp::kResident:
    case Imp::kUnloaded:
      return 0;
    case Imp::kError:
      return SBF_RC_FAIL;
    default:
      return 1;
  }
}

bool SBF_LOADER_FAST::isParseQueueEmpty() const { return !loader_ || loader_->parseQueueCount() == 0; }

std::uint32_t SBF_LOADER_FAST::GetFileCount() const {
  return loader_ && loader_->hasTables() ? loader_->tables().fileCount() : 0;
}

bool SBF_LOADER_FAST::GetFileInfo(std::uint8_t index, FileInfo* out) const {
  if (!out || index >= GetFileCount()) return false;
  const SceneTables& t = loader_->tables();
  *out = FileInfo{t.fileName(index), index, loader_->fileState(index), loader_->holdCount(index),
                  loader_->fileData(index), loader_->fileSize(index), t.fileSectionCount(index)};
  return true;
}

const std::uint8_t* SBF_LOADER_FAST::GetFileEntry(std::uint8_t index) const {
  return index < GetFileCount() ? loader_->tables().fileEntry(index) : nullptr;
}

// Case is ignored and the first match wins; a null name or no match gives kNoFile.
std::uint8_t SBF_LOADER_FAST::FindFileName(const char* name) const {
  std::uint32_t count = GetFileCount();
  for (std::uint32_t j = 0; name && j < count; ++j)
    if (cstl::compareNoCase(loader_->tables().fileName(j), name) == 0) return static_cast<std::uint8_t>(j);
  return kNoFile;
}

const char* SBF_LOADER_FAST::GetPrimarySBFName() const { return loader_ ? loader_->primaryName() : nullptr; }

namespace {

// The primary file holds the tables, so it cannot be loaded or unloaded alone.
bool commandable(std::uint8_t index, std::uint32_t count) { return index != 0 && index != kNoFile && index < count; }

}  // namespace

// Nothing is loaded yet when this returns 1: the command waits for a later ProcessYield.
// SBF_RC_FAIL means that the index cannot be commanded or that the queue is full.
std::int32_t SBF_LOADER_FAST::LoadSBFFile(std::uint8_t index) {
  if (!commandable(index, GetFileCount())) return SBF_RC_FAIL;
  return loader_->queueCommand(Imp::kLoad, index) ? 1 : SBF_RC_FAIL;
}

std::int32_t SBF_LOADER_FAST::UnLoadSBFFile(std::uint8_t index) {
  if (!commandable(index, GetFileCount())) return SBF_RC_FAIL;
  return loader_->queueCommand(Imp::kUnload, index) ? 1 : SBF_RC_FAIL;
}

std::int32_t SBF_LOADER_FAST::unloadFileAtOnce(std::uint8_t index) {
  if (!commandable(index, GetFileCount())) return SBF_RC_FAIL;
  return loader_->queueCommand(Imp::kUnloadAtOnce, index) ? 1 : SBF_RC_FAIL;
}

std::int32_t SBF_LOADER_FAST::sectionOfReference(std::uint32_t reference) const {
  return loader_ && loader_->hasTables() ? loader_->tables().sectionOfReference(reference) : -1;
}

std::uint32_t SBF_LOADER_FAST::referenceOfSection(std::uint32_t index) const {
  return index < sectionCount() ? loader_->tables().referenceOf(index) : 0;
}

bool SBF_LOADER_FAST::resolveReference(std::uint32_t reference, void** data, std::uint32_t* size,
                                       std::uint32_t) const {
  std::int32_t i = sectionOfReference(reference);
  // The test of i comes first because loader_ may be null when there is no section.
  return i >= 0 && data && size && loader_->sectionBytes(static_cast<std::uint32_t>(i), data, size);
}

void SBF_LOADER_FAST::setReferenceObject(std::uint32_t reference, void* object) {
  std::int32_t i = sectionOfReference(reference);
  // An unknown reference is dropped silently; sectionOfReference tells beforehand whether there is
  // one.
  if (i >= 0) loader_->sectionObject(static_cast<std::uint32_t>(i)) = object;
}

void* SBF_LOADER_FAST::getReferenceObject(std::uint32_t reference) const {
  std::int32_t i = sectionOfReference(reference);
  return i >= 0 ? loader_->sectionObject(static_cast<std::uint32_t>(i)) : nullptr;
}

void SBF_LOADER_FAST::setReferenceRoot(std::uint32_t reference, void* root) {
  std::int32_t i = sectionOfReference(reference);
  if (i >= 0) loader_->sectionRoot(static_cast<std::uint32_t>(i)) = root;
}

void* SBF_LOADER_FAST::getReferenceRoot(std::uint32_t reference) const {
  std::int32_t i = sectionOfReference(reference);
  return i >= 0 ? loader_->sectionRoot(static_cast<std::uint32_t>(i)) : nullptr;
}

std::int32_t SBF_LOADER_FAST::requestReference(std::uint32_t reference) {
  return loader_ ? loader_->requestReference(reference) : SBF_RC_FAIL;
}

void SBF_LOADER_FAST::setUserObject(datamng::IAllocatorMap* map) {
  // Kept here as well, so that a loader made later starts with the same map.
  map_ = map;
  if (loader_) loader_->setAllocatorMap(map);
}

void SBF_LOADER_FAST::setFlagByte(std::uint8_t flagByte) {
  flagByte_ = flagByte;
  if (loader_) loader_->setFlagByte(flagByte);
}

void SBF_LOADER_FAST::clearCommands() {
  if (loader_) loader_->clearCommands();
}

bool SBF_LOADER_FAST::hasExtraText() const { return loader_ && loader_->hasTables() && loader_->tables().extraText(); }
std::uint32_t SBF_LOADER_FAST::formatWord() const {
  return loader_ && loader_->hasTables() ? loader_->tables().formatWord() : 0;
}
const char* SBF_LOADER_FAST::headerText(int i) const {
  return loader_ && loader_->hasTables() && i >= 0 && i < 3 ? loader_->tables().headerText(i) : nullptr;
}
const char* SBF_LOADER_FAST::inlineText() const {
  return loader_ && loader_->hasTables() ? loader_->tables().inlineText() : nullptr;
}
std::uint32_t SBF_LOADER_FAST::sectionCount() const {
  return loader_ && loader_->hasTables() ? loader_->tables().sectionCount() : 0;
}
const std::uint8_t* SBF_LOADER_FAST::sectionEntry(std::uint32_t index) const {
  return index < sectionCount() ? loader_->tables().sectionEntry(index) : nullptr;
}
const std::uint8_t* SBF_LOADER_FAST::sectionRecord(std::uint32_t index) const {
  return index < sectionCount() ? loader_->tables().sectionRecord(index) : nullptr;
}

bool SBF_LOADER_FAST::isReferenceLoaded(std::uint32_t reference) const {
  std::int32_t i = sectionOfReference(reference);
  if (i < 0 || loader_->sectionState(static_cast<std::uint32_t>(i)) != Imp::kImported) return false;
  std::uint8_t s = loader_->fileState(loader_->tables().fileOf(static_cast<std::uint32_t>(i)));
  return s != Imp::kFileUnloaded && s != Imp::kFileQueued;
}

std::uint64_t SBF_LOADER_FAST::fileSizeOnDrive(std::uint8_t index) const {
  if (index >= GetFileCount()) return 0;
  char full[vel::path::kMaxPath];
  // A path that does not fit gives 0, as a drive error does, so 0 does not prove that the file is
  // empty.
  if (!loader_->filePath(index, full)) return 0;
  std::uint64_t size = 0;
  return fs::System::GetFileSize(full, &size) == fs::FS_ERROR_NONE ? size : 0;
}

std::int32_t SBF_LOADER_FAST::loaderState() const { return loader_ ? loader_->state() : -1; }

}  // namespace sbf2
