/*
 * Keeps one loaded parameter image in force and answers marker type names from it. Import
 * relocates the section's image and remembers both its root and its section address; release acts
 * only on that same section, and lookups go through current(), which falls back to the empty
 * defaults.
 */
#include "game/vmrk/manager_params.h"

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "fs/streams/file_bin_reader.h"
#include "scene/import_context.h"

namespace vmrk {

VMRKManagerParamsImporter::~VMRKManagerParamsImporter() { defaults_.menuItems.releasePool(); }

bool VMRKManagerParamsImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                             fs::FILE_BIN_READER* reader, std::uint32_t reference,
                                             sbf2::DEBUG_INFO*) {
  if (version != kVersion || loaded_ || !data || !reader) return false;
  VMRKManagerParams* root = sbf2::loadDatacompileData<VMRKManagerParams>(loader, data, reader, reference);
  if (!root) {
    vel::logSinkf(vel::MSG_ERROR, "vmrk", "A \"%s\" section whose image is refused", kTypeName);
    return false;
  }
  loaded_ = root;
  loadedSection_ = data;
  return true;
}

void VMRKManagerParamsImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data,
                                          fs::FILE_BIN_READER* reader, std::uint32_t reference) {
  // A section that was declined can be released too; its address differs from the one in force and
  // is ignored.
  if (!loaded_ || data != loadedSection_ || !reader) return;
  // Cleared before the image is unloaded, so no lookup can reach it afterwards.
  loaded_ = nullptr;
  loadedSection_ = nullptr;
  sbf2::setReferenceRootOf(loader, reference, nullptr);
  reader->Seek(0, fs::FS_SEEK_SET);
  sbf2::unloadDatacompileData(data, reader);
}

const char* VMRKManagerParamsImporter::getMarkerTypeName(std::int32_t key) const {
  const cstl::BidirectionalList<MenuItem>& items = current().menuItems;
  std::uint32_t left = items.count();
  for (const auto* n = items.head(); n && left > 0; n = n->next, --left)
    if (n->value.key == key) return n->value.name;
  return nullptr;
}

}  // namespace vmrk
