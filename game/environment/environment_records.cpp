/*
 * Turns the section reference stored in a prop's mesh slot into a pointer to the loaded mesh. The
 * number is taken out of the slot, resolved through the current import context and compared with
 * the meshes the importer holds, so a section of another kind ends as null.
 */
#include "game/environment/environment_records.h"

#include <cstdint>

#include "core/log/log_sink.h"
#include "scene/import_context.h"
#include "game/level/mesh_import.h"

namespace game {

namespace {

// Only a mesh the mesh importer holds is taken: the reference may name any section.
LevelMesh* heldMesh(void* root) {
  MeshImport* meshes = MeshImport::get();
  if (!root || !meshes) return nullptr;
  for (std::uint32_t slot = 0; slot < meshes->meshes.count(); ++slot)
    if (meshes->meshes[slot] == root) return meshes->meshes[slot];
  return nullptr;
}

}  // namespace

void LevelMeshWrapper::pass(LevelMeshWrapper* wrapper) {
  auto stored = reinterpret_cast<std::uintptr_t>(wrapper->mesh);
  wrapper->mesh = nullptr;
  sbf2::ImportContext context = sbf2::currentImportContext();
  // References are 32 bits wide; a larger value would be cut by the cast and could name a
  // different section.
  if (stored != 0 && stored <= 0xFFFFFFFFu && context.loader)
    wrapper->mesh = heldMesh(context.resolveReference(static_cast<std::uint32_t>(stored)));
  if (stored != 0 && !wrapper->mesh)
    vel::logSinkf(vel::MSG_ERROR, "game", "A prop's mesh reference 0x%llX names no loaded Mesh section",
                  static_cast<unsigned long long>(stored));
}

}  // namespace game
