/*
 * Takes a level's baked shadow grid from its scene section and publishes it to samplers through
 * the ports pointer. The constructor installs the importer as that port; an accepted import fills
 * the view and sets the loaded flag, which grid() tests before handing the view out. The view
 * copies the size and bounds but only points at the cell bytes, so it holds until the release of
 * the same section.
 */
#include "game/static_shadows/static_shadows_importer.h"

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "fs/streams/file_bin_reader.h"

DATACOMPILE_REGISTER(game::static_shadows::ShadowGrid);

namespace game {

namespace {

constexpr char kLogChannel[] = "game";

}  // namespace

StaticShadowsImporter::StaticShadowsImporter() : HDL_IMPORT(kTypeName) { ports::installStaticShadows(this); }

StaticShadowsImporter::~StaticShadowsImporter() {
  // The port is cleared only while it still points here, so another object installed since then
  // keeps its place.
  if (ports::staticShadows() == this) ports::installStaticShadows(nullptr);
}

bool StaticShadowsImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                         fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  if (version != kVersion) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a StaticShadowsExporter section of version %u is refused (not %u)",
                  version, kVersion);
    return false;
  }
  // A second grid would take the first one's place, and the first one's
  // release would then clear the flag under it.
  if (loaded_) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a second StaticShadowsExporter section is refused while one is loaded");
    return false;
  }
  auto* grid = sbf2::loadDatacompileData<static_shadows::ShadowGrid>(loader, data, reader, reference);
  if (!grid) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a StaticShadowsExporter section whose grid is refused");
    return false;
  }
  // No member changes before this point, so a refused section leaves the importer as it was.
  grid_ = grid;
  section_ = data;
  // The cells are stored as char, which may be signed; read as unsigned bytes, a fully lit cell is
  // 255 and not -1.
  view_ = {reinterpret_cast<const std::uint8_t*>(grid->values.items), grid->width, grid->height, grid->minX,
           grid->minZ, grid->maxX, grid->maxZ};
  loaded_ = true;
  return true;
}

void StaticShadowsImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data,
                                      fs::FILE_BIN_READER* reader, std::uint32_t reference) {
  // A refused section can be released too, so the address decides whether this release concerns
  // the loaded grid.
  if (!loaded_ || data != section_) return;
  // The members are cleared before the data is unloaded, so grid() already gives null when the
  // viewed bytes go.
  loaded_ = false;
  grid_ = nullptr;
  section_ = nullptr;
  view_ = {};
  reader->Seek(0, fs::FS_SEEK_SET);
  sbf2::unloadDatacompileData(data, reader);
  sbf2::setReferenceRootOf(loader, reference, nullptr);
}

}  // namespace game
