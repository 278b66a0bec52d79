#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"
#include "game/ports/static_shadows.h"
#include "game/static_shadows/shadow_grid.h"

namespace game {

// The level's one static shadow grid ("StaticShadowsExporter" sections),
// sampled by the props, people, animals and cars through game/ports/ while
// it lives. Until a grid is loaded every point is fully lit.
class StaticShadowsImporter : public cstl::Singleton<StaticShadowsImporter>,
                              public sbf2::HDL_IMPORT,
                              public ports::StaticShadows {
 public:
  static constexpr const char* kTypeName = "StaticShadowsExporter";
  static constexpr std::uint32_t kVersion = 4;

  StaticShadowsImporter();
  ~StaticShadowsImporter() override;

  // Refused: another version, an image that fails its checks, and a second
  // grid while one is loaded.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // Only the section whose grid is loaded unloads it.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;

  const ports::StaticShadowGrid* grid() const override { return loaded_ ? &view_ : nullptr; }
  bool loaded() const { return loaded_; }
  const static_shadows::ShadowGrid* shadowGrid() const { return loaded_ ? grid_ : nullptr; }

 private:
  static_shadows::ShadowGrid* grid_ = nullptr;
  void* section_ = nullptr;
  ports::StaticShadowGrid view_{};
  bool loaded_ = false;
};

}  // namespace game
