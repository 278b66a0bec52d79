#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "game/occlusion/occlusion_records.h"
#include "scene/hdl_import.h"

namespace gfx {
struct Camera;
}

namespace game {

// The sphere occlusion: up to 32 "Occlusion" meshes, each linked at import
// to the level mesh it names; every view switches off the render nodes of
// the nodes whose spheres lie outside its frustum.
class OcclusionImporter : public cstl::Singleton<OcclusionImporter>, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "Occlusion";
  static constexpr const char* kModule = "OcclusionImporter";
  static constexpr std::uint32_t kVersion = 2;
  static constexpr std::uint32_t kSlotCount = 32;

  struct Slot {
    occlusion::OcclusionLevelMesh* levelMesh = nullptr;
    std::uint32_t handle = 0;
    std::uint8_t occupied = 0;
  };

  OcclusionImporter();
  // Frees the runtimes of what is still held; the images stay the scene file's.
  ~OcclusionImporter() override;

  // Refused: another version, all slots taken (before anything is loaded or
  // linked), an image that fails its checks, a link that fails.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t handle, sbf2::DEBUG_INFO* debug) override;
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t handle) override;
  // Frees every slot of the handle, then turns the image back into its
  // stored form whether a slot held it or not; the answer is the latter's.
  bool release(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader, std::uint32_t handle);

  // The visible word of each listed node's render nodes: whether its sphere,
  // placed by the node's world matrix, meets the camera's frustum.
  void cullView(const gfx::Camera& camera);

  const Slot& slot(std::uint32_t i) const { return slots_[i]; }

 private:
  bool link(occlusion::OcclusionLevelMesh* mesh);
  void unlink(occlusion::OcclusionLevelMesh& mesh);

  Slot slots_[kSlotCount];
};

}  // namespace game
