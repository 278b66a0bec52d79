/*
 * Takes the scene's mesh sections into a fixed table of slots and lets them go again. An import
 * checks the version, loads the image, points render items at their nodes and stores the mesh in a
 * free slot; a release finds that slot, clears it and returns the image to its stored form. The
 * table holds bare pointers, so a section has to be released before its bytes go.
 */
#include "game/level/mesh_import.h"

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "core/mem/code_address.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "scene/sbf_loader_fast.h"
#include "fs/streams/file_bin_reader.h"

namespace game {

namespace {

constexpr char kLogChannel[] = "game";

// The image goes back to its stored form, so the section can be loaded again.
void giveBack(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader, std::uint32_t reference) {
  sbf2::setReferenceRootOf(loader, reference, nullptr);
  reader->Seek(0, fs::FS_SEEK_SET);
  sbf2::unloadDatacompileData(data, reader);
}

}  // namespace

MeshImport::MeshImport() : HDL_IMPORT(kTypeName), meshes(mem::getSystemDefaultPool()) {
  // Fills the table with null entries until pushBack reports it full, so count() is the number of
  // slots from then on. If the reservation fails the table stays empty, and an import finds no
  // slot.
  if (meshes.setCapacity(kSlotCount, mem::PoolRef::null(), mem::ownCodeAddress()))
    while (meshes.pushBack(nullptr)) {
    }
}

bool MeshImport::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                              fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  if (version != kVersion) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a Mesh section of version %u is refused (not %u)", version, kVersion);
    return false;
  }
  LevelMesh* mesh = sbf2::loadDatacompileData<LevelMesh>(loader, data, reader, reference);
  if (!mesh) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a Mesh section whose image is refused");
    return false;
  }
  for (const LevelMeshLayer& layer : mesh->layers) {
    for (std::uint32_t i = 0; i < layer.count; ++i) {
      const RenderNode& node = layer.nodes[i];
      if (node.owner && node.item) node.item->node = node.owner;
    }
  }
  // The lowest free slot is taken: with slots 0 and 2 held, the next mesh goes to 1.
  std::uint32_t slot = 0;
  while (slot < meshes.count() && meshes[slot]) ++slot;
  if (slot == meshes.count()) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "the Mesh section \"%s\" is refused: all %u mesh slots are taken",
                  mesh->name, kSlotCount);
    // The image is already loaded here, unlike at the two refusals above, so it has to be handed
    // back.
    giveBack(loader, data, reader, reference);
    return false;
  }
  meshes[slot] = mesh;
  if (loader) loader->setReferenceObject(reference, mesh);
  return true;
}

void MeshImport::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                           std::uint32_t reference) {
  auto* mesh = loader ? static_cast<LevelMesh*>(loader->getReferenceObject(reference)) : nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(data);
  for (std::uint32_t slot = 0; slot < meshes.count(); ++slot) {
    LevelMesh* held = meshes[slot];
    if (!held) continue;
    // Without a loader to ask, the section's mesh is the one inside its bytes.
    auto at = reinterpret_cast<std::uintptr_t>(held);
    // With no mesh from the loader, the held address must lie within the section. The subtraction
    // is unsigned, so an address below start wraps to a huge value and one comparison covers both
    // ends.
    if (mesh ? held != mesh : at - start >= reader->GetFileSize()) continue;
    meshes[slot] = nullptr;
    if (loader) loader->setReferenceObject(reference, nullptr);
    giveBack(loader, data, reader, reference);
    return;
  }
}

LevelMesh* MeshImport::findMesh(const char* name) const {
  for (std::uint32_t slot = 0; slot < meshes.count(); ++slot) {
    LevelMesh* mesh = meshes[slot];
    if (!mesh) continue;
    std::uint32_t i = 0;
    while (i < LevelMesh::kNameBytes && mesh->name[i] == name[i] && name[i]) ++i;
    // Equal bytes here can only be the shared terminator: "door" against "doors" stops at i = 4
    // with 0 and 's', which is no match.
    if (i < LevelMesh::kNameBytes && mesh->name[i] == name[i]) return mesh;
  }
  return nullptr;
}

}  // namespace game
