/*
 * Brings effect records in with their sections and hands them to the manager, keeping a list of
 * what was loaded. Release goes by that list: the manager lets go of the record before the
 * section's memory is freed.
 */
#include "gfx/vfx/effects_holder_importer.h"

#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "fs/streams/file_bin_reader.h"
#include "scene/sbf_loader_fast.h"
#include "gfx/vfx/effects_holder_data.h"
#include "gfx/vfx/effects_holder_manager.h"

namespace vfx {

bool EffectsHolderImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                         fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  EffectsHolderData* record = sbf2::importRecordSection<EffectsHolderData>(loader, version, kVersion, data, reader,
                                                                           reference, "vfx", "EffectHolder");
  if (!record) return false;
  if (const char* problem = effectsHolderDataProblem(*record)) {
    vel::logSinkf(vel::MSG_ERROR, "vfx", "The \"EffectHolder\" section \"%s\" is refused: %s",
                  record->name ? record->name : "", problem);
    // The import had already succeeded, so a refusal undoes it: the reference loses its root, then
    // the data is unloaded with the reader back at its start.
    sbf2::setReferenceRootOf(loader, reference, nullptr);
    reader->Seek(0, fs::FS_SEEK_SET);
    sbf2::unloadDatacompileData(data, reader);
    return false;
  }
  if (EffectsHolderManager::exists()) EffectsHolderManager::get()->addRecord(record);
  loaded.push_back({loader, reference, data, record});
  return true;
}

void EffectsHolderImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data,
                                      fs::FILE_BIN_READER* reader, std::uint32_t reference) {
  for (auto it = loaded.begin(); it != loaded.end(); ++it) {
    // Loader, reference and data must all match the entry made at import.
    if (it->loader != loader || it->key != reference || it->section != data) continue;
    // Holders point into the record, so they go while its section is still loaded.
    if (EffectsHolderManager::exists()) EffectsHolderManager::get()->removeRecord(it->record);
    loaded.erase(it);
    sbf2::releaseRecordSection(loader, data, reader, reference);
    return;
  }
}

// The loaded list stays as it is: a later OnRelease finds no record left in the manager but still
// frees the section.
void EffectsHolderImporter::OnUnloadMap() { resetEffectsHolders(); }

}  // namespace vfx
