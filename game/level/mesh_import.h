#pragma once

#include <cstdint>

#include "core/cstl/array_runtime.h"
#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"
#include "game/level/mesh_layout.h"

namespace game {

// The importer of "Mesh" sections: the level's geometry and the props' mesh
// descriptions, loaded in place and kept in 512 slots until their sections
// go, so that others find them by name. The images are the scene file's.
class MeshImport : public cstl::Singleton<MeshImport>, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "Mesh";
  static constexpr std::uint32_t kVersion = 38;
  static constexpr std::uint32_t kSlotCount = 512;

  MeshImport();

  // Refused: another version, an image that fails its checks, a full table.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // Frees the slot of the section's mesh (the loader's reference object, or
  // with no loader the mesh inside the section) and hands the image back; a
  // section whose mesh is not in the table is left alone.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;

  // The mesh of the lowest slot whose name is exactly this one (bytes, letter
  // case counts); null when none is.
  LevelMesh* findMesh(const char* name) const;

  // A null entry is a free slot.
  cstl::ArrayRuntime<LevelMesh*> meshes;
};

}  // namespace game
