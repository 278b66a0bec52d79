#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"
#include "game/rubbish_grass/decal_data.h"
#include "game/rubbish_grass/instanced_draw.h"
#include "gfx/geo/vertex_layout.h"

namespace gfx {
struct Camera;
}

namespace game {

// The level's rubbish ("Rubbish" sections): decals put into their
// prototypes' instance containers once, at import, and drawn as they stand.
class RubbishImporter : public cstl::Singleton<RubbishImporter>, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "Rubbish";
  static constexpr std::uint32_t kVersion = 7;

  // The 48-byte record of one decal in the instance stream.
  struct Instance {
    float position[4];  // position, 0
    float up[4];        // up, 0
    float cba[4];       // C, B, A, 0
  };

  RubbishImporter();
  ~RubbishImporter() override;

  // Refused: another version, an image that fails its checks, a second
  // rubbish section while one is loaded, no memory for the records.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;

  // Takes a loaded image: a record per prototype with decals, then its
  // instances. False, with nothing kept, when memory runs out.
  bool attach(rubbish_grass::Decals* decals);
  void detach();
  void fillInstances();
  void render(const gfx::Camera& camera) const;

  const rubbish_grass::Decals* decals() const { return decals_; }
  // Null for a prototype without a record.
  const rubbish_grass::InstancedDraw* drawOf(std::uint32_t prototype) const;
  const gfx::geo::VertexLayout& instanceLayout() const { return layout_; }

 private:
  rubbish_grass::Decals* decals_ = nullptr;
  void* section_ = nullptr;
  gfx::geo::VertexLayout layout_;
};

}  // namespace game
