/*
 * Moves AI records between loaded scene sections and the managers that list them. On import the
 * record is loaded inside the section's own bytes, offered to the manager and, once taken, noted
 * as the loader's object for that reference. On release the record is found again, taken from the
 * manager, and only then is the loading undone, because the manager's pointer leads into those
 * bytes. Both importers share the templates below and differ in the record type, the manager and
 * the way they search it.
 */
#include "game/editor/ai_import.h"

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "scene/debug_info.h"
#include "scene/import_context.h"
#include "scene/sbf_loader_fast.h"
#include "fs/streams/file_bin_reader.h"
#include "game/editor/path_mng.h"
#include "game/editor/volume_mng.h"

namespace editor {

namespace {

constexpr char kLogChannel[] = "editor";

// The relocator undoes what loading the image did.
void giveBack(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader, std::uint32_t reference) {
  // The loader may be null here, unlike in the setReferenceObject calls, which are guarded. The
  // reader goes back to its start before the unload.
  sbf2::setReferenceRootOf(loader, reference, nullptr);
  reader->Seek(0, fs::FS_SEEK_SET);
  sbf2::unloadDatacompileData(data, reader);
}

// The name of the setup file a section was made from ("file:section"), or null.
const char* sceneName(const sbf2::DEBUG_INFO* debug) {
  if (!debug) return nullptr;
  if (debug->name() && *debug->name()) return debug->name();
  const char* first = debug->getString(0);
  return first && *first ? first : nullptr;
}

// The record of a section: the loader's object for it, or with no loader the
// record inside the section's bytes.
template <typename Record, typename Find>
Record* heldRecord(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader, std::uint32_t reference,
                   Find find) {
  // The cast relies on importRecord having stored a pointer of this same Record type.
  if (loader) return static_cast<Record*>(loader->getReferenceObject(reference));
  auto start = reinterpret_cast<std::uintptr_t>(data);
  // One unsigned comparison checks both ends, as an address below start wraps to a huge number.
  // With start 1000 and size 64, a record at 1016 gives 16 and matches, while 1064 gives 64 and
  // does not.
  return find([&](const Record* r) { return reinterpret_cast<std::uintptr_t>(r) - start < reader->GetFileSize(); });
}

// Loads the section's record and hands it to the manager through take.
template <typename Record, typename Manager, typename Take>
bool importRecord(const char* kind, Manager* manager, sbf2::SBF_LOADER_FAST* loader, void* data,
                  fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO* debug, Take take) {
  // Checked before loading, so that a refusal here leaves nothing to undo.
  if (!manager) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "an %s section is refused: there is no manager for it", kind);
    return false;
  }
  Record* record = sbf2::loadDatacompileData<Record>(loader, data, reader, reference);
  if (!record) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "an %s section whose image is refused", kind);
    return false;
  }
  // The image is already loaded at this point, so a record the manager turns down must be given
  // back at once.
  if (!take(record)) {
    giveBack(loader, data, reader, reference);
    return false;
  }
  // Done only for a taken record, so a refused section cannot rename the export. With several
  // named sections, the last name that setExportName accepts stays.
  if (const char* name = sceneName(debug)) manager->setExportName(name);
  if (loader) loader->setReferenceObject(reference, record);
  return true;
}

}  // namespace

bool AIVolumesImport::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data,
                                   fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO* debug) {
  AIVolumeMng* manager = AIVolumeMng::get();
  return importRecord<AIVolumesData>(kTypeName, manager, loader, data, reader, reference, debug,
                                     [&](AIVolumesData* v) { return manager->add(v); });
}

void AIVolumesImport::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                                std::uint32_t reference) {
  AIVolumeMng* manager = AIVolumeMng::get();
  if (!manager) return;
  auto* volume = heldRecord<AIVolumesData>(loader, data, reader, reference, [&](auto inSection) -> AIVolumesData* {
    for (std::int32_t i = 0; i < manager->count(); ++i)
      if (inSection(manager->volume(i))) return manager->volume(i);
    return nullptr;
  });
  // Giving back depends on the manager letting go of the record: a section turned down at import
  // was already undone there and must not be undone twice.
  if (!volume || !manager->remove(volume)) return;
  if (loader) loader->setReferenceObject(reference, nullptr);
  giveBack(loader, data, reader, reference);
}

bool AIPathImport::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                                std::uint32_t reference, sbf2::DEBUG_INFO* debug) {
  PathMng* manager = PathMng::get();
  return importRecord<AIPathData>(kTypeName, manager, loader, data, reader, reference, debug,
                                  [&](AIPathData* p) { return manager->add(p); });
}

void AIPathImport::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                             std::uint32_t reference) {
  PathMng* manager = PathMng::get();
  if (!manager) return;
  auto* path = heldRecord<AIPathData>(loader, data, reader, reference, [&](auto inSection) -> AIPathData* {
    // Path slots can have gaps, so the search runs up to and including the highest index and skips
    // null slots, whereas the volumes are searched by count.
    for (std::int32_t i = 0; i <= manager->highestIndex(); ++i)
      if (manager->slot(i) && inSection(manager->slot(i))) return manager->slot(i);
    return nullptr;
  });
  if (!path || !manager->remove(path)) return;
  if (loader) loader->setReferenceObject(reference, nullptr);
  giveBack(loader, data, reader, reference);
}

}  // namespace editor
